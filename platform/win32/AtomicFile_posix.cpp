#include "win32/AtomicFile.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace win32 {

BOOL WriteFileAtomically(LPCWSTR fileName, std::string_view bytes, bool ownerOnly)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = PathToNative(fileName);
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno(path);
        return FALSE;
    }
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno != EINTR)
            ok = false;
    }
    struct stat st;
    const mode_t mode = ownerOnly ? 0600 : ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        SetLastErrorFromErrno(path);
        ::unlink(temporary.c_str());
    }
    return ok ? TRUE : FALSE;
}

} // namespace win32
