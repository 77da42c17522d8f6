/*
 * Runs a directory search on the Win32 find calls, copying each accepted entry into the caller's
 * TSearchRec, which also carries the handle and the exclusion mask between calls. FindFirst must
 * succeed before FindNext, and FindClose ends the search. Both finders return 0 or a Win32 error
 * code.
 */
#include "rtl/SearchRec.h"

#include "win32/Errors.h"

namespace rtl {
namespace {

constexpr int kFilteredAttributes = faHidden | faSysFile | faDirectory;

int DosTime(const win32::FILETIME& utc)
{
    win32::FILETIME local;
    win32::SYSTEMTIME t;
    if (!win32::FileTimeToLocalFileTime(&utc, &local) || !win32::FileTimeToSystemTime(&local, &t) || t.wYear < 1980)
        return -1;
    // Packs year since 1980, month and day: 2024-03-15 gives 44 << 9 | 3 << 5 | 15 = 22639.
    const unsigned date = unsigned(t.wYear - 1980) << 9 | unsigned(t.wMonth) << 5 | t.wDay;
    const unsigned time = unsigned(t.wHour) << 11 | unsigned(t.wMinute) << 5 | unsigned(t.wSecond / 2);
    return int(date << 16 | time);
}

// Skips entries the record's mask leaves out; 0 when one is left.
int FindMatching(TSearchRec& f)
{
    while (f.FindData.dwFileAttributes & win32::DWORD(f.ExcludeAttr)) {
        if (!win32::FindNextFileW(f.FindHandle, &f.FindData))
            return int(win32::GetLastError());
    }
    f.Time = DosTime(f.FindData.ftLastWriteTime);
    f.Size = std::int64_t((std::uint64_t(f.FindData.nFileSizeHigh) << 32) | f.FindData.nFileSizeLow);
    f.Attr = int(f.FindData.dwFileAttributes);
    f.Name = UnicodeString(f.FindData.cFileName);
    return 0;
}

} // namespace

int FindFirst(const UnicodeString& path, int attr, TSearchRec& f)
{
    // Filtered attributes the caller did not ask for exclude an entry: with attr = faDirectory,
    // hidden and system entries are skipped.
    f.ExcludeAttr = ~attr & kFilteredAttributes;
    f.FindHandle = win32::FindFirstFileW(path.c_str(), &f.FindData);
    if (f.FindHandle == win32::INVALID_HANDLE_VALUE)
        return int(win32::GetLastError());
    const int result = FindMatching(f);
    // A failed search is closed here, so the caller has no handle to release.
    if (result != 0)
        FindClose(f);
    return result;
}

int FindNext(TSearchRec& f)
{
    if (!win32::FindNextFileW(f.FindHandle, &f.FindData))
        return int(win32::GetLastError());
    return FindMatching(f);
}

void FindClose(TSearchRec& f)
{
    if (f.FindHandle != win32::INVALID_HANDLE_VALUE) {
        win32::FindClose(f.FindHandle);
        f.FindHandle = win32::INVALID_HANDLE_VALUE;
    }
}

} // namespace rtl
