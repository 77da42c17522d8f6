#include "crypto/Krucrc32.h"

#include "crypto/Krucryptsupport.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/Streams.h"

#include <array>
#include <utility>
#include <vector>

namespace Nkruaf {

namespace {

constexpr TKRUCRC32Table makeTable()
{
    TKRUCRC32Table table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0);
        table.Entries[i] = c;
    }
    return table;
}

constexpr TKRUCRC32Table Table0 = makeTable();

// Slicing by eight: slice k gives the effect of a byte followed by k zero
// bytes, so eight bytes take eight independent look-ups.
using TSlices = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr TSlices makeSlices()
{
    TSlices slices{};
    for (int i = 0; i < 256; ++i)
        slices[0][i] = Table0.Entries[i];
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i) {
            const std::uint32_t c = slices[k - 1][i];
            slices[k][i] = (c >> 8) ^ Table0.Entries[c & 0xff];
        }
    return slices;
}

constexpr TSlices Slices = makeSlices();

constexpr int StreamChunk = 65535;

std::uint32_t loadLE32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint32_t update(std::uint32_t crc, const unsigned char* p, std::size_t n)
{
    std::uint32_t c = ~crc;
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t lo = c ^ loadLE32(p);
        const std::uint32_t hi = loadLE32(p + 4);
        c = (Slices[7][lo & 0xff] ^ Slices[6][(lo >> 8) & 0xff]) ^ (Slices[5][(lo >> 16) & 0xff] ^ Slices[4][lo >> 24]) ^
            ((Slices[3][hi & 0xff] ^ Slices[2][(hi >> 8) & 0xff]) ^ (Slices[1][(hi >> 16) & 0xff] ^ Slices[0][hi >> 24]));
    }
    for (; n; --n, ++p)
        c = Table0.Entries[(c ^ *p) & 0xff] ^ (c >> 8);
    return ~c;
}

} // namespace

const TKRUCRC32Table& TKRUCRC32::SharedTable()
{
    return Table0;
}

TKRUCRC32::TKRUCRC32() : Table(&Table0) {}

TKRUCRC32::TKRUCRC32(const TKRUCRC32& other) : Table(&Table0), CRCValue(other.CRCValue) {}

TKRUCRC32& TKRUCRC32::operator=(const TKRUCRC32& other)
{
    TKRUCRC32 copy(other);
    Swap(copy);
    return *this;
}

void TKRUCRC32::Swap(TKRUCRC32& other) noexcept
{
    std::swap(CRCValue, other.CRCValue);
}

std::uint32_t TKRUCRC32::GetCRC(std::uint32_t crc, const unsigned char* data, int length)
{
    if (!data)
        return 0;
    if (length < 0)
        throw EKRUInvalidParameter();
    return length ? update(crc, data, std::size_t(length)) : crc;
}

std::uint32_t TKRUCRC32::GetCRC(const void* data, const int length)
{
    CRCValue = GetCRC(0, static_cast<const unsigned char*>(data), length);
    return CRCValue;
}

std::uint32_t TKRUCRC32::GetCRC(const rtl::UnicodeString& text)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(std::size_t(text.Length()) * 2);
    for (char16_t unit : text.view()) {
        bytes.push_back(static_cast<unsigned char>(unit));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    CRCValue = update(0, bytes.data(), bytes.size());
    return CRCValue;
}

std::uint32_t TKRUCRC32::GetCRC(rtl::TStream* stream, bool fromStart, bool restorePosition)
{
    CryptSupport::RunRestoringPosition(stream, stream->Position(), restorePosition, [&] {
        if (fromStart)
            stream->SetPosition(0);
        Reset();
        CryptSupport::TKRUWipedBuffer chunk(StreamChunk);
        CryptSupport::ReadToEnd(stream, chunk, [this](const unsigned char* data, std::uint32_t size) {
            CRCValue = update(CRCValue, data, size);
        });
    });
    return CRCValue;
}

} // namespace Nkruaf
