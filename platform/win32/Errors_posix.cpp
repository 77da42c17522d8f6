/*
 * Keeps two independent error records for each thread, the last error code and the network
 * provider's error with its texts, and translates errno values and codes into what callers expect.
 * A failed POSIX call goes through ErrorFromErrno, which may look at the file system to refine the
 * answer, and then into SetLastError. FormatMessageW later turns a code into text by a binary
 * search of a constant table sorted by code. The network record is filled by WNetSetLastErrorW and
 * read by WNetGetLastErrorW, neither of which touches the last error. Nothing here needs a lock,
 * since the changing state is per thread.
 */
#include "win32/Errors.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace win32 {

namespace {

// A new thread starts with ERROR_SUCCESS, and a failure on one thread is not visible to another.
// Successful calls need not reset it, so it means something only after a call that reports
// failure.
thread_local DWORD lastError = ERROR_SUCCESS;

// Owns copies of both texts, so the strings a provider passed in may be released once they have
// been recorded.
struct NetError {
    DWORD code = NO_ERROR;
    std::u16string text;
    std::u16string provider;
};
// Stays as it is until the same thread records another error; reading does not clear it.
thread_local NetError netError;

// Points to a string literal, which lives as long as the program. Having only constant members
// lets the whole table be checked while compiling.
struct MessageText {
    DWORD code;
    const char16_t* text;
};

// Sorted by code. Every code this layer sets has its text here.
constexpr MessageText kMessages[] = {
    {0, u"The operation completed successfully.\r\n"},
    {1, u"Incorrect function.\r\n"},
    {2, u"The system cannot find the file specified.\r\n"},
    {3, u"The system cannot find the path specified.\r\n"},
    {4, u"The system cannot open the file.\r\n"},
    {5, u"Access is denied.\r\n"},
    {6, u"The handle is invalid.\r\n"},
    {8, u"Not enough memory resources are available to process this command.\r\n"},
    {12, u"The access code is invalid.\r\n"},
    {13, u"The data is invalid.\r\n"},
    {14, u"Not enough memory resources are available to complete this operation.\r\n"},
    {16, u"The directory cannot be removed.\r\n"},
    {17, u"The system cannot move the file to a different disk drive.\r\n"},
    {18, u"There are no more files.\r\n"},
    {19, u"The media is write protected.\r\n"},
    {21, u"The device is not ready.\r\n"},
    {31, u"A device attached to the system is not functioning.\r\n"},
    {32, u"The process cannot access the file because it is being used by another process.\r\n"},
    {33, u"The process cannot access the file because another process has locked a portion of the file.\r\n"},
    {38, u"Reached the end of the file.\r\n"},
    {39, u"The disk is full.\r\n"},
    {50, u"The request is not supported.\r\n"},
    {53, u"The network path was not found.\r\n"},
    {67, u"The network name cannot be found.\r\n"},
    {80, u"The file exists.\r\n"},
    {85, u"The local device name is already in use.\r\n"},
    {86, u"The specified network password is not correct.\r\n"},
    {87, u"The parameter is incorrect.\r\n"},
    {111, u"The file name is too long.\r\n"},
    {112, u"There is not enough space on the disk.\r\n"},
    {122, u"The data area passed to a system call is too small.\r\n"},
    {123, u"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {124, u"The system call level is not correct.\r\n"},
    {131, u"An attempt was made to move the file pointer before the beginning of the file.\r\n"},
    {145, u"The directory is not empty.\r\n"},
    {160, u"One or more arguments are not correct.\r\n"},
    {161, u"The specified path is invalid.\r\n"},
    {170, u"The requested resource is in use.\r\n"},
    {183, u"Cannot create a file when that file already exists.\r\n"},
    {193, u"%1 is not a valid Win32 application.\r\n"},
    {203, u"The system could not find the environment option that was entered.\r\n"},
    {206, u"The filename or extension is too long.\r\n"},
    {222, u"The file type being saved or retrieved has been blocked.\r\n"},
    {223, u"The file size exceeds the limit allowed and cannot be saved.\r\n"},
    {232, u"The pipe is being closed.\r\n"},
    {234, u"More data is available.\r\n"},
    {259, u"No more data is available.\r\n"},
    {267, u"The directory name is invalid.\r\n"},
    {288, u"Attempt to release mutex not owned by caller.\r\n"},
    {317, u"The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    {487, u"Attempt to access invalid address.\r\n"},
    {534, u"Arithmetic result exceeded 32 bits.\r\n"},
    {995, u"The I/O operation has been aborted because of either a thread exit or an application request.\r\n"},
    {998, u"Invalid access to memory location.\r\n"},
    {1004, u"Invalid flags.\r\n"},
    {1008, u"An attempt was made to reference a token that does not exist.\r\n"},
    {1009, u"The configuration registry database is corrupt.\r\n"},
    {1010, u"The configuration registry key is invalid.\r\n"},
    {1018, u"Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
    {1113, u"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {1117, u"The request could not be performed because of an I/O device error.\r\n"},
    {1150, u"The specified program requires a newer version of Windows.\r\n"},
    {1158, u"Invalid message box style.\r\n"},
    {1159, u"The message can be used only with synchronous operations.\r\n"},
    {1200, u"The specified device name is invalid.\r\n"},
    {1201, u"The device is not currently connected but it is a remembered connection.\r\n"},
    {1207, u"Cannot enumerate a noncontainer.\r\n"},
    {1208, u"An extended error has occurred.\r\n"},
    {1222, u"The network is not present or not started.\r\n"},
    {1223, u"The operation was canceled by the user.\r\n"},
    {1300, u"Not all privileges or groups referenced are assigned to the caller.\r\n"},
    {1305, u"The revision level is unknown.\r\n"},
    {1313, u"A specified privilege does not exist.\r\n"},
    {1314, u"A required privilege is not held by the client.\r\n"},
    {1332, u"No mapping between account names and security IDs was done.\r\n"},
    {1336, u"The access control list (ACL) structure is invalid.\r\n"},
    {1337, u"The security ID structure is invalid.\r\n"},
    {1338, u"The security descriptor structure is invalid.\r\n"},
    {1344, u"No more memory is available for security information updates.\r\n"},
    {1358, u"Unable to complete the requested operation because of either a catastrophic media failure or a data structure corruption on the disk.\r\n"},
    {1361, u"A security descriptor is not in the right format (absolute or self-relative).\r\n"},
    {1400, u"Invalid window handle.\r\n"},
    {1406, u"Cannot create a top-level child window.\r\n"},
    {1407, u"Cannot find window class.\r\n"},
    {1408, u"Invalid window; it belongs to other thread.\r\n"},
    {1410, u"Class already exists.\r\n"},
    {1411, u"Class does not exist.\r\n"},
    {1412, u"Class still has open windows.\r\n"},
    {1413, u"Invalid index.\r\n"},
    {1444, u"Invalid thread identifier.\r\n"},
    {1460, u"This operation returned because the timeout period expired.\r\n"},
    {1722, u"The RPC server is unavailable.\r\n"},
    {1921, u"The name of the file cannot be resolved by the system.\r\n"},
    {2123, u"The API return buffer is too small.\r\n"},
    {2221, u"The user name could not be found.\r\n"},
    {2250, u"This network connection does not exist.\r\n"},
    {2310, u"This shared resource does not exist.\r\n"},
    {2312, u"A session does not exist with that computer name.\r\n"},
    {2314, u"There is not an open file with that identification number.\r\n"},
    {2401, u"There are open files or requests pending on this connection.\r\n"},
    // COM results, read as unsigned codes.
    {0x80004001, u"Not implemented\r\n"},
    {0x80004002, u"No such interface supported\r\n"},
    {0x80004003, u"Invalid pointer\r\n"},
    {0x80004005, u"Unspecified error\r\n"},
    {0x80010106, u"Cannot change thread mode after it is set.\r\n"},
    {0x80040110, u"Class does not support aggregation (or class object is remote)\r\n"},
    {0x80040154, u"Class not registered\r\n"},
    {0x800401F0, u"CoInitialize has not been called.\r\n"},
};

// An entry added out of order stops the build instead of making some codes impossible to find. Two
// entries with the same code would still pass, and the search would then use the first of them.
static_assert(std::is_sorted(std::begin(kMessages), std::end(kMessages),
                             [](const MessageText& a, const MessageText& b) { return a.code < b.code; }),
              "MessageFor searches the table by halves");

// Returns null for a code without an entry; the caller must check. The result belongs to the table
// and is not to be freed.
const char16_t* MessageFor(DWORD code)
{
    // An HRESULT that carries a Win32 code has that code's text.
    constexpr DWORD kWin32Failure = 0x80070000;
    // 0x80070005 becomes 5 and finds "Access is denied.", while 0x80004005 has another upper half
    // and is searched for unchanged among the COM results.
    if ((code & 0xFFFF0000) == kWin32Failure)
        code &= 0xFFFF;
    auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), code,
                               [](const MessageText& m, DWORD c) { return m.code < c; });
    // The search stops at the first entry not below the code, which need not be the code itself: 7
    // stops at the entry for 8 and must give null. A code above the last entry gives the end,
    // which must not be read.
    return it != std::end(kMessages) && it->code == code ? it->text : nullptr;
}

// Looks at the parent folder of a path that was reported as not found. A parent that cannot be
// examined, or is something other than a folder, counts as missing too.
bool FolderOfPathMissing(std::string_view nativePath)
{
    std::string path(nativePath);
    // Trailing slashes would make the last name look like its own folder: "/a/b/" must yield "/a",
    // not "/a/b". A lone "/" is kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false; // the current directory, which exists
    // For "/x" the slash is at 0 and the part before it would be empty, so the root is named
    // outright.
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    return ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

// Shortens instead of failing: "abcdef" into 4 characters gives "abc" and the NUL. A null buffer
// or size 0 is skipped, which also keeps size - 1 from wrapping round.
void CopyCut(const std::u16string& text, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return;
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
}

} // namespace

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD code)
{
    lastError = code;
}

// Several errno values share one code, so the translation cannot be reversed. ENOENT alone does
// not tell whether the file or its folder is missing; the overload with a path settles that.
DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: return ERROR_BUSY;
    // The file is a program being executed, which is closest to a file in use by another process.
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EIO: return ERROR_IO_DEVICE;
    case EFAULT: return ERROR_NOACCESS;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EINTR: return ERROR_OPERATION_ABORTED;
    case ENOSYS: return ERROR_INVALID_FUNCTION;
    // Values without a case of their own, such as EAGAIN, end here, so an unknown failure is not
    // mistaken for success.
    default: return ERROR_GEN_FAILURE;
    }
}

DWORD ErrorFromErrno(int error, std::string_view nativePath)
{
    // The file system is asked only for ENOENT; other errors skip the extra stat. The answer
    // describes the folder at this moment, which may differ from when the call failed.
    if (error == ENOENT && FolderOfPathMissing(nativePath))
        return ERROR_PATH_NOT_FOUND;
    return ErrorFromErrno(error);
}

// Call it directly after the failing function, since another library call in between may overwrite
// errno.
void SetLastErrorFromErrno()
{
    SetLastError(ErrorFromErrno(errno));
}

void SetLastErrorFromErrno(std::string_view nativePath)
{
    int error = errno; // the stat in ErrorFromErrno may change errno
    SetLastError(ErrorFromErrno(error, nativePath));
}

// Source, language and arguments are ignored. Inserts are copied as they stand, so the text for
// 193 keeps its "%1" whether or not FORMAT_MESSAGE_IGNORE_INSERTS is given. Success leaves the
// last error alone.
DWORD FormatMessageW(DWORD flags, LPCVOID /*source*/, DWORD messageId, DWORD /*languageId*/,
                     LPWSTR buffer, DWORD size, va_list* /*arguments*/)
{
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM)
        || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER)) || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = MessageFor(messageId);
    if (!text) {
        // With size 0 there is no room even for the NUL, so the buffer is left untouched.
        if (size > 0)
            buffer[0] = 0;
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    std::u16string_view message(text);
    // Equal sizes fail as well, because the NUL needs a place: "Access is denied." with its line
    // end has 19 characters, so size 19 is refused and size 20 returns 19.
    if (message.size() >= size) {
        if (size > 0)
            buffer[0] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(message.begin(), message.end(), buffer);
    buffer[message.size()] = 0;
    return static_cast<DWORD>(message.size());
}

DWORD WNetGetLastErrorW(DWORD* error, LPWSTR errorBuf, DWORD errorBufSize,
                        LPWSTR nameBuf, DWORD nameBufSize)
{
    // A null buffer is accepted when its size is 0, for callers that do not want that text. All
    // pointers are checked before anything is written, and the failure is only returned, not
    // stored as the last error.
    if (!error || (!errorBuf && errorBufSize) || (!nameBuf && nameBufSize))
        return ERROR_INVALID_ADDRESS;
    *error = netError.code;
    CopyCut(netError.text, errorBuf, errorBufSize);
    CopyCut(netError.provider, nameBuf, nameBufSize);
    return NO_ERROR;
}

// Replaces the whole record of the calling thread, so no text of an earlier error remains beside a
// new code. A null text or name is stored as an empty string, which the reader then delivers as
// just a NUL.
void WNetSetLastErrorW(DWORD error, LPCWSTR errorText, LPCWSTR providerName)
{
    netError.code = error;
    netError.text = errorText ? errorText : u"";
    netError.provider = providerName ? providerName : u"";
}

} // namespace win32
