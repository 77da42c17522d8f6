// Ownership changes for tests of files another user could have changed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace testsupport {

// Gives the file or folder (a link itself, not its target) to another
// user; false when this process may not, as only root may.
bool GiveToAnotherUser(const std::filesystem::path& path);
// Gives it back to this process's user.
bool TakeBack(const std::filesystem::path& path);

// Runs body as an ordinary user, for tests of what the mode of a file
// forbids: root passes every such check. Under root body runs in a child
// process as the user GiveToAnotherUser gives files to (so what it reaches
// must be that user's, or open to all), else here. body's result, or
// nullopt when root could not take on the other user.
std::optional<bool> RunAsOrdinaryUser(const std::function<bool()>& body);

// While it lives, the calling thread is held to the permission bits of
// files and folders even as root: its capabilities to override them are set
// aside (they stay permitted and come back). A folder of mode 000 then
// cannot be listed, as for any other user.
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
