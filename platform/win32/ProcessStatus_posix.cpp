/*
 * Finds the file behind an address of the calling process by scanning the kernel's map list, then
 * converts its path to UTF-16 and cuts it to the caller's buffer.
 */
#include "win32/ProcessStatus.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>

namespace win32 {

HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

namespace {

// The path of the file mapped at address, from the process's map list.
std::string MappedPath(uintptr_t address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        uintptr_t start = 0, end = 0;
        unsigned long long inode = 0;
        int pathAt = 0;
        // %n does not add to sscanf's result, so three is a full match; the blank before it skips
        // the padding in front of the path.
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %*s %*s %*s %llu %n", &start, &end, &inode,
                        &pathAt) < 3)
            continue;
        if (address < start || address >= end)
            continue;
        // Anonymous memory has inode 0, and entries such as [heap] do not start with a slash:
        // neither counts as a file.
        if (inode == 0 || pathAt <= 0 || size_t(pathAt) >= line.size() || line[size_t(pathAt)] != '/')
            return {};
        return line.substr(size_t(pathAt));
    }
    return {};
}

} // namespace

DWORD GetMappedFileNameW(HANDLE process, LPVOID address, LPWSTR fileName, DWORD size)
{
    if (process != GetCurrentProcess() || !fileName || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string path = MappedPath(reinterpret_cast<uintptr_t>(address));
    if (path.empty()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return 0;
    }
    const std::u16string name = PathFromNative(path);
    const size_t copied = std::min<size_t>(name.size(), size - 1);
    std::copy_n(name.begin(), copied, fileName);
    fileName[copied] = u'\0';
    return DWORD(copied);
}

} // namespace win32
