// Ownership changes for tests of files another user could have changed.
#pragma once

#include <filesystem>

namespace testsupport {

// Gives the file or folder (a link itself, not its target) to another
// user; false when this process may not, as only root may.
bool GiveToAnotherUser(const std::filesystem::path& path);
// Gives it back to this process's user.
bool TakeBack(const std::filesystem::path& path);

} // namespace testsupport
