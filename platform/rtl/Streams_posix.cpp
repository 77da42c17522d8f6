// The file-descriptor side of the handle and file streams.
#include "rtl/Streams.h"

#include "rtl/SysUtils.h"
#include "win32/CodePages.h"
#include "win32/Errors.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

namespace {

// The system's text for the calling thread's last error, without the
// closing full stop and line break.
UnicodeString lastErrorText()
{
    win32::WCHAR buffer[512];
    win32::DWORD n = win32::FormatMessageW(win32::FORMAT_MESSAGE_FROM_SYSTEM | win32::FORMAT_MESSAGE_IGNORE_INSERTS,
                                           nullptr, win32::GetLastError(), 0, buffer, 512, nullptr);
    // Trims from the end, so a text closing with a full stop, carriage return and line feed loses
    // all three. When no text was found n is 0 and the result is empty.
    while (n > 0 && (buffer[n - 1] <= u' ' || buffer[n - 1] == u'.'))
        --n;
    return UnicodeString(buffer, int(n));
}

// Opens the file as the mode asks; -1 with the last error set on failure.
int openFile(const std::string& path, win32::WORD mode)
{
    // The descriptor is closed on exec, so programs started from this process do not inherit it.
    int flags = O_CLOEXEC;
    if ((mode & fmCreate) == fmCreate) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        // The low two bits hold the access mode; fmOpenRead with fmShareDenyWrite is 0x20, which
        // gives 0 here. The value 3 names no access mode and is refused.
        switch (mode & 3) {
        case fmOpenRead: flags |= O_RDONLY; break;
        case fmOpenWrite: flags |= O_WRONLY; break;
        case fmOpenReadWrite: flags |= O_RDWR; break;
        default: win32::SetLastError(win32::ERROR_INVALID_PARAMETER); return -1;
        }
    }
    int fd;
    // A signal can interrupt open before it finishes; that is no failure, so it is tried again.
    do
        fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        win32::SetLastErrorFromErrno(path);
        return -1;
    }
    // A folder is no file to stream, as on Windows.
    struct stat info;
    // POSIX lets a folder be opened for reading, so open alone does not refuse it.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        win32::SetLastError(win32::ERROR_ACCESS_DENIED);
        return -1;
    }
    return fd;
}

} // namespace

int THandleStream::Read(void* Buffer, int Count)
{
    if (Count <= 0)
        return 0;
    ssize_t n;
    do
        n = ::read(handle_, Buffer, size_t(Count));
    while (n < 0 && errno == EINTR);
    // The end of the file and an error both give 0, which ReadBuffer turns into EReadError.
    return n < 0 ? 0 : int(n);
}

int THandleStream::Write(const void* Buffer, int Count)
{
    if (Count <= 0)
        return 0;
    ssize_t n;
    do
        n = ::write(handle_, Buffer, size_t(Count));
    while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : int(n);
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // Indexed by TSeekOrigin, so the order must match that enumeration. The check below matters
    // because the 32-bit Seek casts whatever origin it is given.
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (unsigned(Origin) > soEnd)
        return -1;
    return ::lseek(handle_, off_t(Offset), whence[Origin]);
}

void THandleStream::SetSize(int64_t NewSize)
{
    // ftruncate does not move the file position, so this call is what leaves it at NewSize.
    Seek(NewSize, soBeginning);
    if (::ftruncate(handle_, off_t(NewSize)) != 0) {
        win32::SetLastErrorFromErrno();
        EOSError error(lastErrorText());
        error.ErrorCode = win32::GetLastError();
        throw error;
    }
}

TFileStream::TFileStream(const UnicodeString& AFileName, win32::WORD Mode)
    : THandleStream(INVALID_THANDLE), fileName_(AFileName)
{
    handle_ = openFile(win32::PathToNative(AFileName.view()), Mode);
    if (handle_ >= 0)
        return;
    // The reason is taken before ExpandFileName runs, since further calls could replace the last
    // error.
    const UnicodeString reason = lastErrorText();
    const UnicodeString name = ExpandFileName(AFileName);
    if ((Mode & fmCreate) == fmCreate)
        throw EFCreateError(u"Cannot create file \"" + name + u"\". " + reason);
    throw EFOpenError(u"Cannot open file \"" + name + u"\". " + reason);
}

TFileStream::~TFileStream()
{
    // THandleStream does not close its handle, so the closing is done here.
    if (handle_ >= 0)
        ::close(handle_);
}

} // namespace rtl
