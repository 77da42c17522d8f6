/*
 * Rewrites the resources of a 64-bit ELF or a PE file and offers this as the Win32 update calls.
 * BeginUpdateResourceW loads the present resources into a tree held behind a handle,
 * UpdateResourceW edits that tree under a mutex, and EndUpdateResourceW reads the file again, puts
 * the tree into it and writes the result back. ReplaceResources joins the two halves:
 * BuildResourceSection turns the tree into section bytes, and the ELF or PE function fits them
 * into a copy of the file. Until that last write the work is done in memory, and failures are
 * reported through the last error.
 */
#include "win32/ResourceUpdate.h"

#include "win32/AtomicFile.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"
#include "win32/ImageHlp.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace win32 {

namespace {

// Modules are far smaller; a larger file is not one of ours.
constexpr uint64_t kMaxFile = uint64_t(1) << 30;

// These readers and the writers below take little-endian values at unaligned offsets and check no
// bounds. Callers establish the range first, mostly with fits.
uint16_t read16(std::span<const BYTE> b, uint64_t at) { return uint16_t(b[size_t(at)] | b[size_t(at) + 1] << 8); }
uint32_t read32(std::span<const BYTE> b, uint64_t at) { return read16(b, at) | uint32_t(read16(b, at + 2)) << 16; }
uint64_t read64(std::span<const BYTE> b, uint64_t at) { return read32(b, at) | uint64_t(read32(b, at + 4)) << 32; }

void write16(std::vector<BYTE>& b, uint64_t at, uint16_t value)
{
    b[size_t(at)] = BYTE(value);
    b[size_t(at) + 1] = BYTE(value >> 8);
}
void write32(std::vector<BYTE>& b, uint64_t at, uint32_t value)
{
    write16(b, at, uint16_t(value));
    write16(b, at + 2, uint16_t(value >> 16));
}
void write64(std::vector<BYTE>& b, uint64_t at, uint64_t value)
{
    write32(b, at, uint32_t(value));
    write32(b, at + 4, uint32_t(value >> 32));
}

// The length is compared with what remains after the offset, because offset + length could wrap
// for values taken from a damaged file. With 100 bytes, offset 90 and length 10 fit, and length 11
// does not. An offset equal to the size fits with length 0.
bool fits(std::span<const BYTE> b, uint64_t offset, uint64_t length)
{
    return offset <= b.size() && length <= b.size() - offset;
}

// Rounds up to a multiple: 13 with alignment 8 gives 20 / 8 * 8 = 16, and 16 stays 16. The
// alignment must not be 0.
uint64_t alignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Lets a function set the last error and return empty in one statement.
template <class T = std::vector<BYTE>>
std::optional<T> refuse(DWORD error)
{
    SetLastError(error);
    return std::nullopt;
}

// Changes ASCII letters only, so "menu" becomes "MENU" while an accented letter keeps its case.
// The tree's keys go through here both when read from a file and when passed by a caller, which is
// what makes them match.
std::u16string upperCased(std::u16string_view name)
{
    std::u16string upper(name);
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
    return upper;
}

// --------------------------------------------------------------- ELF files

constexpr uint32_t kProgbits = 1, kStrtab = 3, kNobits = 8;
// The flag of a section that occupies memory when the program runs.
constexpr uint64_t kAlloc = 2;
constexpr size_t kSectionHeader = 64;

// Returns a copy of the file whose ".rsrc" section holds the given bytes, adding the section if
// there is none. The new bytes and the section headers go to the end, so offsets in the program
// headers stay valid. The caller has already matched the ELF magic; here the class must be 64-bit
// and the byte order little-endian.
std::optional<std::vector<BYTE>> elfWithSection(std::span<const BYTE> file, std::span<const BYTE> section)
{
    if (!fits(file, 0, 64) || file[4] != 2 || file[5] != 1)
        return refuse(ERROR_BAD_EXE_FORMAT);
    const uint64_t phoff = read64(file, 0x20), shoff = read64(file, 0x28);
    const uint16_t phentsize = read16(file, 0x36), phnum = read16(file, 0x38);
    const uint16_t shentsize = read16(file, 0x3A), shnum = read16(file, 0x3C), shstrndx = read16(file, 0x3E);
    // Extended numbering (0 sections, or an index in section 0) is not ours,
    // and one more section must stay below it.
    if (shentsize != kSectionHeader || shnum == 0 || shnum >= 0xFEFF || shstrndx >= shnum
        || !fits(file, shoff, uint64_t(shnum) * kSectionHeader) || (phnum && phentsize < 56)
        || !fits(file, phoff, uint64_t(phnum) * phentsize))
        return refuse(ERROR_BAD_EXE_FORMAT);
    auto header = [&](uint32_t i) { return shoff + uint64_t(i) * kSectionHeader; };
    const uint64_t names = header(shstrndx);
    const uint64_t namesOffset = read64(file, names + 0x18), namesSize = read64(file, names + 0x20);
    if (read32(file, names + 4) != kStrtab || !fits(file, namesOffset, namesSize))
        return refuse(ERROR_BAD_EXE_FORMAT);

    // The terminating zero is part of the comparison, so ".rsrc2" does not match.
    constexpr std::string_view wanted(".rsrc\0", 6);
    std::optional<uint32_t> rsrc;
    for (uint32_t i = 0; i < shnum && !rsrc; ++i) {
        const uint32_t name = read32(file, header(i));
        // The first test keeps the subtraction in the second from wrapping, and together they keep
        // the six compared bytes inside the name table.
        if (name <= namesSize && namesSize - name >= wanted.size()
            && std::memcmp(&file[size_t(namesOffset + name)], wanted.data(), wanted.size()) == 0)
            rsrc = i;
    }
    if (rsrc && (read64(file, header(*rsrc) + 8) & kAlloc))
        return refuse(ERROR_NOT_SUPPORTED); // a loaded section cannot move

    // Everything the file needs stays where it is; the old section, the
    // section headers (and the name table when it grows) may go from the
    // end, as long as nothing else is there.
    std::vector<std::pair<uint64_t, uint64_t>> dropped{{shoff, shoff + uint64_t(shnum) * kSectionHeader}};
    // The end of the part that must be kept. It starts after the ELF header and the program
    // headers and grows with each segment and each section that stays.
    uint64_t keep = std::max<uint64_t>(64, phoff + uint64_t(phnum) * phentsize);
    for (uint32_t i = 0; i < phnum; ++i) {
        const uint64_t at = phoff + uint64_t(i) * phentsize;
        const uint64_t offset = read64(file, at + 8), size = read64(file, at + 0x20);
        if (!fits(file, offset, size))
            return refuse(ERROR_BAD_EXE_FORMAT);
        keep = std::max(keep, offset + size);
    }
    for (uint32_t i = 0; i < shnum; ++i) {
        const uint32_t type = read32(file, header(i) + 4);
        const uint64_t offset = read64(file, header(i) + 0x18), size = read64(file, header(i) + 0x20);
        // A section without file contents may carry an offset and size that describe no bytes in
        // the file, so they are neither checked nor kept.
        if (type == 0 || type == kNobits)
            continue;
        if (!fits(file, offset, size))
            return refuse(ERROR_BAD_EXE_FORMAT);
        // Comparing with an empty optional is false, so without an old ".rsrc" this drops the name
        // table instead, which is then rewritten with one more name. With an old ".rsrc" the name
        // table is unchanged and stays.
        if (i == rsrc || (!rsrc && i == shstrndx))
            dropped.emplace_back(offset, offset + size);
        else
            keep = std::max(keep, offset + size);
    }
    auto isDropped = [&](uint64_t at) {
        return std::any_of(dropped.begin(), dropped.end(), [at](auto range) { return at >= range.first && at < range.second; });
    };
    // Looks backwards for data that no header describes, such as bytes appended to the program. If
    // keep is 600 and the last nonzero byte outside the dropped ranges is at 899, keep becomes
    // 900. Zero bytes count as padding and may go. Dropped ranges below keep are left in place as
    // unused bytes.
    for (uint64_t at = file.size(); at > keep; --at)
        if (file[size_t(at - 1)] != 0 && !isDropped(at - 1)) {
            keep = at;
            break;
        }

    std::vector<BYTE> out(file.begin(), file.begin() + ptrdiff_t(keep));
    out.resize(size_t(alignUp(out.size(), 8)));
    const uint64_t sectionOffset = out.size();
    out.insert(out.end(), section.begin(), section.end());
    // Taken from the input, since the cut above may have removed the headers from the output.
    std::vector<BYTE> headers(file.begin() + ptrdiff_t(shoff),
                              file.begin() + ptrdiff_t(shoff + uint64_t(shnum) * kSectionHeader));
    uint32_t index;
    if (rsrc) {
        index = *rsrc;
    } else {
        // The name goes at the end of a copy of the name table.
        const uint64_t namesAt = out.size();
        out.insert(out.end(), file.begin() + ptrdiff_t(namesOffset), file.begin() + ptrdiff_t(namesOffset + namesSize));
        out.insert(out.end(), wanted.begin(), wanted.end());
        // Section headers hold the file offset at 0x18 and the size at 0x20. The name table's
        // header must point to the longer copy, or the new name would lie outside it.
        write64(headers, uint64_t(shstrndx) * kSectionHeader + 0x18, namesAt);
        write64(headers, uint64_t(shstrndx) * kSectionHeader + 0x20, namesSize + wanted.size());
        index = shnum;
        headers.resize(headers.size() + kSectionHeader);
        // The new name starts where the old table ended: with 120 bytes of names it is at offset
        // 120, and the table grows to 126.
        write32(headers, uint64_t(index) * kSectionHeader, uint32_t(namesSize));
        write64(headers, uint64_t(index) * kSectionHeader + 0x30, 1);
        // A header stores its name offset in 32 bits.
        if (namesSize > 0xFFFFFFFF)
            return refuse(ERROR_BAD_EXE_FORMAT);
    }
    write32(headers, uint64_t(index) * kSectionHeader + 4, kProgbits);
    write64(headers, uint64_t(index) * kSectionHeader + 0x18, sectionOffset);
    write64(headers, uint64_t(index) * kSectionHeader + 0x20, section.size());
    out.resize(size_t(alignUp(out.size(), 8)));
    // The size at this moment is where the headers are about to be appended, so this must come
    // before the insert.
    write64(out, 0x28, out.size());
    write16(out, 0x3C, uint16_t(headers.size() / kSectionHeader));
    out.insert(out.end(), headers.begin(), headers.end());
    return out;
}

// ---------------------------------------------------------------- PE files

constexpr uint32_t kResourceDirectory = 2, kSecurityDirectory = 4, kRelocationDirectory = 5;
// Size of one entry in the PE section table.
constexpr size_t kSectionEntry = 40;
constexpr uint32_t kInitializedData = 0x40;

// One entry of the section table, decoded. The name is a view into the file's bytes, so a
// PESection must not outlive them.
struct PESection {
    uint64_t header;      // offset of its entry in the section table
    std::string_view name;
    uint32_t virtualSize, rva, rawSize, rawOffset, flags;

    // Added in 64 bits, since the sum of two 32-bit fields could wrap.
    uint64_t rawEnd() const { return uint64_t(rawOffset) + rawSize; }
};

// Subtracting 1 flips the lowest set bit and those below it, so the AND is zero if no other bit
// was set: 0x1000 & 0xFFF is 0, but 0x1800 & 0x17FF is 0x1000. Zero itself is refused, which also
// keeps alignUp from dividing by it.
bool powerOfTwo(uint32_t value) { return value && !(value & (value - 1)); }

// Rebuilds the PE file around a new ".rsrc" that keeps its address and file offset. Since that
// section may change size, what follows it has to move: ".reloc" in memory and in the file, the
// symbol table and the certificates in the file. The checks come first and refuse a layout where
// anything else would have to move; the output is assembled after them.
std::optional<std::vector<BYTE>> peWithResources(std::span<const BYTE> file, const ResourceTree& tree)
{
    if (!fits(file, 0, 64))
        return refuse(ERROR_BAD_EXE_FORMAT);
    const uint64_t pe = read32(file, 0x3C);
    if (!fits(file, pe, 24) || read32(file, pe) != 0x00004550)
        return refuse(ERROR_BAD_EXE_FORMAT);
    const uint16_t sectionCount = read16(file, pe + 6);
    const uint32_t symbols = read32(file, pe + 12), symbolCount = read32(file, pe + 16);
    const uint16_t optionalSize = read16(file, pe + 20);
    const uint64_t optional = pe + 24;
    if (!fits(file, optional, optionalSize) || optionalSize < 2)
        return refuse(ERROR_BAD_EXE_FORMAT);
    uint64_t countAt, directories;
    // The magic tells PE32 from PE32+. The wider fields of PE32+ put the directory count and the
    // directories 16 bytes later.
    switch (read16(file, optional)) {
    case 0x10B:
        countAt = optional + 92;
        directories = optional + 96;
        break;
    case 0x20B:
        countAt = optional + 108;
        directories = optional + 112;
        break;
    default:
        return refuse(ERROR_BAD_EXE_FORMAT);
    }
    // This also covers the fixed header fields used below, which lie before the count, and keeps
    // the subtraction in the next statement from wrapping.
    if (countAt + 4 > optional + optionalSize)
        return refuse(ERROR_BAD_EXE_FORMAT);
    // The stated count is limited to what the optional header has room for: a PE32+ header of 240
    // bytes holds (240 - 112) / 8 = 16 directories, whatever the field says.
    const uint32_t directoryCount =
        uint32_t(std::min<uint64_t>(read32(file, countAt), (optional + optionalSize - directories) / 8));
    auto directory = [&](uint32_t i) { return directories + 8 * uint64_t(i); };
    // A directory beyond the count reads as 0, the same as one that is absent.
    auto directoryRva = [&](uint32_t i) { return i < directoryCount ? read32(file, directory(i)) : 0; };
    auto directorySize = [&](uint32_t i) { return i < directoryCount ? read32(file, directory(i) + 4) : 0; };
    const uint32_t sectionAlignment = read32(file, optional + 32), fileAlignment = read32(file, optional + 36);
    if (!powerOfTwo(sectionAlignment) || !powerOfTwo(fileAlignment) || fileAlignment > 0x10000
        || sectionAlignment > 0x10000000)
        return refuse(ERROR_BAD_EXE_FORMAT);

    const uint64_t table = optional + optionalSize;
    if (!fits(file, table, uint64_t(sectionCount) * kSectionEntry))
        return refuse(ERROR_BAD_EXE_FORMAT);
    std::vector<PESection> sections;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint64_t at = table + uint64_t(i) * kSectionEntry;
        const auto* name = reinterpret_cast<const char*>(&file[size_t(at)]);
        // A name of eight characters fills its field and has no terminating zero, hence the limit.
        PESection section{at, std::string_view(name, strnlen(name, 8)), read32(file, at + 8), read32(file, at + 12),
                          read32(file, at + 16), read32(file, at + 20), read32(file, at + 36)};
        if (section.rawSize && !fits(file, section.rawOffset, section.rawSize))
            return refuse(ERROR_BAD_EXE_FORMAT);
        sections.push_back(section);
    }
    // The resource section: the first named so, where the directory points
    // if it points anywhere.
    const auto named = std::find_if(sections.begin(), sections.end(), [](const PESection& s) { return s.name == ".rsrc"; });
    const uint32_t resourceRva = directoryRva(kResourceDirectory);
    if (named == sections.end() || (resourceRva && resourceRva != named->rva))
        return refuse(ERROR_NOT_SUPPORTED);
    // The header offset identifies the section across the sort, which moves the elements and
    // leaves the iterator pointing at whatever lands in that position.
    const uint64_t rsrcHeader = named->header;
    std::sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) { return a.rva < b.rva; });
    const auto rsrc = std::find_if(sections.begin(), sections.end(), [&](const PESection& s) { return s.header == rsrcHeader; });
    // Only ".reloc" may follow it, in the image and in the file.
    const PESection* reloc = nullptr;
    if (rsrc + 1 != sections.end()) {
        if (rsrc + 2 != sections.end() || rsrc[1].name != ".reloc")
            return refuse(ERROR_NOT_SUPPORTED);
        reloc = &rsrc[1];
        // With its data before the end of the resource data, ".reloc" could not simply be put
        // behind the new section.
        if (reloc->rawSize && reloc->rawOffset < rsrc->rawEnd())
            return refuse(ERROR_NOT_SUPPORTED);
    }
    if (rsrc->rawOffset < table + uint64_t(sectionCount) * kSectionEntry)
        return refuse(ERROR_NOT_SUPPORTED);
    // Everything before the resource data is copied as one block, so no earlier section may reach
    // into it.
    for (auto s = sections.begin(); s != rsrc; ++s)
        if (s->rawSize && s->rawEnd() > rsrc->rawOffset)
            return refuse(ERROR_NOT_SUPPORTED);
    // No other data the image addresses may lie in what is rebuilt or moved.
    for (uint32_t i = 0; i < directoryCount; ++i) {
        const bool moves = i == kResourceDirectory || (i == kRelocationDirectory && reloc);
        // The certificate entry is left out because it holds a file offset where the others hold
        // an address. It is checked with the tail below.
        if (i != kSecurityDirectory && !moves && directorySize(i)
            && uint64_t(directoryRva(i)) + directorySize(i) > rsrc->rva)
            return refuse(ERROR_NOT_SUPPORTED);
    }
    // The relocation directory is shifted later by the same distance as its section, which is
    // right only if it lies wholly inside that section.
    const uint32_t relocRva = directoryRva(kRelocationDirectory);
    if (reloc && directorySize(kRelocationDirectory)
        && (relocRva < reloc->rva || uint64_t(relocRva) + directorySize(kRelocationDirectory)
                                         > uint64_t(reloc->rva) + std::max(reloc->virtualSize, reloc->rawSize)))
        return refuse(ERROR_NOT_SUPPORTED);

    // After the sections: the symbol table with its strings and the
    // certificate table, which move behind the new end; nothing else.
    const uint64_t sectionsEnd = reloc && reloc->rawSize ? reloc->rawEnd() : rsrc->rawEnd();
    std::vector<std::pair<uint64_t, uint64_t>> tail;
    if (symbols) {
        // A symbol takes 18 bytes, and the string table follows the last one. Its first four bytes
        // give its length including themselves, so a smaller value is counted as 4.
        const uint64_t strings = symbols + uint64_t(symbolCount) * 18;
        if (symbols < sectionsEnd || !fits(file, strings, 4) || !fits(file, strings, read32(file, strings)))
            return refuse(ERROR_INVALID_DATA);
        tail.emplace_back(symbols, strings + std::max<uint32_t>(read32(file, strings), 4));
    }
    const uint32_t certificates = directoryRva(kSecurityDirectory), certificatesSize = directorySize(kSecurityDirectory);
    if (certificatesSize) {
        if (certificates < sectionsEnd || !fits(file, certificates, certificatesSize))
            return refuse(ERROR_INVALID_DATA);
        tail.emplace_back(certificates, uint64_t(certificates) + certificatesSize);
    }
    // Sorted by start, an overlap shows up between neighbours. Overlapping pieces could not be
    // moved one after the other.
    std::sort(tail.begin(), tail.end());
    for (size_t i = 1; i < tail.size(); ++i)
        if (tail[i].first < tail[i - 1].second)
            return refuse(ERROR_INVALID_DATA);
    // Nonzero bytes outside the known pieces, such as an appended archive, would be lost or
    // misplaced, so the file is refused. Zero bytes are taken as padding and are not carried over.
    for (uint64_t at = sectionsEnd; at < file.size(); ++at)
        if (file[size_t(at)] != 0
            && std::none_of(tail.begin(), tail.end(), [at](auto range) { return at >= range.first && at < range.second; }))
            return refuse(ERROR_NOT_SUPPORTED);

    const auto section = BuildResourceSection(tree, rsrc->rva);
    if (!section)
        return std::nullopt;
    // In the file the section is padded to the file alignment: 0x1234 bytes with alignment 0x200
    // take 0x1400.
    const uint64_t rawSize = alignUp(section->size(), fileAlignment);
    // The headers are part of this copied block, so header offsets found in the input are valid
    // for writing to the output.
    std::vector<BYTE> out(file.begin(), file.begin() + rsrc->rawOffset);
    out.insert(out.end(), section->begin(), section->end());
    out.resize(size_t(rsrc->rawOffset + rawSize));
    // The next free address: a section at 0x5000 of 0x1234 bytes ends at 0x6234, which rounds up
    // to 0x7000 with alignment 0x1000.
    uint64_t imageEnd = alignUp(uint64_t(rsrc->rva) + std::max<uint64_t>(section->size(), 1), sectionAlignment);
    // Signed, because the new section can be smaller than the old one.
    int64_t initializedGrowth = 0;
    if (rsrc->flags & kInitializedData)
        initializedGrowth += int64_t(rawSize) - rsrc->rawSize;
    // The virtual size is the exact length; the raw size below includes the padding.
    write32(out, rsrc->header + 8, uint32_t(section->size()));
    write32(out, rsrc->header + 16, uint32_t(rawSize));
    // The entry is written even if it was 0 before, so that the directory points at the section
    // found by name.
    if (directoryCount > kResourceDirectory) {
        write32(out, directory(kResourceDirectory), rsrc->rva);
        write32(out, directory(kResourceDirectory) + 4, uint32_t(section->size()));
    }
    if (reloc) {
        const uint64_t rva = imageEnd;
        write32(out, reloc->header + 12, uint32_t(rva));
        // Must be read before the section's data is appended, as the current end is where that
        // data will start.
        write32(out, reloc->header + 20, reloc->rawSize ? uint32_t(out.size()) : 0);
        if (reloc->rawSize)
            out.insert(out.end(), file.begin() + reloc->rawOffset, file.begin() + ptrdiff_t(reloc->rawEnd()));
        // Keeps the directory's distance from the start of its section: if the section moves from
        // 0x6000 to 0x8000, a directory at 0x6010 goes to 0x8010.
        if (directorySize(kRelocationDirectory))
            write32(out, directory(kRelocationDirectory), uint32_t(relocRva - reloc->rva + rva));
        imageEnd = alignUp(rva + std::max<uint64_t>(std::max(reloc->virtualSize, reloc->rawSize), 1), sectionAlignment);
    }
    for (const auto& [start, end] : tail) {
        // The start offset tells the two kinds of tail apart. Certificates are aligned to 8 bytes
        // and found through their directory; the symbol table is found through the file header.
        if (start == certificates && certificatesSize) {
            out.resize(size_t(alignUp(out.size(), 8)));
            write32(out, directory(kSecurityDirectory), uint32_t(out.size()));
        } else {
            write32(out, pe + 12, uint32_t(out.size()));
        }
        out.insert(out.end(), file.begin() + ptrdiff_t(start), file.begin() + ptrdiff_t(end));
    }
    // Addresses and offsets in the headers are 32 bits wide, so values above that may already have
    // been cut off in the output, which is then discarded.
    if (imageEnd > 0xFFFFFFFF || out.size() > 0xFFFFFFFF)
        return refuse(ERROR_FILE_TOO_LARGE);
    write32(out, optional + 56, uint32_t(imageEnd));
    const uint32_t initialized = read32(out, optional + 8);
    write32(out, optional + 8, uint32_t(std::max<int64_t>(int64_t(initialized) + initializedGrowth, 0)));
    // Has to be the last write, as the checksum is computed over the finished bytes.
    write32(out, optional + 64, PEChecksum(out.data(), out.size(), size_t(optional + 64)));
    return out;
}

// ---------------------------------------------------------- the section

struct Layout {
    // Byte sizes, not counts, of the four parts in the order they stand in the section.
    size_t directories = 0, dataEntries = 0, strings = 0, data = 0;

    // A 16-byte header and 8 bytes for each entry, so three entries take 40 bytes.
    static size_t directory(size_t entries) { return 16 + 8 * entries; }
    // A numeric id is stored in the directory entry itself. A name needs a 16-bit length and its
    // UTF-16 units without a terminator: "ICON" takes 2 + 8 = 10 bytes.
    static size_t string(const ResourceId& id) { return id.number ? 0 : 2 + 2 * id.name.size(); }
};

// Fills a buffer that already has its final size, with one write position for each part of the
// layout. It does not grow the buffer or check for room, so the layout must have been computed
// from the same tree that is written.
class SectionWriter {
public:
    SectionWriter(std::vector<BYTE>& out, const Layout& layout, DWORD rva)
        : m_out(out), m_entry(layout.directories), m_string(layout.directories + layout.dataEntries),
          m_data(alignUp(m_string + layout.strings, 8)), m_rva(rva)
    {
    }

    // A directory of these entries at the next free place; its offset.
    template <class Map>
    size_t directory(const Map& entries)
    {
        const size_t at = m_directory;
        m_directory += Layout::directory(entries.size());
        size_t named = 0;
        for (const auto& entry : entries)
            named += isNamed(entry.first);
        // The format lists named entries before numbered ones and counts them separately. The
        // entries arrive in that order because ResourceIdOrder sorts names first.
        write16(m_out, at + 12, uint16_t(named));
        write16(m_out, at + 14, uint16_t(entries.size() - named));
        return at;
    }

    void entry(size_t directory, size_t index, const ResourceId& id, uint32_t target)
    {
        // Entries follow the 16-byte header, so index 2 lies 32 bytes into the directory.
        const size_t at = directory + 16 + 8 * index;
        // The top bit marks the low 31 bits as the offset of a string; without it the value is the
        // id itself. The target uses the same bit for a subdirectory, and callers set it.
        write32(m_out, at, id.number ? *id.number : 0x80000000 | string(id.name));
        write32(m_out, at + 4, target);
    }

    // A leaf: its data entry and data; the entry's offset.
    uint32_t leaf(const std::vector<BYTE>& bytes)
    {
        const size_t at = m_entry;
        m_entry += 16;
        std::copy(bytes.begin(), bytes.end(), m_out.begin() + ptrdiff_t(m_data));
        // The data entry holds an address and not a section offset, unlike the other references
        // here. This is why the bytes depend on the section's address.
        write32(m_out, at, uint32_t(m_rva + m_data));
        write32(m_out, at + 4, uint32_t(bytes.size()));
        // The same rounding as in the size computed by BuildResourceSection; the two must agree.
        m_data = alignUp(m_data + bytes.size(), 8);
        return uint32_t(at);
    }

private:
    // Types and names are keyed by ResourceId, languages by a plain number, and directory() is
    // used with both kinds of map.
    static bool isNamed(const ResourceId& id) { return !id.number; }
    static bool isNamed(WORD) { return false; }

    // Each use writes its own copy, so a name that occurs under two types is stored twice, just as
    // the layout counts it.
    uint32_t string(const std::u16string& name)
    {
        const size_t at = m_string;
        write16(m_out, at, uint16_t(name.size()));
        for (size_t i = 0; i < name.size(); ++i)
            write16(m_out, at + 2 + 2 * i, name[i]);
        m_string += Layout::string({std::nullopt, name});
        return uint32_t(at);
    }

    std::vector<BYTE>& m_out;
    // The declaration order matters: the constructor computes m_data from m_string, which must be
    // initialized before it.
    size_t m_directory = 0, m_entry, m_string, m_data;
    DWORD m_rva;
};

// ---------------------------------------------------------- the update

class ResourceUpdate : public HandleObject {
public:
    bool ClosedByCloseHandle() const override { return false; }

    std::u16string fileName;
    // Guards the tree when several threads use one handle. The file name is set before the handle
    // is registered and is not changed afterwards.
    std::mutex mutex;
    ResourceTree tree;
};

// Reads the whole file, or returns empty; a short read counts as failure. The size limit also lets
// the length fit the DWORD that ReadFile takes, so one call is enough.
std::optional<std::vector<BYTE>> readFile(LPCWSTR fileName, DWORD access)
{
    HANDLE file = CreateFileW(fileName, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<std::vector<BYTE>> bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size)) {
        if (uint64_t(size.QuadPart) > kMaxFile) {
            SetLastError(ERROR_FILE_TOO_LARGE);
        } else {
            bytes.emplace(size_t(size.QuadPart));
            DWORD read = 0;
            if (!ReadFile(file, bytes->data(), DWORD(bytes->size()), &read, nullptr) || read != bytes->size())
                bytes.reset();
        }
    }
    // Saved because closing the file may change the last error.
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return bytes;
}

// Looks at the magic only; elfWithSection checks the class and byte order.
bool isElf(std::span<const BYTE> file)
{
    return fits(file, 0, 4) && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F';
}

} // namespace

// Names come before numbers, as resource directories require. Numbers compare by value and names
// by UTF-16 unit, which matches case-insensitive order for ASCII because the keys are already in
// upper case.
bool ResourceIdOrder::operator()(const ResourceId& a, const ResourceId& b) const
{
    if (a.number.has_value() != b.number.has_value())
        return !a.number;
    return a.number ? *a.number < *b.number : a.name < b.name;
}

// Copies the resources into a tree with upper-case names. It gives up at the first type or
// resource that cannot be read, since a partial tree written back would lose the rest. It leaves
// the last error to the caller.
std::optional<ResourceTree> ReadResourceTree(const ResourceDirectory& directory)
{
    const auto types = directory.types();
    if (!types || directory.sharesDirectories())
        return std::nullopt;
    ResourceTree tree;
    for (const ResourceId& type : *types) {
        const auto names = directory.names(type);
        if (!names)
            return std::nullopt;
        for (const ResourceId& name : *names)
            for (WORD language : directory.languages(type, name)) {
                const auto data = directory.find(type, name, language);
                if (!data)
                    return std::nullopt;
                const ResourceId typeKey{type.number, upperCased(type.name)};
                const ResourceId nameKey{name.number, upperCased(name.name)};
                // Lookups above use the spelling in the file, keys the upper-case one. If "Menu"
                // and "MENU" both exist with the same language, the one read first stays.
                tree[typeKey][nameKey].try_emplace(language, data->begin(), data->end());
            }
    }
    return tree;
}

// Works in two passes: the first adds up the parts, the second writes them at their final offsets.
// One numbered type with one numbered name, one language and 10 bytes of data gives three
// directories of 24 bytes, a 16-byte data entry and 16 bytes of padded data, 104 in total. An
// empty tree gives a bare root directory of 16 bytes.
std::optional<std::vector<BYTE>> BuildResourceSection(const ResourceTree& tree, DWORD sectionRva)
{
    Layout layout;
    layout.directories = Layout::directory(tree.size());
    for (const auto& [type, names] : tree) {
        layout.directories += Layout::directory(names.size());
        layout.strings += Layout::string(type);
        for (const auto& [name, languages] : names) {
            layout.directories += Layout::directory(languages.size());
            layout.strings += Layout::string(name);
            layout.dataEntries += 16 * languages.size();
            for (const auto& [language, bytes] : languages)
                layout.data += alignUp(bytes.size(), 8);
        }
    }
    // The rounded sum is where the data begins and must match the start SectionWriter computes.
    const uint64_t size = alignUp(uint64_t(layout.directories) + layout.dataEntries + layout.strings, 8) + layout.data;
    // Offsets inside the section keep their top bit for flags.
    if (size >= 0x80000000 || uint64_t(sectionRva) + size > 0xFFFFFFFF)
        return refuse(ERROR_FILE_TOO_LARGE);
    // Starts zeroed, so padding and the directory fields that are not written are 0 and the same
    // tree gives the same bytes. ReplaceResources compares on that basis.
    std::vector<BYTE> out(static_cast<size_t>(size));
    SectionWriter writer(out, layout, sectionRva);
    // Directories breadth first, as resource compilers lay them out.
    const size_t root = writer.directory(tree);
    std::vector<size_t> typeDirectories;
    size_t index = 0;
    for (const auto& [type, names] : tree) {
        typeDirectories.push_back(writer.directory(names));
        // The top bit says that the target is another directory and not a data entry.
        writer.entry(root, index++, type, 0x80000000 | uint32_t(typeDirectories.back()));
    }
    std::vector<std::pair<size_t, const ResourceLanguages*>> nameDirectories;
    auto typeDirectory = typeDirectories.begin();
    // Walks the tree in the same order as the loop before, so the iterator over the directory
    // offsets keeps pace with the types.
    for (const auto& [type, names] : tree) {
        index = 0;
        for (const auto& [name, languages] : names) {
            nameDirectories.emplace_back(writer.directory(languages), &languages);
            writer.entry(*typeDirectory, index++, name, 0x80000000 | uint32_t(nameDirectories.back().first));
        }
        ++typeDirectory;
    }
    for (const auto& [at, languages] : nameDirectories) {
        index = 0;
        // The target has no top bit here, which marks it as a data entry.
        for (const auto& [language, bytes] : *languages)
            writer.entry(at, index++, ResourceId{language, {}}, writer.leaf(bytes));
    }
    return out;
}

std::optional<std::vector<BYTE>> ReplaceResources(std::span<const BYTE> file, const ResourceTree& tree)
{
    std::optional<std::vector<BYTE>> out;
    if (isElf(file)) {
        // The ELF section is built for address 0, so the addresses in its data entries equal
        // offsets within the section.
        if (const auto section = BuildResourceSection(tree, 0))
            out = elfWithSection(file, *section);
    } else if (fits(file, 0, 2) && file[0] == 'M' && file[1] == 'Z') {
        out = peWithResources(file, tree);
    } else {
        return refuse(ERROR_BAD_EXE_FORMAT);
    }
    if (!out)
        return std::nullopt;
    // What the readers find must be the new tree: in a damaged file another
    // section could answer to the name.
    const auto written = ResourceSectionOf(*out);
    // Built again for the address at which the section was found, since the data entries contain
    // it. The section found may be longer than this, as a PE section is padded to the file
    // alignment.
    const auto expected = BuildResourceSection(tree, written ? written->rva : 0);
    if (!written || !expected || written->bytes.size() < expected->size()
        || !std::equal(expected->begin(), expected->end(), written->bytes.begin()))
        return refuse(ERROR_INVALID_DATA);
    return out;
}

// Returns null with the last error set if the update cannot start. The file is not kept open: it
// is read here to check it and load its resources, and again when the update ends.
HANDLE BeginUpdateResourceW(LPCWSTR fileName, BOOL deleteExistingResources)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Opened for writing too: a file that cannot be written is refused now.
    const auto bytes = readFile(fileName, GENERIC_READ | GENERIC_WRITE);
    if (!bytes)
        return nullptr;
    auto update = std::make_shared<ResourceUpdate>();
    update->fileName = fileName;
    // Whether the file can take a section at all is known only at the end;
    // its kind and its present resources are checked now.
    if (!isElf(*bytes) && !(bytes->size() >= 2 && (*bytes)[0] == 'M' && (*bytes)[1] == 'Z')) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    // When existing resources are to be deleted the tree stays empty, so the final file holds just
    // what is added through the handle. A file without a resource section starts empty too.
    if (!deleteExistingResources) {
        if (auto section = ResourceSectionOf(*bytes)) {
            auto tree = ReadResourceTree(ResourceDirectory(section->bytes, section->rva));
            if (!tree) {
                SetLastError(ERROR_INVALID_DATA);
                return nullptr;
            }
            update->tree = std::move(*tree);
        }
    }
    return RegisterHandle(std::move(update));
}

// Changes the tree in memory and not the file. A null data pointer deletes the resource, and
// deleting one that does not exist succeeds. A non-null pointer with size 0 stores an empty
// resource.
BOOL UpdateResourceW(HANDLE handle, LPCWSTR type, LPCWSTR name, WORD language, LPVOID data, DWORD size)
{
    const auto update = LookupHandleAs<ResourceUpdate>(handle);
    if (!update)
        return FALSE;
    if (!type || !name || (!data && size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ResourceId typeId = ResourceId::from(type), nameId = ResourceId::from(name);
    for (ResourceId* id : {&typeId, &nameId}) {
        // The section stores a name's length in 16 bits, which sets the upper limit.
        if (!id->number && (id->name.empty() || id->name.size() > 0xFFFF)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        id->name = upperCased(id->name);
    }
    std::lock_guard guard(update->mutex);
    if (data) {
        const auto* bytes = static_cast<const BYTE*>(data);
        // Creates missing levels and replaces a resource that is already there. The bytes are
        // copied, so the caller may free its buffer after the call.
        update->tree[typeId][nameId][language].assign(bytes, bytes + size);
        return TRUE;
    }
    // Levels left empty are removed as well, from the inside out; otherwise the section would get
    // directories without entries.
    if (auto names = update->tree.find(typeId); names != update->tree.end()) {
        if (auto languages = names->second.find(nameId); languages != names->second.end()) {
            languages->second.erase(language);
            if (languages->second.empty())
                names->second.erase(languages);
        }
        if (names->second.empty())
            update->tree.erase(names);
    }
    return TRUE;
}

// Removes the handle first, so it is gone whether the update is discarded, fails or succeeds, and
// a failed update cannot be retried with it.
BOOL EndUpdateResourceW(HANDLE handle, BOOL discard)
{
    const auto update = RemoveHandleAs<ResourceUpdate>(handle);
    if (!update)
        return FALSE;
    if (discard)
        return TRUE;
    std::lock_guard guard(update->mutex);
    // Read again, so changes made to the rest of the file since the update began are kept, while
    // its resources are replaced by the tree.
    const auto bytes = readFile(update->fileName.c_str(), GENERIC_READ);
    if (!bytes)
        return FALSE;
    const auto replaced = ReplaceResources(*bytes, update->tree);
    if (!replaced)
        return FALSE;
    // Reached only when the complete new file has been built and its resources compared with the
    // tree; an earlier failure leaves the file as it was.
    return WriteFileAtomically(update->fileName.c_str(),
                               std::string_view(reinterpret_cast<const char*>(replaced->data()), replaced->size()));
}

} // namespace win32
