/*
 * Unshares the UTS namespace first, so sethostname never renames the machine itself.
 */
#include "testsupport/PrivateHostName.h"

#include <sched.h>
#include <unistd.h>

namespace testsupport {

bool EnterPrivateHostName(const std::string& name)
{
    return unshare(CLONE_NEWUTS) == 0 && sethostname(name.data(), name.size()) == 0;
}

} // namespace testsupport
