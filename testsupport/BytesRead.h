// How much a piece of code reads from files: the calling thread's count of
// bytes read, as the kernel keeps it.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

inline uint64_t BytesReadByThisThread()
{
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

} // namespace testsupport
