/*
 * Checks Sun audio reading from the single byte up to the whole file. Mu-law decoding is held
 * against fixed values and against the encoder that also makes the test tones, so a mistake shared
 * by both would still meet the fixed table. Header parsing is tried on byte arrays with one field
 * changed at a time, and the file class on real files in a temporary folder.
 */
#include "packs/audio/SunAudio.h"

#include "SunFiles.h"
#include "recgen/MuLaw.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

using namespace audio;
using audiotest::sunBytes;

TEST(MuLaw, DecodesTheG711Table)
{
    // Reference points of G.711: the extremes, both zeros, each segment's edge.
    const std::pair<uint8_t, int16_t> cases[] = {
        {0x00, -32124}, {0x80, 32124}, {0xFF, 0},    {0x7F, 0},    {0x0F, -16764},
        {0x70, -120},   {0xF0, 120},   {0x7E, -8},   {0xFE, 8},    {0x5F, -396},
    };
    // The code is printed as an int, since a uint8_t would come out as a character.
    for (auto [code, linear] : cases)
        EXPECT_EQ(MuLawToLinear(code), linear) << int(code);
}

TEST(MuLaw, AgreesWithTheGeneratorsEncoderForAll256Values)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        const int16_t linear = MuLawToLinear(uint8_t(code));
        // 0x7F is mu-law's negative zero; the encoder writes zero as 0xFF.
        const uint8_t expected = code == 0x7F ? 0xFF : uint8_t(code);
        EXPECT_EQ(recgen::muLawEncode(linear), expected) << code;
        // Codes 0x00 to 0x7E climb from -32124 to -8, so each must decode to more than the code
        // before it.
        if (code > 0 && code < 0x7F) {
            EXPECT_LT(MuLawToLinear(uint8_t(code - 1)), linear) << "monotonic below zero at " << code;
        }
    }
}

TEST(SunHeader, AcceptsOnlyHeadersThatFitTheFile)
{
    const std::vector<uint8_t> data(100, 0xFF);
    // Overwrites one four-byte header field of a valid 124-byte file (24 header, 100 data): offset
    // 4 is the data offset, 8 the data size, 16 the rate and 20 the channels.
    auto with = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = sunBytes(data);
        audiotest::putBigEndian(bytes, at, value);
        return bytes;
    };
    std::vector<uint8_t> badMagic = sunBytes(data);
    badMagic[1] = 'S';
    std::vector<uint8_t> shortHeader = sunBytes(data);
    // One byte less than the 24 a header needs.
    shortHeader.resize(23);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"shorter than a header", shortHeader},
        {"no magic", badMagic},
        {"data inside the header", with(4, 23)},
        {"data past the end", with(4, 125)},
        {"no rate", with(16, 0)},
        {"absurd rate", with(16, 0xFFFFFFFF)},
        {"no channels", with(20, 0)},
    };
    for (const auto& c : bad)
        EXPECT_THROW(ParseSunHeader(c.bytes, c.bytes.size()), EAudioFileError) << c.what;

    // A size that is unknown or too large is cut to the bytes present. A data offset of 124 equals
    // the file size and is valid with no data, while 125 above is refused.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t dataSize;
    } good[] = {
        {"size as written", with(8, 60), 60},
        {"still recording", with(8, 0xFFFFFFFF), 100},
        {"size past the end", with(8, 5000), 100},
        {"data offset at the end", with(4, 124), 0},
    };
    for (const auto& c : good) {
        const TSunHeader header = ParseSunHeader(c.bytes, c.bytes.size());
        EXPECT_EQ(header.dataSize, c.dataSize) << c.what;
        EXPECT_EQ(header.sampleRate, 8000u);
    }
}

TEST(SunAudioFile, StreamsDecodedSamplesAndRefusesOtherEncodings)
{
    testsupport::TempFolder folder;
    // Steps of 7 modulo 256 give 256 different bytes before repeating, so a read that is off by a
    // few samples shows.
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    audiotest::writeFile(folder.path("ok.au"), sunBytes(data));
    audiotest::writeFile(folder.path("alaw.au"), sunBytes(data, 27));
    audiotest::writeFile(folder.path("stereo.au"), sunBytes(data, 1, 8000, 2));

    TSunAudioFile file(folder.Wide("ok.au"));
    EXPECT_EQ(file.Frames(), 10000u);
    // The buffer is smaller than the file, so 10000 frames arrive as 6000, then 4000, then 0 at
    // the end.
    std::vector<int16_t> out(6000);
    ASSERT_EQ(file.Read(out), 6000u);
    EXPECT_EQ(out[5999], MuLawToLinear(data[5999]));
    ASSERT_EQ(file.Read(out), 4000u);
    EXPECT_EQ(out[0], MuLawToLinear(data[6000]));
    EXPECT_EQ(file.Read(out), 0u);
    // A seek past the end stops at frame 10000.
    file.Seek(20000);
    EXPECT_EQ(file.Position(), 10000u);
    file.Seek(3);
    file.Read(std::span(out.data(), 1));
    EXPECT_EQ(out[0], MuLawToLinear(data[3]));

    // Caught by hand because the message must name the encoding, which EXPECT_THROW cannot check.
    try {
        TSunAudioFile alaw(folder.Wide("alaw.au"));
        FAIL() << "a-law accepted";
    } catch (const EAudioFileError& e) {
        EXPECT_NE(e.Message.Pos(u"encoding 27"), 0) << e.Message;
    }
    EXPECT_THROW(TSunAudioFile(folder.Wide("stereo.au")), EAudioFileError);
    EXPECT_THROW(TSunAudioFile(folder.Wide("missing.au")), rtl::Exception);
}
