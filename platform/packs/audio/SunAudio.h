// Sun audio files (".snd" header, big-endian) as the call loggers write
// them: 8-bit G.711 mu-law, mono. The header is outside input, so every
// field is checked against the file it came with.
#pragma once

#include "rtl/SysUtils.h"
#include "rtl/UString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace rtl {
class TStream;
}

namespace audio {

// A file that is no playable Sun audio file.
class EAudioFileError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

constexpr uint32_t SunEncodingMuLaw = 1;
constexpr size_t SunHeaderSize = 24;

struct TSunHeader {
    uint32_t dataOffset = 0; // where the samples begin
    uint64_t dataSize = 0;   // bytes of samples, as far as the file holds them
    uint32_t encoding = 0;
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
};

// Reads the header at the start of bytes, for a file of fileSize bytes.
// A data size of FF FF FF FF (a logger still writing) or one past the end of
// the file means "to the end". EAudioFileError for anything else that does
// not fit; the encoding is reported, not checked.
TSunHeader ParseSunHeader(std::span<const uint8_t> bytes, uint64_t fileSize);

// G.711 mu-law to 16-bit linear.
int16_t MuLawToLinear(uint8_t value);

// A mu-law Sun file opened for playing: read in blocks, so memory does not
// grow with the file; another encoding or more than one channel is an
// EAudioFileError. Opened shared, as a logger may still be writing it.
class TSunAudioFile {
public:
    explicit TSunAudioFile(const rtl::UnicodeString& fileName);
    ~TSunAudioFile();

    const TSunHeader& Header() const { return header_; }
    uint32_t SampleRate() const { return header_.sampleRate; }
    uint64_t Frames() const { return header_.dataSize; }
    uint64_t Position() const { return position_; }
    // Moves to frame (clamped to Frames()).
    void Seek(uint64_t frame);
    // Decodes up to out.size() frames from the position; returns how many.
    // Fewer at the end, and when the file was cut short meanwhile.
    size_t Read(std::span<int16_t> out);

private:
    std::unique_ptr<rtl::TStream> stream_;
    TSunHeader header_;
    uint64_t position_ = 0;
    // Read from the file ahead of the position: bytes [taken_, buffered_).
    std::array<uint8_t, 32768> buffer_;
    size_t buffered_ = 0;
    size_t taken_ = 0;
};

} // namespace audio
