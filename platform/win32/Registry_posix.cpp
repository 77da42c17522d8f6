#include "win32/Registry.h"
#include "win32/TimeZone.h"

#include "win32/AtomicFile.h"
#include "win32/CodePages.h"
#include "win32/DebugOutput.h"
#include "win32/Errors.h"
#include "win32/RegistryHive.h"
#include "win32/ShellFolders.h"
#include "win32/ShellPath.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace win32 {

namespace {

using registry::Key;
using registry::Value;

constexpr uintptr_t kFirstRoot = 0x80000000;
constexpr int kRootCount = 7; // HKEY_CLASSES_ROOT .. HKEY_DYN_DATA; 4 is unused
constexpr int kCurrentUser = 1;
// A hive larger than this is taken as damaged rather than read into memory.
constexpr off_t kMaxHiveBytes = 64 << 20;

constexpr const char* kHiveNames[kRootCount] = {
    "HKEY_CLASSES_ROOT.reg", "HKEY_CURRENT_USER.reg", "HKEY_LOCAL_MACHINE.reg", "HKEY_USERS.reg",
    nullptr, "HKEY_CURRENT_CONFIG.reg", "HKEY_DYN_DATA.reg"};

struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified;

    explicit FileIdentity(const struct stat& st)
        : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim) {}
    bool operator==(const FileIdentity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size
            && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

// The in-memory copy of one hive file.
struct Hive {
    std::string path;                      // the file it was read from
    std::optional<FileIdentity> identity;  // none: the file did not exist
    bool loaded = false;
    DWORD damage = ERROR_SUCCESS;          // ERROR_BADDB while the file cannot be parsed,
                                           // ERROR_BAD_FILE_TYPE while it is no regular file
    std::string damageReason;              // why, while it cannot
    bool unflushed = false;                // written since the last RegFlushKey
    Key root;
    // A write batch: the changes stay in `root` until its outermost end.
    int batches = 0;                       // begun and not ended
    bool batchChanged = false;
    int batchLock = -1;                    // the lock, held from the batch's first change to its end
};

struct OpenKey {
    int root;
    std::vector<std::u16string> path;
    REGSAM access;
};

std::mutex registryMutex;
Hive hives[kRootCount];
std::unordered_map<uintptr_t, OpenKey> openKeys;
uintptr_t nextHandle = 0x1000;

std::string folderPath(int csidl)
{
    WCHAR path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return PathToNative(path);
}

// Whether files can be made in `folder`: the folder, or the nearest of its
// parents that exists, is a writable folder.
bool canWriteInto(std::string folder)
{
    while (!folder.empty()) {
        struct stat st;
        if (::stat(folder.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
        size_t slash = folder.find_last_of('/');
        folder.resize(slash == std::string::npos ? 0 : slash);
    }
    return false;
}

std::string hiveFolder(int root)
{
    if (const char* redirect = std::getenv("RINGSIFT_REGISTRY_DIR"); redirect && *redirect)
        return redirect;
    if (root == kCurrentUser)
        return folderPath(CSIDL_APPDATA) + "/Ringsift/registry";
    std::string system = folderPath(CSIDL_COMMON_APPDATA) + "/Ringsift/registry";
    return canWriteInto(system) ? system : folderPath(CSIDL_LOCAL_APPDATA) + "/Ringsift/registry";
}

// Makes every missing level, each new one its owner's to use whatever the
// umask (one of 0277 would leave no hive writable at any later start).
DWORD createFolders(const std::string& folder, mode_t mode)
{
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), mode) == 0)
            PathMakePrivateToOwnerW(PathFromNative(part).c_str());
        else if (errno != EEXIST)
            return ErrorFromErrno(errno, part);
    }
    return ERROR_SUCCESS;
}

// Keeps the reason with the hive and says it in the debug output.
void reportDamage(Hive& hive, const std::string& path, const registry::HiveError& error)
{
    hive.damageReason = error.line ? "damaged at line " + std::to_string(error.line) + ": " + error.reason
                                   : error.reason;
    std::u16string text = u"Registry hive " + PathFromNative(path) + u" is damaged at line "
        + PathFromNative(std::to_string(error.line)) + u" (" + PathFromNative(error.reason)
        + u"); it is neither used nor overwritten";
    OutputDebugStringW(text.c_str());
}

// Brings the copy of the hive up to date with its file.
DWORD syncHive(Hive& hive, const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            hive.loaded = false;
            return ErrorFromErrno(errno, path);
        }
        if (!hive.loaded || hive.path != path || hive.identity) {
            hive.root = Key();
            hive.path = path;
            hive.identity.reset();
            hive.damage = ERROR_SUCCESS;
            hive.damageReason.clear();
            hive.loaded = true;
        }
        return ERROR_SUCCESS;
    }
    if (hive.loaded && hive.path == path && hive.identity == FileIdentity(st))
        return hive.damage;

    hive.loaded = false;
    // Only a regular file is read: a FIFO would block the open or the read
    // for good, a device would be read as settings. What was swapped in
    // since the stat opens without blocking and is refused by its type.
    int fd = -1;
    if (S_ISREG(st.st_mode)) {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return ErrorFromErrno(errno, path);
    }
    DWORD result = ERROR_SUCCESS;
    std::string text;
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
        result = ErrorFromErrno(errno, path);
    } else if (!S_ISREG(st.st_mode)) {
        hive.damageReason = "it is not a regular file";
        OutputDebugStringW((u"Registry hive " + PathFromNative(path)
                            + u" is not a regular file; it is neither read nor replaced").c_str());
        result = ERROR_BAD_FILE_TYPE;
    } else if (st.st_size > kMaxHiveBytes) {
        reportDamage(hive, path, {0, "the file is too large"});
        result = ERROR_BADDB;
    } else {
        text.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        if (done != text.size()) {
            reportDamage(hive, path, {0, "the file changed while it was read"});
            result = ERROR_BADDB;
        }
    }
    if (fd >= 0)
        ::close(fd);
    if (result == ERROR_BADDB || result == ERROR_BAD_FILE_TYPE || result == ERROR_SUCCESS) {
        hive.root = Key();
        if (result == ERROR_SUCCESS) {
            if (auto error = registry::ReadHive(text, hive.root)) {
                reportDamage(hive, path, *error);
                hive.root = Key();
                result = ERROR_BADDB;
            }
        }
        if (result == ERROR_SUCCESS)
            hive.damageReason.clear();
        hive.path = path;
        hive.identity = FileIdentity(st);
        hive.damage = result;
        hive.loaded = true;
    }
    return result;
}

DWORD syncRoot(int root)
{
    return syncHive(hives[root], hiveFolder(root) + '/' + kHiveNames[root]);
}

mode_t hiveMode(int root)
{
    return root == kCurrentUser ? 0600 : 0644;
}

// Replaces the root's hive file by its tree, for readers at once and on the
// disk at the next RegFlushKey: a program saving many values flushes once.
// A failed write drops the tree, which is read from the file again.
DWORD saveHive(int root)
{
    Hive& hive = hives[root];
    const std::string text = registry::WriteHive(hive.root);
    // A load refuses a larger file: the next start would find no settings.
    const DWORD error = text.size() > size_t(kMaxHiveBytes)
        ? DWORD(ERROR_FILE_TOO_LARGE)
        : detail::ReplaceFile(hive.path, text, hiveMode(root), false);
    if (error != ERROR_SUCCESS) {
        hive.loaded = false;
        return error;
    }
    hive.unflushed = true;
    struct stat st;
    if (::stat(hive.path.c_str(), &st) == 0)
        hive.identity = FileIdentity(st);
    else
        hive.loaded = false;
    return ERROR_SUCCESS;
}

// What a change returns when it succeeded without changing anything: the
// hive is not written again (a program saving its settings rewrites
// mostly the values already there, and each write is a synced rewrite).
constexpr DWORD kUnchanged = ~DWORD(0);

// Takes the exclusive lock of the root's hive, making its folder first.
DWORD lockHive(int root, int& lock)
{
    const std::string folder = hiveFolder(root);
    if (DWORD error = createFolders(folder, root == kCurrentUser ? 0700 : 0755))
        return error;
    const std::string path = folder + '/' + kHiveNames[root];
    lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return ErrorFromErrno(errno, path);
    // A umask that took the owner's write bit would keep every later start
    // from opening the lock.
    if (struct stat st; ::fstat(lock, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0600) != 0600)
        ::fchmod(lock, (st.st_mode & 07777) | 0600);
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    return ERROR_SUCCESS;
}

// Runs `change` on the current tree of the root's hive, holding the hive's
// lock, and writes the hive when it succeeds. A failed write drops the
// change from the copy, which is read again from the file next time. In a
// batch the lock is kept (another thread's change reuses it: flock would
// wait for our own descriptor) and the write waits for the batch's end.
template <typename Change>
DWORD changeHive(int root, Change change)
{
    Hive& hive = hives[root];
    int lock = hive.batchLock;
    if (lock < 0)
        if (DWORD error = lockHive(root, lock))
            return error;
    const bool batched = hive.batches > 0;
    DWORD result = syncRoot(root);
    if (result == ERROR_SUCCESS)
        result = change(hive.root);
    if (result == kUnchanged) {
        result = ERROR_SUCCESS;
    } else if (result == ERROR_SUCCESS && batched) {
        hive.batchChanged = true;
    } else if (result == ERROR_SUCCESS) {
        result = saveHive(root);
    }
    if (batched)
        hive.batchLock = lock;
    else
        ::close(lock);
    return result;
}

DWORD findOpenKey(HKEY key, OpenKey& found)
{
    auto value = reinterpret_cast<uintptr_t>(key);
    if (value >= kFirstRoot && value < kFirstRoot + kRootCount && kHiveNames[value - kFirstRoot]) {
        found = {int(value - kFirstRoot), {}, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    auto it = openKeys.find(value);
    if (it == openKeys.end())
        return ERROR_INVALID_HANDLE;
    found = it->second;
    return ERROR_SUCCESS;
}

// The elements of a relative key path; a trailing '\' is allowed.
DWORD splitPath(LPCWSTR subKey, std::vector<std::u16string>& elements)
{
    if (!subKey || !*subKey)
        return ERROR_SUCCESS;
    std::u16string_view path(subKey);
    if (path.ends_with(u'\\'))
        path.remove_suffix(1);
    size_t start = 0;
    while (true) {
        size_t end = path.find(u'\\', start);
        auto element = path.substr(start, end == std::u16string_view::npos ? path.npos : end - start);
        if (element.empty())
            return ERROR_BAD_PATHNAME;
        if (element.size() > MAX_KEY_LENGTH)
            return ERROR_INVALID_PARAMETER;
        elements.emplace_back(element);
        if (end == std::u16string_view::npos)
            return ERROR_SUCCESS;
        start = end + 1;
    }
}

Key* walk(Key* key, const std::vector<std::u16string>& path)
{
    for (const auto& element : path) {
        if (!key)
            return nullptr;
        key = key->findSubKey(element);
    }
    return key;
}

// The key an open handle stands for, brought up to date with its file.
DWORD locate(const OpenKey& open, Key*& key)
{
    if (DWORD error = syncRoot(open.root))
        return error;
    key = walk(&hives[open.root].root, open.path);
    return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The open key behind a handle, when it was opened with the given right.
DWORD openWithRight(HKEY key, REGSAM right, OpenKey& open)
{
    if (DWORD error = findOpenKey(key, open))
        return error;
    return (open.access & right) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The key behind a handle opened with the given right, up to date with its file.
DWORD keyWithRight(HKEY key, REGSAM right, Key*& found)
{
    OpenKey open;
    if (DWORD error = openWithRight(key, right, open))
        return error;
    return locate(open, found);
}

bool mayWrite(REGSAM access)
{
    return access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE);
}

HKEY newHandle(OpenKey open)
{
    uintptr_t id = nextHandle;
    nextHandle += 4;
    open.access &= ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    openKeys.emplace(id, std::move(open));
    return reinterpret_cast<HKEY>(id);
}

LSTATUS copyData(const Value& value, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (type)
        *type = value.type;
    if (!size)
        return ERROR_SUCCESS;
    auto needed = DWORD(value.data.size());
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed)
        std::memcpy(data, value.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// Copies a name with its NUL into a buffer of *length characters.
LSTATUS copyName(const std::u16string& name, LPWSTR buffer, DWORD* length)
{
    if (!buffer || !length)
        return ERROR_INVALID_PARAMETER;
    if (*length <= name.size())
        return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = u'\0';
    *length = DWORD(name.size());
    return ERROR_SUCCESS;
}

std::u16string_view valueName(LPCWSTR name)
{
    return name ? std::u16string_view(name) : std::u16string_view();
}

// True when subKey (a leading '\\' allowed) is keyPath or lies below it.
bool namesKey(LPCWSTR subKey, std::u16string_view keyPath, bool orBelow)
{
    if (!subKey)
        return false;
    std::u16string_view path(subKey);
    if (!path.empty() && path.front() == u'\\')
        path.remove_prefix(1);
    if (path.size() < keyPath.size())
        return false;
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (size_t i = 0; i < keyPath.size(); ++i)
        if (fold(path[i]) != fold(keyPath[i]))
            return false;
    return path.size() == keyPath.size() || (orBelow && path[keyPath.size()] == u'\\');
}

constexpr std::u16string_view kCurrentVersionKey = u"Software\\Microsoft\\Windows\\CurrentVersion";

// Programs that look for "Program Files" find where programs live here.
void seedProgramFilesDir()
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, std::u16string(kCurrentVersionKey).c_str(), 0, nullptr, 0,
                        KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return;
    if (RegQueryValueExW(key, u"ProgramFilesDir", nullptr, nullptr, nullptr, nullptr) == ERROR_FILE_NOT_FOUND) {
        const std::u16string folder = u"/usr/bin";
        RegSetValueExW(key, u"ProgramFilesDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       DWORD((folder.size() + 1) * sizeof(char16_t)));
    }
    RegCloseKey(key);
}

// Puts what was written to the root's hive on the disk.
DWORD flushHive(int root)
{
    // Temporaries that writers killed before the atomic writer named them
    // were called "<hive>.XXXXXX"; its flush sweeps its own.
    detail::RemoveStaleTemporaries(hiveFolder(root), std::string(kHiveNames[root]) + ".");
    Hive& hive = hives[root];
    if (!hive.unflushed)
        return ERROR_SUCCESS;
    if (const DWORD error = detail::FlushFile(hive.path))
        return error;
    hive.unflushed = false;
    return ERROR_SUCCESS;
}

// Runs `use` on the root whose hive holds the key, under the registry's lock.
template <typename Use>
LSTATUS onRootOf(HKEY key, Use use)
{
    std::lock_guard guard(registryMutex);
    OpenKey open;
    if (DWORD error = findOpenKey(key, open))
        return LSTATUS(error);
    return LSTATUS(use(open.root));
}

} // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    if (key == HKEY_LOCAL_MACHINE && namesKey(subKey, kTimeZonesKey, true))
        SeedTimeZoneKeys();
    if (key == HKEY_LOCAL_MACHINE && namesKey(subKey, kCurrentVersionKey, false))
        seedProgramFilesDir();
    std::lock_guard guard(registryMutex);
    OpenKey open;
    std::vector<std::u16string> path;
    Key* base;
    if (DWORD error = findOpenKey(key, open); error || (error = splitPath(subKey, path))
        || (error = locate(open, base)))
        return LSTATUS(error);
    if (!walk(base, path))
        return ERROR_FILE_NOT_FOUND;
    open.path.insert(open.path.end(), path.begin(), path.end());
    open.access = access;
    *result = newHandle(std::move(open));
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access,
                        LPSECURITY_ATTRIBUTES, PHKEY result, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard guard(registryMutex);
    OpenKey open;
    std::vector<std::u16string> path;
    Key* base;
    if (DWORD error = findOpenKey(key, open); error || (error = splitPath(subKey, path))
        || (error = locate(open, base)))
        return LSTATUS(error);
    if (open.path.size() + path.size() > registry::kMaxKeyDepth)
        return ERROR_INVALID_PARAMETER;
    bool created = false;
    if (!walk(base, path)) {
        if (!(open.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        DWORD error = changeHive(open.root, [&](Key& root) -> DWORD {
            Key* parent = walk(&root, open.path);
            if (!parent)
                return ERROR_KEY_DELETED;
            for (const auto& element : path) {
                created = created || !parent->findSubKey(element);
                parent = &parent->subKey(element);
            }
            return ERROR_SUCCESS;
        });
        if (error)
            return LSTATUS(error);
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    open.path.insert(open.path.end(), path.begin(), path.end());
    open.access = access;
    *result = newHandle(std::move(open));
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    std::lock_guard guard(registryMutex);
    OpenKey open;
    if (DWORD error = findOpenKey(key, open))
        return LSTATUS(error);
    openKeys.erase(reinterpret_cast<uintptr_t>(key));
    return ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY key)
{
    return onRootOf(key, flushHive);
}

LSTATUS RegBeginHiveBatch(HKEY key)
{
    return onRootOf(key, [](int root) -> DWORD {
        ++hives[root].batches;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEndHiveBatch(HKEY key)
{
    return onRootOf(key, [](int root) -> DWORD {
        Hive& hive = hives[root];
        if (hive.batches == 0)
            return ERROR_INVALID_PARAMETER;
        if (--hive.batches > 0)
            return ERROR_SUCCESS;
        DWORD result = ERROR_SUCCESS;
        if (hive.batchChanged) {
            result = saveHive(root);
            hive.batchChanged = false;
        }
        if (hive.batchLock >= 0) {
            ::close(hive.batchLock);
            hive.batchLock = -1;
        }
        return result ? result : flushHive(root);
    });
}

LSTATUS RegQueryHiveFile(HKEY key, std::u16string& hiveFile)
{
    hiveFile.clear();
    return onRootOf(key, [&](int root) -> DWORD {
        hiveFile = PathFromNative(hiveFolder(root) + '/' + kHiveNames[root]);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    std::lock_guard guard(registryMutex);
    Key* found;
    if (DWORD error = keyWithRight(key, KEY_QUERY_VALUE, found))
        return LSTATUS(error);
    const Value* value = found->findValue(valueName(name));
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    return copyData(*value, type, data, size);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if ((!data && size) || valueName(name).size() > MAX_VALUE_NAME)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard guard(registryMutex);
    OpenKey open;
    if (DWORD error = openWithRight(key, KEY_SET_VALUE, open))
        return LSTATUS(error);
    return LSTATUS(changeHive(open.root, [&](Key& root) -> DWORD {
        Key* target = walk(&root, open.path);
        if (!target)
            return ERROR_KEY_DELETED;
        const Value* old = target->findValue(valueName(name));
        if (old && old->type == type && old->data.size() == size && std::equal(data, data + size, old->data.begin()))
            return kUnchanged;
        target->setValue(valueName(name), type, std::vector<BYTE>(data, data + size));
        return ERROR_SUCCESS;
    }));
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name)
{
    std::lock_guard guard(registryMutex);
    OpenKey open;
    if (DWORD error = openWithRight(key, KEY_SET_VALUE, open))
        return LSTATUS(error);
    return LSTATUS(changeHive(open.root, [&](Key& root) -> DWORD {
        Key* target = walk(&root, open.path);
        if (!target)
            return ERROR_KEY_DELETED;
        return target->removeValue(valueName(name)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }));
}

namespace {

// Deletes the sub-key (or, with a null one, empties the key) through an
// open handle; `whole` also takes the sub-keys below it.
LSTATUS deleteKey(HKEY key, LPCWSTR subKey, bool whole)
{
    std::lock_guard guard(registryMutex);
    OpenKey open;
    std::vector<std::u16string> path;
    if (DWORD error = findOpenKey(key, open); error || (error = splitPath(subKey, path)))
        return LSTATUS(error);
    if (!mayWrite(open.access))
        return ERROR_ACCESS_DENIED;
    if (path.empty() && (!whole || subKey))
        return ERROR_INVALID_PARAMETER;
    return LSTATUS(changeHive(open.root, [&](Key& root) -> DWORD {
        Key* base = walk(&root, open.path);
        if (!base)
            return ERROR_KEY_DELETED;
        if (path.empty()) {
            base->subKeys.clear();
            base->clearValues();
            return ERROR_SUCCESS;
        }
        Key* parent = walk(base, {path.begin(), path.end() - 1});
        if (!parent)
            return ERROR_FILE_NOT_FOUND;
        auto it = parent->subKeys.find(registry::FoldName(path.back()));
        if (it == parent->subKeys.end())
            return ERROR_FILE_NOT_FOUND;
        if (!whole && !it->second->subKeys.empty())
            return ERROR_ACCESS_DENIED;
        parent->subKeys.erase(it);
        return ERROR_SUCCESS;
    }));
}

} // namespace

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    return deleteKey(key, subKey, false);
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey)
{
    return deleteKey(key, subKey, true);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD*,
                      LPWSTR keyClass, DWORD* classLength, FILETIME* lastWriteTime)
{
    std::lock_guard guard(registryMutex);
    Key* found;
    if (DWORD error = keyWithRight(key, KEY_ENUMERATE_SUB_KEYS, found))
        return LSTATUS(error);
    if (index >= found->subKeys.size())
        return ERROR_NO_MORE_ITEMS;
    const Key& sub = *std::next(found->subKeys.begin(), index)->second;
    if (LSTATUS error = copyName(sub.name, name, nameLength))
        return error;
    if (keyClass && classLength && *classLength)
        keyClass[0] = u'\0';
    if (classLength)
        *classLength = 0;
    if (lastWriteTime)
        *lastWriteTime = {};
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD*, DWORD* type,
                      BYTE* data, DWORD* size)
{
    std::lock_guard guard(registryMutex);
    Key* found;
    if (DWORD error = keyWithRight(key, KEY_QUERY_VALUE, found))
        return LSTATUS(error);
    if (index >= found->values().size())
        return ERROR_NO_MORE_ITEMS;
    const Value& value = found->values()[index];
    if (LSTATUS error = copyName(value.name, name, nameLength))
        return error;
    return copyData(value, type, data, size);
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD*, DWORD* subKeys,
                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                         DWORD* maxValueNameLength, DWORD* maxValueLength,
                         DWORD* securityDescriptorSize, FILETIME* lastWriteTime)
{
    std::lock_guard guard(registryMutex);
    Key* found;
    if (DWORD error = keyWithRight(key, KEY_QUERY_VALUE, found))
        return LSTATUS(error);
    DWORD longestKey = 0, longestName = 0, largestData = 0;
    for (const auto& [folded, sub] : found->subKeys)
        longestKey = std::max(longestKey, DWORD(sub->name.size()));
    for (const Value& value : found->values()) {
        longestName = std::max(longestName, DWORD(value.name.size()));
        largestData = std::max(largestData, DWORD(value.data.size()));
    }
    if (keyClass && classLength && *classLength)
        keyClass[0] = u'\0';
    if (classLength)
        *classLength = 0;
    if (subKeys)
        *subKeys = DWORD(found->subKeys.size());
    if (maxSubKeyLength)
        *maxSubKeyLength = longestKey;
    if (maxClassLength)
        *maxClassLength = 0;
    if (values)
        *values = DWORD(found->values().size());
    if (maxValueNameLength)
        *maxValueNameLength = longestName;
    if (maxValueLength)
        *maxValueLength = largestData;
    if (securityDescriptorSize)
        *securityDescriptorSize = 0;
    if (lastWriteTime)
        *lastWriteTime = {};
    return ERROR_SUCCESS;
}

LSTATUS RegQueryHiveDamage(HKEY root, std::u16string& hiveFile, std::u16string& reason)
{
    hiveFile.clear();
    reason.clear();
    std::lock_guard lock(registryMutex);
    OpenKey open;
    if (DWORD error = findOpenKey(root, open))
        return error;
    if (!open.path.empty())
        return ERROR_INVALID_HANDLE;
    const DWORD result = syncRoot(open.root);
    const bool unusable = result == ERROR_BADDB || result == ERROR_BAD_FILE_TYPE;
    if (unusable) {
        const Hive& hive = hives[open.root];
        hiveFile = PathFromNative(hive.path);
        reason = PathFromNative(hive.damageReason);
    }
    return unusable ? result : ERROR_SUCCESS;
}

} // namespace win32
