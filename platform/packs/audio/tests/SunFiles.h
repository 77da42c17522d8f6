// Sun audio files written for the tests.
#pragma once

#include "recgen/MuLaw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

namespace audiotest {

// Writes the most significant byte first, so 24 becomes 00 00 00 18 in hex. The four bytes from at
// must already exist; the vector is not grown.
inline void putBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// A 24-byte header followed by data.
inline std::vector<uint8_t> sunBytes(const std::vector<uint8_t>& data, uint32_t encoding = 1, uint32_t rate = 8000,
                                     uint32_t channels = 1, uint32_t dataSize = 0xFFFFFFFF)
{
    std::vector<uint8_t> bytes(24 + data.size());
    bytes[0] = '.', bytes[1] = 's', bytes[2] = 'n', bytes[3] = 'd';
    putBigEndian(bytes, 4, 24);
    // The default, all bits set, stands for a size not yet known; the header test expects the
    // parser to use the rest of the file then.
    putBigEndian(bytes, 8, dataSize);
    putBigEndian(bytes, 12, encoding);
    putBigEndian(bytes, 16, rate);
    putBigEndian(bytes, 20, channels);
    std::copy(data.begin(), data.end(), bytes.begin() + 24);
    return bytes;
}

inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// seconds of a 440 Hz tone at 8000 Hz, mu-law.
inline std::vector<uint8_t> toneData(double seconds, double frequency = 440)
{
    std::vector<uint8_t> data(size_t(seconds * 8000));
    // The first 8000 is the amplitude, about a quarter of the 16-bit range; the last is the sample
    // rate.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = recgen::muLawEncode(int16_t(8000 * std::sin(2 * std::numbers::pi * frequency * double(i) / 8000)));
    return data;
}

} // namespace audiotest
