/*
 * Turns library names into absolute paths, loads them with dlopen and serves their resources from
 * section bytes cached per module. A load resolves the name, reuses an entry of the loaded list
 * with the same path or adds one, and returns the entry's address as the HMODULE. Resource calls
 * find that entry, read its section once and let ResourceDirectory walk it. One mutex guards the
 * path map, the list and the cached sections; helpers that touch them expect it held, except
 * sharedSectionOf, which takes it. An HRSRC points into the module's entry, so it ends with the
 * last FreeLibrary.
 */
#include "win32/Modules.h"

#include "win32/CodePages.h"
#include "win32/CommandLine.h"
#include "win32/Errors.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win32 {

struct HRSRC__ {
    std::span<const BYTE> data;
};

struct HINSTANCE__ {
    std::string path;
    void* handle = nullptr; // null for a data-file load and for the program
    int references = 0;
    bool sectionRead = false;
    std::shared_ptr<const ResourceSection> section;
    bool sharesDirectories = false; // found but not listed, see below
    std::deque<HRSRC__> found; // handed out as HRSRC; live as long as the module
};

namespace {

// Not recursive: a function that holds it must not call another that locks it. LoadStringW
// therefore calls FindResourceW without it.
std::mutex modulesMutex;
std::map<std::u16string, std::string> pathMap;       // by folded name, without ".dll"
// unique_ptr keeps each module's address fixed when the vector grows; that address is the handle.
std::vector<std::unique_ptr<HINSTANCE__>> loaded;    // guarded by modulesMutex
std::atomic<UINT> errorMode{0};

HINSTANCE__& programModule()
{
    static HINSTANCE__ program = [] {
        HINSTANCE__ module;
        module.path = ProgramPath();
        return module;
    }();
    return program;
}

HINSTANCE__& moduleOf(HMODULE module) { return module ? *module : programModule(); }

bool isProgram(HMODULE module) { return !module || module == &programModule(); }

// "Psapi.dll" and "PSAPI" both become "psapi". Only A to Z are folded, and a name that is just
// ".dll" keeps its text.
std::u16string mapKey(std::u16string_view name)
{
    std::u16string key(name);
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    if (key.size() > 4 && key.ends_with(u".dll"))
        key.resize(key.size() - 4);
    return key;
}

// Absolute path of a library name, or empty when none may be loaded.
std::string resolve(std::u16string_view name)
{
    if (name.empty())
        return {};
    if (name.front() == u'/')
        return PathToNative(name);
    // A relative path or a drive letter, such as "sub/x.dll" or "C:x.dll", is refused, so only a
    // plain name gets joined to the folder below.
    if (name.find_first_of(u"/\\:") != std::u16string_view::npos)
        return {};
    const std::u16string key = mapKey(name);
    // An entry from SetModulePath wins over the folder beside the program, and its path is
    // returned as given, even if no file is there.
    if (auto mapped = pathMap.find(key); mapped != pathMap.end())
        return mapped->second;
    const std::string& program = ProgramPath();
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos)
        return {};
    // For a program at /opt/app/bin/tool, "Psapi.dll" gives
    // /opt/app/bin/../lib/ringsift/libpsapi.so. The ".." stays in the string, which is what
    // findLoaded compares.
    const std::string candidate =
        program.substr(0, slash) + "/../lib/ringsift/lib" + PathToNative(key) + ".so";
    return access(candidate.c_str(), R_OK) == 0 ? candidate : std::string();
}

// Compares path text only, so two spellings of one file are two modules.
HINSTANCE__* findLoaded(const std::string& path)
{
    for (auto& module : loaded)
        if (module->path == path)
            return module.get();
    return nullptr;
}

// Looks for the pointer in the list without following it. Callers must run this before they read
// any field of the module.
bool isLoaded(HMODULE module)
{
    return isProgram(module) || std::any_of(loaded.begin(), loaded.end(),
                       [module](const auto& held) { return held.get() == module; });
}

// sectionRead is set even when the read fails, so a module without resources costs one attempt and
// later calls return null at once. The section is not replaced afterwards.
const ResourceSection* sectionOf(HINSTANCE__& module)
{
    if (!module.sectionRead) {
        if (auto section = ReadResourceSection(module.path)) {
            module.section = std::make_shared<const ResourceSection>(std::move(*section));
            module.sharesDirectories =
                ResourceDirectory(module.section->bytes, module.section->rva).sharesDirectories();
        }
        module.sectionRead = true;
    }
    return module.section.get();
}

// The section of a loaded module, held by the caller: the enumerations call
// back without the lock, and a callback may free the module. A tree whose
// directories are shared is not listed: walking it would multiply its
// entries at every level.
std::shared_ptr<const ResourceSection> sharedSectionOf(HMODULE module)
{
    std::lock_guard guard(modulesMutex);
    if (!isLoaded(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HINSTANCE__& owner = moduleOf(module);
    if (!sectionOf(owner) || owner.sharesDirectories) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return owner.section;
}

// A numeric id travels in the pointer value itself; a name points into the ResourceId's own
// string, so the caller must keep the ResourceId alive during the callback.
LPWSTR idArgument(ResourceId& id)
{
    return id.number ? const_cast<LPWSTR>(MAKEINTRESOURCEW(*id.number)) : id.name.data();
}

BOOL userStop()
{
    SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
    return FALSE;
}

// dlsym also searches the libraries a module depends on (the C library
// among them); a module's entry points are only those it defines itself.
bool DefinedIn(void* handle, void* symbol)
{
    // One link map stands for the handle, the other for the object that holds the symbol. If a
    // module that merely links to the C library is asked for malloc, dlsym finds it, but the owner
    // is the C library and the result is false.
    link_map* module = nullptr;
    link_map* owner = nullptr;
    Dl_info info;
    return dlinfo(handle, RTLD_DI_LINKMAP, &module) == 0
           && dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) != 0 && owner == module;
}

} // namespace

void SetModulePath(std::u16string_view dllName, const std::string& absolutePath)
{
    std::lock_guard guard(modulesMutex);
    if (absolutePath.empty())
        pathMap.erase(mapKey(dllName));
    else
        pathMap[mapKey(dllName)] = absolutePath;
}

std::string GetModulePath(std::u16string_view dllName)
{
    std::lock_guard guard(modulesMutex);
    const auto found = pathMap.find(mapKey(dllName));
    return found == pathMap.end() ? std::string() : found->second;
}

std::shared_ptr<const ResourceSection> LoadedResourceSection(const std::string& path)
{
    // Device and inode match the same file through links or different spellings of its path, which
    // comparing text would miss.
    struct stat wanted {};
    if (stat(path.c_str(), &wanted) != 0)
        return nullptr;
    auto isWanted = [&wanted](const HINSTANCE__& module) {
        struct stat status {};
        return stat(module.path.c_str(), &status) == 0 && status.st_dev == wanted.st_dev
               && status.st_ino == wanted.st_ino;
    };
    std::lock_guard guard(modulesMutex);
    HINSTANCE__* owner = isWanted(programModule()) ? &programModule() : nullptr;
    for (auto it = loaded.begin(); !owner && it != loaded.end(); ++it)
        if (isWanted(**it))
            owner = it->get();
    if (!owner || !sectionOf(*owner))
        return nullptr;
    return owner->section;
}

HMODULE LoadLibraryW(LPCWSTR fileName) { return LoadLibraryExW(fileName, nullptr, 0); }

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD flags)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard guard(modulesMutex);
    const std::string path = resolve(fileName);
    // SetModulePath stores any text, so a relative path could come from the map; it is stopped
    // here before dlopen sees it.
    if (path.empty() || path.front() != '/') {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // An entry with a handle serves both kinds of load. A data-file entry has none and cannot
    // serve a normal load, which then gets an entry of its own.
    if (HINSTANCE__* module = findLoaded(path); module && (module->handle || flags & LOAD_LIBRARY_AS_DATAFILE)) {
        ++module->references;
        return module;
    }
    auto module = std::make_unique<HINSTANCE__>();
    module->path = path;
    module->references = 1;
    if (flags & LOAD_LIBRARY_AS_DATAFILE) {
        if (access(path.c_str(), R_OK) != 0) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
    } else if (!(module->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    loaded.push_back(std::move(module));
    return loaded.back().get();
}

BOOL FreeLibrary(HMODULE module)
{
    std::lock_guard guard(modulesMutex);
    if (!module || !isLoaded(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (isProgram(module))
        return TRUE;
    // Two loads and one FreeLibrary leave references at 1 and the module in place; the second call
    // closes it. Erasing the entry destroys its HRSRC records and drops its hold on the section.
    if (--module->references > 0)
        return TRUE;
    if (module->handle)
        dlclose(module->handle);
    std::erase_if(loaded, [module](const auto& held) { return held.get() == module; });
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    std::lock_guard guard(modulesMutex);
    const bool program = isProgram(module);
    // isLoaded must accept the handle before module->handle is read. Values up to 0xFFFF are
    // ordinals, not text, and must not reach dlsym as a pointer.
    if (!procName || reinterpret_cast<uintptr_t>(procName) <= 0xFFFF || !isLoaded(module)
        || (!program && !module->handle)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // dlopen(nullptr) gives a handle for the whole program, whose search also covers the libraries
    // it was started with; the ownership test below applies to loaded modules only. Closing this
    // handle does not unload the program, so the symbol stays valid.
    void* handle = program ? dlopen(nullptr, RTLD_NOW) : module->handle;
    void* symbol = dlsym(handle, procName);
    if (program)
        dlclose(handle);
    if (!symbol || (!program && !DefinedIn(module->handle, symbol))) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    std::lock_guard guard(modulesMutex);
    if (!moduleName)
        return &programModule();
    const std::string path = resolve(moduleName);
    HINSTANCE__* module = path.empty() ? nullptr : findLoaded(path);
    if (!module)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return module;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    std::u16string path;
    {
        std::lock_guard guard(modulesMutex);
        if (!isLoaded(module)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = PathFromNative(moduleOf(module).path);
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A 10-character path needs size 11 for its terminator. With size 10, ten characters are
    // copied without one, and 10 is returned.
    if (path.size() >= size) {
        std::copy_n(path.begin(), size, fileName);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::copy(path.begin(), path.end(), fileName);
    fileName[path.size()] = u'\0';
    return DWORD(path.size());
}

BOOL SetDllDirectoryW(LPCWSTR) { return TRUE; }

UINT SetErrorMode(UINT mode) { return errorMode.exchange(mode); }

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language)
{
    if (!type || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard guard(modulesMutex);
    if (!isLoaded(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HINSTANCE__& owner = moduleOf(module);
    const ResourceSection* section = sectionOf(owner);
    if (!section) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // The language asked for, else whichever the resource has.
    const ResourceDirectory directory(section->bytes, section->rva);
    const ResourceId typeId = ResourceId::from(type), nameId = ResourceId::from(name);
    auto data = directory.find(typeId, nameId, language);
    if (!data)
        data = directory.find(typeId, nameId);
    if (!data) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The same bytes found again give the same HRSRC, so repeated lookups do not grow the list. A
    // deque keeps the addresses already handed out when it grows at the end.
    for (HRSRC__& known : owner.found)
        if (known.data.data() == data->data() && known.data.size() == data->size())
            return &known;
    owner.found.push_back({*data});
    return &owner.found.back();
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    return FindResourceExW(module, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    return resource ? const_cast<BYTE*>(resource->data.data()) : nullptr;
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    return resource ? DWORD(resource->data.size()) : 0;
}

BOOL EnumResourceTypesW(HMODULE module, ENUMRESTYPEPROCW proc, LONG_PTR param)
{
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto section = sharedSectionOf(module);
    if (!section)
        return FALSE;
    auto types = ResourceDirectory(section->bytes, section->rva).types();
    if (!types || types->empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return FALSE;
    }
    // The ids were collected before the first callback, and the handle is passed on as given, so a
    // null module reaches the callback as null.
    for (ResourceId& type : *types)
        if (!proc(module, idArgument(type), param))
            return userStop();
    return TRUE;
}

BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW proc, LONG_PTR param)
{
    if (!type || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto section = sharedSectionOf(module);
    if (!section)
        return FALSE;
    auto names = ResourceDirectory(section->bytes, section->rva).names(ResourceId::from(type));
    if (!names || names->empty()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    for (ResourceId& name : *names)
        if (!proc(module, type, idArgument(name), param))
            return userStop();
    return TRUE;
}

BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW proc, LONG_PTR param)
{
    if (!type || !name || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto section = sharedSectionOf(module);
    if (!section)
        return FALSE;
    const ResourceDirectory directory(section->bytes, section->rva);
    const ResourceId typeId = ResourceId::from(type);
    // The names are fetched only to tell a missing type from a missing name, since an empty
    // language list would fit both.
    const auto names = directory.names(typeId);
    if (!names || names->empty()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    const std::vector<WORD> languages = directory.languages(typeId, ResourceId::from(name));
    if (languages.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    for (WORD language : languages)
        if (!proc(module, type, name, language, param))
            return userStop();
    return TRUE;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax)
{
    if (!buffer || bufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // String 100 lies in block (100 >> 4) + 1 = 7, at entry 100 & 15 = 4.
    HRSRC block = FindResourceW(instance, MAKEINTRESOURCEW(WORD((id >> 4) + 1)), RT_STRING);
    if (!block)
        return 0;
    // Sixteen counted strings; skip to entry id % 16.
    std::span<const BYTE> data = block->data;
    size_t at = 0;
    for (UINT entry = 0;; ++entry) {
        if (at + 2 > data.size())
            return 0;
        // Each entry is a little-endian count of 16-bit characters, then the text. A count of 5
        // means 10 bytes, and the next entry starts 12 bytes on. The check above ensures that the
        // subtraction below cannot wrap.
        const size_t length = size_t(data[at] | data[at + 1] << 8);
        if (length * 2 > data.size() - at - 2)
            return 0;
        if (entry == (id & 15)) {
            const BYTE* text = data.data() + at + 2;
            if (bufferMax == 0) {
                // Only text at a character boundary can be handed out in place.
                if (reinterpret_cast<uintptr_t>(text) % alignof(WCHAR) != 0)
                    return 0;
                *reinterpret_cast<const WCHAR**>(buffer) = reinterpret_cast<const WCHAR*>(text);
                return int(length);
            }
            // bufferMax is at least 1 here, so the subtraction cannot wrap. A 12-character string
            // with bufferMax 8 gives 7 characters, a terminator and the result 7.
            const size_t copied = std::min(length, size_t(bufferMax) - 1);
            for (size_t i = 0; i < copied; ++i)
                buffer[i] = WCHAR(text[2 * i] | text[2 * i + 1] << 8);
            buffer[copied] = u'\0';
            return int(copied);
        }
        at += 2 + length * 2;
    }
}

} // namespace win32
