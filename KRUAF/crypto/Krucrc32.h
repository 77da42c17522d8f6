// CRC-32 of IEEE 802.3 (the checksum of zlib, PNG and ZIP) over buffers,
// UTF-16 texts and streams. The buffer form chains: the checksum of A
// followed by B is the buffer form over B started with the checksum of A.
#pragma once

#include "rtl/UString.h"

#include <cstdint>

namespace rtl {
class TStream;
}

namespace Nkruaf {

// Entry i: eight steps of c = (c >> 1) ^ (0xEDB88320 if the bit shifted out
// was 1), from c = i. A compile-time constant shared by every TKRUCRC32.
struct TKRUCRC32Table {
    std::uint32_t Entries[256];
};

class TKRUCRC32 {
public:
    TKRUCRC32();
    TKRUCRC32(const TKRUCRC32& other);
    TKRUCRC32& operator=(const TKRUCRC32& other);
    void Swap(TKRUCRC32& other) noexcept;

    void Reset() { CRCValue = 0; }
    // The result of the last whole computation.
    std::uint32_t GetCRCValue() const { return CRCValue; }

    // Continues crc over length bytes; CRCValue is not touched. Null data
    // gives 0, length 0 gives crc; a negative length raises
    // EKRUInvalidParameter.
    static std::uint32_t GetCRC(std::uint32_t crc, const unsigned char* data, int length);
    // The checksum of the buffer, kept as CRCValue.
    std::uint32_t GetCRC(const void* data, const int length);
    // Over the text's UTF-16LE code units, no terminator.
    std::uint32_t GetCRC(const rtl::UnicodeString& text);
    // From the current position (or the start) to the end; a stream already
    // at its end gives 0. A stream that stops delivering before its end
    // raises EReadError. restorePosition puts the position back, also then.
    std::uint32_t GetCRC(rtl::TStream* stream, bool fromStart, bool restorePosition);

    static const TKRUCRC32Table& SharedTable();

private:
    const TKRUCRC32Table* Table;
    std::uint32_t CRCValue = 0;
};

} // namespace Nkruaf
