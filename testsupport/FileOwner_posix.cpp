#include "testsupport/FileOwner.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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

std::optional<bool> RunAsOrdinaryUser(const std::function<bool()>& body)
{
    if (::geteuid() != 0)
        return body();
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(OtherUser) != 0 || ::setuid(OtherUser) != 0)
            ::_exit(2);
        bool result = false;
        try {
            result = body();
        } catch (...) {
        }
        ::_exit(result ? 0 : 1);
    }
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

} // namespace testsupport
