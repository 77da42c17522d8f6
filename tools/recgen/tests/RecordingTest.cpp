/*
 * Pins the byte layout that encodeRecording produces by reading results back at fixed offsets. A
 * recording is a 1024-byte header, then the extension entries, then the audio. Numbers at the
 * front of the header are big-endian, while the extension lengths are little-endian, so there is a
 * reader for each. Further tests cover lengths that contradict the content, files cut short and
 * text too long for its field, and the last one checks the mu-law encoder alone.
 */
#include "recgen/MuLaw.h"
#include "recgen/Recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace recgen;

namespace {

// Each byte is widened before the shift, because a plain byte would become a signed int and 0xFF
// shifted by 24 would not fit. The index at + 3 must lie within b.
uint32_t bigEndian(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

uint32_t littleEndian(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// NUL bytes are copied along, so comparisons can cover terminators and fill bytes as well.
std::string text(const std::vector<uint8_t>& b, size_t at, size_t size)
{
    return std::string(b.begin() + at, b.begin() + at + size);
}

} // namespace

TEST(Recording, FixedHeaderFieldsAtTheirOffsets)
{
    RecordingPlan plan = recording("Line 7", "20091231", "235959-x.au");
    plan.number = "2125550147";
    plan.ext = {ExtEntry::cidName("ALICE"), ExtEntry::end()};
    const std::vector<uint8_t> audio(100, kMuLawSilence);
    const EncodedRecording r = encodeRecording(plan, audio);
    const std::vector<uint8_t>& b = r.bytes;

    // An entry takes 32 bytes plus the room for its data. The name has 128 bytes of room and the
    // end marker none, so 160 + 32 = 192.
    const uint32_t ext = 32 + 128 + 32;
    ASSERT_EQ(b.size(), 1024 + ext + 100);
    EXPECT_EQ(text(b, 0, 4), ".snd");
    // The data offset counts from the start of the file: 1024 + 192 = 1216.
    EXPECT_EQ(bigEndian(b, 4), 1024 + ext);
    EXPECT_EQ(bigEndian(b, 8), 100u);
    // In the .snd format, encoding 1 means 8-bit mu-law.
    EXPECT_EQ(bigEndian(b, 12), 1u);
    EXPECT_EQ(bigEndian(b, 16), 8000u);
    // The length is given because a string made from the literal alone would stop at the NUL.
    EXPECT_EQ(text(b, 304, 8), std::string("CHANNEL\0", 8));
    EXPECT_EQ(text(b, 312, 7), std::string("Line 7\0", 7));
    EXPECT_EQ(text(b, 352, 9), std::string("20091231\0", 9));
    // The time comes from the first six characters of the name "235959-x.au".
    EXPECT_EQ(text(b, 372, 7), std::string("235959\0", 7));
    EXPECT_EQ(text(b, 636, 3), std::string("in\0", 3));
    // The colon was not set in the plan: it is the default number prefix.
    EXPECT_EQ(text(b, 647, 12), std::string(":2125550147\0", 12));
    EXPECT_EQ(text(b, 700, 5), std::string("VX-8\0", 5));
    EXPECT_EQ(littleEndian(b, 760), ext);
    EXPECT_EQ(r.extLength, ext);
    EXPECT_EQ(b[1024 + ext], kMuLawSilence);
}

TEST(Recording, HeaderVariantsMoveTheirBytes)
{
    RecordingPlan plan = recording("L", "20090301", "100000.au");
    plan.channelLabel = false;
    // A shifted field starts with a NUL and has its text one byte later.
    plan.dateShifted = plan.timeShifted = true;
    plan.direction = "OUT";
    // Written to the header as given, although no audio follows.
    plan.dataSize = kInProgressSize;
    plan.sampleRate = 0;
    const std::vector<uint8_t> b = encodeRecording(plan, {}).bytes;
    // Without the label its bytes stay zero, and the fields behind it keep their offsets.
    EXPECT_EQ(text(b, 304, 7), std::string(7, '\0'));
    // The literal is split after \0, because the digits behind it would otherwise be read as part
    // of the octal escape.
    EXPECT_EQ(text(b, 352, 10), std::string("\0" "20090301\0", 10));
    EXPECT_EQ(text(b, 372, 8), std::string("\0" "100000\0", 8));
    EXPECT_EQ(text(b, 636, 4), std::string("OUT\0", 4));
    EXPECT_EQ(bigEndian(b, 8), 0xFFFFFFFFu);
    EXPECT_EQ(bigEndian(b, 16), 0u);
    EXPECT_EQ(b.size(), 1024u);
}

TEST(Recording, NumberPrefixDecidesWhereTheDigitsStart)
{
    struct Case {
        std::string prefix;
        size_t digitsAt;
    };
    // The field starts at 647 and the digits follow the prefix, so ":::" puts them at 650. The
    // last case is a prefix of one NUL, built by count because the literal "\0" would give an
    // empty string.
    const Case cases[] = {{"", 647}, {":", 648}, {"::", 649}, {":::", 650}, {std::string(1, '\0'), 648}};
    for (const Case& c : cases) {
        RecordingPlan plan = recording("L", "20090301", "100000.au");
        plan.numberPrefix = c.prefix;
        plan.number = "5550142";
        const std::vector<uint8_t> b = encodeRecording(plan, {}).bytes;
        EXPECT_EQ(text(b, 647, c.prefix.size()), c.prefix);
        EXPECT_EQ(text(b, c.digitsAt, 8), std::string("5550142\0", 8)) << "prefix length " << c.prefix.size();
    }
}

TEST(Recording, CurrentLayoutEntriesFollowOneAnother)
{
    RecordingPlan plan = recording("L", "20090301", "100000.au");
    plan.ext = {ExtEntry::cidName("GRACE"), ExtEntry::notes("a\\nb"), ExtEntry::end()};
    // Only the first entry gets another signature, so the second one still shows the default.
    plan.ext[0].signature = "qelex2";
    const std::vector<uint8_t> b = encodeRecording(plan, {}).bytes;

    // The entry length leaves out its own four bytes: 28 more header bytes and 128 of room.
    EXPECT_EQ(littleEndian(b, 1024), 28u + 128);
    EXPECT_EQ(text(b, 1028, 8), std::string("qelex2\0\0", 8));
    // The type fills all 16 bytes, padded with spaces before the colon and with no NUL behind it.
    EXPECT_EQ(text(b, 1036, 16), "CID_NAME       :");
    // The data length counts just the five letters, not the room of 128.
    EXPECT_EQ(littleEndian(b, 1052), 5u);
    EXPECT_EQ(text(b, 1056, 6), std::string("GRACE\0", 6));

    // The length field's four bytes are added to its value to reach the next entry: 1024 + 4 + 156
    // = 1184.
    const size_t notes = 1024 + 4 + 28 + 128;
    EXPECT_EQ(littleEndian(b, notes), 28u + 8192);
    EXPECT_EQ(text(b, notes + 4, 8), std::string("QELEX2\0\0", 8));
    EXPECT_EQ(text(b, notes + 12, 16), "NOTES          :");
    EXPECT_EQ(text(b, notes + 32, 4), "a\\nb");

    // Notes have 8192 bytes of room, so the end marker starts at 1184 + 8224 = 9408.
    const size_t end = notes + 4 + 28 + 8192;
    EXPECT_EQ(littleEndian(b, end), 28u);
    EXPECT_EQ(text(b, end + 12, 16), "QELFID         :");
    EXPECT_EQ(b.size(), end + 32);
    // The header holds the length of all entries together: 160 + 8224 + 32 = 8416.
    EXPECT_EQ(littleEndian(b, 760), end + 32 - 1024);
}

TEST(Recording, HostileLengthsAreWrittenAsGiven)
{
    RecordingPlan plan = recording("L", "20090301", "100000.au");
    plan.ext = {ExtEntry::incomingCid("2125550100"), ExtEntry::cidName("X")};
    // Added to an offset in 32 bits, these values would wrap around. The encoder must place the
    // second entry by the real room of the first, not by these numbers.
    plan.ext[0].entryLength = 0xFFFFFFFC;
    plan.ext[0].dataLength = 0xFFFFFFFF;
    plan.ext[1].room = 1; // packed: the next entry would start right behind the data
    plan.extLength = 0xFFFFFFFF;
    // The second entry starts at 1024 + 32 + 256 = 1312. Twenty more bytes end inside its 32-byte
    // header, and the audio is lost entirely.
    plan.truncateTo = 1024 + 32 + 256 + 20;
    const std::vector<uint8_t> b = encodeRecording(plan, std::vector<uint8_t>(50, 0)).bytes;
    ASSERT_EQ(b.size(), 1024u + 32 + 256 + 20);
    EXPECT_EQ(littleEndian(b, 760), 0xFFFFFFFFu);
    EXPECT_EQ(littleEndian(b, 1024), 0xFFFFFFFCu);
    EXPECT_EQ(littleEndian(b, 1024 + 28), 0xFFFFFFFFu);
    EXPECT_EQ(littleEndian(b, 1024 + 32 + 256), 28u + 1); // second entry, cut inside its header
}

TEST(Recording, OlderLayoutRecordsAndEndOffset)
{
    RecordingPlan plan = recording("L", "20090301", "100000.au");
    plan.extLayout = ExtLayout::Older;
    plan.ext = {ExtEntry::cidName("ALICE"), ExtEntry::outgoingDtmf("95550142"), ExtEntry::incomingCid("5550117"),
                ExtEntry::notes("note")};
    const std::vector<uint8_t> b = encodeRecording(plan, {}).bytes;
    // A name takes 32 + 128 = 160 bytes and the others 32 + 256 = 288, notes included, which have
    // far more room in the current layout. The starts are 1024, 1184, 1472 and 1760.
    const size_t records[] = {1024, 1024 + 160, 1024 + 160 + 288, 1024 + 160 + 288 + 288};
    for (size_t at : records)
        EXPECT_EQ(text(b, at + 4, 8), std::string("QELEX1\0\0", 8));
    EXPECT_EQ(text(b, records[1] + 12, 16), "OUTGOING_DTMF  :");
    EXPECT_EQ(text(b, records[3] + 32, 5), std::string("note\0", 5));
    // In this layout the field holds the file offset where the entries end, 1760 + 288 = 2048, and
    // not their length.
    EXPECT_EQ(littleEndian(b, 760), 1024u + 160 + 288 + 288 + 288);
    EXPECT_EQ(b.size(), littleEndian(b, 760));
}

TEST(Recording, TextLongerThanItsFieldIsRefused)
{
    RecordingPlan plan = recording("L", "20090301", "100000.au");
    plan.channel = std::string(31, 'c'); // fills its room exactly
    plan.model = std::string(30, 'm');
    EXPECT_NO_THROW(encodeRecording(plan, {}));
    // One character more leaves no place for the closing NUL.
    plan.channel += 'c';
    EXPECT_THROW(encodeRecording(plan, {}), std::invalid_argument);
    // Starts again from a valid plan, so only the direction can cause the next exception.
    plan = recording("L", "20090301", "100000.au");
    // The direction has the 11 bytes from 636 to 646, and this text has 13 characters.
    plan.direction = "incoming-call"; // would run into the number
    EXPECT_THROW(encodeRecording(plan, {}), std::invalid_argument);
}

TEST(MuLaw, EncodesG711Values)
{
    // Covers zero, both ends of the range and one value with both signs. Codes of opposite sign
    // differ only in the top bit, as 0xCE and 0x4E do. -32768 has no positive counterpart in 16
    // bits, so negating it as an int16_t would go wrong.
    const std::pair<int16_t, uint8_t> cases[] = {
        {0, 0xFF}, {-1, 0x7F}, {32767, 0x80}, {-32768, 0x00}, {1000, 0xCE}, {-1000, 0x4E}};
    for (const auto& [sample, code] : cases)
        EXPECT_EQ(muLawEncode(sample), code) << sample;
}
