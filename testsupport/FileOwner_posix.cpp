/*
 * Changes file owners, runs code under a second account in a forked child, and sets aside the
 * capabilities that override permission bits. AsAnotherUser changes ids only in the child, so the
 * test process keeps its own. PermissionBitsHold leaves the ids alone and changes the calling
 * thread's effective capabilities instead.
 */
#include "testsupport/FileOwner.h"

#include <grp.h>
#include <linux/capability.h>
#include <sys/syscall.h>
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

uid_t AnotherUser()
{
    return OtherUser;
}

bool CanActAsAnotherUser()
{
    return ::geteuid() == 0;
}

bool AsAnotherUser(const std::function<bool()>& act)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    // The child leaves through _exit, so it never returns into the test runner or flushes output
    // buffers copied from the parent.
    if (child == 0) {
        // The user id goes last: once root is given up, the groups can no longer be changed.
        const bool became = ::setgroups(0, nullptr) == 0 && ::setgid(OtherUser) == 0 && ::setuid(OtherUser) == 0;
        ::_exit(became && act() ? 0 : 1);
    }
    int status = -1;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

bool capabilities(__user_cap_data_struct (&data)[2], bool set)
{
    // Version 3 spreads each capability set over two 32-bit words, hence the array of two; pid 0
    // means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

constexpr unsigned Overrides = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH;

} // namespace

PermissionBitsHold::PermissionBitsHold()
{
    __user_cap_data_struct data[2]{};
    if (!capabilities(data, false))
        return;
    effective_ = data[0].effective;
    data[0].effective &= ~Overrides;
    // Stays false when neither capability was in effect, and the destructor then leaves the set
    // alone.
    changed_ = effective_ != data[0].effective && capabilities(data, true);
}

PermissionBitsHold::~PermissionBitsHold()
{
    __user_cap_data_struct data[2]{};
    if (!changed_ || !capabilities(data, false))
        return;
    data[0].effective = effective_;
    capabilities(data, true);
}

std::filesystem::path TeamFolder(const std::filesystem::path& parent, const char* name)
{
    std::filesystem::permissions(parent, std::filesystem::perms(0711));
    const std::filesystem::path team = parent / name;
    std::filesystem::create_directory(team);
    // Set separately because the umask cuts the mode at creation: 022 would leave 0755.
    std::filesystem::permissions(team, std::filesystem::perms(0777));
    return team;
}

} // namespace testsupport
