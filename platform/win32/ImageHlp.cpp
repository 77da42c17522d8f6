/*
 * Reads, lists, appends and removes entries in the certificate table of a PE file. A call on a
 * file handle starts from nothing: load reads the whole file into an Image, and parse finds the
 * checksum field, the security directory and the entries in it, so no state outlives the call. The
 * query calls copy out of those bytes. The two changing calls copy the entries out, alter that
 * list and hand it to store, which lays the table out again and writes the whole file back.
 */
#include "win32/ImageHlp.h"

#include "win32/Errors.h"
#include "win32/FileApi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace win32 {

namespace {

constexpr DWORD kSecurityDirectory = 4;

DWORD read32(const std::vector<BYTE>& b, size_t at)
{
    return DWORD(b[at]) | DWORD(b[at + 1]) << 8 | DWORD(b[at + 2]) << 16 | DWORD(b[at + 3]) << 24;
}

WORD read16(const std::vector<BYTE>& b, size_t at) { return WORD(b[at] | b[at + 1] << 8); }

void write32(std::vector<BYTE>& b, size_t at, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = BYTE(value >> (8 * i));
}

// Rounds up to a multiple of 8 and leaves a multiple as it is: 13 gives 16, 16 stays 16.
uint64_t align8(uint64_t value) { return (value + 7) & ~uint64_t(7); }

struct Entry {
    // Counted from the start of the file, so it indexes Image::bytes directly.
    DWORD offset;
    // The entry's own dwLength, without the padding that follows it up to the next multiple of 8.
    DWORD length;
};

// Where the header keeps the checksum and the security directory, and the
// table that directory describes.
struct Image {
    std::vector<BYTE> bytes;
    size_t checksumOffset = 0;
    size_t directoryOffset = 0;
    DWORD tableStart = 0;
    DWORD tableSize = 0;
    std::vector<Entry> entries;

    // An image without a table counts as having it last, since store then puts a new one at the
    // end. The sum is made in 64 bits because two DWORDs can overflow 32.
    bool TableIsLast() const { return tableSize == 0 || uint64_t(tableStart) + tableSize == bytes.size(); }
};

// Returns false so that a caller can set the error and leave in one statement, whether it returns
// bool or BOOL.
bool fail(DWORD error)
{
    SetLastError(error);
    return false;
}

bool readAll(HANDLE file, std::vector<BYTE>& bytes)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return false;
    if (size.QuadPart > LONGLONG(0xFFFFFFFF))
        return fail(ERROR_FILE_TOO_LARGE); // the table's offsets are 32-bit
    bytes.resize(size_t(size.QuadPart));
    // The handle's position may be anywhere when the caller passes it in, so reading starts from
    // an explicit seek to 0.
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        // ReadFile takes a DWORD count, so a large file is read in pieces of at most 1 GiB.
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 30));
        if (!ReadFile(file, bytes.data() + done, chunk, &read, nullptr))
            return false;
        // No bytes before the measured size is reached means the file became shorter meanwhile;
        // without this test the loop would not end.
        if (read == 0)
            return fail(ERROR_HANDLE_EOF);
        done += read;
    }
    return true;
}

// The headers and the table, every offset and length checked.
bool parse(Image& image)
{
    const auto& b = image.bytes;
    if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z')
        return fail(ERROR_BAD_EXE_FORMAT);
    // Kept in 64 bits so that adding 24 to a value near 0xFFFFFFFF cannot wrap past the size
    // check.
    const uint64_t pe = read32(b, 0x3C);
    if (pe + 24 > b.size() || std::memcmp(&b[size_t(pe)], "PE\0\0", 4) != 0)
        return fail(ERROR_BAD_EXE_FORMAT);
    // The optional header follows the 4-byte signature and the 20-byte file header, whose field at
    // 16 (20 from the signature) gives its size.
    const size_t optional = size_t(pe) + 24;
    const size_t optionalSize = read16(b, size_t(pe) + 20);
    if (optional + optionalSize > b.size() || optionalSize < 2)
        return fail(ERROR_BAD_EXE_FORMAT);
    size_t countOffset, directories;
    // The two formats differ in where the directories begin, but the checksum field is at offset
    // 64 in both.
    switch (read16(b, optional)) {
    case 0x10B: // PE32
        countOffset = optional + 92;
        directories = optional + 96;
        break;
    case 0x20B: // PE32+
        countOffset = optional + 108;
        directories = optional + 112;
        break;
    default:
        return fail(ERROR_BAD_EXE_FORMAT);
    }
    image.checksumOffset = optional + 64;
    image.directoryOffset = directories + 8 * kSecurityDirectory;
    // The header must be long enough to hold the directory's 8 bytes and must also count it. For
    // PE32 that means at least 96 + 32 + 8 = 136 bytes of optional header, and a count of 5 or
    // more.
    if (image.directoryOffset + 8 > optional + optionalSize || read32(b, countOffset) <= kSecurityDirectory)
        return fail(ERROR_BAD_EXE_FORMAT);

    image.tableStart = read32(b, image.directoryOffset);
    image.tableSize = read32(b, image.directoryOffset + 4);
    image.entries.clear();
    if (image.tableSize == 0)
        return true;
    const uint64_t end = uint64_t(image.tableStart) + image.tableSize;
    // A table may not begin inside the headers: store cuts the bytes at tableStart and then writes
    // the directory and checksum fields, which must still be there.
    if (image.tableStart < optional + optionalSize || end > b.size() || image.tableStart % 8 != 0)
        return fail(ERROR_INVALID_DATA);
    // Steps by the padded length. A length below 8 is refused, so each round moves forward. The
    // last entry's padding may be left out of the table: at then passes end and the loop stops.
    for (uint64_t at = image.tableStart; at < end;) {
        if (at + WIN_CERTIFICATE_HEADER_SIZE > end)
            return fail(ERROR_INVALID_DATA);
        const DWORD length = read32(b, size_t(at));
        if (length < WIN_CERTIFICATE_HEADER_SIZE || at + length > end)
            return fail(ERROR_INVALID_DATA);
        image.entries.push_back({DWORD(at), length});
        at = align8(at + length);
    }
    return true;
}

bool load(HANDLE file, Image& image)
{
    return readAll(file, image.bytes) && parse(image);
}

// The table laid anew from the entries' bytes, the directory and checksum
// updated, and the file rewritten.
bool store(HANDLE file, Image& image, const std::vector<std::vector<BYTE>>& entries)
{
    std::vector<BYTE>& b = image.bytes;
    // Without a table the new one starts after everything, 8-byte aligned.
    const uint64_t start = image.tableSize ? image.tableStart : align8(b.size());
    // Checked before the resize, because the directory holds the start as a 32-bit value.
    if (start > 0xFFFFFFFF)
        return fail(ERROR_FILE_TOO_LARGE);
    // Cuts off the old table, or pads the file with zeros up to the new one's start. With no
    // table, 1001 bytes grow to 1008; a 13-byte entry then ends at 1021 and is padded to 1024,
    // giving a table size of 16.
    b.resize(size_t(start));
    for (const auto& entry : entries) {
        b.insert(b.end(), entry.begin(), entry.end());
        b.resize(size_t(align8(b.size())));
    }
    if (b.size() > 0xFFFFFFFF)
        return fail(ERROR_FILE_TOO_LARGE);
    const DWORD size = DWORD(b.size() - start);
    // When no entry is left both directory fields become 0, which parse reads as no table.
    write32(b, image.directoryOffset, size ? DWORD(start) : 0);
    write32(b, image.directoryOffset + 4, size);
    // Must come after the directory is written, because those bytes are part of the sum.
    write32(b, image.checksumOffset, PEChecksum(b.data(), b.size(), image.checksumOffset));

    LARGE_INTEGER zero{};
    DWORD written = 0;
    // The end of file is set at the position reached by the write, which drops the old tail when
    // the table has shrunk.
    if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) || !WriteFile(file, b.data(), DWORD(b.size()), &written, nullptr)
        || !SetEndOfFile(file))
        return false;
    SetLastError(ERROR_SUCCESS);
    return true;
}

// Gives a copy, which store needs: it cuts the old table out of image.bytes before it adds the
// entries. The range was checked by parse.
std::vector<BYTE> entryBytes(const Image& image, const Entry& entry)
{
    const auto first = image.bytes.begin() + entry.offset;
    return std::vector<BYTE>(first, first + entry.length);
}

} // namespace

// Adds little-endian 16-bit words and folds the carry back in after each. An odd last byte is
// paired with zero: the bytes 01 02 03, with the checksum field elsewhere, give 0x0201 + 0x0003 =
// 0x0204, plus the length 3 = 0x0207.
DWORD PEChecksum(const BYTE* image, size_t size, size_t checksumOffset)
{
    uint64_t sum = 0;
    const auto byteAt = [&](size_t i) -> DWORD {
        if (i >= size || (i >= checksumOffset && i < checksumOffset + 4))
            return 0;
        return image[i];
    };
    for (size_t i = 0; i < size; i += 2) {
        sum += byteAt(i) | byteAt(i + 1) << 8;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return DWORD(sum + size);
}

BOOL ImageEnumerateCertificates(HANDLE file, WORD typeFilter, DWORD* certificateCount, DWORD* indices,
                                DWORD indexCount)
{
    Image image;
    if (!certificateCount)
        return fail(ERROR_INVALID_PARAMETER);
    if (!load(file, image))
        return FALSE;
    DWORD count = 0;
    for (DWORD i = 0; i < image.entries.size(); ++i) {
        const WORD type = read16(image.bytes, image.entries[i].offset + 6);
        if (typeFilter != CERT_SECTION_TYPE_ANY && type != typeFilter)
            continue;
        // Counting goes on when indices is null or full, so the caller learns how much room it
        // needs. The index stored is the position in the whole table, which the other calls
        // expect, not the position among the matches.
        if (indices && count < indexCount)
            indices[count] = i;
        ++count;
    }
    *certificateCount = count;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL ImageGetCertificateHeader(HANDLE file, DWORD index, WIN_CERTIFICATE* header)
{
    Image image;
    if (!header)
        return fail(ERROR_INVALID_PARAMETER);
    if (!load(file, image))
        return FALSE;
    if (index >= image.entries.size())
        return fail(ERROR_INVALID_PARAMETER);
    // Copies just the 8 header bytes; the first data byte in the caller's structure is left alone.
    std::memcpy(header, image.bytes.data() + image.entries[index].offset, WIN_CERTIFICATE_HEADER_SIZE);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL ImageGetCertificateData(HANDLE file, DWORD index, WIN_CERTIFICATE* certificate, DWORD* requiredLength)
{
    Image image;
    if (!requiredLength)
        return fail(ERROR_INVALID_PARAMETER);
    if (!load(file, image))
        return FALSE;
    if (index >= image.entries.size())
        return fail(ERROR_INVALID_PARAMETER);
    const Entry& entry = image.entries[index];
    // A null certificate is the way to ask for the length: the call fails, but *requiredLength
    // then holds what the next call must supply.
    if (!certificate || *requiredLength < entry.length) {
        *requiredLength = entry.length;
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(certificate, image.bytes.data() + entry.offset, entry.length);
    *requiredLength = entry.length;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL ImageAddCertificate(HANDLE file, WIN_CERTIFICATE* certificate, DWORD* index)
{
    Image image;
    if (!certificate || !index || certificate->dwLength < WIN_CERTIFICATE_HEADER_SIZE)
        return fail(ERROR_INVALID_PARAMETER);
    if (!load(file, image))
        return FALSE;
    if (!image.TableIsLast())
        return fail(ERROR_NOT_SUPPORTED);
    std::vector<std::vector<BYTE>> entries;
    for (const Entry& entry : image.entries)
        entries.push_back(entryBytes(image, entry));
    // The caller's memory must hold dwLength bytes from certificate on, as that many are copied.
    const auto* data = reinterpret_cast<const BYTE*>(certificate);
    entries.emplace_back(data, data + certificate->dwLength);
    if (!store(file, image, entries))
        return FALSE;
    *index = DWORD(entries.size() - 1);
    return TRUE;
}

BOOL ImageRemoveCertificate(HANDLE file, DWORD index)
{
    Image image;
    if (!load(file, image))
        return FALSE;
    if (index >= image.entries.size())
        return fail(ERROR_INVALID_PARAMETER);
    if (!image.TableIsLast())
        return fail(ERROR_NOT_SUPPORTED);
    // Entries after the removed one move down by one, so indexes obtained earlier no longer fit.
    std::vector<std::vector<BYTE>> entries;
    for (DWORD i = 0; i < image.entries.size(); ++i)
        if (i != index)
            entries.push_back(entryBytes(image, image.entries[i]));
    return store(file, image, entries);
}

} // namespace win32
