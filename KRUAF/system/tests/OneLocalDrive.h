// A mount table of one local drive for the scope of a test, so that the
// drive names a network test connects are free whatever this machine mounts.
#pragma once

#include "testsupport/TempFolder.h"
#include "win32/Drives.h"

#include <fstream>
#include <string>

class OneLocalDrive {
public:
    OneLocalDrive() { Mount(""); }
    ~OneLocalDrive() { win32::SetMountTableForTesting("", ""); }
    OneLocalDrive(const OneLocalDrive&) = delete;
    OneLocalDrive& operator=(const OneLocalDrive&) = delete;

    // Replaces the table: the local drive, then the mountinfo lines given.
    void Mount(const std::string& moreLines)
    {
        std::ofstream(folder_.path() / "mountinfo") << "20 1 253:1 / / rw - ext4 /dev/vda1 rw\n" << moreLines;
        win32::SetMountTableForTesting((folder_.path() / "mountinfo").string(), (folder_.path() / "sys").string());
    }

private:
    testsupport::TempFolder folder_{"mounts"};
};
