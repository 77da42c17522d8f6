/*
 * Checks the clip list, then the finished files: the built folder is read and compared byte for
 * byte with a fresh run in a temporary folder. The header fields are decoded here by hand and not
 * through the encoder, so a mistake in the encoder would show.
 */
#include "clipgen/Clips.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, which the size assertion below then rejects.
std::vector<uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Needs four bytes from at onwards; 00 00 04 00 gives 4 * 256 = 1024.
uint32_t bigEndian(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8
         | bytes[at + 3];
}

} // namespace

TEST(Clips, NamesAndPhrases)
{
    const std::vector<clipgen::Clip> clips = clipgen::timestampClips();
    ASSERT_EQ(clips.size(), 178u);
    std::set<std::string> names;
    for (const clipgen::Clip& clip : clips)
        names.insert(clip.fileName);
    // A set drops duplicates, so equal sizes mean that no clip overwrites another.
    EXPECT_EQ(names.size(), clips.size());
    const std::pair<const char*, const char*> expected[] = {
        {"jan.au", "January"}, {"nov.au", "November"}, {"00.au", "0"}, {"05.au", "5"},
        {"59.au", "59"},       {"1995.au", "1995"},    {"2099.au", "2099"},
        {"eor.au", "end of recording"}};
    for (const auto& [name, phrase] : expected) {
        auto it = std::find_if(clips.begin(), clips.end(),
                               [&](const clipgen::Clip& c) { return c.fileName == name; });
        ASSERT_NE(it, clips.end()) << name;
        EXPECT_EQ(it->phrase, phrase) << name;
    }
}

// The clips beside the program are valid Sun files of spoken audio, and a
// second run speaks the very same bytes.
TEST(Clips, BuiltFolderHoldsValidClipsThatARunRepeatsExactly)
{
    const fs::path built = RINGSIFT_CLIP_FOLDER;
    testsupport::TempFolder again("clips");
    clipgen::generateClips(again.path(), 8);
    for (const clipgen::Clip& clip : clipgen::timestampClips()) {
        const std::vector<uint8_t> bytes = readFile(built / clip.fileName);
        // Also guards the header reads and the iterator arithmetic below, which need at least 1024
        // bytes.
        ASSERT_GT(bytes.size(), 1024u + 1600u) << clip.fileName << ": under 0.2 s of audio";
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), ".snd");
        EXPECT_EQ(bigEndian(bytes, 4), 1024u);
        EXPECT_EQ(bigEndian(bytes, 8), bytes.size() - 1024) << clip.fileName;
        // In a Sun header, encoding 1 is 8-bit mu-law.
        EXPECT_EQ(bigEndian(bytes, 12), 1u);
        EXPECT_EQ(bigEndian(bytes, 16), 8000u);
        EXPECT_EQ(bigEndian(bytes, 20), 1u);
        // Speech, not silence: some samples reach mu-law segment 4 (|x| >= 1024).
        EXPECT_TRUE(std::any_of(bytes.begin() + 1024, bytes.end(),
                                [](uint8_t b) { return ((~b >> 4) & 7) >= 4; }))
            << clip.fileName;
        EXPECT_TRUE(readFile(again.path(clip.fileName)) == bytes) << clip.fileName;
    }
    // Hidden entries are counted too, so a leftover .part file would fail here.
    EXPECT_EQ(std::distance(fs::directory_iterator(again.path()), fs::directory_iterator()), 178);
}
