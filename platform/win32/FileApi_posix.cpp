#include "win32/FileApi.h"

#include "win32/AtomicFile.h"
#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/FileObject.h"
#include "win32/PipeObject.h"
#include "win32/FileStatus.h"
#include "win32/StorageDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/magic.h>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace win32 {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool WantsRead(DWORD access)
{
    return access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA);
}

bool WantsWrite(DWORD access)
{
    return access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
}

bool WantsDelete(DWORD access)
{
    return access & (DELETE | GENERIC_ALL);
}

bool UsesData(DWORD access)
{
    return WantsRead(access) || WantsWrite(access) || WantsDelete(access);
}

bool IsReadOnly(mode_t mode)
{
    return !(mode & S_IWUSR);
}

FileKey KeyOf(const struct stat& st)
{
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// GetFileInformationByHandle's volume serial: the device number folded to
// 32 bits.
DWORD VolumeSerialOf(const FileKey& key)
{
    return static_cast<DWORD>(key.device ^ (key.device >> 32));
}

DWORD TypeOf(mode_t mode)
{
    if (S_ISREG(mode) || S_ISDIR(mode))
        return FILE_TYPE_DISK;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FILE_TYPE_CHAR;
    if (S_ISFIFO(mode) || S_ISSOCK(mode))
        return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

// Who holds each file open, with which access and which sharing. Opens,
// deletes and moves are decided under its lock so none slips in between a
// check and the act.
class ShareTable {
public:
    std::mutex& Mutex() { return mutex_; }

    // Windows' rule: each side must share what the other one uses. Opens
    // without read, write or delete access (attributes only) take no part.
    bool Conflicts(const FileKey& key, DWORD access, DWORD share) const
    {
        auto it = entries_.find(key);
        if (it == entries_.end() || !UsesData(access))
            return false;
        for (const Entry& e : it->second) {
            if (UsesData(e.access) && ((WantsRead(access) && !(e.share & FILE_SHARE_READ))
                || (WantsWrite(access) && !(e.share & FILE_SHARE_WRITE))
                || (WantsDelete(access) && !(e.share & FILE_SHARE_DELETE))
                || (WantsRead(e.access) && !(share & FILE_SHARE_READ))
                || (WantsWrite(e.access) && !(share & FILE_SHARE_WRITE))
                || (WantsDelete(e.access) && !(share & FILE_SHARE_DELETE))))
                return true;
        }
        return false;
    }

    void Add(const FileKey& key, const void* owner, DWORD access, DWORD share)
    {
        entries_[key].push_back({owner, access, share});
    }

    void Remove(const FileKey& key, const void* owner)
    {
        auto it = entries_.find(key);
        if (it == entries_.end())
            return;
        std::erase_if(it->second, [owner](const Entry& e) { return e.owner == owner; });
        if (it->second.empty())
            entries_.erase(it);
    }

private:
    struct Entry {
        const void* owner;
        DWORD access;
        DWORD share;
    };
    struct KeyLess {
        bool operator()(const FileKey& a, const FileKey& b) const
        {
            return std::pair(a.device, a.inode) < std::pair(b.device, b.inode);
        }
    };

    std::mutex mutex_;
    std::map<FileKey, std::vector<Entry>, KeyLess> entries_;
};

ShareTable& Shares()
{
    static ShareTable* table = new ShareTable; // outlives handles closed at exit
    return *table;
}

std::mutex pendingMutex;
std::vector<PendingFileRename> pendingRenames;

// Copies a text into a caller's buffer with the usual size protocol.
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD length)
{
    if (!buffer || text.size() + 1 > length)
        return static_cast<DWORD>(text.size() + 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

bool MissingArgument(const void* p)
{
    if (p)
        return false;
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
}

// Whether a regular file is at the native path, looked at before anything
// opens it: opening a FIFO would release a writer waiting for a reader, and
// closing some devices acts on them. Else false with the last error set,
// `refusal` for anything else at the path.
bool RegularFileAt(const std::string& path, DWORD refusal)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        SetLastErrorFromErrno(path);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        SetLastError(refusal);
        return false;
    }
    return true;
}

// Deletes the entry at `path` if it is still the file `key` names.
void UnlinkIfSame(const std::string& path, const FileKey& key)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && KeyOf(st) == key)
        S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
}

bool SyncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The access and write times of the open source onto the copy, through
// the copy's descriptor, and the source's permission bits or else what a
// new file of the user gets with read and write for its owner; never a
// set-user-ID, set-group-ID or sticky bit, which would let the source's
// owner run the copy as its user. Sets errno on failure.
bool CopyModeAndTimes(int from, int to, CopyBatch::Mode mode)
{
    struct stat source;
    if (::fstat(from, &source) != 0)
        return false;
    const timespec times[2] = {source.st_atim, source.st_mtim};
    const mode_t bits = mode == CopyBatch::Mode::AsSource ? source.st_mode & 0777
                                                          : detail::NewFileMode() | S_IRUSR | S_IWUSR;
    return ::futimens(to, times) == 0 && ::fchmod(to, bits) == 0;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

// --- File objects ------------------------------------------------------------

FileObject::FileObject(int descriptor, DWORD access, FileKey key, DWORD type, std::string nativePath,
                       bool deleteOnClose)
    : descriptor_(descriptor), access_(access), key_(key), type_(type), nativePath_(std::move(nativePath)),
      deleteOnClose_(deleteOnClose)
{
}

FileObject::~FileObject()
{
    {
        std::lock_guard lock(Shares().Mutex());
        Shares().Remove(key_, this);
        if (deleteOnClose_)
            UnlinkIfSame(nativePath_, key_);
    }
    ::close(descriptor_);
}

bool FileObject::CanRead() const
{
    return WantsRead(access_);
}

bool FileObject::CanWrite() const
{
    return WantsWrite(access_);
}

bool FileObject::CanWriteAttributes() const
{
    return CanWrite() || (access_ & FILE_WRITE_ATTRIBUTES);
}

std::shared_ptr<FileObject> LookupFile(HANDLE file)
{
    return LookupHandleAs<FileObject>(file);
}

// --- Opening -----------------------------------------------------------------

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES*,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    if (!fileName || templateFile || creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (IsDevicePath(fileName))
        return OpenDevicePath(fileName, desiredAccess, creationDisposition);
    const std::string path = PathToNative(fileName);
    const bool folderAllowed = flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS;
    const bool deleteOnClose = flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE;
    const bool write = WantsWrite(desiredAccess);

    // Non-blocking, so that a FIFO without a writer or a device cannot hang
    // the open; cleared again once the file is known to be something else
    // than a regular file or folder, on which the flag does nothing.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (write ? (WantsRead(desiredAccess) ? O_RDWR : O_WRONLY) : O_RDONLY);
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH)
        flags |= O_DSYNC;
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    auto openWith = [&](int extra) { return ::open(path.c_str(), flags | extra, mode); };

    int fd = -1;
    bool existed = true;
    switch (creationDisposition) {
    case CREATE_NEW:
        fd = openWith(O_CREAT | O_EXCL);
        existed = false;
        break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        // Create exclusively first, so we know whether the file was there.
        for (int attempt = 0; attempt < 16; ++attempt) {
            fd = openWith(O_CREAT | O_EXCL);
            if (fd >= 0) {
                existed = false;
                break;
            }
            if (errno != EEXIST)
                break;
            fd = openWith(0);
            if (fd >= 0 || errno != ENOENT)
                break; // ENOENT: deleted since the exclusive attempt; try again
        }
        break;
    default:
        fd = openWith(0);
        break;
    }
    if (fd < 0 && errno == EISDIR && folderAllowed)
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno(path);
        return INVALID_HANDLE_VALUE;
    }

    auto fail = [&](DWORD error) {
        ::close(fd);
        if (!existed)
            ::unlink(path.c_str());
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return fail(ErrorFromErrno(errno));
    if (S_ISDIR(st.st_mode) && !folderAllowed)
        return fail(ERROR_ACCESS_DENIED);
    // F_SETFL takes only the status flags: those the file was opened with.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(ErrorFromErrno(errno));
    const bool truncate = existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING);
    if (existed && IsReadOnly(st.st_mode) && (write || truncate || deleteOnClose))
        return fail(ERROR_ACCESS_DENIED);

    const DWORD shareAccess = desiredAccess | (deleteOnClose ? DELETE : 0);
    std::shared_ptr<FileObject> file;
    {
        std::lock_guard lock(Shares().Mutex());
        if (Shares().Conflicts(KeyOf(st), shareAccess, shareMode))
            return fail(ERROR_SHARING_VIOLATION);
        file = std::make_shared<FileObject>(fd, desiredAccess, KeyOf(st), TypeOf(st.st_mode), path, deleteOnClose);
        Shares().Add(KeyOf(st), file.get(), shareAccess, shareMode);
    }
    // Truncate only now: a handle that denies writing must keep its content.
    if (truncate && ::ftruncate(fd, 0) != 0) {
        SetLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = RegisterHandle(std::move(file));
    SetLastError(existed && (creationDisposition == OPEN_ALWAYS || creationDisposition == CREATE_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
}

HANDLE OpenRegularFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode)
{
    // What was swapped in since the look opens without blocking and is
    // refused by its type.
    if (MissingArgument(fileName) || !RegularFileAt(PathToNative(fileName), ERROR_BAD_FILE_TYPE))
        return INVALID_HANDLE_VALUE;
    const HANDLE file =
        CreateFileW(fileName, desiredAccess, shareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Without backup semantics a folder does not open: a disk handle is a file.
    if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        SetLastError(ERROR_BAD_FILE_TYPE);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// --- Reading and writing -----------------------------------------------------

namespace {

// The file object of a handle that must allow an operation; null with
// ERROR_INVALID_HANDLE or ERROR_ACCESS_DENIED.
std::shared_ptr<FileObject> FileAllowing(HANDLE file, bool (FileObject::*allowed)() const)
{
    auto object = LookupFile(file);
    if (object && !(object.get()->*allowed)()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return object;
}

// Moves up to count bytes between the buffer and the file with `io` (read or
// write), in chunks the system accepts. A short read means the end of the
// file; a short write is continued.
template <class Byte, class Io>
BOOL Transfer(HANDLE file, bool (FileObject::*allowed)() const, Byte* buffer, DWORD count, DWORD* done,
              OVERLAPPED* overlapped, Io io, bool shortMeansEnd)
{
    if (done)
        *done = 0;
    if (overlapped || (!buffer && count)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto object = FileAllowing(file, allowed);
    if (!object)
        return FALSE;
    constexpr size_t kMaxChunk = 0x7ffff000; // the most read() and write() move at once
    DWORD moved = 0;
    BOOL ok = TRUE;
    while (moved < count) {
        const size_t asked = std::min<size_t>(count - moved, kMaxChunk);
        const ssize_t n = io(object->Descriptor(), buffer + moved, asked);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetLastErrorFromErrno();
            ok = FALSE;
            break;
        }
        moved += static_cast<DWORD>(n);
        if (n == 0 || (shortMeansEnd && static_cast<size_t>(n) < asked))
            break;
    }
    if (done)
        *done = moved;
    return ok;
}

} // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* read, OVERLAPPED* overlapped)
{
    if (auto pipe = detail::LookupPipe(file); pipe && !overlapped && (buffer || !count))
        return pipe->Read(static_cast<char*>(buffer), count, read);
    return Transfer(file, &FileObject::CanRead, static_cast<char*>(buffer), count, read, overlapped, ::read, true);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, DWORD* written, OVERLAPPED* overlapped)
{
    if (auto pipe = detail::LookupPipe(file); pipe && !overlapped && (buffer || !count))
        return pipe->Write(static_cast<const char*>(buffer), count, written);
    return Transfer(file, &FileObject::CanWrite, static_cast<const char*>(buffer), count, written, overlapped,
                    ::write, false);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod)
{
    auto object = LookupFile(file);
    if (!object)
        return FALSE;
    if (moveMethod > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    const off_t position = ::lseek(object->Descriptor(), distance.QuadPart, kWhence[moveMethod]);
    if (position < 0) {
        // The method is valid, so EINVAL means a target before the start.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno));
        return FALSE;
    }
    if (newPosition)
        newPosition->QuadPart = position;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD moveMethod)
{
    LARGE_INTEGER distance, position;
    distance.QuadPart = distanceHigh
        ? static_cast<LONGLONG>(uint64_t{static_cast<uint32_t>(*distanceHigh)} << 32 | static_cast<uint32_t>(distanceLow))
        : distanceLow;
    if (!SetFilePointerEx(file, distance, &position, moveMethod))
        return INVALID_SET_FILE_POINTER;
    if (distanceHigh)
        *distanceHigh = position.HighPart;
    SetLastError(ERROR_SUCCESS);
    return position.LowPart;
}

BOOL SetEndOfFile(HANDLE file)
{
    auto object = FileAllowing(file, &FileObject::CanWrite);
    if (!object)
        return FALSE;
    const off_t position = ::lseek(object->Descriptor(), 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(object->Descriptor(), position) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size)
{
    auto object = LookupFile(file);
    if (!object || MissingArgument(size))
        return FALSE;
    struct stat st;
    if (::fstat(object->Descriptor(), &st) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    size->QuadPart = S_ISREG(st.st_mode) ? st.st_size : 0;
    return TRUE;
}

DWORD GetFileType(HANDLE file)
{
    auto object = LookupFile(file);
    if (!object)
        return FILE_TYPE_UNKNOWN;
    SetLastError(ERROR_SUCCESS);
    return object->Type();
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return INVALID_FILE_SIZE;
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(size.HighPart);
    SetLastError(ERROR_SUCCESS);
    return size.LowPart;
}

BOOL FlushFileBuffers(HANDLE file)
{
    auto object = FileAllowing(file, &FileObject::CanWrite);
    if (!object)
        return FALSE;
    if (::fsync(object->Descriptor()) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

// --- Times -------------------------------------------------------------------

namespace {

// A zero file time means "leave unchanged", as on Windows.
timespec TimespecOf(const FILETIME* time)
{
    if (!time || (time->dwLowDateTime == 0 && time->dwHighDateTime == 0))
        return {0, UTIME_OMIT};
    constexpr int64_t kUnixEpochTicks = 11'644'473'600LL * 10'000'000;
    const int64_t ticks = static_cast<int64_t>(uint64_t{time->dwHighDateTime} << 32 | time->dwLowDateTime) - kUnixEpochTicks;
    int64_t seconds = ticks / 10'000'000, rest = ticks % 10'000'000;
    if (rest < 0)
        --seconds, rest += 10'000'000;
    return {static_cast<time_t>(seconds), static_cast<long>(rest * 100)};
}

} // namespace

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information)
{
    auto object = LookupFile(file);
    if (!object || MissingArgument(information))
        return FALSE;
    FileStatus status;
    struct stat st;
    if (!QueryFileStatus(object->Descriptor(), "", {}, status)
        || ::fstat(object->Descriptor(), &st) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    information->dwFileAttributes = status.attributes;
    information->ftCreationTime = status.creationTime;
    information->ftLastAccessTime = status.lastAccessTime;
    information->ftLastWriteTime = status.lastWriteTime;
    // The inode is the index.
    information->dwVolumeSerialNumber = VolumeSerialOf(status.key);
    information->nFileSizeHigh = static_cast<DWORD>(status.size >> 32);
    information->nFileSizeLow = static_cast<DWORD>(status.size);
    information->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    information->nFileIndexHigh = static_cast<DWORD>(status.key.inode >> 32);
    information->nFileIndexLow = static_cast<DWORD>(status.key.inode);
    return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite)
{
    auto object = LookupFile(file);
    if (!object)
        return FALSE;
    FileStatus status;
    if (!QueryFileStatus(object->Descriptor(), "", {}, status)) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    if (creation)
        *creation = status.creationTime;
    if (lastAccess)
        *lastAccess = status.lastAccessTime;
    if (lastWrite)
        *lastWrite = status.lastWriteTime;
    return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite)
{
    auto object = FileAllowing(file, &FileObject::CanWriteAttributes);
    if (!object)
        return FALSE;
    const timespec times[2] = {TimespecOf(lastAccess), TimespecOf(lastWrite)};
    if (::futimens(object->Descriptor(), times) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

// --- Reading ahead -----------------------------------------------------------

BOOL PrefetchFileW(LPCWSTR fileName, DWORD bytes)
{
    if (MissingArgument(fileName))
        return FALSE;
    const std::string path = PathToNative(fileName);
    if (!RegularFileAt(path, ERROR_ACCESS_DENIED))
        return FALSE;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno(path);
        return FALSE;
    }
    const int error = ::posix_fadvise(fd, 0, bytes, POSIX_FADV_WILLNEED);
    ::close(fd);
    if (error != 0) {
        SetLastError(ErrorFromErrno(error));
        return FALSE;
    }
    return TRUE;
}

ULONGLONG GetThreadDiskReads()
{
    struct rusage usage;
    if (::getrusage(RUSAGE_THREAD, &usage) != 0)
        return 0;
    return static_cast<ULONGLONG>(usage.ru_inblock);
}

// --- Attributes --------------------------------------------------------------

DWORD GetFileAttributesW(LPCWSTR fileName)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(fileName, GetFileExInfoStandard, &data) ? data.dwFileAttributes
                                                                         : INVALID_FILE_ATTRIBUTES;
}

BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information)
{
    if (MissingArgument(fileName) || MissingArgument(information))
        return FALSE;
    if (level != GetFileExInfoStandard) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = PathToNative(fileName);
    FileStatus status;
    if (!QueryFileStatus(AT_FDCWD, path.c_str(), LastComponent(path), status)) {
        SetLastErrorFromErrno(path);
        return FALSE;
    }
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    data->dwFileAttributes = status.attributes;
    data->ftCreationTime = status.creationTime;
    data->ftLastAccessTime = status.lastAccessTime;
    data->ftLastWriteTime = status.lastWriteTime;
    data->nFileSizeHigh = static_cast<DWORD>(status.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(status.size);
    return TRUE;
}

namespace {

mode_t ModeWithAttributes(mode_t mode, DWORD attributes)
{
    mode &= 07777;
    return (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~mode_t{0222} : mode | S_IWUSR;
}

// The mode of the file open as fd, read and set through it. Sets errno.
bool SetModeThrough(int fd, DWORD attributes)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    const mode_t wanted = ModeWithAttributes(st.st_mode, attributes);
    return wanted == (st.st_mode & 07777) || ::fchmod(fd, wanted) == 0;
}

} // namespace

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes)
{
    if (MissingArgument(fileName))
        return FALSE;
    const std::string path = PathToNative(fileName);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        SetLastErrorFromErrno(path);
        return FALSE;
    }
    // A link has no mode of its own here, and what it points at is not the
    // file at the name: in a folder others may write to, it may be any file
    // of the user's.
    if (S_ISLNK(st.st_mode)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // A file or folder is changed through a descriptor of its own, so that
    // the mode set is made from its own; one the user may not read, and a
    // FIFO or device, which an open could act on, by name without following
    // a link.
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            const bool ok = SetModeThrough(fd, attributes);
            const int error = errno;
            ::close(fd);
            if (!ok)
                SetLastError(ErrorFromErrno(error, path));
            return ok;
        }
    }
    const mode_t wanted = ModeWithAttributes(st.st_mode, attributes);
    if (wanted != (st.st_mode & 07777) && ::fchmodat(AT_FDCWD, path.c_str(), wanted, AT_SYMLINK_NOFOLLOW) != 0) {
        SetLastError(errno == EOPNOTSUPP ? ERROR_NOT_SUPPORTED : ErrorFromErrno(errno, path));
        return FALSE;
    }
    return TRUE;
}

// --- Deleting, moving, copying -----------------------------------------------

BOOL DeleteFileW(LPCWSTR fileName)
{
    if (MissingArgument(fileName))
        return FALSE;
    const std::string path = PathToNative(fileName);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        SetLastErrorFromErrno(path);
        return FALSE;
    }
    if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && IsReadOnly(st.st_mode))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::lock_guard lock(Shares().Mutex());
    if (Shares().Conflicts(KeyOf(st), DELETE, kShareAll)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0) {
        SetLastErrorFromErrno(path);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteSameFileW(LPCWSTR fileName, DWORD volumeSerialNumber, ULONGLONG fileIndex)
{
    if (MissingArgument(fileName))
        return FALSE;
    const std::string path = PathToNative(fileName);
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // Down from the first folder, each opened in the one before without
    // following a link.
    int folder = ::open(!path.empty() && path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string folders = slash == std::string::npos ? std::string() : path.substr(0, slash);
    for (size_t start = 0; folder >= 0 && start < folders.size();) {
        size_t end = folders.find('/', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string step = folders.substr(start, end - start);
        start = end + 1;
        if (step.empty() || step == ".")
            continue;
        const int next = ::openat(folder, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        struct stat st;
        // A link to a folder gives ENOTDIR or ELOOP: told as a link.
        const bool link = next < 0 && ::fstatat(folder, step.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                       && S_ISLNK(st.st_mode);
        ::close(folder);
        folder = next;
        if (next < 0) {
            if (link)
                SetLastError(ERROR_CANT_RESOLVE_FILENAME);
            else
                SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(error));
            return FALSE;
        }
    }
    if (folder < 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    struct stat st;
    BOOL deleted = FALSE;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
    } else if (S_ISLNK(st.st_mode)) {
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
    } else if (!S_ISREG(st.st_mode) || VolumeSerialOf(KeyOf(st)) != volumeSerialNumber
               || static_cast<ULONGLONG>(st.st_ino) != fileIndex) {
        SetLastError(ERROR_FILE_NOT_FOUND);
    } else {
        std::lock_guard lock(Shares().Mutex());
        if (Shares().Conflicts(KeyOf(st), DELETE, kShareAll))
            SetLastError(ERROR_SHARING_VIOLATION);
        // Whatever took the name since the look, only this folder's entry
        // goes: never a file elsewhere.
        else if (::unlinkat(folder, name.c_str(), 0) != 0)
            SetLastErrorFromErrno();
        else
            deleted = TRUE;
    }
    ::close(folder);
    return deleted;
}

BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName)
{
    return MoveFileExW(existingFileName, newFileName, 0);
}

namespace {

// The rename itself; the caller holds the share table's lock. Sets errno.
bool RenameEntry(const std::string& from, const std::string& to, bool replace, bool isFolder)
{
    if (replace)
        return ::rename(from.c_str(), to.c_str()) == 0;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL || isFolder)
        return false;
    // A file system without RENAME_NOREPLACE: a hard link refuses an existing
    // target just as atomically.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags)
{
    if (MissingArgument(existingFileName))
        return FALSE;
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
        if (flags & MOVEFILE_COPY_ALLOWED) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::lock_guard lock(pendingMutex);
        pendingRenames.push_back({existingFileName, newFileName ? newFileName : u""});
        return TRUE;
    }
    if (MissingArgument(newFileName))
        return FALSE;

    const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    const std::string from = PathToNative(existingFileName), to = PathToNative(newFileName);
    struct stat source;
    if (::lstat(from.c_str(), &source) != 0) {
        SetLastErrorFromErrno(from);
        return FALSE;
    }
    int error = 0;
    {
        std::lock_guard lock(Shares().Mutex());
        struct stat target;
        const bool targetExists = ::lstat(to.c_str(), &target) == 0;
        if (targetExists && replace && !S_ISDIR(target.st_mode) && !S_ISLNK(target.st_mode)
            && IsReadOnly(target.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (Shares().Conflicts(KeyOf(source), DELETE, kShareAll)
            || (targetExists && replace && Shares().Conflicts(KeyOf(target), DELETE, kShareAll))) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
        if (!RenameEntry(from, to, replace, S_ISDIR(source.st_mode)))
            error = errno;
    }
    if (error == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(source.st_mode)) {
        // The copy returns once it and its name are on disk, so a crash after
        // the unlink cannot lose both.
        if (!CopyFileW(existingFileName, newFileName, !replace))
            return FALSE;
        if (::unlink(from.c_str()) != 0) {
            // Keep one copy only: the source stays, the copy goes.
            const DWORD deleteError = ErrorFromErrno(errno);
            ::unlink(to.c_str());
            SetLastError(deleteError);
            return FALSE;
        }
        error = 0;
    }
    if (error) {
        SetLastError(error == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(error, to));
        return FALSE;
    }
    if (flags & MOVEFILE_WRITE_THROUGH) {
        if (!SyncPath(to, S_ISDIR(source.st_mode) ? O_DIRECTORY : 0) || !SyncPath(FolderOf(to), O_DIRECTORY)) {
            SetLastErrorFromErrno(to);
            return FALSE;
        }
    }
    return TRUE;
}

std::vector<PendingFileRename> GetPendingFileRenames()
{
    std::lock_guard lock(pendingMutex);
    return pendingRenames;
}

namespace {

// Why an existing target may not be replaced by a copy, or 0 when it may.
// The caller holds the share table's lock.
DWORD CopyTargetRefusal(const std::string& path, bool failIfExists)
{
    struct stat target;
    if (::lstat(path.c_str(), &target) != 0)
        return 0;
    if (failIfExists)
        return ERROR_FILE_EXISTS;
    if (S_ISDIR(target.st_mode))
        return ERROR_ACCESS_DENIED;
    // A file we may not write is not ours to replace, though its folder lets us.
    if (!S_ISLNK(target.st_mode)
        && (IsReadOnly(target.st_mode) || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0))
        return ERROR_ACCESS_DENIED;
    // Replacing is writing without sharing: any open of the target, the
    // source's own included when both are one file, stands in the way.
    if (Shares().Conflicts(KeyOf(target), GENERIC_WRITE | DELETE, 0))
        return ERROR_SHARING_VIOLATION;
    return 0;
}

DWORD LockedCopyTargetRefusal(const std::string& path, bool failIfExists)
{
    std::lock_guard lock(Shares().Mutex());
    return CopyTargetRefusal(path, failIfExists);
}

// Writes the whole of bytes, going on after short writes. Sets errno.
bool WriteAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

namespace detail {

// A copy written into its temporary, waiting to be put in place.
struct PendingCopy {
    std::string target;
    std::string temporary; // empty when there is none (refused, or gone)
    int fd = -1;           // the temporary's, locked, from its creation to its move
    bool failIfExists = false;
    size_t folder = 0; // in CopyBatch::folders_
    DWORD error = ERROR_SUCCESS;
};

// A folder copies go into, open from before the first one is written, so
// that a sync of its file system reports any write-back error since.
struct CopyFolder {
    std::string path;
    int fd = -1;
    // A sync of its file system flushes every file and the disk's cache.
    bool syncsLikeFsync = false;
    DWORD error = ERROR_SUCCESS;
};

} // namespace detail

namespace {

// Whether a sync of the folder's file system flushes what fsync of each file
// would: written data, metadata, and the disk's write cache. Not on FUSE
// (the server keeps the data), FAT (no cache flush) or stacked file systems.
bool SyncsAsFsyncDoes(int folder)
{
    struct statfs fileSystem;
    if (::fstatfs(folder, &fileSystem) != 0)
        return false;
    switch (fileSystem.f_type) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// Removes the copy's temporary, if its name still is the file written, and
// closes it.
void Discard(detail::PendingCopy& copy)
{
    if (copy.fd >= 0) {
        detail::RemoveTemporary(copy.fd, copy.temporary);
        ::close(copy.fd);
    }
    copy.fd = -1;
    copy.temporary.clear();
}

// Copies the open source into a new temporary beside the target, with its
// mode and times, and starts writing it out, so that the flush before the
// rename mostly finds the work done. The temporary stays open and locked
// until it is put in place. ERROR_SUCCESS or why not; no temporary stays
// on failure.
DWORD WriteTemporaryCopy(HANDLE in, detail::PendingCopy& copy, CopyBatch::Mode mode)
{
    if (const DWORD refusal = LockedCopyTargetRefusal(copy.target, copy.failIfExists))
        return refusal;
    const int out = copy.fd = detail::CreateTemporaryBeside(copy.target, copy.temporary);
    if (out < 0) {
        copy.temporary.clear();
        return ErrorFromErrno(errno, copy.target);
    }
    bool ok = true;
    DWORD error = 0;
    std::vector<char> buffer(256 * 1024);
    for (DWORD n = 0; ok;) {
        ok = ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr);
        if (!ok)
            error = GetLastError();
        if (!ok || n == 0)
            break;
        ok = WriteAll(out, buffer.data(), n);
    }
    ok = ok && CopyModeAndTimes(LookupFile(in)->Descriptor(), out, mode);
    if (ok)
        ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE); // a head start only: the flush checks
    if (!ok && !error)
        error = ErrorFromErrno(errno, copy.target);
    if (error)
        Discard(copy);
    return error;
}

// Moves the flushed temporary over the target, if the target may still be
// replaced, as the atomic writer moves its own.
DWORD PutInPlace(const detail::PendingCopy& copy)
{
    std::lock_guard lock(Shares().Mutex());
    if (const DWORD refusal = CopyTargetRefusal(copy.target, copy.failIfExists))
        return refusal;
    return detail::PutTemporaryInPlace(copy.fd, copy.temporary, copy.target, !copy.failIfExists);
}

// Each waiting copy holds its temporary open: past this many, those
// waiting are put in place before the next is written, so that a batch of
// any size stays far within the descriptors a process may have.
constexpr size_t kMostWaitingCopies = 64;

} // namespace

DWORD MoveTemporaryOver(int descriptor, const std::string& temporary, const std::string& target)
{
    std::lock_guard lock(Shares().Mutex());
    struct stat existing;
    if (::lstat(target.c_str(), &existing) == 0) {
        if (!S_ISDIR(existing.st_mode) && !S_ISLNK(existing.st_mode) && IsReadOnly(existing.st_mode))
            return ERROR_ACCESS_DENIED;
        if (Shares().Conflicts(KeyOf(existing), DELETE, kShareAll))
            return ERROR_SHARING_VIOLATION;
    }
    return detail::PutTemporaryInPlace(descriptor, temporary, target, true);
}

CopyBatch::CopyBatch(Mode mode) : mode_(mode) {}

CopyBatch::~CopyBatch()
{
    for (detail::PendingCopy& copy : pending_)
        Discard(copy);
    for (const detail::CopyFolder& folder : folders_)
        ::close(folder.fd);
}

BOOL CopyBatch::Add(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists)
{
    if (pending_.size() - placed_ >= kMostWaitingCopies)
        PutWaitingInPlace();
    detail::PendingCopy& copy = pending_.emplace_back();
    if (MissingArgument(existingFileName) || MissingArgument(newFileName)) {
        copy.error = GetLastError();
        return FALSE;
    }
    copy.target = PathToNative(newFileName);
    copy.failIfExists = failIfExists;
    HANDLE in = CreateFileW(existingFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        copy.error = GetLastError();
        return FALSE;
    }
    // A FIFO or device would give an empty or endless "copy".
    if (GetFileType(in) != FILE_TYPE_DISK) {
        CloseHandle(in);
        copy.error = ERROR_NOT_SUPPORTED;
        SetLastError(copy.error);
        return FALSE;
    }
    const std::string folder = FolderOf(copy.target);
    const auto held = std::find_if(folders_.begin(), folders_.end(),
                                   [&folder](const detail::CopyFolder& f) { return f.path == folder; });
    copy.folder = size_t(held - folders_.begin());
    if (held == folders_.end()) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            folders_.push_back({folder, fd, SyncsAsFsyncDoes(fd)});
        else
            copy.error = ErrorFromErrno(errno, copy.target);
    }
    if (!copy.error)
        copy.error = WriteTemporaryCopy(in, copy, mode_);
    CloseHandle(in);
    SetLastError(copy.error);
    return copy.error == ERROR_SUCCESS ? TRUE : FALSE;
}

void CopyBatch::PutWaitingInPlace()
{
    const auto waiting = pending_.begin() + std::ptrdiff_t(placed_);
    placed_ = pending_.size();
    // Every copy whole on disk before any takes its target's place: for
    // more than one copy, one sync of the file system where that does it,
    // else a flush per file.
    std::vector<size_t> copiesInto(folders_.size());
    for (auto copy = waiting; copy != pending_.end(); ++copy)
        if (!copy->error)
            ++copiesInto[copy->folder];
    std::vector<bool> syncedWhole(folders_.size());
    for (size_t i = 0; i < folders_.size(); ++i) {
        detail::CopyFolder& folder = folders_[i];
        syncedWhole[i] = folder.syncsLikeFsync && copiesInto[i] > 1;
        if (syncedWhole[i] && ::syncfs(folder.fd) != 0)
            folder.error = ErrorFromErrno(errno, folder.path);
    }
    for (auto copy = waiting; copy != pending_.end(); ++copy) {
        if (copy->error)
            continue;
        const detail::CopyFolder& folder = folders_[copy->folder];
        if (folder.error)
            copy->error = folder.error;
        else if (!syncedWhole[copy->folder] && ::fsync(copy->fd) != 0)
            copy->error = ErrorFromErrno(errno, copy->target);
    }
    std::vector<bool> renamedInto(folders_.size());
    for (auto copy = waiting; copy != pending_.end(); ++copy) {
        if (!copy->error)
            copy->error = PutInPlace(*copy);
        if (copy->error) {
            Discard(*copy);
            continue;
        }
        renamedInto[copy->folder] = true;
        ::close(copy->fd); // the lock goes with it, now that the name is the target's
        copy->fd = -1;
        copy->temporary.clear();
    }
    // The new names must survive a crash too before a copy counts as done.
    for (size_t i = 0; i < folders_.size(); ++i) {
        detail::CopyFolder& folder = folders_[i];
        if (renamedInto[i] && ::fsync(folder.fd) != 0)
            folder.error = ErrorFromErrno(errno, folder.path);
    }
    for (auto copy = waiting; copy != pending_.end(); ++copy)
        if (!copy->error)
            copy->error = folders_[copy->folder].error;
}

std::vector<DWORD> CopyBatch::Commit()
{
    PutWaitingInPlace();
    std::vector<DWORD> results;
    for (const detail::PendingCopy& copy : pending_)
        results.push_back(copy.error);
    for (const detail::CopyFolder& folder : folders_)
        ::close(folder.fd);
    folders_.clear();
    pending_.clear();
    placed_ = 0;
    return results;
}

BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists)
{
    CopyBatch copy;
    if (!copy.Add(existingFileName, newFileName, failIfExists))
        return FALSE;
    const DWORD error = copy.Commit().front();
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}

// --- Folders -----------------------------------------------------------------

BOOL CreateDirectoryW(LPCWSTR pathName, SECURITY_ATTRIBUTES*)
{
    if (MissingArgument(pathName))
        return FALSE;
    const std::string path = PathToNative(pathName);
    if (::mkdir(path.c_str(), 0777) != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                                                               : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR pathName)
{
    if (MissingArgument(pathName))
        return FALSE;
    const std::string path = PathToNative(pathName);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        SetLastErrorFromErrno(path);
        return FALSE;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    std::lock_guard lock(Shares().Mutex());
    if (Shares().Conflicts(KeyOf(st), DELETE, kShareAll)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (::rmdir(path.c_str()) != 0) {
        SetLastError(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno, path));
        return FALSE;
    }
    return TRUE;
}

// --- Temporary files and the current folder ----------------------------------

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer)
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir && *dir ? dir : "/tmp";
    if (path.back() != '/')
        path += '/';
    return CopyOut(PathFromNative(path), buffer, bufferLength);
}

UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName)
{
    if (MissingArgument(pathName) || MissingArgument(tempFileName))
        return 0;
    std::u16string folder = pathName;
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    const std::u16string start = folder + std::u16string(prefix ? prefix : u"").substr(0, 3);
    auto nameFor = [&](UINT number) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "%04X", number & 0xFFFF);
        return start + std::u16string(hex, hex + 4) + u".tmp";
    };
    if (nameFor(0).size() >= MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    if (unique != 0) {
        CopyOut(nameFor(unique), tempFileName, MAX_PATH);
        return unique & 0xFFFF;
    }
    const std::string nativeFolder = PathToNative(folder.empty() ? u"." : folder);
    struct stat st;
    if (::stat(nativeFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    const UINT first = GetTickCount();
    for (UINT i = 0; i < 0xFFFF; ++i) {
        const UINT number = (first + i) % 0xFFFF + 1; // 1..65535; 0 would mean "do not create"
        const std::u16string name = nameFor(number);
        const int fd = ::open(PathToNative(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            CopyOut(name, tempFileName, MAX_PATH);
            return number;
        }
        if (errno != EEXIST) {
            SetLastErrorFromErrno();
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer)
{
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) {
        SetLastErrorFromErrno();
        return 0;
    }
    const std::u16string path = PathFromNative(cwd);
    std::free(cwd);
    return CopyOut(path, buffer, bufferLength);
}

BOOL SetCurrentDirectoryW(LPCWSTR pathName)
{
    if (MissingArgument(pathName))
        return FALSE;
    const std::string path = PathToNative(pathName);
    if (::chdir(path.c_str()) != 0) {
        SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno, path));
        return FALSE;
    }
    return TRUE;
}

// --- Path names --------------------------------------------------------------

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart)
{
    if (MissingArgument(fileName))
        return 0;
    std::u16string name = fileName;
    if (name.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    if (name[0] != u'/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd) {
            SetLastErrorFromErrno();
            return 0;
        }
        name = PathFromNative(cwd) + u'/' + name;
        std::free(cwd);
    }
    std::vector<std::u16string_view> parts;
    std::u16string_view rest = name;
    while (!rest.empty()) {
        const size_t slash = rest.find(u'/');
        const std::u16string_view part = rest.substr(0, slash);
        rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
        if (part.empty() || part == u".")
            continue;
        if (part == u"..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::u16string full;
    for (std::u16string_view part : parts)
        full.append(u"/").append(part);
    if (full.empty() || name.back() == u'/')
        full += u'/';

    const DWORD result = CopyOut(full, buffer, bufferLength);
    if (result < bufferLength && filePart) {
        const size_t lastSlash = full.rfind(u'/');
        *filePart = lastSlash + 1 == full.size() ? nullptr : buffer + lastSlash + 1;
    }
    return result;
}

namespace {

// Without 8.3 names, the long and the short name of a path are the path.
DWORD ExistingPath(LPCWSTR path, LPWSTR buffer, DWORD bufferLength)
{
    if (MissingArgument(path))
        return 0;
    const std::u16string name = path; // the buffer may be the input itself
    const std::string native = PathToNative(name);
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0) {
        SetLastErrorFromErrno(native);
        return 0;
    }
    if (!buffer && bufferLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CopyOut(name, buffer, bufferLength);
}

} // namespace

DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD bufferLength)
{
    return ExistingPath(shortPath, longPath, bufferLength);
}

DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD bufferLength)
{
    return ExistingPath(longPath, shortPath, bufferLength);
}

} // namespace win32
