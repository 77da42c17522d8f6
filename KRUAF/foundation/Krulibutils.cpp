/*
 * Loads libraries, copies resources out of modules and sets the DLL search folder of the process.
 * The LoadResourceData overloads differ in how a resource is named and where its bytes go; the
 * stream form builds on the array form, which builds on the buffer form, so the copying is done in
 * one place. TKRUResourceLoader passes its Module to the free functions of the same names.
 * Function addresses taken from a loader hold only while its library stays loaded.
 */
#include "foundation/Krulibutils.h"

#include "foundation/Krudynkernel32.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/ResString.h"
#include "win32/Resources.h"
#include "win32/ShellPath.h"

#include <cfenv>
#include <cstring>

namespace Nkruaf {

using rtl::UnicodeString;

// ------------------------------------------------------------ TKRUDLLLoader

TKRUDLLLoader::TKRUDLLLoader(const UnicodeString& name, bool safeLoad)
{
    DoLoadLibrary(name, safeLoad);
}

TKRUDLLLoader::~TKRUDLLLoader()
{
    // The non-virtual worker is called directly: by now the derived part is gone, and a virtual
    // call would not reach its override.
    DoUnloadLibrary();
}

bool TKRUDLLLoader::DoLoadLibrary(const UnicodeString& name, bool safeLoad)
{
    // Set before the load is tried, so the name is still there to report when the load fails.
    LibraryName = name;
    if (!safeLoad) {
        Module = win32::LoadLibraryW(name.c_str());
        return Module != nullptr;
    }
    // The error mode belongs to the whole process, not to this loader, so the previous value is
    // put back after the load.
    const win32::UINT previousMode = win32::SetErrorMode(win32::SEM_NOOPENFILEERRORBOX);
    std::fenv_t environment;
    // The library's start-up code runs inside LoadLibraryW and may change rounding or exception
    // masks; saving and restoring the environment keeps the caller's arithmetic unaffected.
    std::fegetenv(&environment);
    Module = win32::LoadLibraryW(name.c_str());
    std::fesetenv(&environment);
    win32::SetErrorMode(previousMode);
    return Module != nullptr;
}

bool TKRUDLLLoader::DoUnloadLibrary()
{
    // FreeLibrary gives back one reference, so the library stays mapped while others still hold
    // it. Without a module the call is skipped and counts as success.
    const bool released = !Module || win32::FreeLibrary(Module);
    Module = nullptr;
    LibraryName = UnicodeString();
    return released;
}

bool TKRUDLLLoader::LoadLibraryW(const UnicodeString& name, bool safeLoad)
{
    // DoLoadLibrary overwrites Module, so the old reference has to be given back first or it would
    // be lost. If the new load then fails, the old library is not brought back.
    DoUnloadLibrary();
    return DoLoadLibrary(name, safeLoad);
}

bool TKRUDLLLoader::UnloadLibrary()
{
    return DoUnloadLibrary();
}

void* TKRUDLLLoader::LoadFunction(const char* name) const
{
    return reinterpret_cast<void*>(win32::GetProcAddress(Module, name));
}

void* TKRUDLLLoader::LoadFunction(const rtl::AnsiString& name) const
{
    return LoadFunction(name.c_str());
}

// -------------------------------------------------------------- resources

namespace {

// Serves three uses: with a buffer it copies, with only size it reports the length, and with
// neither it tests that the resource can be loaded. The name goes to FindResourceW unread, since
// it may be a numeric id in pointer form.
bool ResourceToBuffer(TKRUResourceTypeValue type, const char16_t* name, void* buffer, std::uint32_t* size,
                      win32::HINSTANCE instance)
{
    // Copying without a capacity could run past the caller's buffer.
    if (buffer && !size)
        return false;
    const win32::HRSRC found = win32::FindResourceW(instance, name, ResourceTypeFromValue(type));
    if (!found)
        return false;
    const win32::HGLOBAL loaded = win32::LoadResource(instance, found);
    if (!loaded)
        return false;
    // The pointer leads into the loaded module's own memory, so there is nothing to free, and it
    // must not be used once the module is unloaded.
    const void* bytes = win32::LockResource(loaded);
    if (!bytes)
        return false;
    const std::uint32_t resourceSize = win32::SizeofResource(instance, found);
    // A 300-byte resource with a capacity of 256 returns false with *size 300 and the buffer
    // untouched; the caller can enlarge the buffer and call again.
    if (buffer && *size < resourceSize) {
        *size = resourceSize;
        return false;
    }
    if (size)
        *size = resourceSize;
    if (buffer && resourceSize > 0)
        std::memcpy(buffer, bytes, resourceSize);
    return true;
}

bool ResourceToArray(TKRUResourceTypeValue type, const char16_t* name, TKRUByteArray* data, win32::HINSTANCE instance)
{
    const win32::HRSRC found = win32::FindResourceW(instance, name, ResourceTypeFromValue(type));
    if (!found)
        return false;
    std::uint32_t size = win32::SizeofResource(instance, found);
    // Leaves before the resize, so a missing or empty resource does not disturb what data held.
    if (size == 0)
        return false;
    data->resize(size);
    // The resource is looked up a second time here; size now serves as the capacity and matches
    // the array just resized.
    return ResourceToBuffer(type, name, data->data(), &size, instance);
}

bool ResourceToStream(TKRUResourceTypeValue type, const char16_t* name, rtl::TStream* stream, bool keep,
                      win32::HINSTANCE instance)
{
    if (!keep)
        stream->SetSize(std::int64_t(0));
    TKRUByteArray data;
    // The bytes are gathered in full before anything is written, so a failed read adds nothing to
    // the stream.
    if (!ResourceToArray(type, name, &data, instance))
        return false;
    stream->WriteBuffer(data.data(), int(data.size()));
    return true;
}

// Holds a list's change notices back for the walk, also when it raises.
class UpdateScope {
public:
    explicit UpdateScope(rtl::TStrings* strings) : strings_(strings) { strings_->BeginUpdate(); }
    ~UpdateScope() { strings_->EndUpdate(); }
    // A copy would call EndUpdate a second time for one BeginUpdate.
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

private:
    // Not owned; the list must outlive the scope.
    rtl::TStrings* strings_;
};

} // namespace

bool LoadStrings(std::uint16_t blockId, rtl::TStrings* strings, win32::HINSTANCE instance)
{
    TKRUByteArray data;
    if (!LoadResourceData(rtvString, blockId, &data, instance))
        return false;
    // Done only once the block has been read, so a failed load keeps the caller's strings.
    strings->Clear();
    UpdateScope update(strings);
    // Sixteen counted UTF-16 strings, no terminators; a count that runs
    // past the data ends the walk.
    size_t at = 0;
    for (int entry = 0; entry < 16; ++entry) {
        // at never passes the end, so this unsigned subtraction cannot wrap.
        if (data.size() - at < 2)
            break;
        // The low byte comes first. The bytes 02 00 48 00 69 00 give count 2 and the text "Hi",
        // and at moves from 0 to 2 and then to 6.
        const size_t count = size_t(data[at] | data[at + 1] << 8);
        at += 2;
        // Compared in characters against half the bytes left. The strings added before a break are
        // kept, and the result is still true.
        if (count > (data.size() - at) / 2)
            break;
        // Empty entries leave no gap in the list, so an index in it is not the string's offset
        // within the block.
        if (count > 0) {
            std::u16string text(count, u'\0');
            for (size_t i = 0; i < count; ++i)
                text[i] = char16_t(data[at + 2 * i] | data[at + 2 * i + 1] << 8);
            strings->Add(UnicodeString(text));
        }
        at += 2 * count;
    }
    return true;
}

bool LoadResourceData(TKRUResourceTypeValue type, const UnicodeString& name, rtl::TStream* stream, bool keep,
                      win32::HINSTANCE instance)
{
    return ResourceToStream(type, name.c_str(), stream, keep, instance);
}

bool LoadResourceData(TKRUResourceTypeValue type, std::uint16_t id, rtl::TStream* stream, bool keep,
                      win32::HINSTANCE instance)
{
    // The id travels as a pointer whose upper bits are zero, which is how FindResourceW tells it
    // from a name. It must never be read as text.
    return ResourceToStream(type, win32::MAKEINTRESOURCEW(id), stream, keep, instance);
}

bool LoadResourceData(TKRUResourceTypeValue type, const UnicodeString& name, TKRUByteArray* data,
                      win32::HINSTANCE instance)
{
    return ResourceToArray(type, name.c_str(), data, instance);
}

bool LoadResourceData(TKRUResourceTypeValue type, std::uint16_t id, TKRUByteArray* data, win32::HINSTANCE instance)
{
    return ResourceToArray(type, win32::MAKEINTRESOURCEW(id), data, instance);
}

bool LoadResourceData(TKRUResourceTypeValue type, const UnicodeString& name, void* buffer, std::uint32_t* size,
                      win32::HINSTANCE instance)
{
    return ResourceToBuffer(type, name.c_str(), buffer, size, instance);
}

bool LoadResourceData(TKRUResourceTypeValue type, std::uint16_t id, void* buffer, std::uint32_t* size,
                      win32::HINSTANCE instance)
{
    return ResourceToBuffer(type, win32::MAKEINTRESOURCEW(id), buffer, size, instance);
}

bool LoadAcceleratorsW(const UnicodeString& name, win32::HACCEL* table, win32::HINSTANCE instance)
{
    *table = win32::LoadAcceleratorsW(instance, name.c_str());
    return *table != nullptr;
}

// ------------------------------------------------------- TKRUResourceLoader

bool TKRUResourceLoader::LoadAcceleratorsW(const UnicodeString& name, win32::HACCEL* table) const
{
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function. The same holds for the forwarding methods below.
    return Nkruaf::LoadAcceleratorsW(name, table, Module);
}

bool TKRUResourceLoader::LoadStrings(std::uint16_t blockId, rtl::TStrings* strings) const
{
    return Nkruaf::LoadStrings(blockId, strings, Module);
}

bool TKRUResourceLoader::LoadResourceData(TKRUResourceTypeValue type, const UnicodeString& name, rtl::TStream* stream,
                                          bool keep) const
{
    return Nkruaf::LoadResourceData(type, name, stream, keep, Module);
}

bool TKRUResourceLoader::LoadResourceData(TKRUResourceTypeValue type, std::uint16_t id, rtl::TStream* stream,
                                          bool keep) const
{
    return Nkruaf::LoadResourceData(type, id, stream, keep, Module);
}

bool TKRUResourceLoader::LoadResourceData(TKRUResourceTypeValue type, const UnicodeString& name,
                                          TKRUByteArray* data) const
{
    return Nkruaf::LoadResourceData(type, name, data, Module);
}

bool TKRUResourceLoader::LoadResourceData(TKRUResourceTypeValue type, std::uint16_t id, TKRUByteArray* data) const
{
    return Nkruaf::LoadResourceData(type, id, data, Module);
}

bool TKRUResourceLoader::LoadResourceData(TKRUResourceTypeValue type, const UnicodeString& name, void* buffer,
                                          std::uint32_t* size) const
{
    return Nkruaf::LoadResourceData(type, name, buffer, size, Module);
}

bool TKRUResourceLoader::LoadResourceData(TKRUResourceTypeValue type, std::uint16_t id, void* buffer,
                                          std::uint32_t* size) const
{
    return Nkruaf::LoadResourceData(type, id, buffer, size, Module);
}

// ------------------------------------------------------------ DLL search path

namespace {

bool SetDllDirectory(const char16_t* path)
{
    // The entry point is bound at run time and tested before the call, so a system without it
    // gives false instead of a failed start.
    TKRUKernel32 kernel32;
    return kernel32.SetDllDirectoryW && kernel32.SetDllDirectoryW(path);
}

} // namespace

bool AddToDLLSearchPath(const UnicodeString& path)
{
    // SetDllDirectoryW gives an empty path a meaning of its own, so it is refused here. The
    // process has one such folder: a later call replaces it.
    if (path.IsEmpty())
        throw EKRUException(rtl::LoadResString(E_PathCannotBeEmpty));
    return SetDllDirectory(path.c_str());
}

bool RemoveFromDLLSearchPath(const UnicodeString& path)
{
    // path only decides whether the call is made and is not passed on; if it is no folder, the
    // search order stays as it was.
    return win32::PathIsDirectoryW(path.c_str()) && SetDllDirectory(u"");
}

bool ResetDLLSearchPath()
{
    // Null makes SetDllDirectoryW restore the default order, which also drops a folder set by
    // AddToDLLSearchPath.
    return SetDllDirectory(nullptr);
}

} // namespace Nkruaf
