#include "testsupport/FileOwner.h"

#include <unistd.h>

namespace testsupport {

namespace {
// "nobody" on Debian; no file of the tests belongs to it.
constexpr uid_t OtherUser = 65534;
} // namespace

bool GiveToAnotherUser(const std::filesystem::path& path)
{
    return ::lchown(path.c_str(), OtherUser, OtherUser) == 0;
}

bool TakeBack(const std::filesystem::path& path)
{
    return ::lchown(path.c_str(), ::geteuid(), ::getegid()) == 0;
}

} // namespace testsupport
