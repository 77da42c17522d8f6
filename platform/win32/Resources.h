// Reading a resource directory: the tree a PE ".rsrc" section holds, which
// our modules also carry, in an ELF section of the same name.
//
// The tree has three levels, type -> name -> language, each a directory of
// named entries (case-insensitive UTF-16 names) followed by numbered ones;
// leaves give the data's address relative to the image (an RVA) and size.
// The bytes are untrusted: every offset and count is checked against the
// section, and a tree that loops or goes deeper than three levels is
// refused.
#pragma once

#include "win32/WinTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// MAKEINTRESOURCE: a resource id below 65536 travels as a pointer value.
inline LPCWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPCWSTR>(uintptr_t(id)); }
inline LPCWSTR MAKEINTRESOURCE(WORD id) { return MAKEINTRESOURCEW(id); }
inline bool IS_INTRESOURCE(LPCWSTR name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

inline LPCWSTR const RT_CURSOR = MAKEINTRESOURCEW(1);
inline LPCWSTR const RT_BITMAP = MAKEINTRESOURCEW(2);
inline LPCWSTR const RT_ICON = MAKEINTRESOURCEW(3);
inline LPCWSTR const RT_MENU = MAKEINTRESOURCEW(4);
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(5);
inline LPCWSTR const RT_STRING = MAKEINTRESOURCEW(6);
inline LPCWSTR const RT_FONTDIR = MAKEINTRESOURCEW(7);
inline LPCWSTR const RT_FONT = MAKEINTRESOURCEW(8);
inline LPCWSTR const RT_ACCELERATOR = MAKEINTRESOURCEW(9);
inline LPCWSTR const RT_RCDATA = MAKEINTRESOURCEW(10);
inline LPCWSTR const RT_MESSAGETABLE = MAKEINTRESOURCEW(11);
inline LPCWSTR const RT_GROUP_CURSOR = MAKEINTRESOURCEW(12);
inline LPCWSTR const RT_GROUP_ICON = MAKEINTRESOURCEW(14);
inline LPCWSTR const RT_VERSION = MAKEINTRESOURCEW(16);

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_NEUTRAL = 0x00;
constexpr WORD MAKELANGID(WORD primary, WORD sub) { return WORD(sub << 10 | primary); }

// A type, name or language: a number or a name. Names compare without
// regard to case, as Windows stores them upper-cased.
struct ResourceId {
    std::optional<WORD> number;
    std::u16string name;

    static ResourceId from(LPCWSTR idOrName); // MAKEINTRESOURCE value, "#12" or a name
    bool operator==(const ResourceId&) const = default;
};

class ResourceDirectory {
public:
    // `section` is the whole section; `sectionRva` the address the image
    // gives it (0 for our ELF sections).
    ResourceDirectory(std::span<const BYTE> section, DWORD sectionRva);

    // The data of the resource, or nothing when it is missing or any
    // structure on the way lies outside the section. Without a language the
    // first one listed is taken.
    std::optional<std::span<const BYTE>> find(const ResourceId& type, const ResourceId& name,
                                              std::optional<WORD> language = std::nullopt) const;

    // The languages a resource exists in, in directory order.
    std::vector<WORD> languages(const ResourceId& type, const ResourceId& name) const;

    // The types, and the names of one type, in directory order: named
    // entries first, then numbers, as the directory holds them. Nothing when
    // that directory, or one of its names, lies outside the section.
    std::optional<std::vector<ResourceId>> types() const;
    std::optional<std::vector<ResourceId>> names(const ResourceId& type) const;

    // Whether some directory is reached by more than one entry. No resource
    // compiler writes that; walking such a tree whole multiplies its entries
    // level by level, so readers of whole trees refuse it.
    bool sharesDirectories() const;

private:
    struct Entry {
        DWORD nameField, offsetField;
    };
    std::optional<std::vector<Entry>> entriesAt(DWORD offset) const;
    // Whether the entry name at `offset` is `wanted`. Its characters are
    // read only when the lengths agree: a directory whose entries all give
    // one long name then costs no more than the wanted name for each.
    bool nameIs(DWORD offset, std::u16string_view wanted) const;
    std::optional<DWORD> subdirectory(DWORD directory, const ResourceId& id) const;
    std::optional<std::vector<ResourceId>> idsAt(DWORD directory) const;
    std::optional<std::span<const BYTE>> dataAt(DWORD offset) const;

    std::span<const BYTE> m_section;
    DWORD m_sectionRva;
};

// The ".rsrc" section of an ELF (64-bit little-endian) or PE file's bytes,
// with the RVA it is addressed at. Nothing when the file has none or is
// malformed.
struct ResourceSection {
    std::vector<BYTE> bytes;
    DWORD rva = 0;
};
std::optional<ResourceSection> ResourceSectionOf(std::span<const BYTE> file);

// Reads the file's headers and its section, and nothing else of it; nothing
// for an unreadable file.
std::optional<ResourceSection> ReadResourceSection(const std::string& path);

} // namespace win32
