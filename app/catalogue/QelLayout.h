// Where the loggers put their fields in a recording, and bounded readers
// for them. Every reader is given the number of bytes actually there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qel {

// The fixed header: the first 1024 bytes.
inline constexpr size_t kHeaderSize = 1024;
inline constexpr size_t kDataOffset = 4;     // big-endian; where the audio begins
inline constexpr size_t kDataSize = 8;       // big-endian; 0xFFFFFFFF while recording
inline constexpr size_t kSampleRate = 16;    // big-endian
inline constexpr size_t kChannelLabel = 304; // "CHANNEL" when a channel name follows
inline constexpr size_t kChannelName = 312;
inline constexpr size_t kDate = 352;         // "yyyymmdd", or at 353 behind a NUL
inline constexpr size_t kTime = 372;         // "hhnnss", or at 373 behind a NUL
inline constexpr size_t kDirection = 636;
inline constexpr size_t kNumber = 647;       // behind up to three ':'
inline constexpr size_t kModel = 700;
inline constexpr size_t kExtLength = 760;    // little-endian

// The extended header: entries from offset 1024, each behind a 32-byte
// entry header (length E, signature, label, data length n).
inline constexpr std::uint32_t kExtendedMax = 20480;
inline constexpr std::uint32_t kEntryHeaderSize = 32;
inline constexpr size_t kLabelSize = 16;
inline constexpr const char* kCurrentSignature = "QELEX2";
inline constexpr const char* kCidNameLabel = "CID_NAME       :";
inline constexpr const char* kIncomingCidLabel = "INCOMING_CID   :";
inline constexpr const char* kOutgoingDtmfLabel = "OUTGOING_DTMF  :";
inline constexpr const char* kNotesLabel = "NOTES          :";
inline constexpr const char* kEndLabel = "QELFID         :";

// Zero for the bytes beyond size.
inline std::uint32_t bigEndian32(const std::uint8_t* bytes, size_t size, size_t at)
{
    std::uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = v << 8 | (at + i < size ? bytes[at + i] : 0);
    return v;
}

inline std::uint32_t littleEndian32(const std::uint8_t* bytes, size_t size, size_t at)
{
    std::uint32_t v = 0;
    for (size_t i = 4; i-- > 0;)
        v = v << 8 | (at + i < size ? bytes[at + i] : 0);
    return v;
}

// The text at `at`, at most max bytes, up to the first NUL, never past
// size; a view into bytes.
inline std::string_view textAt(const std::uint8_t* bytes, size_t size, size_t at, size_t max)
{
    if (at >= size)
        return {};
    const size_t room = std::min(size - at, max);
    const char* begin = reinterpret_cast<const char*>(bytes + at);
    const void* nul = std::memchr(begin, 0, room);
    return std::string_view(begin, nul ? size_t(static_cast<const char*>(nul) - begin) : room);
}

} // namespace qel
