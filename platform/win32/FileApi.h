// Files and folders: opening, reading and writing through handles, attributes,
// deleting, moving and copying, folders, temporary names and path names.
//
// Sharing: the FILE_SHARE_* modes are enforced among the handles of this
// process, per file (device and inode); a conflicting open, delete or move
// fails with ERROR_SHARING_VIOLATION. Other processes are not seen.
//
// Attributes are synthesised from POSIX state: DIRECTORY, READONLY (the owner
// write bit is clear), HIDDEN (the name starts with '.'), REPARSE_POINT (a
// symbolic link, which otherwise reports its target's attributes, size and
// times), NORMAL when none of these applies. A read-only file refuses
// write access, truncation and deletion with ERROR_ACCESS_DENIED even to root,
// as on Windows.
//
// Paths are UTF-16 and use '/'; they reach the system through PathToNative.
#pragma once

#include "win32/Time.h"
#include "win32/WinTypes.h"

#include <string>
#include <vector>

namespace win32 {


// Access rights.
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD GENERIC_ALL = 0x10000000;
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

// Creation dispositions.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD FILE_ATTRIBUTE_OFFLINE = 0x1000;
constexpr DWORD FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x2000;
constexpr DWORD FILE_ATTRIBUTE_ENCRYPTED = 0x4000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
constexpr DWORD FILE_FLAG_POSIX_SEMANTICS = 0x01000000;
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;
constexpr DWORD FILE_FLAG_OPEN_NO_RECALL = 0x00100000;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// Only synchronous I/O exists here: a non-null OVERLAPPED is refused.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};

// Opens or creates a file; a folder only with FILE_FLAG_BACKUP_SEMANTICS.
// Opening never blocks on a FIFO or device (one with no writer opens for
// reading at once; for writing it fails).
// OPEN_ALWAYS and CREATE_ALWAYS set ERROR_ALREADY_EXISTS when the file was
// there, else 0. FILE_ATTRIBUTE_READONLY makes a new file read-only (this
// handle may still write). FILE_FLAG_DELETE_ON_CLOSE deletes the file when its
// last handle closes and counts as delete access for sharing. The template is
// not supported and must be null. The device paths "\\.\C:" and
// "\\.\PhysicalDriveN" open disks (StorageDevice.h).
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   SECURITY_ATTRIBUTES* securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);

// Not of Win32, for readers of a file that must be one (settings, documents):
// CreateFileW(fileName, desiredAccess, shareMode, nullptr, OPEN_EXISTING,
// FILE_ATTRIBUTE_NORMAL, nullptr) of a regular file (a link to one counts).
// Anything else at the path, a FIFO, a device, a socket or a folder, is
// refused with ERROR_BAD_FILE_TYPE and never opened, so it can neither block
// the reader nor release a writer waiting at a FIFO.
HANDLE OpenRegularFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode);

// Reads up to the count (less only at the end of the file); the handle needs
// read access. Writes need write access; a short write fails.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* read, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, DWORD* written, OVERLAPPED* overlapped);

// Without a high part the distance is the signed 32-bit low part. Success sets
// last error 0 (INVALID_SET_FILE_POINTER can be a real low part); moving
// before the start fails with ERROR_NEGATIVE_SEEK.
DWORD SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD moveMethod);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod);
BOOL SetEndOfFile(HANDLE file);

// Success sets last error 0, so a size of 4 GiB - 1 is told apart from a
// failure.
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL FlushFileBuffers(HANDLE file);

// What a handle is open on: a regular file or folder (FILE_TYPE_DISK), a
// character or block device (FILE_TYPE_CHAR), a FIFO or socket (FILE_TYPE_PIPE).
// FILE_TYPE_UNKNOWN on failure, with the last error set.
constexpr DWORD FILE_TYPE_UNKNOWN = 0;
constexpr DWORD FILE_TYPE_DISK = 1;
constexpr DWORD FILE_TYPE_CHAR = 2;
constexpr DWORD FILE_TYPE_PIPE = 3;
DWORD GetFileType(HANDLE file);

// What identifies an open file and describes it. The volume serial number
// and the file index together name the file, whatever path opened it: two
// handles are of one file when both agree.
struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);

// The creation time is the birth time where the file system keeps one, else
// the last write time; SetFileTime ignores it. A null or zero time is left as
// it is.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite);

// Asks the system to start reading the first `bytes` (0: all) of a regular
// file into its cache, and returns without waiting for the disk. Windows has
// no such call (its cache reads ahead only within a file already open); a
// search uses it to keep the disk busy with the files it will read next.
// Nothing but a regular file is ever opened for it: FALSE, with the last
// error set, for anything else or a file that cannot be opened.
BOOL PrefetchFileW(LPCWSTR fileName, DWORD bytes);
// How much the calling thread has had to read from a disk itself, because
// the system's cache did not hold it (in 512-byte units; 0 where the system
// does not say). It tells a reader whether reading ahead is worth its cost.
ULONGLONG GetThreadDiskReads();

DWORD GetFileAttributesW(LPCWSTR fileName);
BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information);
// Only READONLY has an effect: it clears every write bit, its absence gives
// the owner write access back. Never through a link: a link at the name is
// refused with ERROR_NOT_SUPPORTED, whatever it points at.
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes);

BOOL DeleteFileW(LPCWSTR fileName);

// Not of Win32, for removing a file read earlier and no other: deletes
// fileName only while it is the regular file whose GetFileInformationByHandle
// gave volumeSerialNumber and fileIndex (nFileIndexHigh and nFileIndexLow
// joined), reached with no symbolic link in any part of the path. Each folder
// from the first down is opened without following a link and the file is
// removed within the last one, so a link put anywhere on the way, even while
// this runs, leads nowhere. Its read-only attribute does not keep it. FALSE
// with the last error set: ERROR_CANT_RESOLVE_FILENAME for a link on the way
// or at the name, ERROR_FILE_NOT_FOUND when the name is no longer that file
// (or names nothing), ERROR_PATH_NOT_FOUND for a missing folder,
// ERROR_SHARING_VIOLATION when a handle that does not share deletion holds it.
BOOL DeleteSameFileW(LPCWSTR fileName, DWORD volumeSerialNumber, ULONGLONG fileIndex);

// Never replaces an existing target without MOVEFILE_REPLACE_EXISTING (the
// rename itself refuses, so no race can overwrite). MOVEFILE_COPY_ALLOWED
// copies files across devices, removing the source only once the copy is
// safely on disk; MOVEFILE_WRITE_THROUGH flushes the result to
// disk before returning. MOVEFILE_DELAY_UNTIL_REBOOT only records the
// operation (see GetPendingFileRenames): nothing here ever replays it.
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName);

struct PendingFileRename {
    std::u16string source;
    std::u16string target; // empty: delete the source
};
std::vector<PendingFileRename> GetPendingFileRenames();

// Copies content, permission bits (never the set-user-ID, set-group-ID or
// sticky bit) and the access and write times. The copy is written to a
// temporary beside the target, flushed to disk and moved into place as
// WriteFileAtomically moves its own (AtomicFile.h: all through the
// descriptor of its creation, locked until the move, never another user's
// file swapped in at the temporary's name), so the target is always either
// the old file or the whole copy: a failure or a kill part way leaves the
// old target as it was. failIfExists
// is decided by the rename itself, so no file made meanwhile is overwritten.
// A target held open, or the source itself, is refused (sharing violation).
// Only a regular file is copied: a FIFO, socket or device is refused with
// ERROR_NOT_SUPPORTED, a folder with ERROR_ACCESS_DENIED.
BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);

namespace detail {
struct PendingCopy;
struct CopyFolder;
}

// Many copies made durable together. CopyFileW flushes every copy and syncs
// its folder, a disk flush apiece, which dominates a copy of many small
// files. Add writes each copy into a temporary beside its target, leaving
// the target as it is; Commit flushes all the temporaries (several going to
// one folder with one sync of its file system, where that flushes as much
// as fsync: ext4, XFS, Btrfs), renames each into place and syncs each target
// folder once. Every target ends as
// CopyFileW leaves it: the old file or the whole copy, also after a crash,
// and a copy Commit reports done is on disk. A copy waiting for Commit
// holds its temporary open and locked, so that no sweep takes it however
// long it waits; at most 64 wait at once: an Add past that puts those
// waiting in place first. Windows has no such call: its many-file copy
// (SHFileOperationW) gives one result for the whole set and promises
// nothing about the disk.
class CopyBatch {
public:
    // The permission bits a copy gets.
    enum class Mode {
        AsSource, // the source's, as CopyFileW, without set-id or sticky bits
        // What a new file of this user gets (the umask), with at least read
        // and write for the owner: a copy handed on to its user, whatever
        // rights the original had.
        NewFile,
    };
    explicit CopyBatch(Mode mode = Mode::AsSource);
    // Temporaries of copies never committed are removed.
    ~CopyBatch();
    CopyBatch(const CopyBatch&) = delete;
    CopyBatch& operator=(const CopyBatch&) = delete;

    // CopyFileW up to the rename: FALSE, with the last error set, when the
    // source cannot be read or the target may not be replaced.
    BOOL Add(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);
    // Puts the copies in place. One result per Add, in order: ERROR_SUCCESS
    // or why that copy failed (a refused Add keeps its reason). The batch is
    // empty afterwards.
    std::vector<DWORD> Commit();

private:
    // Flushes the copies added since the last time and moves them in place.
    void PutWaitingInPlace();

    Mode mode_;
    std::vector<detail::PendingCopy> pending_;
    size_t placed_ = 0; // pending_ before this are done with
    std::vector<detail::CopyFolder> folders_; // the targets' folders, held open
};

BOOL CreateDirectoryW(LPCWSTR pathName, SECURITY_ATTRIBUTES* securityAttributes);
BOOL RemoveDirectoryW(LPCWSTR pathName);

// The functions filling a caller's buffer return the length written without
// the NUL, or, when the buffer is too small, the size needed with the NUL.

// $TMPDIR, else /tmp, always with a trailing '/'.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// <path>/<up to 3 prefix characters><4 hex digits>.tmp into a buffer of
// MAX_PATH characters. unique 0 picks a free number and creates the file
// (exclusively); any other number only builds the name. Returns the number.
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR pathName);

// Makes the path absolute against the current folder and folds "." and ".."
// and repeated '/' away, without looking at the disk. filePart (may be null)
// gets the last component in the buffer, or null when the path ends in '/'.
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);

// There are no 8.3 names: both give the path itself, when it exists.
DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD bufferLength);
DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD bufferLength);

} // namespace win32
