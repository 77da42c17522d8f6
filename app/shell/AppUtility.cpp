/*
 * Reads the user's name, the computer's name and the .ini path once at construction, and looks up
 * texts in a file's version resource on request. GetVersionText and GetBuildNumber both fetch
 * FileVersion through GetVersionInfoValue and split it at the third dot. A failed Windows call
 * shows up as an empty text, not as an exception. Nothing is cached between lookups, so a call for
 * the version and one for the build each read the resource again.
 */
#include "shell/AppUtility.h"

#include "rtl/SysUtils.h"
#include "win32/Environment.h"
#include "win32/Modules.h"
#include "win32/VersionInfo.h"

#include <vector>

using rtl::UnicodeString;

RTL_IMPLEMENT_CLASS(TAppUtil, "AppUtility")

namespace {

// Counts the terminating NUL, so 49 characters are left for the name.
constexpr win32::DWORD NameBufferSize = 50;
constexpr int MaxVersionValueLength = 20;
constexpr int MaxBuildNumberLength = 5;

using NameReader = win32::BOOL (*)(win32::WCHAR*, win32::DWORD*);

// Works for both name calls because they share one signature: size goes in as the room in the
// buffer, and a false result gives an empty text.
UnicodeString readName(NameReader read)
{
    win32::WCHAR buffer[NameBufferSize] = {};
    win32::DWORD size = NameBufferSize;
    return read(buffer, &size) ? UnicodeString(buffer) : UnicodeString();
}

UnicodeString programFileName()
{
    std::vector<win32::WCHAR> buffer(1024);
    for (;;) {
        const win32::DWORD length = win32::GetModuleFileNameW(nullptr, buffer.data(), win32::DWORD(buffer.size()));
        // A path that does not fit is cut and the buffer's size comes back as its length, so only
        // a smaller length proves it whole. Otherwise the buffer doubles, 1024 to 2048 and on. A
        // failure returns 0, which ends the loop with an empty text.
        if (length < buffer.size())
            return UnicodeString(buffer.data(), int(length));
        buffer.resize(buffer.size() * 2);
    }
}

// The position of the third '.' (1-based), or 0 when there are fewer.
int thirdDot(const UnicodeString& text)
{
    int dots = 0;
    for (int i = 1; i <= text.Length(); ++i)
        if (text[i] == u'.' && ++dots == 3)
            return i;
    return 0;
}

} // namespace

TAppUtil::TAppUtil()
    : UserName(readName(win32::GetUserNameW))
    , ComputerName(readName(win32::GetComputerNameW))
    , IniPath(rtl::ChangeFileExt(programFileName(), u".ini"))
{
}

UnicodeString TAppUtil::GetVersionInfoValue(const UnicodeString& FileName, const UnicodeString& ValueName)
{
    win32::DWORD handle = 0;
    const win32::DWORD size = win32::GetFileVersionInfoSizeW(FileName.c_str(), &handle);
    if (size == 0)
        return UnicodeString();
    // The pointers that VerQueryValueW hands out lead into this block, so it has to live until the
    // text has been copied from it.
    std::vector<win32::BYTE> block(size);
    if (!win32::GetFileVersionInfoW(FileName.c_str(), handle, size, block.data()))
        return UnicodeString();

    void* value = nullptr;
    win32::UINT length = 0;
    // One translation is two 16-bit words, so fewer than 4 bytes hold no full pair. Any pairs
    // after the first are not looked at.
    if (!win32::VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return UnicodeString();
    const auto* pair = static_cast<const win32::BYTE*>(value);
    // The words are stored low byte first: the bytes 09 04 B0 04 give 0409 and 04B0, and the block
    // is then named "040904B0".
    const unsigned language = pair[0] | pair[1] << 8;
    const unsigned codePage = pair[2] | pair[3] << 8;

    const UnicodeString path = UnicodeString(u"\\StringFileInfo\\") + rtl::IntToHex(language, 4)
                             + rtl::IntToHex(codePage, 4) + u"\\" + ValueName;
    // An empty value has to stop here, because the length less one below would be negative.
    if (!win32::VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0)
        return UnicodeString();
    // The length counts the terminating NUL.
    const UnicodeString text(static_cast<const char16_t*>(value), int(length) - 1);
    return text.SubString(1, MaxVersionValueLength);
}

UnicodeString TAppUtil::GetVersionText(const UnicodeString& FileName)
{
    const UnicodeString version = GetVersionInfoValue(FileName, u"FileVersion");
    const int dot = thirdDot(version);
    return dot ? version.SubString(1, dot - 1) : version;
}

UnicodeString TAppUtil::GetBuildNumber(const UnicodeString& FileName)
{
    const UnicodeString version = GetVersionInfoValue(FileName, u"FileVersion");
    const int dot = thirdDot(version);
    // The dot itself is left out. The limit cuts "1.2.3.123456" to "12345".
    return dot ? version.SubString(dot + 1, MaxBuildNumberLength) : UnicodeString(u"n/a");
}
