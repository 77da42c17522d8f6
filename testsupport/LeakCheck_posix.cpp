// The one place here that reads the process's descriptor table: the win32
// layer has no call that lists descriptors.
#include "testsupport/LeakCheck.h"

#include <filesystem>

namespace testsupport {

std::map<int, std::string> OpenDescriptors()
{
    std::map<int, std::string> open;
    const std::filesystem::path table = std::filesystem::canonical("/proc/self/fd");
    std::error_code error;
    for (std::filesystem::directory_iterator entry(table, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code unreadable;
        const std::filesystem::path target = std::filesystem::read_symlink(entry->path(), unreadable);
        // Every Qt worker thread wakes through an eventfd of its own, which
        // lives as long as the thread pool keeps the thread, not as long as
        // a test; nothing of ours makes one. The table's own listing is no
        // descriptor of the process either.
        if (!unreadable && target != "anon_inode:[eventfd]" && target != table)
            open.emplace(std::stoi(entry->path().filename().string()), target.string());
    }
    return open;
}

} // namespace testsupport
