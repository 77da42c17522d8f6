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

// Three-way comparison of two names regardless of case.
int CompareFolded(std::u16string_view a, std::u16string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = Fold(a[i]), y = Fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int Rank(std::u16string_view name)
{
    return name == u"." ? 0 : name == u".." ? 1 : 2;
}

bool ListedBefore(std::u16string_view a, std::u16string_view b)
{
    if (Rank(a) != Rank(b))
        return Rank(a) < Rank(b);
    if (const int order = CompareFolded(a, b))
        return order < 0;
    return a < b; // same name but for case: still a fixed order
}

// Appends the UTF-16 form of a name read from the disk. Most names are
// ASCII, which widens byte by byte without the decoder's temporary string.
void AppendName(std::u16string& names, std::string_view native)
{
    if (std::all_of(native.begin(), native.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        names.append(native.begin(), native.end());
    else
        names += PathFromNative(native);
}

// A folder's listing: the names share one buffer, and each entry holds the
// place of its name in it.
struct Listing {
    struct Entry {
        uint32_t offset;
        uint32_t length;
        FileStatus status;
    };

    std::u16string_view Name(const Entry& entry) const { return {names.data() + entry.offset, entry.length}; }

    std::u16string names;
    std::vector<Entry> entries;
};

class FindObject : public HandleObject {
public:
    explicit FindObject(Listing listing) : listing_(std::move(listing)) {}

    bool ClosedByCloseHandle() const override { return false; }

    bool Next(WIN32_FIND_DATAW& data)
    {
        std::lock_guard lock(mutex_);
        if (next_ == listing_.entries.size())
            return false;
        const Listing::Entry& entry = listing_.entries[next_++];
        Fill(listing_.Name(entry), entry.status, data);
        return true;
    }

private:
    static void Fill(std::u16string_view name, const FileStatus& status, WIN32_FIND_DATAW& data)
    {
        data = WIN32_FIND_DATAW{};
        data.dwFileAttributes = status.attributes;
        data.ftCreationTime = status.creationTime;
        data.ftLastAccessTime = status.lastAccessTime;
        data.ftLastWriteTime = status.lastWriteTime;
        data.nFileSizeHigh = static_cast<DWORD>(status.size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(status.size);
        std::copy_n(name.data(), std::min<size_t>(name.size(), MAX_PATH - 1), data.cFileName);
    }

    std::mutex mutex_;
    Listing listing_;
    size_t next_ = 0;
};

// Calls `visit` with the name of each entry of the open folder. Reads the
// entries straight from the descriptor: a C library directory stream would
// first ask the descriptor's flags and status, two more system calls for
// each folder listed. A read error ends the listing as its end would.
template <class Visit>
void ForEachEntry(int fd, Visit visit)
{
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t read = ::getdents64(fd, buffer, sizeof buffer);
        if (read <= 0)
            return;
        for (ssize_t at = 0; at < read;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            visit(entry->d_name);
        }
    }
}

// The matching entries of a folder, sorted; errno set when it cannot be read.
// The mask is tested before the entry is stat'ed, so a narrow mask over a big
// folder costs one status query per match.
bool ListFolder(const std::string& folder, std::u16string_view mask, Listing& listing)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ForEachEntry(fd, [&](const char* nativeName) {
        const size_t offset = listing.names.size();
        AppendName(listing.names, nativeName);
        const std::u16string_view name(listing.names.data() + offset, listing.names.size() - offset);
        Listing::Entry entry{static_cast<uint32_t>(offset), static_cast<uint32_t>(name.size()), {}};
        // An entry deleted since it was read is simply not listed.
        if (MatchesWildcard(name, mask) && QueryFileStatus(fd, nativeName, nativeName, entry.status))
            listing.entries.push_back(entry);
        else
            listing.names.resize(offset);
    });
    ::close(fd);
    std::sort(listing.entries.begin(), listing.entries.end(),
              [&listing](const Listing::Entry& a, const Listing::Entry& b) {
                  return ListedBefore(listing.Name(a), listing.Name(b));
              });
    return true;
}

} // namespace

bool MatchesWildcard(std::u16string_view name, std::u16string_view mask)
{
    if (mask == u"*" || mask == u"*.*") // most listings: every name, no need to look
        return true;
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
    Listing listing;
    if (!ListFolder(folder, mask, listing)) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (listing.entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<FindObject>(std::move(listing));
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
