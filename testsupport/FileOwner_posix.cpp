#include "testsupport/FileOwner.h"

#include <linux/capability.h>
#include <sys/syscall.h>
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

namespace {

bool capabilities(__user_cap_data_struct (&data)[2], bool set)
{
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

} // namespace testsupport
