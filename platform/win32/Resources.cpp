#include "win32/Resources.h"

#include <fstream>
#include <set>

namespace win32 {

namespace {

constexpr DWORD kSubdirectoryFlag = 0x80000000;
constexpr DWORD kNameFlag = 0x80000000;
constexpr size_t kDirectoryHeader = 16;
constexpr size_t kEntrySize = 8;
constexpr size_t kDataEntrySize = 16;

uint16_t read16(std::span<const BYTE> bytes, size_t at)
{
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

uint32_t read32(std::span<const BYTE> bytes, size_t at)
{
    return uint32_t(read16(bytes, at)) | uint32_t(read16(bytes, at + 2)) << 16;
}

uint64_t read64(std::span<const BYTE> bytes, size_t at)
{
    return uint64_t(read32(bytes, at)) | uint64_t(read32(bytes, at + 4)) << 32;
}

bool fits(std::span<const BYTE> bytes, uint64_t offset, uint64_t length)
{
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

char16_t foldCase(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

std::optional<ResourceSection> elfSection(std::span<const BYTE> file)
{
    // ELF64, little-endian: section headers and their name table.
    if (!fits(file, 0, 64) || file[4] != 2 || file[5] != 1)
        return std::nullopt;
    const uint64_t table = read64(file, 0x28);
    const uint16_t entrySize = read16(file, 0x3A);
    const uint16_t count = read16(file, 0x3C);
    const uint16_t namesIndex = read16(file, 0x3E);
    if (entrySize < 64 || namesIndex >= count || !fits(file, table, uint64_t(entrySize) * count))
        return std::nullopt;
    auto header = [&](uint16_t i) { return file.subspan(size_t(table + uint64_t(i) * entrySize), 64); };
    const auto names = header(namesIndex);
    const uint64_t namesOffset = read64(names, 0x18), namesSize = read64(names, 0x20);
    if (!fits(file, namesOffset, namesSize))
        return std::nullopt;
    constexpr std::string_view wanted(".rsrc\0", 6);
    for (uint16_t i = 0; i < count; ++i) {
        const auto section = header(i);
        const uint32_t name = read32(section, 0);
        if (name > namesSize || namesSize - name < wanted.size()
            || std::string_view(reinterpret_cast<const char*>(&file[size_t(namesOffset + name)]),
                                wanted.size())
                   != wanted)
            continue;
        const uint64_t offset = read64(section, 0x18), size = read64(section, 0x20);
        if (read32(section, 4) == 8 /* SHT_NOBITS */ || !fits(file, offset, size))
            return std::nullopt;
        const auto bytes = file.subspan(size_t(offset), size_t(size));
        return ResourceSection{{bytes.begin(), bytes.end()}, 0};
    }
    return std::nullopt;
}

std::optional<ResourceSection> peSection(std::span<const BYTE> file)
{
    if (!fits(file, 0, 64))
        return std::nullopt;
    const uint32_t pe = read32(file, 0x3C);
    if (!fits(file, pe, 24) || read32(file, pe) != 0x00004550)
        return std::nullopt;
    const uint16_t count = read16(file, pe + 6);
    const uint16_t optionalSize = read16(file, pe + 20);
    const uint64_t table = uint64_t(pe) + 24 + optionalSize;
    if (!fits(file, table, uint64_t(count) * 40))
        return std::nullopt;
    for (uint16_t i = 0; i < count; ++i) {
        const auto section = file.subspan(size_t(table + i * 40u), 40);
        if (std::string_view(reinterpret_cast<const char*>(section.data()), 8)
            != std::string_view(".rsrc\0\0\0", 8))
            continue;
        const uint32_t rva = read32(section, 12), rawSize = read32(section, 16),
                       rawOffset = read32(section, 20);
        if (!fits(file, rawOffset, rawSize))
            return std::nullopt;
        const auto bytes = file.subspan(rawOffset, rawSize);
        return ResourceSection{{bytes.begin(), bytes.end()}, rva};
    }
    return std::nullopt;
}

} // namespace

ResourceId ResourceId::from(LPCWSTR idOrName)
{
    if (IS_INTRESOURCE(idOrName))
        return {WORD(reinterpret_cast<uintptr_t>(idOrName)), {}};
    std::u16string_view text(idOrName);
    if (text.size() > 1 && text.front() == u'#') {
        unsigned value = 0;
        bool digits = true;
        for (char16_t c : text.substr(1)) {
            digits = digits && c >= u'0' && c <= u'9' && value < 6554;
            value = value * 10 + (c - u'0');
        }
        if (digits && value <= 0xFFFF)
            return {WORD(value), {}};
    }
    return {std::nullopt, std::u16string(text)};
}

ResourceDirectory::ResourceDirectory(std::span<const BYTE> section, DWORD sectionRva)
    : m_section(section), m_sectionRva(sectionRva)
{
}

std::optional<std::vector<ResourceDirectory::Entry>> ResourceDirectory::entriesAt(DWORD offset) const
{
    if (!fits(m_section, offset, kDirectoryHeader))
        return std::nullopt;
    const size_t count = size_t(read16(m_section, offset + 12)) + read16(m_section, offset + 14);
    const uint64_t first = uint64_t(offset) + kDirectoryHeader;
    if (!fits(m_section, first, count * kEntrySize))
        return std::nullopt;
    std::vector<Entry> entries(count);
    for (size_t i = 0; i < count; ++i)
        entries[i] = {read32(m_section, size_t(first + i * kEntrySize)),
                      read32(m_section, size_t(first + i * kEntrySize + 4))};
    return entries;
}

bool ResourceDirectory::nameIs(DWORD offset, std::u16string_view wanted) const
{
    if (!fits(m_section, offset, 2))
        return false;
    const size_t length = read16(m_section, offset);
    if (length != wanted.size() || !fits(m_section, uint64_t(offset) + 2, length * 2))
        return false;
    for (size_t i = 0; i < length; ++i)
        if (foldCase(char16_t(read16(m_section, offset + 2 + i * 2))) != foldCase(wanted[i]))
            return false;
    return true;
}

std::optional<DWORD> ResourceDirectory::subdirectory(DWORD directory, const ResourceId& id) const
{
    const auto entries = entriesAt(directory);
    if (!entries)
        return std::nullopt;
    for (const Entry& entry : *entries) {
        bool match;
        if (entry.nameField & kNameFlag) {
            match = !id.number && nameIs(entry.nameField & ~kNameFlag, id.name);
        } else {
            match = id.number && *id.number == entry.nameField;
        }
        if (match)
            return entry.offsetField;
    }
    return std::nullopt;
}

std::optional<std::vector<ResourceId>> ResourceDirectory::idsAt(DWORD directory) const
{
    const auto entries = entriesAt(directory);
    if (!entries)
        return std::nullopt;
    // Only the first of entries with the same id can be reached; listing
    // the others again would multiply every walk below them.
    std::set<DWORD> numbers;
    std::set<std::u16string> names;
    std::vector<ResourceId> ids;
    ids.reserve(entries->size());
    for (const Entry& entry : *entries) {
        if (!(entry.nameField & kNameFlag)) {
            if (entry.nameField > 0xFFFF)
                return std::nullopt;
            if (numbers.insert(entry.nameField).second)
                ids.push_back({WORD(entry.nameField), {}});
            continue;
        }
        const DWORD offset = entry.nameField & ~kNameFlag;
        if (!fits(m_section, offset, 2))
            return std::nullopt;
        const size_t length = read16(m_section, offset);
        if (!fits(m_section, uint64_t(offset) + 2, length * 2))
            return std::nullopt;
        std::u16string name(length, u'\0'), folded(length, u'\0');
        for (size_t i = 0; i < length; ++i) {
            name[i] = char16_t(read16(m_section, offset + 2 + i * 2));
            folded[i] = foldCase(name[i]);
        }
        if (names.insert(std::move(folded)).second)
            ids.push_back({std::nullopt, std::move(name)});
    }
    return ids;
}

bool ResourceDirectory::sharesDirectories() const
{
    std::set<DWORD> seen{0};
    std::vector<DWORD> level{0};
    for (int depth = 0; depth < 2; ++depth) {
        std::vector<DWORD> next;
        for (DWORD directory : level) {
            const auto entries = entriesAt(directory);
            if (!entries)
                continue;
            for (const Entry& entry : *entries) {
                if (!(entry.offsetField & kSubdirectoryFlag))
                    continue;
                const DWORD at = entry.offsetField & ~kSubdirectoryFlag;
                if (!seen.insert(at).second)
                    return true;
                next.push_back(at);
            }
        }
        level = std::move(next);
    }
    return false;
}

std::optional<std::vector<ResourceId>> ResourceDirectory::types() const { return idsAt(0); }

std::optional<std::vector<ResourceId>> ResourceDirectory::names(const ResourceId& type) const
{
    const auto typeDir = subdirectory(0, type);
    if (!typeDir || !(*typeDir & kSubdirectoryFlag))
        return std::nullopt;
    return idsAt(*typeDir & ~kSubdirectoryFlag);
}

std::optional<std::span<const BYTE>> ResourceDirectory::dataAt(DWORD offset) const
{
    if ((offset & kSubdirectoryFlag) || !fits(m_section, offset, kDataEntrySize))
        return std::nullopt;
    const uint32_t rva = read32(m_section, offset), size = read32(m_section, offset + 4);
    if (rva < m_sectionRva || !fits(m_section, rva - m_sectionRva, size))
        return std::nullopt;
    return m_section.subspan(rva - m_sectionRva, size);
}

std::optional<std::span<const BYTE>> ResourceDirectory::find(const ResourceId& type,
                                                             const ResourceId& name,
                                                             std::optional<WORD> language) const
{
    // Each step must lead to a subdirectory, and the last to a leaf; an
    // entry pointing back up the tree therefore cannot loop.
    const auto typeDir = subdirectory(0, type);
    if (!typeDir || !(*typeDir & kSubdirectoryFlag))
        return std::nullopt;
    const auto nameDir = subdirectory(*typeDir & ~kSubdirectoryFlag, name);
    if (!nameDir || !(*nameDir & kSubdirectoryFlag))
        return std::nullopt;
    const DWORD languageDir = *nameDir & ~kSubdirectoryFlag;
    std::optional<DWORD> leaf;
    if (language) {
        leaf = subdirectory(languageDir, ResourceId{*language, {}});
    } else if (auto entries = entriesAt(languageDir); entries && !entries->empty()) {
        leaf = entries->front().offsetField;
    }
    return leaf ? dataAt(*leaf) : std::nullopt;
}

std::vector<WORD> ResourceDirectory::languages(const ResourceId& type, const ResourceId& name) const
{
    std::vector<WORD> found;
    const auto typeDir = subdirectory(0, type);
    if (!typeDir || !(*typeDir & kSubdirectoryFlag))
        return found;
    const auto nameDir = subdirectory(*typeDir & ~kSubdirectoryFlag, name);
    if (!nameDir || !(*nameDir & kSubdirectoryFlag))
        return found;
    std::vector<bool> listed(0x10000);
    if (auto entries = entriesAt(*nameDir & ~kSubdirectoryFlag))
        for (const Entry& entry : *entries)
            if (!(entry.nameField & kNameFlag) && entry.nameField <= 0xFFFF && !listed[entry.nameField]) {
                listed[entry.nameField] = true;
                found.push_back(WORD(entry.nameField));
            }
    return found;
}

std::optional<ResourceSection> ResourceSectionOf(std::span<const BYTE> file)
{
    if (fits(file, 0, 4) && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F')
        return elfSection(file);
    if (fits(file, 0, 2) && file[0] == 'M' && file[1] == 'Z')
        return peSection(file);
    return std::nullopt;
}

std::optional<ResourceSection> ReadResourceSection(const std::string& path)
{
    // Modules are far smaller; a larger file is not one of ours.
    constexpr std::streamsize kMaxFile = std::streamsize(1) << 30;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::streamsize size = in.tellg();
    if (size <= 0 || size > kMaxFile)
        return std::nullopt;
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return std::nullopt;
    return ResourceSectionOf(bytes);
}

} // namespace win32
