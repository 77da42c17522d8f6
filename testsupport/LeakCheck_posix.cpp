// The one place here that reads the process's descriptor table: the win32
// layer has no call that counts descriptors.
#include "testsupport/LeakCheck.h"

#include <filesystem>

namespace testsupport {

size_t OpenDescriptorCount()
{
    size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
         entry.increment(error))
        ++count;
    return count;
}

} // namespace testsupport
