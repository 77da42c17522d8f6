/*
 * Reads and changes the process's environment and looks up the names of the computer and the user,
 * converting between UTF-16 and native strings on the way. Reading one variable and expanding
 * references both go through lookup, which shares a lock with the setter and the block copy. The
 * computer name calls take their text from hostLabel and hand it to deliverName. Text for a
 * caller's buffer is built whole before its size is checked, so a buffer that is too small is not
 * partly filled.
 */
#include "win32/Environment.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/Tokens.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace win32 {

namespace {

// Not recursive, so code that holds it must not call lookup.
std::mutex environmentLock;

std::optional<std::u16string> lookup(std::u16string_view name)
{
    std::lock_guard lock(environmentLock);
    const char* value = std::getenv(PathToNative(name).c_str());
    if (!value)
        return std::nullopt;
    // A later setenv may invalidate the pointer from getenv, so the value is converted into a
    // string of its own before the lock is released.
    return PathFromNative(value);
}

// Result text into a buffer of size characters, Windows-style: the length
// without NUL on success, the size needed with NUL otherwise.
DWORD deliver(const std::u16string& text, WCHAR* buffer, DWORD size)
{
    // For "abc", size 3 returns 4 and writes nothing, while size 4 returns 3.
    if (!buffer || size < text.size() + 1)
        return DWORD(text.size() + 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return DWORD(text.size());
}

} // namespace

LPWSTR GetEnvironmentStringsW()
{
    std::u16string block;
    {
        std::lock_guard lock(environmentLock);
        for (char** variable = environ; variable && *variable; ++variable) {
            block += PathFromNative(*variable);
            // The converted string carries no NUL of its own. With A=1 and B=2 the finished block
            // has 9 characters, the closing NUL included.
            block += u'\0';
        }
    }
    block += u'\0';
    auto* copy = new WCHAR[block.size()];
    std::copy(block.begin(), block.end(), copy);
    return copy;
}

BOOL FreeEnvironmentStringsW(LPWSTR block)
{
    delete[] block;
    return TRUE;
}

DWORD GetEnvironmentVariableW(LPCWSTR name, WCHAR* buffer, DWORD size)
{
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto value = lookup(name);
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // Reset because an empty value also returns 0, and only the last error tells it from a missing
    // variable.
    SetLastError(ERROR_SUCCESS);
    if (value->empty()) {
        if (buffer && size > 0)
            buffer[0] = 0;
        return 0;
    }
    return deliver(*value, buffer, size);
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value)
{
    if (!name || !*name || std::u16string_view(name).find(u'=') != std::u16string_view::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string nativeName = PathToNative(name);
    std::lock_guard lock(environmentLock);
    // The 1 lets setenv replace an existing value. Removing a variable that does not exist
    // succeeds, and an empty value is stored rather than removed.
    const int rc = value ? ::setenv(nativeName.c_str(), PathToNative(value).c_str(), 1) : ::unsetenv(nativeName.c_str());
    if (rc != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, WCHAR* destination, DWORD size)
{
    if (!source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string_view text = source;
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find(u'%', i);
        if (open == std::u16string_view::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, open - i);
        const size_t close = text.find(u'%', open + 1);
        if (close == std::u16string_view::npos) {
            out += text.substr(open);
            break;
        }
        const std::u16string_view name = text.substr(open + 1, close - open - 1);
        // An empty name counts as undefined, so "%%" comes out unchanged.
        auto value = name.empty() ? std::nullopt : lookup(name);
        if (value) {
            // The value is not scanned again, so percent signs inside it stay.
            out += *value;
            i = close + 1;
        } else {
            // Undefined: keep the first '%' and name; the closing one may open the next reference.
            out += text.substr(open, close - open);
            // With A undefined and B set to x, "%A%B%" first gives "%A", then the second '%' opens
            // B, for "%Ax".
            i = close;
        }
    }
    const DWORD needed = DWORD(out.size() + 1);
    if (destination && size >= needed) {
        std::copy(out.begin(), out.end(), destination);
        destination[out.size()] = 0;
    }
    return needed;
}

namespace {

// The host name's first label; false with the last error set.
bool hostLabel(std::u16string& label)
{
    char host[256] = {};
    // The last byte is held back and stays zero, so the text ends even if a long name is cut
    // without a NUL.
    if (gethostname(host, sizeof host - 1) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    const std::string name(host);
    label = PathFromNative(name.substr(0, name.find('.')));
    return true;
}

std::u16string netBIOSName(const std::u16string& label)
{
    // Only a to z change, whatever the locale: "workstation-room12" becomes "WORKSTATION-ROO".
    std::u16string name = label.substr(0, MAX_COMPUTERNAME_LENGTH);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char16_t c) { return char16_t(c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c); });
    return name;
}

BOOL deliverName(const std::u16string& name, WCHAR* buffer, DWORD* size, DWORD tooSmall)
{
    if (!buffer || *size < name.size() + 1) {
        *size = DWORD(name.size() + 1);
        SetLastError(tooSmall);
        return FALSE;
    }
    *size = deliver(name, buffer, *size);
    return TRUE;
}

} // namespace

BOOL GetComputerNameW(WCHAR* buffer, DWORD* size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string label;
    if (!hostLabel(label))
        return FALSE;
    return deliverName(netBIOSName(label), buffer, size, ERROR_BUFFER_OVERFLOW);
}

BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, WCHAR* buffer, DWORD* size)
{
    const bool netBIOS = format == ComputerNameNetBIOS || format == ComputerNamePhysicalNetBIOS;
    const bool dnsHost = format == ComputerNameDnsHostname || format == ComputerNamePhysicalDnsHostname;
    if (!size || !(netBIOS || dnsHost)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string label;
    if (!hostLabel(label))
        return FALSE;
    return deliverName(netBIOS ? netBIOSName(label) : label, buffer, size, ERROR_MORE_DATA);
}

BOOL GetUserNameW(WCHAR* buffer, DWORD* size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string wide;
    if (std::optional<std::u16string> impersonated = ImpersonatedUserName()) {
        wide = std::move(*impersonated);
    } else {
        long max = sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf returns -1 when it knows no limit, hence the fallback size.
        std::vector<char> scratch(size_t(max > 0 ? max : 16384));
        passwd entry {};
        passwd* found = nullptr;
        // A user without an entry gives 0 with found left null, so both are tested.
        if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) != 0 || !found) {
            SetLastError(ERROR_NO_TOKEN);
            return FALSE;
        }
        // pw_name points into scratch and must be converted before that goes away.
        wide = PathFromNative(found->pw_name);
    }
    // Both outcomes count the NUL: "root" needs 5 characters and reports 5.
    if (!buffer || *size < wide.size() + 1) {
        *size = DWORD(wide.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *size = deliver(wide, buffer, *size) + 1;
    return TRUE;
}

} // namespace win32
