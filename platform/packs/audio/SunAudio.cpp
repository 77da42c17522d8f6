/*
 * Turns a mono mu-law file into 16-bit samples. The constructor reads the fixed header, has it
 * checked, and seeks to the first sample; Read then decodes through a table from a block buffer.
 * One byte is one frame, so frame counts serve directly as byte counts. The position, the stream's
 * place and the buffer must move together, so a jump has to go through Seek.
 */
#include "packs/audio/SunAudio.h"

#include "rtl/Streams.h"

#include <algorithm>
#include <array>

namespace audio {

namespace {

constexpr uint32_t InProgressSize = 0xFFFFFFFF;
// Rates a telephone recording could have; anything else is a damaged header.
constexpr uint32_t MinRate = 1000;
constexpr uint32_t MaxRate = 192000;

// The caller must have checked that four bytes exist from at. The bytes are widened before the
// shift, since 0xFF << 24 would overflow an int.
uint32_t bigEndian(std::span<const uint8_t> bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

const std::array<int16_t, 256> muLawTable = [] {
    std::array<int16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // Mu-law bytes are stored inverted. For 0x00, u is 0xFF, the exponent 7 and the magnitude
        // (120 + 132) << 7 = 32256, giving 132 - 32256 = -32124; 0xFF gives 0.
        const int u = ~i & 0xFF;
        const int exponent = (u >> 4) & 7;
        const int magnitude = (((u & 0x0F) << 3) + 0x84) << exponent;
        table[size_t(i)] = int16_t((u & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
    }
    return table;
}();

} // namespace

int16_t MuLawToLinear(uint8_t value)
{
    return muLawTable[value];
}

TSunHeader ParseSunHeader(std::span<const uint8_t> bytes, uint64_t fileSize)
{
    if (bytes.size() < SunHeaderSize || fileSize < SunHeaderSize)
        throw EAudioFileError(u"Not a Sun audio file: shorter than its header");
    if (bytes[0] != '.' || bytes[1] != 's' || bytes[2] != 'n' || bytes[3] != 'd')
        throw EAudioFileError(u"Not a Sun audio file: no \".snd\" mark");
    TSunHeader header;
    header.dataOffset = bigEndian(bytes, 4);
    const uint32_t dataSize = bigEndian(bytes, 8);
    header.encoding = bigEndian(bytes, 12);
    header.sampleRate = bigEndian(bytes, 16);
    header.channels = bigEndian(bytes, 20);
    // An offset equal to the file size passes and gives a file of no frames. This check also keeps
    // the subtraction below from wrapping.
    if (header.dataOffset < SunHeaderSize || header.dataOffset > fileSize)
        throw EAudioFileError(u"Damaged Sun audio header: data offset %u outside the file", {header.dataOffset});
    if (header.sampleRate < MinRate || header.sampleRate > MaxRate)
        throw EAudioFileError(u"Damaged Sun audio header: sample rate %u", {header.sampleRate});
    if (header.channels == 0)
        throw EAudioFileError(u"Damaged Sun audio header: no channels");
    const uint64_t available = fileSize - header.dataOffset;
    // With 1000 bytes after the offset, a stated 5000 becomes 1000. The marker is tested
    // separately because more than 4 GB of samples would exceed it.
    header.dataSize = (dataSize == InProgressSize || dataSize > available) ? available : dataSize;
    return header;
}

TSunAudioFile::TSunAudioFile(const rtl::UnicodeString& fileName)
{
    stream_ = std::make_unique<rtl::TFileStream>(fileName, rtl::fmOpenRead | rtl::fmShareDenyNone);
    std::array<uint8_t, SunHeaderSize> bytes{};
    const int read = stream_->Read(bytes.data(), int(bytes.size()));
    // A failed read counts as zero bytes, so it ends in the parser's "shorter than its header"
    // error.
    header_ = ParseSunHeader(std::span(bytes.data(), size_t(std::max(read, 0))), uint64_t(stream_->Size()));
    if (header_.encoding != SunEncodingMuLaw)
        throw EAudioFileError(u"Unsupported Sun audio encoding %u: only 8-bit mu-law (1) plays", {header_.encoding});
    if (header_.channels != 1)
        throw EAudioFileError(u"Unsupported Sun audio file: %u channels, only mono plays", {header_.channels});
    Seek(0);
}

TSunAudioFile::~TSunAudioFile() = default;

void TSunAudioFile::Seek(uint64_t frame)
{
    position_ = std::min(frame, Frames());
    stream_->Seek(int64_t(header_.dataOffset + position_), rtl::soBeginning);
    // Emptying the buffer makes the next Read fetch from the new place instead of serving old
    // bytes.
    buffered_ = taken_ = 0;
}

size_t TSunAudioFile::Read(std::span<int16_t> out)
{
    size_t done = 0;
    while (done < out.size() && position_ < Frames()) {
        if (taken_ == buffered_) {
            // The player asks for 20 ms at a time: the file is read in
            // larger parts, not with a system call for each.
            const size_t want = size_t(std::min<uint64_t>(buffer_.size(), Frames() - position_));
            const int got = stream_->Read(buffer_.data(), int(want));
            // Samples already decoded are still returned, and the position stays put, so a later
            // call tries the file again.
            if (got <= 0)
                break;
            buffered_ = size_t(got);
            taken_ = 0;
        }
        const size_t count = std::min(out.size() - done, buffered_ - taken_);
        for (size_t i = 0; i < count; ++i)
            out[done + i] = muLawTable[buffer_[taken_ + i]];
        taken_ += count;
        done += count;
        position_ += count;
    }
    return done;
}

} // namespace audio
