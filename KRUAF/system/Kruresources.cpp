/*
 * Catalogues a module's resources through three nested Win32 enumerations, and writes single
 * resources into files on disk. Load brings in the module and may start Enumerate, whose callbacks
 * share one walk object: each finished name is moved into its type and each finished type into the
 * catalogue. The lookup methods search that catalogue, and an item reads its data again through
 * its module. Text names point into strings the library object keeps, so items copied out must not
 * be used after Unload. The UpdateResourceW overloads work apart from the catalogue and end in
 * UpdateOne.
 */
#include "system/Kruresources.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krufilesearch.h"
#include "foundation/Krufileutils.h"
#include "foundation/Krustreamutils.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/ResString.h"
#include "rtl/Format.h"
#include "win32/ResourceUpdate.h"

#include <utility>

namespace Nkruaf {

using rtl::UnicodeString;
using win32::DWORD;
using win32::FALSE;
using win32::TRUE;
using win32::WORD;

namespace {

// An id is either a text pointer or a 16-bit number stored in the pointer itself. The value 101 is
// below 0x10000, so it is a number and must not be read through.
bool IsNumber(const char16_t* id) { return reinterpret_cast<std::uintptr_t>(id) < 0x10000; }

bool UpdateOne(const UnicodeString& fileName, TKRUResourceTypeValue type, const char16_t* name, const void* data,
               DWORD size, WORD language)
{
    win32::HANDLE update = win32::BeginUpdateResourceW(fileName.c_str(), FALSE);
    if (!update)
        return false;
    bool updated = false;
    // An exception, from the type conversion too, must still close the update handle; TRUE
    // discards the pending change.
    try {
        updated = win32::UpdateResourceW(update, ResourceTypeFromValue(type), name, language, const_cast<void*>(data),
                                         size);
    } catch (...) {
        win32::EndUpdateResourceW(update, TRUE);
        throw;
    }
    // The second argument means discard: a successful update passes FALSE and the file is written,
    // a failed one passes TRUE. Closing can succeed in both cases, so updated is tested again to
    // report the failure.
    return win32::EndUpdateResourceW(update, !updated) && updated;
}

} // namespace

// ------------------------------------------------------- TKRUResourceItem

void TKRUResourceItem::Swap(TKRUResourceItem& other)
{
    // Assignment swaps with a copy, so a field added to the class must be added here too, or
    // assignment would leave its old value in place.
    std::swap(Module, other.Module);
    std::swap(Name, other.Name);
    std::swap(Type, other.Type);
    std::swap(NameText, other.NameText);
    std::swap(Language, other.Language);
    std::swap(Resource, other.Resource);
    std::swap(Size, other.Size);
}

bool TKRUResourceItem::GetNameIsNumerical() const { return IsNumber(Name); }

// The overloads differ only in where the data goes. Each searches Module again by type and name;
// the recorded Resource, Language and Size take no part.
bool TKRUResourceItem::GetResourceData(rtl::TStream* stream, bool append) const
{
    const TKRUResourceTypeValue type = ResourceValueFromType(Type);
    // Numbers need the WORD overload: for number 101 NameText holds "101", which would be searched
    // as a text name. The cast loses nothing below 0x10000.
    return GetNameIsNumerical() ? LoadResourceData(type, WORD(reinterpret_cast<std::uintptr_t>(Name)), stream, append, Module)
                                : LoadResourceData(type, NameText, stream, append, Module);
}

bool TKRUResourceItem::GetResourceData(TKRUByteArray* data) const
{
    const TKRUResourceTypeValue type = ResourceValueFromType(Type);
    return GetNameIsNumerical() ? LoadResourceData(type, WORD(reinterpret_cast<std::uintptr_t>(Name)), data, Module)
                                : LoadResourceData(type, NameText, data, Module);
}

bool TKRUResourceItem::GetResourceData(void* buffer, std::uint32_t* size) const
{
    const TKRUResourceTypeValue type = ResourceValueFromType(Type);
    return GetNameIsNumerical()
               ? LoadResourceData(type, WORD(reinterpret_cast<std::uintptr_t>(Name)), buffer, size, Module)
               : LoadResourceData(type, NameText, buffer, size, Module);
}

// -------------------------------------------------------- the enumeration

// The three levels of the walk; each callback's FALSE ends the level
// above it.
struct TKRUResourceEnumeration {
    TKRULibResource& Owner;
    // Info and Item point at locals of the Type and Name callbacks, so each is usable only while
    // the enumeration started by that callback runs.
    TKRUResourceInfo* Info = nullptr;
    TKRUResourceItem* Item = nullptr;

    static win32::BOOL Type(win32::HMODULE module, win32::LPWSTR type, win32::LONG_PTR param)
    {
        auto& walk = *reinterpret_cast<TKRUResourceEnumeration*>(param);
        std::optional<TKRUResourceInfo> info;
        try {
            info.emplace(TKRUResourceType(walk.Owner.KeepName(type)));
        } catch (const EKRUResourceException&) {
            return FALSE; // a type name longer than the catalogue holds
        }
        walk.Info = &*info;
        // The id stored in info is handed on rather than type, because the Name callback keeps the
        // type pointer it receives. When the names fail, the items gathered for this type are
        // dropped with info, while earlier types stay.
        if (!win32::EnumResourceNamesW(module, info->Type.Id, Name, param))
            return FALSE;
        walk.Owner.Resources.push_back(std::move(*info));
        return TRUE;
    }

    static win32::BOOL Name(win32::HMODULE module, win32::LPCWSTR type, win32::LPWSTR name, win32::LONG_PTR param)
    {
        auto& walk = *reinterpret_cast<TKRUResourceEnumeration*>(param);
        TKRUResourceItem item;
        item.Name = walk.Owner.KeepName(name);
        item.Type = type;
        item.NameText = IsNumber(name) ? rtl::Format(u"%u", {unsigned(reinterpret_cast<std::uintptr_t>(name))})
                                       : UnicodeString(name);
        walk.Item = &item;
        // Language has run for each language by the time this returns, so item is complete before
        // it is moved into Items.
        if (!win32::EnumResourceLanguagesW(module, type, item.Name, Language, param))
            return FALSE;
        walk.Info->Items.push_back(std::move(item));
        return TRUE;
    }

    static win32::BOOL Language(win32::HMODULE module, win32::LPCWSTR type, win32::LPCWSTR name, WORD language,
                                win32::LONG_PTR param)
    {
        auto& walk = *reinterpret_cast<TKRUResourceEnumeration*>(param);
        win32::HRSRC resource = win32::FindResourceExW(module, type, name, language);
        if (!resource)
            return FALSE;
        // Each language overwrites the one before, so a name yields a single item: if 1033 is
        // listed and then 1031, it ends with 1031 and that entry's handle and size.
        walk.Item->Module = module;
        walk.Item->Language = language;
        walk.Item->Resource = resource;
        walk.Item->Size = win32::SizeofResource(module, resource);
        return TRUE;
    }
};

// -------------------------------------------------------- TKRULibResource

TKRULibResource::TKRULibResource(const UnicodeString& fileName, bool enumerate) { Load(fileName, enumerate); }

bool TKRULibResource::Load(const UnicodeString& fileName, bool enumerate)
{
    FileName = fileName;
    return Load(enumerate);
}

bool TKRULibResource::Load(bool enumerate)
{
    if (!FileName.IsEmpty() && !FileExists(FileName))
        throw EKRUFileFolderException(FormatWithArgs(rtl::LoadResString(E_FileDoesNotExist), FileName), FileName);
    // Without a name the null handle stands for the running program.
    const bool loaded = FileName.IsEmpty() || LoadLibraryW(FileName, true);
    // A failed load is reported without enumerating. When Enumerate fails, the module stays
    // loaded.
    return loaded && enumerate ? Enumerate() : loaded;
}

void TKRULibResource::Unload()
{
    if (Module)
        UnloadLibrary();
    // The items point into m_names, so both are emptied together. With FileName cleared as well, a
    // following Load(enumerate) addresses the running program.
    Resources.clear();
    m_names.clear();
    FileName = UnicodeString();
}

bool TKRULibResource::Enumerate()
{
    // The walk can live on the stack because EnumResourceTypesW returns only after its last
    // callback. A second call without Unload lists the types again, and lookups by type then find
    // the first listing.
    TKRUResourceEnumeration walk{*this};
    return win32::EnumResourceTypesW(Module, TKRUResourceEnumeration::Type, reinterpret_cast<win32::LONG_PTR>(&walk));
}

const char16_t* TKRULibResource::KeepName(const char16_t* id)
{
    if (IsNumber(id))
        return id;
    // Appending to a deque leaves existing strings in place. A vector could move them, and short
    // texts stored inside the string object would change address under the pointers already given
    // out.
    return m_names.emplace_back(id).c_str();
}

unsigned int TKRULibResource::GetResourceTypeCount() const { return unsigned(Resources.size()); }

const TKRUResourceInfo& TKRULibResource::GetResourceInfo(unsigned int position) const { return Resources.at(position); }

const TKRUResourceInfo* TKRULibResource::FindInfo(const char16_t* type) const
{
    for (const TKRUResourceInfo& info : Resources)
        if (info.Type.Id == type)
            return &info;
    return nullptr;
}

const TKRUResourceInfo* TKRULibResource::FindInfo(TKRUResourceTypeValue type) const
{
    for (const TKRUResourceInfo& info : Resources)
        if (info.Type.Number() == type)
            return &info;
    return nullptr;
}

// Turns FindInfo's null into an exception, since a reference must be returned; the count methods
// call FindInfo directly and so can answer 0.
const TKRUResourceInfo& TKRULibResource::GetResourceInfo(const char16_t* type) const
{
    if (const TKRUResourceInfo* info = FindInfo(type))
        return *info;
    throw EKRUResourceException(rtl::LoadResString(E_ResourceTypeNotAvailable));
}

const TKRUResourceInfo& TKRULibResource::GetResourceInfo(TKRUResourceTypeValue type) const
{
    if (const TKRUResourceInfo* info = FindInfo(type))
        return *info;
    throw EKRUResourceException(rtl::LoadResString(E_ResourceTypeNotAvailable));
}

unsigned int TKRULibResource::GetResourceCountOfType(const char16_t* type) const
{
    const TKRUResourceInfo* info = FindInfo(type);
    return info ? unsigned(info->Items.size()) : 0;
}

unsigned int TKRULibResource::GetResourceCountOfType(TKRUResourceTypeValue type) const
{
    const TKRUResourceInfo* info = FindInfo(type);
    return info ? unsigned(info->Items.size()) : 0;
}

const TKRUResourceItems& TKRULibResource::GetResourceItems(const char16_t* type) const
{
    return GetResourceInfo(type).Items;
}

const TKRUResourceItems& TKRULibResource::GetResourceItems(TKRUResourceTypeValue type) const
{
    return GetResourceInfo(type).Items;
}

// A missing type raises EKRUResourceException, a position at or past the item count
// std::out_of_range.
const TKRUResourceItem& TKRULibResource::GetResourceItem(const char16_t* type, unsigned int position) const
{
    return GetResourceItems(type).at(position);
}

const TKRUResourceItem& TKRULibResource::GetResourceItem(TKRUResourceTypeValue type, unsigned int position) const
{
    return GetResourceItems(type).at(position);
}

// --------------------------------------------------------- UpdateResourceW

bool UpdateResourceW(const UnicodeString& fileName, TKRUResourceTypeValue type, const UnicodeString& name,
                     rtl::TStream* data, WORD language)
{
    TKRUByteArray bytes;
    CopyStreamToBuffer(data, &bytes);
    return UpdateResourceW(fileName, type, name, bytes, language);
}

bool UpdateResourceW(const UnicodeString& fileName, TKRUResourceTypeValue type, WORD id, rtl::TStream* data,
                     WORD language)
{
    TKRUByteArray bytes;
    CopyStreamToBuffer(data, &bytes);
    return UpdateResourceW(fileName, type, id, bytes, language);
}

bool UpdateResourceW(const UnicodeString& fileName, TKRUResourceTypeValue type, const UnicodeString& name,
                     const TKRUByteArray& data, WORD language)
{
    // The length is passed as a 32-bit DWORD, so the data must be smaller than 4 GB.
    return UpdateResourceW(fileName, type, name, data.data(), DWORD(data.size()), language);
}

bool UpdateResourceW(const UnicodeString& fileName, TKRUResourceTypeValue type, WORD id, const TKRUByteArray& data,
                     WORD language)
{
    return UpdateResourceW(fileName, type, id, data.data(), DWORD(data.size()), language);
}

// Windows takes a null data pointer together with size 0 as a request to delete the resource.
bool UpdateResourceW(const UnicodeString& fileName, TKRUResourceTypeValue type, const UnicodeString& name,
                     const void* data, DWORD size, WORD language)
{
    return UpdateOne(fileName, type, name.c_str(), data, size, language);
}

bool UpdateResourceW(const UnicodeString& fileName, TKRUResourceTypeValue type, WORD id, const void* data, DWORD size,
                     WORD language)
{
    // The number travels in the pointer: id 101 becomes the pointer value 101, the form IsNumber
    // recognises.
    return UpdateOne(fileName, type, win32::MAKEINTRESOURCEW(id), data, size, language);
}

} // namespace Nkruaf
