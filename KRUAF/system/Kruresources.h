// The resources of a program or library file: TKRULibResource loads a
// module, catalogues its resource types, names and languages, and hands out
// the entries, each of which reads its data. UpdateResourceW replaces or adds
// one resource in a file on disk.
#pragma once

#include "foundation/Krulibutils.h"
#include "foundation/kruTypes.h"
#include "rtl/Streams.h"
#include "rtl/UString.h"
#include "win32/Modules.h"

#include <cstdint>
#include <deque>
#include <string>

namespace Nkruaf {

// One resource as the enumeration found it, with the language listed last.
class TKRUResourceItem {
public:
    TKRUResourceItem() = default;
    TKRUResourceItem(const TKRUResourceItem& other) = default;
    TKRUResourceItem& operator=(TKRUResourceItem other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUResourceItem& other);

    bool GetNameIsNumerical() const;
    // The data, found again by type and name in the module's default
    // language (see LoadResourceData); EKRUException "Unknown resource
    // type" for a named or non-standard type. The stream is emptied first
    // unless append.
    bool GetResourceData(rtl::TStream* stream, bool append) const;
    bool GetResourceData(TKRUByteArray* data) const;
    bool GetResourceData(void* buffer, std::uint32_t* size) const;

    win32::HMODULE Module = nullptr;
    // Numbers below 0x10000 as MAKEINTRESOURCE gives them, names as texts
    // the catalogue keeps: valid while its TKRULibResource holds them.
    const char16_t* Name = nullptr;
    const char16_t* Type = nullptr;
    // The name, or the number in decimal.
    rtl::UnicodeString NameText;
    win32::WORD Language = 0;
    win32::HRSRC Resource = nullptr;
    win32::DWORD Size = 0;
};

using TKRUResourceItems = std::deque<TKRUResourceItem>;

// A resource type and its resources.
class TKRUResourceInfo {
public:
    explicit TKRUResourceInfo(const TKRUResourceType& type) : Type(type) {}

    TKRUResourceType Type;
    TKRUResourceItems Items;
};

using TKRUResources = std::deque<TKRUResourceInfo>;

class TKRULibResource : public TKRUDLLLoader {
public:
    TKRULibResource() = default;
    TKRULibResource(const rtl::UnicodeString& fileName, bool enumerate);

    // EKRUFileFolderException "File does not exist" for a name that names
    // no file. An empty name stands for the running program. With
    // enumerate, the result is Enumerate's.
    bool Load(const rtl::UnicodeString& fileName, bool enumerate);
    bool Load(bool enumerate);
    // Releases the module, the catalogue and the name.
    void Unload();
    // Appends the module's resources to the catalogue; false when a level
    // failed (entries completed before it stay).
    bool Enumerate();

    win32::HMODULE GetHandle() const { return Module; }
    unsigned int GetResourceTypeCount() const;
    const TKRUResourceInfo& GetResourceInfo(unsigned int position) const;
    // The first entry of the type: the pointer overload compares
    // identifiers by value (numbers as MAKEINTRESOURCE gives them), so a
    // named type is reached by position only. EKRUResourceException
    // "Resource type not available" when there is none.
    const TKRUResourceInfo& GetResourceInfo(const char16_t* type) const;
    const TKRUResourceInfo& GetResourceInfo(TKRUResourceTypeValue type) const;
    // 0 when the type is missing.
    unsigned int GetResourceCountOfType(const char16_t* type) const;
    unsigned int GetResourceCountOfType(TKRUResourceTypeValue type) const;
    const TKRUResourceItems& GetResourceItems(const char16_t* type) const;
    const TKRUResourceItems& GetResourceItems(TKRUResourceTypeValue type) const;
    const TKRUResourceItem& GetResourceItem(const char16_t* type, unsigned int position) const;
    const TKRUResourceItem& GetResourceItem(TKRUResourceTypeValue type, unsigned int position) const;

    rtl::UnicodeString FileName;
    TKRUResources Resources;

private:
    const TKRUResourceInfo* FindInfo(const char16_t* type) const;
    const TKRUResourceInfo* FindInfo(TKRUResourceTypeValue type) const;
    // A lasting copy of a name the enumeration reports; numbers pass.
    const char16_t* KeepName(const char16_t* id);

    // The texts the catalogue's names point at; their addresses never move.
    std::deque<std::u16string> m_names;

    friend struct TKRUResourceEnumeration;
};

// Replaces or adds the resource in the file, keeping its other resources;
// true when the file took it.
bool UpdateResourceW(const rtl::UnicodeString& fileName, TKRUResourceTypeValue type, const rtl::UnicodeString& name,
                     rtl::TStream* data, win32::WORD language);
bool UpdateResourceW(const rtl::UnicodeString& fileName, TKRUResourceTypeValue type, win32::WORD id,
                     rtl::TStream* data, win32::WORD language);
bool UpdateResourceW(const rtl::UnicodeString& fileName, TKRUResourceTypeValue type, const rtl::UnicodeString& name,
                     const TKRUByteArray& data, win32::WORD language);
bool UpdateResourceW(const rtl::UnicodeString& fileName, TKRUResourceTypeValue type, win32::WORD id,
                     const TKRUByteArray& data, win32::WORD language);
bool UpdateResourceW(const rtl::UnicodeString& fileName, TKRUResourceTypeValue type, const rtl::UnicodeString& name,
                     const void* data, win32::DWORD size, win32::WORD language);
bool UpdateResourceW(const rtl::UnicodeString& fileName, TKRUResourceTypeValue type, win32::WORD id,
                     const void* data, win32::DWORD size, win32::WORD language);

} // namespace Nkruaf
