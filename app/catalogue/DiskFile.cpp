/*
 * Wraps the Win32 file, attribute and find calls in two handle-owning classes and in entries with
 * name, size and local time. TDiskFile opens in its constructor; its other calls test IsOpen
 * first, so on a file that did not open they give 0, false, -1 or no identity. TFolderListing
 * already receives an entry when it opens, keeps it, and lets Next hand it out before going on
 * with the system's search.
 */
#include "catalogue/DiskFile.h"

#include "rtl/SysUtils.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/FindFile.h"
#include "win32/Handles.h"

using namespace win32;

std::optional<TFileIdentity> IdentityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    // The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
    // undefined. High 1 and low 2 give 0x100000002.
    return TFileIdentity{info.dwVolumeSerialNumber, std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

TDiskFile::TDiskFile(const rtl::UnicodeString& path)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
{
    // A FIFO or device named like a recording would block a read or never
    // end: only regular files are read.
    if (IsOpen() && GetFileType(handle_) != FILE_TYPE_DISK) {
        CloseHandle(handle_);
        // Makes IsOpen false and keeps the destructor from closing the same handle a second time.
        handle_ = INVALID_HANDLE_VALUE;
    }
}

TDiskFile::~TDiskFile()
{
    if (IsOpen())
        CloseHandle(handle_);
}

bool TDiskFile::IsOpen() const
{
    return handle_ != INVALID_HANDLE_VALUE;
}

std::uint32_t TDiskFile::Read(void* buffer, std::uint32_t count)
{
    DWORD read = 0;
    if (!IsOpen() || !ReadFile(handle_, buffer, count, &read, nullptr))
        return 0;
    return read;
}

bool TDiskFile::Seek(std::int64_t offset)
{
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return IsOpen() && SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN);
}

std::int64_t TDiskFile::Size() const
{
    LARGE_INTEGER size;
    if (!IsOpen() || !GetFileSizeEx(handle_, &size))
        return -1;
    return size.QuadPart;
}

std::optional<TFileIdentity> TDiskFile::Identity() const
{
    return IsOpen() ? IdentityOfHandle(handle_) : std::nullopt;
}

namespace {

// A time that cannot be converted, at either system call or in the RTL, becomes 0 instead of
// failing the whole entry.
rtl::TDateTime localTime(const FILETIME& utc)
{
    FILETIME local;
    SYSTEMTIME system;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &system))
        return 0;
    rtl::TDateTime time;
    try {
        time = rtl::SystemTimeToDateTime(system);
    } catch (const rtl::EConvertError&) {
        time = 0;
    }
    return time;
}

std::int64_t fileSize(DWORD high, DWORD low)
{
    return std::int64_t(std::uint64_t(high) << 32 | low);
}

TDiskEntry toEntry(const WIN32_FIND_DATAW& data)
{
    TDiskEntry entry;
    entry.Name = rtl::UnicodeString(data.cFileName);
    entry.IsFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    entry.Size = fileSize(data.nFileSizeHigh, data.nFileSizeLow);
    entry.LastWrite = localTime(data.ftLastWriteTime);
    return entry;
}

bool isDotEntry(const WIN32_FIND_DATAW& data)
{
    const std::u16string_view name(data.cFileName);
    return name == u"." || name == u"..";
}

} // namespace

TFolderListing::TFolderListing(const rtl::UnicodeString& pattern)
{
    WIN32_FIND_DATAW data;
    handle_ = FindFirstFileW(pattern.c_str(), &data);
    if (handle_ == INVALID_HANDLE_VALUE) {
        // File not found means the folder was searched and nothing matched, so error_ stays 0 for
        // it; other codes are kept for Error().
        if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND)
            error_ = error;
        return;
    }
    // When the search starts with "." or "..", nothing is kept and Next goes straight to
    // FindNextFileW.
    pending_ = !isDotEntry(data);
    if (pending_)
        first_ = toEntry(data);
}

TFolderListing::~TFolderListing()
{
    if (handle_ != INVALID_HANDLE_VALUE)
        FindClose(handle_);
}

bool TFolderListing::Next(TDiskEntry& entry)
{
    if (handle_ == INVALID_HANDLE_VALUE)
        return false;
    if (pending_) {
        pending_ = false;
        entry = first_;
        return true;
    }
    // The loop skips dot entries wherever they come in the search, not just at its start.
    WIN32_FIND_DATAW data;
    while (FindNextFileW(handle_, &data))
        if (!isDotEntry(data)) {
            entry = toEntry(data);
            return true;
        }
    return false;
}

bool GetDiskEntry(const rtl::UnicodeString& path, TDiskEntry& entry)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    entry.Name = rtl::ExtractFileName(path);
    entry.IsFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    entry.Size = fileSize(data.nFileSizeHigh, data.nFileSizeLow);
    entry.LastWrite = localTime(data.ftLastWriteTime);
    return true;
}
