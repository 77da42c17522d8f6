/*
 * Gets the bytes of a module's ".rsrc" section out of an ELF or PE file, then answers lookups and
 * listings directly on those bytes. ResourceSectionOf and ReadResourceSection share one parser,
 * sectionOf, which sees the file only through FileBytes, so memory and disk go through the same
 * checks. The section's bytes and RVA then go to a ResourceDirectory, whose queries start at the
 * root directory at offset 0 and descend by way of entriesAt. It holds only a view, so the section
 * must outlive it and the spans that find returns.
 */
#include "win32/Resources.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {

namespace {

// The high bit of an entry's second field marks a subdirectory; the low 31 bits are its offset in
// the section. Without the bit, the field is the offset of a data entry.
constexpr DWORD kSubdirectoryFlag = 0x80000000;
// The high bit of an entry's first field marks a name; the low 31 bits are the offset of its
// string. Without the bit, the field is a numeric id.
constexpr DWORD kNameFlag = 0x80000000;
constexpr size_t kDirectoryHeader = 16;
constexpr size_t kEntrySize = 8;
constexpr size_t kDataEntrySize = 16;

// The read functions do no bounds check: the caller must have established that the bytes are
// there, by fits or by the length it asked of FileBytes::at.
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

// Subtracts rather than adds, so a huge offset or length cannot wrap around. With 100 bytes,
// offset 90 and length 20, it compares 20 with 10 and refuses. A zero length at the very end fits.
bool fits(std::span<const BYTE> bytes, uint64_t offset, uint64_t length)
{
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

// Folds only ASCII letters, so other characters must match exactly.
char16_t foldCase(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// Pieces of a file: a module's headers and its section are a small part of
// it, so only those are read.
class FileBytes {
public:
    virtual ~FileBytes() = default;
    // `length` bytes at `offset`; nothing when they are not all in the file.
    virtual std::optional<std::vector<BYTE>> at(uint64_t offset, uint64_t length) const = 0;
};

class BytesInMemory : public FileBytes {
public:
    explicit BytesInMemory(std::span<const BYTE> file) : m_file(file) {}
    std::optional<std::vector<BYTE>> at(uint64_t offset, uint64_t length) const override
    {
        if (!fits(m_file, offset, length))
            return std::nullopt;
        const auto bytes = m_file.subspan(size_t(offset), size_t(length));
        return std::vector<BYTE>(bytes.begin(), bytes.end());
    }

private:
    std::span<const BYTE> m_file;
};

// Borrows the descriptor: ReadResourceSection opens and closes it. The size is the one taken at
// opening.
class BytesOnDisk : public FileBytes {
public:
    BytesOnDisk(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    std::optional<std::vector<BYTE>> at(uint64_t offset, uint64_t length) const override
    {
        // Comes before the allocation, so a length claimed by a header cannot ask for more memory
        // than the file has bytes.
        if (offset > m_size || length > m_size - offset)
            return std::nullopt;
        std::vector<BYTE> bytes(static_cast<size_t>(length));
        // pread may return less than asked, so this goes on from where it stopped. An interrupted
        // call is repeated; a return of 0 means the file became shorter after its size was taken,
        // and fails the read.
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t got = pread(m_fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return std::nullopt;
            done += size_t(got);
        }
        return bytes;
    }

private:
    int m_fd;
    uint64_t m_size;
};

std::optional<ResourceSection> elfSection(const FileBytes& file)
{
    // ELF64, little-endian: section headers and their name table.
    const auto head = file.at(0, 64);
    // Byte 4 is the ELF class (2 is 64-bit) and byte 5 the data encoding (1 is little-endian). The
    // magic was already matched by sectionOf.
    if (!head || (*head)[4] != 2 || (*head)[5] != 1)
        return std::nullopt;
    const uint64_t tableOffset = read64(*head, 0x28);
    const uint16_t entrySize = read16(*head, 0x3A);
    const uint16_t count = read16(*head, 0x3C);
    const uint16_t namesIndex = read16(*head, 0x3E);
    // Each header is read as 64 bytes, so a smaller entry size would run past the table; a larger
    // one is just a wider stride. The index test also refuses a count of 0.
    if (entrySize < 64 || namesIndex >= count)
        return std::nullopt;
    const auto table = file.at(tableOffset, uint64_t(entrySize) * count);
    if (!table)
        return std::nullopt;
    auto header = [&](uint16_t i) { return std::span<const BYTE>(*table).subspan(size_t(i) * entrySize, 64); };
    const auto namesHeader = header(namesIndex);
    const auto names = file.at(read64(namesHeader, 0x18), read64(namesHeader, 0x20));
    if (!names)
        return std::nullopt;
    // The terminating zero is part of the comparison, so a longer name such as ".rsrc2" does not
    // match. The explicit length keeps that zero in the view.
    constexpr std::string_view wanted(".rsrc\0", 6);
    for (uint16_t i = 0; i < count; ++i) {
        const auto section = header(i);
        const uint32_t name = read32(section, 0);
        // A name offset too near the end of the name table just skips that section; the others are
        // still tried.
        if (name > names->size() || names->size() - name < wanted.size()
            || std::string_view(reinterpret_cast<const char*>(names->data() + name), wanted.size()) != wanted)
            continue;
        // Such a section occupies no bytes in the file, so its offset and size describe nothing
        // that could be read.
        if (read32(section, 4) == 8 /* SHT_NOBITS */)
            return std::nullopt;
        auto bytes = file.at(read64(section, 0x18), read64(section, 0x20));
        if (!bytes)
            return std::nullopt;
        // With an RVA of 0, the addresses in the data entries count from the start of the section.
        return ResourceSection{std::move(*bytes), 0};
    }
    return std::nullopt;
}

std::optional<ResourceSection> peSection(const FileBytes& file)
{
    const auto head = file.at(0, 64);
    if (!head)
        return std::nullopt;
    // The field at 0x3C gives the offset of the PE signature. The 24 bytes read there are the
    // 4-byte signature and the 20-byte file header.
    const uint32_t pe = read32(*head, 0x3C);
    const auto peHeader = file.at(pe, 24);
    if (!peHeader || read32(*peHeader, 0) != 0x00004550)
        return std::nullopt;
    const uint16_t count = read16(*peHeader, 6);
    const uint16_t optionalSize = read16(*peHeader, 20);
    // The section table follows the optional header, whose size varies between PE32 and PE32+.
    // With the signature at 0x80 and an optional header of 0xF0 bytes, the table starts at 0x80 +
    // 0x18 + 0xF0 = 0x188.
    const auto table = file.at(uint64_t(pe) + 24 + optionalSize, uint64_t(count) * 40);
    if (!table)
        return std::nullopt;
    for (uint16_t i = 0; i < count; ++i) {
        const auto section = std::span<const BYTE>(*table).subspan(size_t(i) * 40, 40);
        // The name field is 8 bytes padded with zeros, and all 8 are compared.
        if (std::string_view(reinterpret_cast<const char*>(section.data()), 8)
            != std::string_view(".rsrc\0\0\0", 8))
            continue;
        const uint32_t rva = read32(section, 12), rawSize = read32(section, 16),
                       rawOffset = read32(section, 20);
        auto bytes = file.at(rawOffset, rawSize);
        if (!bytes)
            return std::nullopt;
        // The RVA goes along because data entries in a PE file hold image addresses; dataAt
        // subtracts it to get back to section offsets.
        return ResourceSection{std::move(*bytes), rva};
    }
    return std::nullopt;
}

std::optional<ResourceSection> sectionOf(const FileBytes& file)
{
    const auto magic = file.at(0, 4);
    if (magic && (*magic)[0] == 0x7F && (*magic)[1] == 'E' && (*magic)[2] == 'L' && (*magic)[3] == 'F')
        return elfSection(file);
    // Asks for 2 bytes separately, as the 4-byte read above yields nothing for a shorter file.
    if (const auto mz = file.at(0, 2); mz && (*mz)[0] == 'M' && (*mz)[1] == 'Z')
        return peSection(file);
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
            // The limit on value keeps the number from growing past the WORD range unnoticed: 6553
            // may take one more digit, 6554 may not. "#65535" becomes the number 65535, while
            // "#65536" passes here but fails the range test below and stays a name.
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
    // The header ends with two counts, named entries and then numbered ones. With 2 and 3 there
    // are 5 entries, 40 bytes from offset 16 of the directory on. The sum is checked against the
    // section before the vector is allocated.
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
    // The string starts with its length in UTF-16 units, not bytes, and has no terminator.
    const size_t length = read16(m_section, offset);
    if (length != wanted.size() || !fits(m_section, uint64_t(offset) + 2, length * 2))
        return false;
    for (size_t i = 0; i < length; ++i)
        if (foldCase(char16_t(read16(m_section, offset + 2 + i * 2))) != foldCase(wanted[i]))
            return false;
    return true;
}

// Returns the second field of the first matching entry with its flag bit intact: callers test the
// bit to tell a directory from a leaf. find also uses this for the language level, where the
// result should be a leaf. The scan is linear, so it does not depend on the entries being sorted.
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
            // An id must fit a WORD; cutting it down would list a different resource, so the whole
            // listing is refused.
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
        // The folded copy only detects duplicates, matching how nameIs compares; the list keeps
        // the spelling stored in the section.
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
    // The root counts as seen from the start, so an entry that points back to it is reported as
    // shared.
    std::set<DWORD> seen{0};
    std::vector<DWORD> level{0};
    // Two rounds cover the entries of the root and of the type directories, which lead to the name
    // and language directories. Entries of language directories are not followed. A directory that
    // cannot be read is passed over here; that alone does not make the answer true.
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
    // A set flag means a directory where a leaf belongs, which ends the descent at the third
    // level.
    if ((offset & kSubdirectoryFlag) || !fits(m_section, offset, kDataEntrySize))
        return std::nullopt;
    const uint32_t rva = read32(m_section, offset), size = read32(m_section, offset + 4);
    // The lower bound comes first, as the unsigned subtraction would wrap otherwise. With the
    // section at 0x5000, an RVA of 0x5040 gives offset 0x40. The result is a view into the
    // section, not a copy.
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
    // One bit for each possible id, so duplicates are found in constant time while the order of
    // the directory is kept.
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
    return sectionOf(BytesInMemory(file));
}

std::optional<ResourceSection> ReadResourceSection(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<ResourceSection> section;
    // Only a regular file has a size that bounds the reads. The section is copied out, so the
    // result stays valid after the descriptor is closed.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        section = sectionOf(BytesOnDisk(fd, uint64_t(status.st_size)));
    close(fd);
    return section;
}

} // namespace win32
