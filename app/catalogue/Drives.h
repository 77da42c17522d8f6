// The drives a recordings folder may lie on. A drive is a mount point; its
// root path is the mount point with a trailing '/' ("/", "/media/usb/").
#pragma once

#include "rtl/UString.h"

#include <memory>
#include <vector>

struct Drives {
    rtl::UnicodeString RootPath;
    int DriveType = 0; // win32 DRIVE_* value: 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk
};

// Appends one record per drive, in drive-letter order (C on; A and B are
// never drives). Nothing when the system reports no drives.
void GetDrives(std::vector<std::unique_ptr<Drives>>& list);
