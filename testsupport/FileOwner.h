// Ownership changes for tests of files another user could have changed.
#pragma once

#include <filesystem>

namespace testsupport {

// Gives the file or folder (a link itself, not its target) to another
// user; false when this process may not, as only root may.
bool GiveToAnotherUser(const std::filesystem::path& path);
// Gives it back to this process's user.
bool TakeBack(const std::filesystem::path& path);

// For tests of what the mode of a file forbids, which root passes: while it
// lives, the calling thread is held to the permission bits of files and
// folders as any user is, even as root (its capabilities to override them
// are set aside; they stay permitted and come back). A read-only file of
// its own then cannot be written, and a folder of mode 000 cannot be
// listed. For any other user nothing changes: the bits apply already.
class PermissionBitsHold {
public:
    PermissionBitsHold();
    ~PermissionBitsHold();
    PermissionBitsHold(const PermissionBitsHold&) = delete;
    PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;

private:
    unsigned effective_ = 0; // the first word of the effective set before
    bool changed_ = false;
};

} // namespace testsupport
