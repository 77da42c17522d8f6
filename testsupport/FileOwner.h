// Ownership changes for tests of files another user could have changed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace testsupport {

// Gives the file or folder (a link itself, not its target) to another
// user; false when this process may not, as only root may.
bool GiveToAnotherUser(const std::filesystem::path& path);
// Gives it back to this process's user.
bool TakeBack(const std::filesystem::path& path);

// The second account of the attacks: "nobody", whom no file of the tests
// belongs to.
uid_t AnotherUser();
// Whether this process may act as that account, as only root may. A test
// of an attack skips with this reason when it may not.
bool CanActAsAnotherUser();
constexpr const char* NeedsAnotherUser = "the attacker needs a second account: run as root to have one";
// Runs `act` in a child process as the other account (its group alone, no
// supplementary group of ours), as a second account attacking the user's
// files would. True when the child could become it and `act` returned true.
bool AsAnotherUser(const std::function<bool()>& act);
// A team folder `name` made in `parent`, which becomes reachable by all:
// any account may write to it, and without the sticky bit anyone may
// rename or remove anything in it.
std::filesystem::path TeamFolder(const std::filesystem::path& parent, const char* name = "team");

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
