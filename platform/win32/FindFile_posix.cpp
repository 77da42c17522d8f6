#include "win32/FindFile.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/FileStatus.h"
#include "win32/Handles.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace win32 {

namespace {

// Case folding for names: ASCII and Latin-1 letters.
char16_t Fold(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 0x20);
    return c;
}

bool Glob(std::u16string_view name, std::u16string_view mask)
{
    size_t n = 0, m = 0;
    size_t starMask = std::u16string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == u'?' || Fold(mask[m]) == Fold(name[n]))) {
            ++n;
            ++m;
        } else if (starMask != std::u16string_view::npos) {
            // Let the last '*' swallow one more character and retry.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

int Rank(std::u16string_view name)
{
    return name == u"." ? 0 : name == u".." ? 1 : 2;
}

bool ListedBefore(std::u16string_view a, std::u16string_view b)
{
    if (Rank(a) != Rank(b))
        return Rank(a) < Rank(b);
    const auto folded = [](char16_t x, char16_t y) { return Fold(x) < Fold(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded))
        return false;
    return a < b; // same name but for case: still a fixed order
}

struct Entry {
    std::u16string name;
    FileStatus status;
};

class FindObject : public HandleObject {
public:
    explicit FindObject(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    bool ClosedByCloseHandle() const override { return false; }

    bool Next(WIN32_FIND_DATAW& data)
    {
        std::lock_guard lock(mutex_);
        if (next_ == entries_.size())
            return false;
        Fill(entries_[next_++], data);
        return true;
    }

    static void Fill(const Entry& entry, WIN32_FIND_DATAW& data)
    {
        data = WIN32_FIND_DATAW{};
        data.dwFileAttributes = entry.status.attributes;
        data.ftCreationTime = entry.status.creationTime;
        data.ftLastAccessTime = entry.status.lastAccessTime;
        data.ftLastWriteTime = entry.status.lastWriteTime;
        data.nFileSizeHigh = static_cast<DWORD>(entry.status.size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(entry.status.size);
        const size_t n = std::min<size_t>(entry.name.size(), MAX_PATH - 1);
        std::copy_n(entry.name.data(), n, data.cFileName);
    }

private:
    std::mutex mutex_;
    std::vector<Entry> entries_;
    size_t next_ = 0;
};

// The matching entries of a folder, sorted; errno set when it cannot be read.
bool ListFolder(const std::string& folder, std::u16string_view mask, std::vector<Entry>& entries)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    while (const dirent* d = ::readdir(dir)) {
        std::u16string name = PathFromNative(d->d_name);
        if (!MatchesWildcard(name, mask))
            continue;
        Entry entry{std::move(name), {}};
        // An entry deleted since readdir saw it is simply not listed.
        if (QueryFileStatus(fd, d->d_name, d->d_name, entry.status))
            entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return ListedBefore(a.name, b.name); });
    return true;
}

} // namespace

bool MatchesWildcard(std::u16string_view name, std::u16string_view mask)
{
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == u".*" && Glob(name, mask.substr(0, mask.size() - 2)))
        return true;
    return Glob(name, mask);
}

HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData)
{
    if (!fileName || !findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string_view pattern = fileName;
    const size_t slash = pattern.rfind(u'/');
    const std::u16string_view mask = slash == std::u16string_view::npos ? pattern : pattern.substr(slash + 1);
    const std::string folder = slash == std::u16string_view::npos ? "."
        : slash == 0                                               ? "/"
                                                                   : PathToNative(pattern.substr(0, slash));
    if (mask.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<Entry> entries;
    if (!ListFolder(folder, mask, entries)) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<FindObject>(std::move(entries));
    search->Next(*findData);
    return RegisterHandle(std::move(search));
}

BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData)
{
    auto search = LookupHandleAs<FindObject>(findFile);
    if (!search)
        return FALSE;
    if (!findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!search->Next(*findData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE findFile)
{
    return RemoveHandleAs<FindObject>(findFile) ? TRUE : FALSE;
}

} // namespace win32
