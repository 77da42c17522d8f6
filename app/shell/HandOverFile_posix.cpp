/*
 * Passes text lines from one process to another of the same user through one fixed file in a
 * folder that only this user may enter. The writer fills a temporary file and renames it over the
 * target, so a reader meets the old content or the new, whole. The reader checks the opened file
 * before it takes anything in. Each public function works the path out afresh, and an empty path
 * means there is no acceptable folder.
 */
#include "shell/HandOverFile.h"

#include "rtl/Encoding.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using rtl::UnicodeString;

namespace handover {

namespace {

// A list path and a kind: anything larger is no hand-over of ours.
constexpr off_t MaxHandOverBytes = 64 * 1024;

// Closes on every return path. A negative value is a failed open, and copying is barred because
// two owners would close one descriptor twice.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool isPrivateFolder(const std::string& path)
{
    struct stat st {};
    // lstat does not follow a link, so a link to a folder fails here. Mode 0700 passes; 0750
    // leaves 050 under the mask and fails.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

std::string privateFolder()
{
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        folder = std::string(runtime) + "/ringsift";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/ringsift-" + std::to_string(::geteuid());
    }
    // A folder that exists already may be anyone's, so it still has to pass isPrivateFolder.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(folder) ? folder : std::string();
}

std::string handOverFile()
{
    const std::string folder = privateFolder();
    return folder.empty() ? std::string() : folder + "/kz.dat";
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    // write may take part of the bytes: of 10000, 4096 taken leaves 5904 for the next turn.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

UnicodeString HandOverPath()
{
    return UnicodeString(handOverFile().c_str());
}

bool WriteHandOverFile(const std::vector<UnicodeString>& lines)
{
    const std::string target = handOverFile();
    if (target.empty())
        return false;
    std::string bytes = "\xEF\xBB\xBF";
    for (const UnicodeString& line : lines)
        bytes += line.ToUtf8() + "\r\n";

    std::string temporary = target + ".XXXXXX";
    Fd file(::mkostemp(temporary.data(), O_CLOEXEC)); // mode 0600
    if (file.fd < 0)
        return false;
    const bool written = writeAll(file.fd, bytes) && ::fsync(file.fd) == 0;
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

TReadResult ReadHandOverFile(rtl::TStrings& lines)
{
    lines.Clear();
    const std::string path = handOverFile();
    if (path.empty())
        return TReadResult::Refused;
    // O_NONBLOCK keeps a FIFO of this name from holding the open until a writer comes.
    Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0)
        return errno == ENOENT ? TReadResult::Missing : TReadResult::Refused;
    struct stat st {};
    // Asked of the descriptor, so the file checked is the file read.
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0 || st.st_size > MaxHandOverBytes)
        return TReadResult::Refused;

    rtl::TBytes bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return TReadResult::Refused;
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
        // The file can grow after fstat, so the limit is applied to the bytes read too.
        if (bytes.size() > size_t(MaxHandOverBytes))
            return TReadResult::Refused;
    }
    rtl::TEncoding* encoding = nullptr;
    const int mark = rtl::TEncoding::GetBufferEncoding(bytes, encoding);
    lines.SetText(encoding->GetString(bytes, mark, int(bytes.size()) - mark));
    return TReadResult::Read;
}

bool DeleteHandOverFile()
{
    const std::string path = handOverFile();
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(path.c_str()) == 0;
}

} // namespace handover
