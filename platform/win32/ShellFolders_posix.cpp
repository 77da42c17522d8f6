/*
 * Looks up the user's and the system's folders in environment variables, with fixed fallbacks, and
 * hands them out as UTF-16 text or as item lists holding one UTF-8 path. Folder queries go through
 * resolve, which finds the path of a csidl, trims it, checks its length and creates the folder on
 * request; the public calls then copy or wrap the result. Item lists are built by makeItemList and
 * read back by itemPath, so these two must agree on the layout.
 */
#include "win32/ShellFolders.h"

#include "win32/CodePages.h"
#include "win32/Environment.h"
#include "win32/Errors.h"
#include "win32/Heap.h"
#include "win32/ShellExecute.h"
#include "win32/Spawn.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace win32 {

struct ITEMIDLIST {
    WORD cb; // bytes of this item, cb included; the list ends with an item of cb 0
};

namespace {

// One item holding the UTF-8 path with its NUL, then the closing empty
// item; null when there is no memory or the path is too long for an item.
ITEMIDLIST* makeItemList(const std::string& native)
{
    const size_t itemBytes = sizeof(WORD) + native.size() + 1;
    // cb is a 16-bit count, so the length of a longer item would be cut off by the cast below.
    if (itemBytes > 0xFFFF)
        return nullptr;
    // For "/tmp" the item takes 2 + 4 + 1 = 7 bytes and the block 9, the last two being the
    // closing item.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(itemBytes + sizeof(WORD)));
    if (!block)
        return nullptr;
    const WORD cb = WORD(itemBytes);
    std::memcpy(block, &cb, sizeof cb);
    std::memcpy(block + sizeof(WORD), native.c_str(), native.size() + 1);
    // This zero cb stops a reader that walks from item to item. It can fall on an odd offset, so
    // bytes are set here instead of a WORD being stored.
    std::memset(block + itemBytes, 0, sizeof(WORD));
    return reinterpret_cast<ITEMIDLIST*>(block);
}

// The path an item list holds; empty for none.
std::string itemPath(LPCITEMIDLIST list)
{
    if (!list)
        return {};
    const auto* bytes = reinterpret_cast<const BYTE*>(list);
    WORD cb;
    std::memcpy(&cb, bytes, sizeof cb);
    if (cb <= sizeof(WORD))
        return {};
    const char* native = reinterpret_cast<const char*>(bytes + sizeof(WORD));
    // The search for the NUL is bounded by cb, so text without one is not read past its item.
    return std::string(native, strnlen(native, cb - sizeof(WORD)));
}

// "file://" and the path, every byte but the unreserved ones and '/'
// percent-encoded (a ',' would split dbus-send's array).
std::u16string fileUri(const std::string& native)
{
    static const char hex[] = "0123456789ABCDEF";
    std::u16string uri = u"file://";
    for (unsigned char c : native) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += char16_t(c);
        } else {
            uri += u'%';
            uri += char16_t(hex[c >> 4]);
            uri += char16_t(hex[c & 15]);
        }
    }
    return uri;
}

// Unset, empty and overlong values all give nullopt: GetEnvironmentVariableW returns 0 for the
// first two and a size beyond the buffer for the last.
std::optional<std::u16string> variable(const char16_t* name)
{
    WCHAR buffer[4096];
    DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
    if (n == 0 || n >= 4096)
        return std::nullopt;
    return std::u16string(buffer, n);
}

std::u16string home()
{
    if (auto h = variable(u"HOME"))
        return *h;
    std::vector<char> scratch(16384);
    passwd entry {};
    passwd* found = nullptr;
    // The strings of entry lie in scratch, so pw_dir has to be converted before the function
    // returns. A user without a passwd entry gives success with found still null.
    if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found)
        return PathFromNative(found->pw_dir);
    return u"/";
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::u16string xdg(const char16_t* name, const char16_t* fallback)
{
    auto v = variable(name);
    if (v && !v->empty() && (*v)[0] == u'/')
        return *v;
    return home() + fallback;
}

// XDG_DOCUMENTS_DIR from the environment or from user-dirs.dirs.
std::u16string documents()
{
    if (auto v = variable(u"XDG_DOCUMENTS_DIR"); v && !v->empty())
        return *v;
    std::ifstream in(PathToNative(xdg(u"XDG_CONFIG_HOME", u"/.config") + u"/user-dirs.dirs"));
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=\"";
        // A line holding just the key also passes, its last character being the opening quote. The
        // count below then wraps to the largest size_t and substr yields an empty value, which
        // both later tests turn down.
        if (line.rfind(key, 0) != 0 || line.back() != '"')
            continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // With home /home/u, "$HOME/Docs" loses its first five characters and becomes
        // "/home/u/Docs". Other relative values are skipped.
        if (value.rfind("$HOME", 0) == 0)
            return home() + PathFromNative(value.substr(5));
        if (!value.empty() && value[0] == '/')
            return PathFromNative(value);
    }
    return home() + u"/Documents";
}

std::optional<std::u16string> folderPath(int csidl)
{
    switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_PERSONAL: return documents();
    case CSIDL_APPDATA: return xdg(u"XDG_CONFIG_HOME", u"/.config");
    case CSIDL_LOCAL_APPDATA: return xdg(u"XDG_DATA_HOME", u"/.local/share");
    case CSIDL_INTERNET_CACHE: return xdg(u"XDG_CACHE_HOME", u"/.cache");
    case CSIDL_COMMON_APPDATA: return variable(u"RINGSIFT_COMMON_APPDATA").value_or(u"/var/lib");
    case CSIDL_CDBURN_AREA: return xdg(u"XDG_DATA_HOME", u"/.local/share") + u"/Ringsift/CD Burning";
    case CSIDL_WINDOWS: return variable(u"RINGSIFT_WINDOWS_DIR").value_or(u"/usr");
    case CSIDL_SYSTEM: return variable(u"RINGSIFT_SYSTEM_DIR").value_or(u"/usr/lib");
    default: return std::nullopt;
    }
}

// The folder of a csidl, created on request; an HRESULT failure otherwise.
HRESULT resolve(int csidl, bool create, std::u16string& path)
{
    auto p = folderPath(csidl);
    if (!p)
        return E_INVALIDARG;
    // Trimming comes before the length test so that trailing slashes do not count, and stops at
    // one character so that "/" survives.
    while (p->size() > 1 && p->back() == u'/')
        p->pop_back();
    // One place is left for the NUL, which lets SHGetFolderPathW copy the result into a MAX_PATH
    // buffer without a test of its own.
    if (p->size() >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    if (create || (csidl & CSIDL_FLAG_CREATE)) {
        std::error_code ec;
        std::filesystem::create_directories(PathToNative(*p), ec);
        if (ec)
            return HRESULT_FROM_WIN32(ErrorFromErrno(ec.value()));
    }
    path = std::move(*p);
    return S_OK;
}

// Makes no size check: out must have room for the text and its NUL, which the callers ensure
// beforehand.
void copyPath(const std::u16string& path, WCHAR* out)
{
    std::memcpy(out, path.data(), path.size() * sizeof(WCHAR));
    out[path.size()] = 0;
}

// With "/usr" a size of 5 copies the text and returns 4, while a size of 4 or a null buffer writes
// nothing and returns 5. Whatever makes resolve fail is reported as ERROR_PATH_NOT_FOUND with 0.
UINT directory(int csidl, WCHAR* buffer, UINT size)
{
    std::u16string path;
    if (FAILED(resolve(csidl, false, path))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    if (!buffer || size < path.size() + 1)
        return UINT(path.size() + 1);
    copyPath(path, buffer);
    return UINT(path.size());
}

} // namespace

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, WCHAR* path)
{
    if (!path)
        return E_INVALIDARG;
    path[0] = 0;
    std::u16string folder;
    HRESULT hr = resolve(csidl, false, folder);
    if (SUCCEEDED(hr))
        copyPath(folder, path);
    return hr;
}

BOOL SHGetSpecialFolderPathW(HWND owner, WCHAR* path, int csidl, BOOL create)
{
    return SUCCEEDED(SHGetFolderPathW(owner, create ? csidl | CSIDL_FLAG_CREATE : csidl, nullptr, 0, path));
}

HRESULT SHGetFolderLocation(HWND, int csidl, HANDLE, DWORD reserved, PIDLIST_ABSOLUTE* list)
{
    if (!list || reserved != 0)
        return E_INVALIDARG;
    *list = nullptr;
    std::u16string folder;
    HRESULT hr = resolve(csidl, false, folder);
    if (FAILED(hr))
        return hr;
    *list = makeItemList(PathToNative(folder));
    return *list ? S_OK : E_OUTOFMEMORY;
}

HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, PIDLIST_ABSOLUTE* list)
{
    return SHGetFolderLocation(owner, csidl, nullptr, 0, list);
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, WCHAR* path)
{
    if (!list || !path)
        return FALSE;
    path[0] = 0;
    const std::string native = itemPath(list);
    if (native.empty())
        return FALSE;
    const std::u16string folder = PathFromNative(native);
    // The limit counts UTF-16 units after conversion, not the UTF-8 bytes held in the list.
    if (folder.size() >= MAX_PATH)
        return FALSE;
    copyPath(folder, path);
    return TRUE;
}

PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path)
{
    if (!path || !*path)
        return nullptr;
    return makeItemList(PathToNative(path));
}

void ILFree(PIDLIST_ABSOLUTE list)
{
    CoTaskMemFree(list);
}

HRESULT SHOpenFolderAndSelectItems(LPCITEMIDLIST folder, UINT count, LPCITEMIDLIST* items, DWORD)
{
    const std::string native = itemPath(count > 0 && items ? items[0] : folder);
    if (native.empty())
        return E_INVALIDARG;
    struct stat status;
    // Testing first reports a missing path with its own error before a program is run, and the
    // mode read here later decides which folder to open.
    if (::stat(native.c_str(), &status) != 0)
        return HRESULT_FROM_WIN32(ErrorFromErrno(errno, native));
    // The file manager's own "show this item" first; any folder opener
    // otherwise.
    const ProgramOutcome shown = RunProgram({u"dbus-send", u"--session", u"--print-reply", u"--reply-timeout=5000",
                                             u"--dest=org.freedesktop.FileManager1", u"/org/freedesktop/FileManager1",
                                             u"org.freedesktop.FileManager1.ShowItems",
                                             u"array:string:" + fileUri(native), u"string:"});
    // With --print-reply dbus-send waits for the answer and exits nonzero when the service is
    // absent or returns an error, so 0 means the file manager accepted the call.
    if (shown.Started && shown.ExitCode == 0)
        return S_OK;
    std::string folderPath = native;
    // Only a folder passed with a count of 0 is opened itself. Otherwise the parent is:
    // "/home/u/a.txt" gives "/home/u", "/etc" gives "/", and a bare name gives ".".
    if (!(S_ISDIR(status.st_mode) && count == 0)) {
        const size_t slash = native.find_last_of('/');
        folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    }
    return OpenWithDesktop(PathFromNative(folderPath)) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

UINT GetWindowsDirectoryW(WCHAR* buffer, UINT size)
{
    return directory(CSIDL_WINDOWS, buffer, size);
}

UINT GetSystemDirectoryW(WCHAR* buffer, UINT size)
{
    return directory(CSIDL_SYSTEM, buffer, size);
}

} // namespace win32
