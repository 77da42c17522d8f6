// Reading files of a recordings folder through the system layer.
#pragma once

#include "rtl/DateTime.h"
#include "rtl/UString.h"
#include "win32/WinTypes.h"

#include <cstdint>
#include <optional>

// What names a file whatever path reaches it (another spelling, a link).
struct TFileIdentity {
    std::uint32_t volume;
    std::uint64_t index;
    bool operator==(const TFileIdentity&) const = default;
};
// Of the file open as handle; none when the system cannot tell.
std::optional<TFileIdentity> IdentityOfHandle(win32::HANDLE handle);

// A file opened for reading that others may read, write or delete meanwhile
// (a logger may still be writing it). Closed when the object goes. Anything
// but a regular file (a folder, FIFO, socket or device) does not open.
class TDiskFile {
public:
    explicit TDiskFile(const rtl::UnicodeString& path);
    ~TDiskFile();
    TDiskFile(const TDiskFile&) = delete;
    TDiskFile& operator=(const TDiskFile&) = delete;

    bool IsOpen() const;
    // Reads up to count bytes; returns how many were read (0 at the end or
    // on failure).
    std::uint32_t Read(void* buffer, std::uint32_t count);
    // Moves to offset from the start; false when the system refuses.
    bool Seek(std::int64_t offset);
    // -1 when unknown.
    std::int64_t Size() const;
    // Of the file opened, whatever has the name since.
    std::optional<TFileIdentity> Identity() const;

private:
    win32::HANDLE handle_;
};

// One entry of a folder listing.
struct TDiskEntry {
    rtl::UnicodeString Name;
    bool IsFolder = false;
    std::int64_t Size = 0;
    rtl::TDateTime LastWrite; // local time
};

// The entries matching a pattern ("folder/*.au"), without "." and "..", in
// the order of the system layer (by name, regardless of case). Closed when
// the object goes.
class TFolderListing {
public:
    explicit TFolderListing(const rtl::UnicodeString& pattern);
    ~TFolderListing();
    TFolderListing(const TFolderListing&) = delete;
    TFolderListing& operator=(const TFolderListing&) = delete;

    // False after the last entry.
    bool Next(TDiskEntry& entry);
    // Why the folder could not be listed (a system error code); 0 when it
    // was, even with nothing matching.
    win32::DWORD Error() const { return error_; }

private:
    win32::HANDLE handle_;
    win32::DWORD error_ = 0;
    TDiskEntry first_; // what opening the listing returned
    bool pending_ = false;
};

// The entry of a path taken literally (no wildcards); false when missing.
bool GetDiskEntry(const rtl::UnicodeString& path, TDiskEntry& entry);
