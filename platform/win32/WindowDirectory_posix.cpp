/*
 * Keeps this process's window list in a file, reads the lists of other processes and passes single
 * messages between processes over Unix stream sockets. PublishWindows starts the receiver if
 * needed, then replaces or removes the list. The receiver's detached thread runs a poll loop that
 * checks a new peer's user, gathers one frame and answers it. ForeignWindows goes the other way:
 * it scans the directory, probes each process by connecting to its socket and decodes its list.
 * PostToForeignWindow finds the socket through the upper 32 bits of the window handle, which hold
 * the process id.
 */
#include "win32/WindowDirectory.h"

#include "win32/Errors.h"
#include "win32/MessageQueue_posix.h"
#include "win32/RuntimeFolder.h"
#include "win32/ThreadIds.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace win32::windowdir {

namespace {

constexpr char ListMagic[4] = {'R', 'S', 'W', 'L'};
// Checked against the file's size before a buffer is made, so a list file cannot demand more than
// 1 MiB of memory.
constexpr size_t MaxListBytes = 1 << 20;
// The whole exchange of one message, from connecting to the answer, must
// end within this; a peer slower than that is dropped.
constexpr std::chrono::milliseconds MessageDeadline{2000};
// Connections served at once; the oldest gives way to a newer one.
constexpr size_t MaxPeers = 64;

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.3 ms left gives 1 and not 0; rounding down would make poll return at once, again
// and again, until the deadline. A deadline already past gives 0.
int millisecondsUntil(Clock::time_point end)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, MessageDeadline.count()));
}

// Bytes go out in the machine's own order, so the little-endian list format relies on a
// little-endian host.
template<typename T>
void put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

void putText(std::string& out, const std::u16string& text)
{
    for (char16_t c : text)
        put<uint16_t>(out, c);
}

// Reads little pieces off the front of untrusted bytes.
class Reader
{
public:
    // Holds only a view: the bytes must outlive the reader.
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    // A failed read consumes nothing and leaves the value as it was. The copy through memcpy lets
    // a number start at an odd offset, as it may after text.
    template<typename T>
    bool get(T& value)
    {
        if (rest_.size() < sizeof(T))
            return false;
        std::memcpy(&value, rest_.data(), sizeof(T));
        rest_.remove_prefix(sizeof(T));
        return true;
    }

    // The length counts UTF-16 units, not bytes. Halving what is left, instead of doubling the
    // length, cannot overflow: 7 bytes left admit 3 units at most. The test comes before resize,
    // so a false length allocates nothing.
    bool getText(uint32_t length, std::u16string& text)
    {
        if (rest_.size() / 2 < length)
            return false;
        text.resize(length);
        for (auto& c : text)
            get<uint16_t>(reinterpret_cast<uint16_t&>(c));
        return true;
    }

    bool atEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// Owns one descriptor and closes it at the end of the scope. Copying is barred because two owners
// would close the same number twice, perhaps after it was reused. A negative value means there is
// nothing to close.
struct FileDescriptor
{
    int fd = -1;
    explicit FileDescriptor(int f) : fd(f) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The path must fit with its closing NUL, hence >= in the test: with the 108 bytes of Linux's
// sun_path, 107 characters is the longest path taken.
bool socketAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Serves both ends of a connection, as the kernel records the credentials of each side. A failed
// query counts as another user.
bool peerIsSameUser(int fd)
{
    ucred cred{};
    socklen_t length = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::geteuid();
}

// A connected socket to the process's receiver, or -1 (errno set). A
// receiver whose queue is full is waited for only until `end`; writes to the
// socket are bounded by the same time.
int connectTo(const std::string& path, Clock::time_point end)
{
    sockaddr_un address;
    if (!socketAddress(path, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // At least 1 ms, because a zero SO_SNDTIMEO means no limit at all. 1500 ms becomes 1 s and
    // 500000 us. The option must be set before connect, since it also limits the wait for a place
    // in the receiver's queue.
    const int ms = std::max(millisecondsUntil(end), 1);
    const timeval timeout{ms / 1000, (ms % 1000) * 1000};
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite errno, and isAlive decides by it whether to delete a process's
        // entries.
        int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A hang-up or socket error also counts as readable; the recv that follows then reports it.
bool waitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do
        r = ::poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

// Repeats `step` (a read or write returning how much it moved) until `size`
// bytes have moved; false on an error, an end or a time-out (0 from `step`).
template<typename Byte, typename Step>
bool moveAll(Byte* bytes, size_t size, Step step)
{
    // A size of 0 succeeds without a call to step. An interrupted call has moved nothing, so it is
    // simply repeated.
    while (size > 0) {
        ssize_t n = step(bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads size bytes unless `end` comes first: one deadline for the whole read,
// however the bytes trickle in.
bool readExactly(int fd, void* data, size_t size, Clock::time_point end)
{
    // The time left is worked out anew for each piece: if the first comes after 1500 ms, the next
    // may take 500 ms. A time-out yields 0, which moveAll treats like a closed connection.
    return moveAll(static_cast<char*>(data), size, [&](char* p, size_t n) {
        return waitReadable(fd, millisecondsUntil(end)) ? ::recv(fd, p, n, 0) : ssize_t{0};
    });
}

// MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE could end the
// process. The time limit is the one connectTo set on the socket.
bool writeAll(int fd, const void* data, size_t size)
{
    return moveAll(static_cast<const char*>(data), size,
                   [&](const char* p, size_t n) { return ::send(fd, p, n, MSG_NOSIGNAL); });
}

// Type and size come from the opened descriptor, not the path, so they describe the file being
// read even if a rename replaces the list meanwhile. A symbolic link is refused, and a file that
// ends before its stated size gives false.
bool readFile(const std::string& path, std::string& content)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st{};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<size_t>(st.st_size) > MaxListBytes)
        return false;
    content.resize(static_cast<size_t>(st.st_size));
    return moveAll(content.data(), content.size(), [&](char* p, size_t n) { return ::read(file.fd, p, n); });
}

// Readers see either the old list or the new one, never half of it, because rename swaps the
// finished file in. O_EXCL fails on an existing file, so a leftover is unlinked first. The
// temporary name is fixed, so two calls for one path must not overlap. It ends in ".tmp", which
// makes ForeignWindows pass over it.
bool writeFileReplacing(const std::string& path, const std::string& content)
{
    std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.fd < 0)
        return false;
    if (!moveAll(content.data(), content.size(), [&](const char* p, size_t n) { return ::write(file.fd, p, n); })) {
        ::unlink(temporary.c_str());
        return false;
    }
    return ::rename(temporary.c_str(), path.c_str()) == 0;
}

// Takes posted messages from any number of peers at once. Each connection
// is read as its bytes arrive and has one deadline for its whole message, so
// a peer that trickles or stalls costs others nothing and is dropped once its
// time is up.
class MessageServer
{
public:
    MessageServer() = default;
    MessageServer(const MessageServer&) = delete;
    MessageServer& operator=(const MessageServer&) = delete;
    ~MessageServer()
    {
        for (const Peer& peer : peers_)
            ::close(peer.fd);
    }

    // Runs until poll fails for a reason other than a signal, or the listener breaks. Slot 0 of
    // the polled array is the listener and slot i + 1 is peer i, so peers_ must not change between
    // building the array and the receive loop; that is why new connections are accepted last.
    void run(int listener)
    {
        std::vector<pollfd> polled;
        for (;;) {
            polled.assign(1, pollfd{listener, POLLIN, 0});
            for (const Peer& peer : peers_)
                polled.push_back({peer.fd, POLLIN, 0});
            const int r = ::poll(polled.data(), polled.size(), nextTimeoutMs());
            if (r < 0 && errno != EINTR)
                return;
            const Clock::time_point now = Clock::now();
            for (size_t i = 0; i < peers_.size(); ++i) {
                Peer& peer = peers_[i];
                // The revents are read only when poll reported something, while deadlines are
                // checked on every round. Receiving comes before the deadline test, so a frame
                // completed at the last moment is still answered.
                peer.done = (r > 0 && polled[i + 1].revents && receive(peer)) || now >= peer.deadline;
            }
            // Keeps the remaining peers in order of arrival, which accept relies on to find the
            // oldest at the front.
            std::erase_if(peers_, [](const Peer& peer) {
                if (peer.done)
                    ::close(peer.fd);
                return peer.done;
            });
            if (r > 0 && (polled[0].revents & POLLIN) && !accept(listener, now))
                return;
        }
    }

private:
    // The frame is meaningful only once received has reached its full 32 bytes.
    struct Peer
    {
        int fd;
        Clock::time_point deadline;
        PostFrame frame{};
        size_t received = 0;
        bool done = false;
    };

    // With no peers there is no deadline to watch, and -1 lets poll wait for the listener without
    // limit.
    int nextTimeoutMs() const
    {
        if (peers_.empty())
            return -1;
        auto earliest = std::min_element(peers_.begin(), peers_.end(),
                                         [](const Peer& a, const Peer& b) { return a.deadline < b.deadline; });
        return millisecondsUntil(earliest->deadline);
    }

    // False when the listener is broken for good.
    bool accept(int listener, Clock::time_point now)
    {
        // The listener does not block either, so a client that withdraws after poll gives EAGAIN
        // here instead of halting the whole loop.
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // The waiting connection stays queued and keeps the listener readable, so without this
            // pause the loop would spin.
            if (errno == EMFILE || errno == ENFILE) // let descriptors come free
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return errno == EAGAIN || errno == EINTR || errno == ECONNABORTED || errno == EMFILE ||
                   errno == ENFILE;
        }
        if (!peerIsSameUser(fd)) {
            ::close(fd); // not a word to another user
            return true;
        }
        // The 65th connection closes the first and takes a place at the back, so the count stays
        // at 64.
        if (peers_.size() == MaxPeers) {
            ::close(peers_.front().fd);
            peers_.erase(peers_.begin());
        }
        peers_.push_back({fd, now + MessageDeadline});
        return true;
    }

    // Takes what the peer sent; true when it is done with: answered, gone,
    // or sending garbage.
    bool receive(Peer& peer)
    {
        auto* bytes = reinterpret_cast<char*>(&peer.frame);
        // Asks only for what the frame still lacks: after 20 bytes, at most 12 more, so the copy
        // cannot run past its end.
        const ssize_t n = ::recv(peer.fd, bytes + peer.received, sizeof peer.frame - peer.received, 0);
        if (n < 0)
            return errno != EAGAIN && errno != EINTR;
        if (n == 0)
            return true; // a liveness probe, or a peer that gave up
        peer.received += static_cast<size_t>(n);
        if (peer.received < sizeof peer.frame)
            return false;
        // A frame with another magic is closed without an answer, which its sender sees as a
        // failed read.
        if (peer.frame.magic == FrameMagic)
            answer(peer);
        return true;
    }

    // The upper half of the handle must be our own process id before the message goes further;
    // otherwise the answer stays NoSuchWindow. Delivery runs on the server's only thread, so
    // anything slow in it holds up all peers.
    static void answer(const Peer& peer)
    {
        const PostFrame& frame = peer.frame;
        Answer answer = NoSuchWindow;
        if ((frame.hwnd >> 32) == GetCurrentProcessId())
            answer = detail::DeliverForeignMessage(reinterpret_cast<HWND>(frame.hwnd), frame.message, frame.wParam,
                                                   frame.lParam);
        ::send(peer.fd, &answer, 1, MSG_NOSIGNAL);
    }

    std::vector<Peer> peers_;
};

// This process's receiver: made with the first published window, it lives
// as long as the process.
class Receiver
{
public:
    // The lock lets concurrent first calls create just one receiver. The socket already listens
    // when the thread starts, so early connections wait in its queue. The object is not deleted,
    // as the exit handler still needs it. Later calls return the same receiver, whatever directory
    // they pass.
    static Receiver* start(const std::string& directory)
    {
        static std::mutex m;
        static Receiver* receiver = nullptr;
        std::lock_guard lock(m);
        if (!receiver) {
            std::string path = SocketPath(directory, GetCurrentProcessId());
            int fd = listenOn(path);
            if (fd < 0)
                return nullptr;
            receiver = new Receiver(directory, path);
            std::thread([fd] { serve(fd); }).detach();
            std::atexit([] { receiver->removeEntries(); });
        }
        return receiver;
    }

    const std::string& directory() const { return directory_; }

private:
    Receiver(std::string directory, std::string socketPath)
        : directory_(std::move(directory)), socketPath_(std::move(socketPath))
    {
    }

    // bind fails on an existing path, hence the unlink. The mode is set before listen, so no
    // connection is possible until the socket file is 0600.
    static int listenOn(const std::string& path)
    {
        sockaddr_un address;
        if (!socketAddress(path, address))
            return -1;
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        ::unlink(path.c_str()); // left by an ended process with our pid
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    static void serve(int listener) { MessageServer().run(listener); }

    // Runs on a normal exit. A killed process leaves its entries behind, and another process's
    // isAlive removes them.
    void removeEntries()
    {
        ::unlink(ListPath(directory_, GetCurrentProcessId()).c_str());
        ::unlink(socketPath_.c_str());
    }

    std::string directory_;
    std::string socketPath_;
};

// True when a process takes connections on the socket; removes the entries
// of one that has ended.
bool isAlive(const std::string& directory, DWORD pid)
{
    int fd = connectTo(SocketPath(directory, pid), Clock::now() + MessageDeadline);
    if (fd >= 0) {
        // A socket answered by another user counts as not alive, but its entries stay.
        bool sameUser = peerIsSameUser(fd);
        ::close(fd);
        return sameUser;
    }
    // Only these two errors show that nobody listens. Others, such as a time-out on a full queue,
    // may come from a living process, so its entries are kept.
    if (errno == ECONNREFUSED || errno == ENOENT) {
        ::unlink(ListPath(directory, pid).c_str());
        ::unlink(SocketPath(directory, pid).c_str());
    }
    return false;
}

} // namespace

// A window takes 20 bytes plus 2 for each text unit, after an 8-byte header: one window of class
// "Edit" with caption "Hi" makes 8 + 20 + 8 + 4 = 40 bytes.
std::string EncodeWindowList(const std::vector<WindowEntry>& windows)
{
    std::string out(ListMagic, sizeof ListMagic);
    put<uint32_t>(out, static_cast<uint32_t>(windows.size()));
    for (const auto& w : windows) {
        put<uint64_t>(out, w.hwnd);
        put<uint32_t>(out, w.threadId);
        put<uint32_t>(out, static_cast<uint32_t>(w.className.size()));
        put<uint32_t>(out, static_cast<uint32_t>(w.caption.size()));
        putText(out, w.className);
        putText(out, w.caption);
    }
    return out;
}

std::optional<std::vector<WindowEntry>> DecodeWindowList(std::string_view bytes)
{
    if (bytes.size() < sizeof ListMagic || bytes.substr(0, sizeof ListMagic) != std::string_view(ListMagic, 4))
        return std::nullopt;
    Reader reader(bytes.substr(sizeof ListMagic));
    uint32_t count;
    if (!reader.get(count))
        return std::nullopt;
    // Nothing is reserved from count, which is unchecked input: too high a count fails at the
    // first missing window instead of allocating for all of them.
    std::vector<WindowEntry> windows;
    for (uint32_t i = 0; i < count; ++i) {
        WindowEntry w;
        uint32_t classLength;
        uint32_t captionLength;
        if (!reader.get(w.hwnd) || !reader.get(w.threadId) || !reader.get(classLength) ||
            !reader.get(captionLength) || !reader.getText(classLength, w.className) ||
            !reader.getText(captionLength, w.caption))
            return std::nullopt;
        windows.push_back(std::move(w));
    }
    // Bytes after the last window mean that the count and the content disagree, so the whole list
    // is refused.
    if (!reader.atEnd())
        return std::nullopt;
    return windows;
}

bool CarriesOnlyIntegers(UINT message)
{
    // WM_SETTEXT (0x000C) is refused because its lParam points to text in the sender's memory;
    // WM_USER + 1 (0x0401) passes.
    return message == WM_NULL || message == WM_CLOSE || message >= WM_USER;
}

std::string DirectoryPath()
{
    return PrivateRuntimeFolder("ringsift-windows");
}

std::string SocketPath(const std::string& directory, DWORD processId)
{
    return directory + "/" + std::to_string(processId) + ".sock";
}

std::string ListPath(const std::string& directory, DWORD processId)
{
    return directory + "/" + std::to_string(processId) + ".windows";
}

} // namespace win32::windowdir

namespace win32::detail {

using namespace windowdir;

// Takes the complete current list, not a change to it. An empty list removes the file, but the
// receiver keeps running. Calls must be serialised by the caller, also because they share one
// temporary file.
void PublishWindows(const std::vector<WindowEntry>& windows)
{
    static bool unavailable = false; // guarded by the caller's serialisation
    if (unavailable)
        return;
    std::string directory = DirectoryPath();
    Receiver* receiver = directory.empty() ? nullptr : Receiver::start(directory);
    if (!receiver) {
        // One failure is final: later calls return at once and do not try again.
        unavailable = true;
        return;
    }
    std::string list = ListPath(receiver->directory(), GetCurrentProcessId());
    if (windows.empty())
        ::unlink(list.c_str());
    else
        writeFileReplacing(list, EncodeWindowList(windows));
}

// The last error tells two empty results apart: ERROR_ACCESS_DENIED when the directory cannot be
// used, ERROR_SUCCESS when no other process has windows.
std::vector<std::pair<DWORD, WindowEntry>> ForeignWindows()
{
    std::vector<std::pair<DWORD, WindowEntry>> result;
    std::string directory = DirectoryPath();
    DIR* dir = directory.empty() ? nullptr : ::opendir(directory.c_str());
    if (!dir) {
        SetLastError(ERROR_ACCESS_DENIED);
        return result;
    }
    // The ids are gathered first and the directory closed, because isAlive may delete entries from
    // it.
    std::vector<DWORD> pids;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        constexpr std::string_view suffix = ".windows";
        if (name.size() <= suffix.size() || !name.ends_with(suffix))
            continue;
        name.remove_suffix(suffix.size());
        // Ten digits are enough for the largest 32-bit id, 4294967295. Larger ten-digit numbers
        // are left to the range test below.
        if (name.find_first_not_of("0123456789") != std::string_view::npos || name.size() > 10)
            continue;
        unsigned long pid = std::strtoul(std::string(name).c_str(), nullptr, 10);
        if (pid != 0 && pid <= 0xFFFFFFFFul && pid != GetCurrentProcessId())
            pids.push_back(static_cast<DWORD>(pid));
    }
    ::closedir(dir);
    // Makes the order of the result independent of the order in which readdir returns names.
    std::sort(pids.begin(), pids.end());
    for (DWORD pid : pids) {
        std::string content;
        if (!isAlive(directory, pid) || !readFile(ListPath(directory, pid), content))
            continue;
        auto windows = DecodeWindowList(content);
        if (!windows)
            continue;
        for (auto& w : *windows)
            if ((w.hwnd >> 32) == pid) // a process speaks only for its own windows
                result.emplace_back(pid, std::move(w));
    }
    SetLastError(ERROR_SUCCESS);
    return result;
}

// Blocks the caller until the answer comes or the time is up. TRUE means that the receiver
// answered Accepted, not that the window has handled the message.
BOOL PostToForeignWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!CarriesOnlyIntegers(msg)) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    auto handle = reinterpret_cast<uint64_t>(hwnd);
    // Fixed before connecting, so that connecting, sending and waiting for the answer share the
    // same 2 s.
    const Clock::time_point end = Clock::now() + MessageDeadline;
    std::string directory = DirectoryPath();
    // A handle of 0x0000109200000005 leads to process 0x1092, so to "4242.sock".
    const std::string socket = SocketPath(directory, static_cast<DWORD>(handle >> 32));
    FileDescriptor connection(directory.empty() ? -1 : connectTo(socket, end));
    if (connection.fd < 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Checked before sending, so another user's process learns nothing of the message.
    if (!peerIsSameUser(connection.fd)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    PostFrame frame{FrameMagic, msg, handle, wParam, lParam};
    uint8_t answer = 0;
    // FALSE from here leaves open whether the message arrived, since the answer alone may be late.
    if (!writeAll(connection.fd, &frame, sizeof frame) ||
        !readExactly(connection.fd, &answer, 1, end)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    switch (answer) {
    case Accepted:
        return TRUE;
    case NotAllowed:
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    // Covers NoSuchWindow and any byte that is not a known answer.
    default:
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
}

} // namespace win32::detail
