/*
 * Implements anonymous pipes on pipe2 descriptors, each end wrapped in a PipeEnd behind its own
 * handle. As a kernel pipe cannot be peeked, Peek has ReadAhead move the waiting bytes into
 * readAhead_, and Read serves those before it touches the descriptor, which keeps the bytes in
 * order. lock_ guards that buffer and its position. Write goes straight to the descriptor, with
 * SIGPIPE held back so that a lost reader shows up as an error code.
 */
#include "win32/Pipe.h"

#include "win32/Errors.h"
#include "win32/PipeObject.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace win32 {

namespace detail {

namespace {

// write() on a pipe without a reader raises SIGPIPE, which would end the
// process; the signal is held back on this thread and any pending one taken.
class SigpipeBlock {
public:
    SigpipeBlock()
    {
        sigemptyset(&pipeSignal_);
        sigaddset(&pipeSignal_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // Noted before blocking: a SIGPIPE already pending then is not from our write, and the
        // destructor must leave it for its owner.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSignal_, &saved_);
    }
    ~SigpipeBlock()
    {
        if (!wasPending_) {
            const timespec now{};
            // The zero timeout only collects what is pending. This has to come before the old mask
            // returns, or the signal would be delivered at that point.
            while (sigtimedwait(&pipeSignal_, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t pipeSignal_;
    sigset_t saved_;
    bool wasPending_;
};

} // namespace

// LookupPipe hands out shared ownership, so a call still using the end keeps its descriptor open
// until it returns.
PipeEnd::~PipeEnd()
{
    ::close(descriptor_);
}

// The caller must hold lock_. A closed write end counts only when no bytes are left in the pipe,
// so the last data is still delivered.
bool PipeEnd::ReadAhead()
{
    pollfd fd{descriptor_, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0)
        return true;
    int waiting = 0;
    if (::ioctl(descriptor_, FIONREAD, &waiting) != 0 || waiting <= 0)
        return (fd.revents & POLLHUP) == 0;
    // Drops what Read already took before appending. With 10 bytes held and 4 taken, 6 move to the
    // front and new bytes land at offset 6.
    readAhead_.erase(0, readPos_);
    readPos_ = 0;
    const size_t old = readAhead_.size();
    readAhead_.resize(old + size_t(waiting));
    ssize_t n;
    do
        n = ::read(descriptor_, readAhead_.data() + old, size_t(waiting));
    while (n < 0 && errno == EINTR);
    // Cuts the buffer back to what really arrived; a failed read adds nothing.
    readAhead_.resize(old + size_t(std::max<ssize_t>(n, 0)));
    return true;
}

// Even a size of 0 looks into the pipe when nothing is held, so callers can ask for the total
// alone. Without a buffer, *read is 0 while *totalAvail is still set.
BOOL PipeEnd::Peek(char* buffer, DWORD size, DWORD* read, DWORD* totalAvail)
{
    std::lock_guard guard(lock_);
    if (!readEnd_) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Enough read ahead already spares the system calls.
    if (Waiting() < std::max<DWORD>(size, 1) && !ReadAhead() && Waiting() == 0) {
        SetLastError(ERROR_BROKEN_PIPE);
        return FALSE;
    }
    const DWORD copied = buffer ? DWORD(std::min<size_t>(size, Waiting())) : 0;
    if (copied)
        std::memcpy(buffer, readAhead_.data() + readPos_, copied);
    if (read)
        *read = copied;
    if (totalAvail)
        *totalAvail = DWORD(std::min<size_t>(Waiting(), 0xFFFFFFFF));
    return TRUE;
}

bool PipeEnd::HasReadAhead()
{
    std::lock_guard guard(lock_);
    return Waiting() != 0;
}

// May return fewer bytes than asked: with 6 read ahead, a request for 100 gives 6 at once rather
// than waiting for more.
BOOL PipeEnd::Read(char* buffer, DWORD count, DWORD* read)
{
    if (read)
        *read = 0;
    if (!readEnd_) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Must leave early, as a read of 0 bytes returns 0 and would be taken for the end of the data
    // below.
    if (count == 0)
        return TRUE;
    {
        std::lock_guard guard(lock_);
        if (Waiting() != 0) {
            const size_t n = std::min<size_t>(count, Waiting());
            std::memcpy(buffer, readAhead_.data() + readPos_, n);
            readPos_ += n;
            if (read)
                *read = DWORD(n);
            return TRUE;
        }
    }
    ssize_t n;
    do
        n = ::read(descriptor_, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    if (n == 0) {
        SetLastError(ERROR_BROKEN_PIPE);
        return FALSE;
    }
    if (read)
        *read = DWORD(n);
    return TRUE;
}

BOOL PipeEnd::Write(const char* buffer, DWORD count, DWORD* written)
{
    if (written)
        *written = 0;
    if (readEnd_) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    SigpipeBlock noSignal;
    DWORD done = 0;
    // A write may take only part: of 100000 bytes, 65536 may go first, and the next round sends
    // the other 34464. On failure, *written tells how many went through.
    while (done < count) {
        const ssize_t n = ::write(descriptor_, buffer + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetLastError(errno == EPIPE ? ERROR_NO_DATA : ErrorFromErrno(errno));
            if (written)
                *written = done;
            return FALSE;
        }
        done += DWORD(n);
    }
    if (written)
        *written = done;
    return TRUE;
}

std::shared_ptr<PipeEnd> LookupPipe(HANDLE handle)
{
    return std::dynamic_pointer_cast<PipeEnd>(LookupHandle(handle));
}

} // namespace detail

BOOL CreatePipe(HANDLE* readPipe, HANDLE* writePipe, SECURITY_ATTRIBUTES*, DWORD size)
{
    if (!readPipe || !writePipe) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int ends[2];
    // Without O_CLOEXEC a started program would inherit the write end, and the reader would not
    // see the end of the data while it stayed open.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    // The size is capped at 1 MiB and is only a request; if the system refuses it, the pipe keeps
    // its default capacity.
    if (size != 0)
        ::fcntl(ends[1], F_SETPIPE_SZ, int(std::min<DWORD>(size, 1u << 20)));
    *readPipe = RegisterHandle(std::make_shared<detail::PipeEnd>(ends[0], true));
    *writePipe = RegisterHandle(std::make_shared<detail::PipeEnd>(ends[1], false));
    return TRUE;
}

BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD size, DWORD* read, DWORD* totalAvail,
                   DWORD* bytesLeftThisMessage)
{
    if (bytesLeftThisMessage)
        *bytesLeftThisMessage = 0;
    auto end = detail::LookupPipe(pipe);
    if (!end) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return end->Peek(static_cast<char*>(buffer), size, read, totalAvail);
}

} // namespace win32
