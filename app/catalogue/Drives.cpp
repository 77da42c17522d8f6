/*
 * Lists the drives by walking two system answers side by side: the bit mask of letters and the
 * block of null-terminated root paths.
 */
#include "catalogue/Drives.h"

#include "win32/Drives.h"

#include <string>
#include <vector>

using namespace win32;

void GetDrives(std::vector<std::unique_ptr<Drives>>& list)
{
    const DWORD mask = GetLogicalDrives();
    if (mask == 0)
        return;
    // The roots come in letter order: bit 2 (C) is the first.
    std::vector<WCHAR> buffer(1024);
    DWORD length = GetLogicalDriveStringsW(DWORD(buffer.size()), buffer.data());
    // A result this large is the size needed, not a length written, so the call is repeated once
    // with more room.
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetLogicalDriveStringsW(DWORD(buffer.size()), buffer.data());
        if (length >= buffer.size())
            return;
    }
    const WCHAR* root = buffer.data();
    const WCHAR* const end = buffer.data() + length;
    for (int letter = 2; letter < 26 && root < end; ++letter) {
        if (!(mask & (DWORD(1) << letter)))
            continue;
        auto drive = std::make_unique<Drives>();
        drive->RootPath = rtl::UnicodeString(root);
        drive->DriveType = int(GetDriveTypeW(root));
        list.push_back(std::move(drive));
        // Steps over the root and its null; letters without a mask bit use up no root.
        root += std::char_traits<WCHAR>::length(root) + 1;
    }
}
