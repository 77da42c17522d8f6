// The one place here that reads the process's descriptor table: the win32
// layer has no call that lists descriptors.
#include "testsupport/LeakCheck.h"

#include <filesystem>

namespace testsupport {

std::map<int, std::string> OpenDescriptors()
{
    std::map<int, std::string> open;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code unreadable; // the iterator's own descriptor is gone by now
        const std::string target = std::filesystem::read_symlink(entry->path(), unreadable).string();
        // Every Qt worker thread wakes through an eventfd of its own, which
        // lives as long as the thread pool keeps the thread, not as long as
        // a test; nothing of ours makes one.
        if (!unreadable && target != "anon_inode:[eventfd]")
            open.emplace(std::stoi(entry->path().filename().string()), target);
    }
    return open;
}

} // namespace testsupport
