/*
 * Checks what TSearchDisk::ReadQELHeader takes from a recording's header into the current row of
 * the search table, and how ParseNotes and FormatPhoneNumber shape text. The header tests describe
 * a recording as a RecordingPlan, have the tree write it to disk, decode it into a freshly
 * appended row and compare that row's fields. One search object serves a whole test, so an option
 * set on it also holds for the recordings decoded later in that test. The notes tests use no
 * files: they call ParseNotes on an appended row and cancel it afterwards.
 */
#include "SearchFixture.h"

#include "rtl/DateTime.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace testing_support;
using namespace recgen;
using rtl::EncodeDate;
using rtl::EncodeTime;
using rtl::UnicodeString;

namespace {

// The bases are built before the members and destroyed after them, so makeSearch() can rely on the
// fixture's table and folders, and they outlive the search.
class QelHeaderTest : public SearchFixture, public ::testing::Test {
protected:
    QelHeaderTest() : search(makeSearch()) {}

    // Reads the recording into a new row the way the folder walk does: the
    // caller has set path, name and line first.
    void decode(const RecordingPlan& plan, const char* callerLine = "")
    {
        const RecordingRecord& rec = tree.addRecording(plan);
        decodeFile(rec.path, callerLine);
    }

    void decodeFile(const std::filesystem::path& path, const char* callerLine = "")
    {
        // The row has to be in append state while the header is read, because ReadQELHeader writes
        // its fields into the table's current row.
        memtable::TkbmMemTable& t = calls.MTblCallSearch;
        t.Append();
        t.FieldByName("FullPath")->SetAsString(u(path));
        t.FieldByName("FileName")->SetAsString(u(path.filename()));
        t.FieldByName("Line")->SetAsString(callerLine);
        // A marker value: a test that still finds it afterwards knows that the header supplied no
        // caller name.
        t.FieldByName("CIDName")->SetAsString("caller's name");
        search->CurrentFile = u(path);
        // The result is kept instead of checked here, and the row is posted either way, so tests
        // can also look at the row of a file that could not be opened.
        opened = search->ReadQELHeader();
        t.Post();
    }

    // Days as the whole part and the time of day as the fraction, which is why the tests can add
    // EncodeDate and EncodeTime. A row with date 0 holds the bare fraction.
    double timeStamp() { return calls.MTblCallSearch.FieldByName("TimeStamp")->AsDateTime(); }

    std::unique_ptr<TSearchDisk> search;
    bool opened = false;
};

// The header's data size over its rate, capped by the audio the file holds
// behind the data offset; 0xFFFFFFFF is a logger still recording.
TEST_F(QelHeaderTest, LengthFromDataSizeAndRateCappedByTheFile)
{
    constexpr uint32_t kOffset = 1024;
    // The smaller of the claimed size and the audio present is divided by the rate and rounded
    // down: 160000 claimed with 79999 present gives 79999 / 8000 = 9 seconds. A rate of 0 gives a
    // zero length instead of a division, and 0xFFFFFFFF wins over both rate and audio.
    struct Case {
        uint32_t size, rate;
        uint64_t audio; // bytes behind the data offset
        const char* length;
        // Only the last case overrides this. Its file ends at 1024 + 80000 = 81024, short of the
        // offset 200000, so no audio counts.
        uint32_t offset = kOffset;
    } cases[] = {
        {0xFFFFFFFF, 8000, 0, "In progress"},
        {0xFFFFFFFF, 11025, 80000, "In progress"},
        {80000, 8000, 80000, "0:00:10"},
        {80000, 0, 80000, "0:00:00"},
        {7999, 8000, 7999, "0:00:00"},
        {288000000, 8000, 288000000, "10:00:00"},
        {80000, 8000, 160000, "0:00:10"},     // the file holds more than the header says
        {0xFFFFFFF0, 8000, 84138, "0:00:10"}, // a file of 85,162 bytes
        {160000, 8000, 79999, "0:00:09"},
        {80000, 8000, 0, "0:00:00"},
        {80000, 8000, 80000, "0:00:00", 200000}, // the data offset lies beyond the end
    };
    int i = 0;
    for (const Case& c : cases) {
        RecordingPlan plan = recording("L1", "20261216", "10" + std::to_string(1000 + i++) + ".au");
        plan.dataSize = c.size;
        plan.sampleRate = c.rate;
        plan.dataOffset = c.offset;
        const std::filesystem::path path = tree.addRecording(plan).path;
        // Sets the file's size independently of what the header claims. Growing it this way writes
        // no audio, so the ten-hour case stays cheap.
        std::filesystem::resize_file(path, kOffset + c.audio); // sparse
        // Not decode(), which would write the recording again and undo the resize.
        decodeFile(path);
        EXPECT_EQ(field("Length"), c.length) << c.size << " @ " << c.rate << " holding " << c.audio;
    }
}

TEST_F(QelHeaderTest, NumberStartsBehindTheColonsOrAtADigit)
{
    // The prefix stands directly before the number in the header. Leading colons are skipped
    // however many there are, and other text is skipped up to the first digit. With ":" for both,
    // nothing but colons is left and the raw number is empty; blanks around "42" are trimmed.
    struct Case {
        const char* prefix;
        const char* number;
        const char* raw;
    } cases[] = {
        {":", "5551234", "5551234"},   {"::", "5551234", "5551234"}, {":::", "5551234", "5551234"},
        {"::::", "5551234", "5551234"}, {"", "5551234", "5551234"},   {"#", "5551234", "5551234"},
        {":", ":", ""},                 {":", "  42  ", "42"},
    };
    int i = 0;
    for (const Case& c : cases) {
        RecordingPlan plan = recording("L1", "20261216", "11000" + std::to_string(i++) + ".au");
        plan.numberPrefix = c.prefix;
        plan.number = c.number;
        decode(plan);
        EXPECT_EQ(field("NumberRaw"), c.raw) << '"' << c.prefix << '"';
    }
    // The last case's row is still the current one. Two digits are too few for phone formatting
    // and stay as they are.
    EXPECT_EQ(field("Number"), "42");
}

TEST_F(QelHeaderTest, DateAndTimeFallBackToFolderFileNameAndMidnight)
{
    // Date and time fall back separately. A usable header date wins over the folder (15 December
    // in folder 20261216), while 20090230 or "2009" gives way to the folder's date. A missing time
    // comes from the file name, 101504 being 10:15:04, and when that is no time either, as with
    // "zz", midnight is left. If the folder is no date either, the date part is 0.
    struct Case {
        const char* day;
        const char* name;
        const char* date;
        bool dateShifted;
        const char* time;
        bool timeShifted;
        double expected;
    } cases[] = {
        {"20261216", "101500.au", "20261215", false, "093000", false, EncodeDate(2026, 12, 15) + EncodeTime(9, 30, 0, 0)},
        {"20261216", "101501.au", "20261215", true, "093000", true, EncodeDate(2026, 12, 15) + EncodeTime(9, 30, 0, 0)},
        {"20090301", "101502.au", "20090230", false, "093000", false, EncodeDate(2009, 3, 1) + EncodeTime(9, 30, 0, 0)},
        {"20090301", "101503.au", "2009", false, "093000", false, EncodeDate(2009, 3, 1) + EncodeTime(9, 30, 0, 0)},
        {"20090301", "101504.au", "", false, "", false, EncodeDate(2009, 3, 1) + EncodeTime(10, 15, 4, 0)},
        {"20090301", "zz.au", "20090302", false, "9x", false, EncodeDate(2009, 3, 2)},
        {"20090230", "101505.au", "", false, "093000", false, EncodeTime(9, 30, 0, 0)},
        {"notadate", "101506.au", "", false, "093000", false, EncodeTime(9, 30, 0, 0)},
    };
    for (const Case& c : cases) {
        RecordingPlan plan = recording("L1", c.day, c.name);
        plan.date = c.date;
        plan.dateShifted = c.dateShifted;
        plan.time = c.time;
        plan.timeShifted = c.timeShifted;
        decode(plan);
        EXPECT_DOUBLE_EQ(timeStamp(), c.expected) << c.day << "/" << c.name;
    }
}

TEST_F(QelHeaderTest, LineFromCallerHeaderOrFolder)
{
    RecordingPlan labelled = recording("Folder1", "20261216", "120000.au");
    labelled.channel = "Front desk";
    decode(labelled, "Folder1");
    EXPECT_EQ(field("Line"), "Folder1");

    // With the option off, the header's channel text replaces the line the caller set. The setting
    // stays in force for the unlabelled recording below.
    search->UseDirectoryForChannelName = false;
    labelled.name = "120001.au";
    decode(labelled, "Folder1");
    EXPECT_EQ(field("Line"), "Front desk");

    RecordingPlan unlabelled = recording("Folder2", "20261216", "120002.au");
    // Without the label the channel text must not be used, and as the caller gives no line here,
    // the folder's name fills the field.
    unlabelled.channelLabel = false;
    unlabelled.channel = "ignored";
    decode(unlabelled);
    EXPECT_EQ(field("Line"), "Folder2");
}

TEST_F(QelHeaderTest, DirectionAndModel)
{
    RecordingPlan plan = recording("L1", "20261216", "130000.au");
    plan.direction = "OuT";
    // Only the first 16 characters reach the row, and the direction is put in upper case.
    plan.model = "A-MODEL-NAME-LONGER-THAN-16";
    decode(plan);
    EXPECT_EQ(field("Direction"), "OUT");
    EXPECT_EQ(field("LoggerModel"), "A-MODEL-NAME-LON");
}

TEST_F(QelHeaderTest, ExtendedHeaderEntriesFillTheirFields)
{
    RecordingPlan plan = recording("L1", "20261216", "140000.au");
    plan.number = "5550142";
    // The end entry stops the walk, so the name behind it must not replace the first one. Names
    // lose their outer blanks, and the backslash and n in the notes become one blank.
    plan.ext = {ExtEntry::cidName("  DOE JANE  "), ExtEntry::incomingCid("2125550117"),
                ExtEntry::outgoingDtmf("95550142"), ExtEntry::notes("first\\nsecond"), ExtEntry::end(),
                ExtEntry::cidName("after the end")};
    // The raw field keeps the dialled 95550142. DTMF drops the outside prefix 9 and shows
    // 555-0142, and DTMFRawModified puts the area code in front of the rest: 2125550142.
    search->LocalOutsidePrefix = "9";
    search->AreaCode = "212";
    search->PrependAreaCode = true;
    decode(plan);
    EXPECT_EQ(field("CIDName"), "DOE JANE");
    EXPECT_EQ(field("CallerIDRaw"), "2125550117");
    EXPECT_EQ(field("CallerID"), "(212) 555-0117");
    EXPECT_EQ(field("DTMFRaw"), "95550142");
    EXPECT_EQ(field("DTMF"), "555-0142");
    EXPECT_EQ(field("DTMFRawModified"), "2125550142");
    EXPECT_EQ(field("Notes"), "first second");
    EXPECT_FALSE(calls.MTblCallSearch.FieldByName("HeaderProcessed")->AsBoolean());
}

TEST_F(QelHeaderTest, ExtendedHeaderWalkStaysInsideWhatWasRead)
{
    // Gives the braced lists in the table below a definite vector type.
    auto entries = [](std::vector<ExtEntry> e) { return e; };
    ExtEntry lower = ExtEntry::cidName("LOWER");
    lower.signature = "qelex2";
    ExtEntry huge = ExtEntry::cidName("HUGE");
    // Far more data than the file holds: the copy has to be limited to what was read, yet the name
    // is still found.
    huge.dataLength = 0xFFFFFFF0;
    ExtEntry wrap = ExtEntry::cidName("WRAP");
    wrap.entryLength = 0xFFFFFFFC; // E + 4 wraps to 0 in 32 bits
    ExtEntry unsigned_ = ExtEntry::cidName("NOSIG");
    unsigned_.signature = "";
    ExtEntry shortStep = ExtEntry::cidName("SHORT");
    // A step length of 0 must neither lose the name nor keep the walk from ending.
    shortStep.entryLength = 0;
    struct Case {
        const char* name;
        std::vector<ExtEntry> ext;
        // An empty optional leaves the plan's own value, which differs from an explicit 0: that
        // one says there is no extended header, so the caller's name stays.
        std::optional<uint32_t> extLength;
        std::optional<uint64_t> truncateTo;
        const char* cidName;
    } cases[] = {
        {"lower-case signature", entries({lower}), {}, {}, "LOWER"},
        {"data length beyond everything", entries({huge}), {}, {}, "HUGE"},
        {"entry length wrapping", entries({wrap, ExtEntry::cidName("NEXT")}), {}, {}, "WRAP"},
        {"length beyond the file", entries({ExtEntry::cidName("SHORTFILE")}), 20000, {}, "SHORTFILE"},
        {"huge length", entries({ExtEntry::cidName("BIG")}), 0xFFFFFFFF, {}, "BIG"},
        {"truncated inside the entry header", entries({ExtEntry::cidName("CUT")}), {}, 1024 + 20, "caller's name"},
        {"entry without signature", entries({unsigned_}), {}, {}, "caller's name"},
        {"zero entry length", entries({shortStep}), {}, {}, "SHORT"},
        {"length 0", entries({ExtEntry::cidName("IGNORED")}), 0, {}, "caller's name"},
    };
    int i = 0;
    for (const Case& c : cases) {
        RecordingPlan plan = recording("L1", "20261216", "15000" + std::to_string(i++) + ".au");
        plan.ext = c.ext;
        plan.extLength = c.extLength;
        plan.truncateTo = c.truncateTo;
        decode(plan);
        // Damage in the extended header does not count as a failure to open the file.
        EXPECT_TRUE(opened) << c.name;
        EXPECT_EQ(field("CIDName"), c.cidName) << c.name;
    }
}

TEST_F(QelHeaderTest, NothingOfOneRecordingReachesTheNext)
{
    // Both recordings go through the same search object, so the second would show the first one's
    // name and caller ID if anything were left over from the earlier read.
    RecordingPlan full = recording("L1", "20261216", "160000.au");
    full.ext = {ExtEntry::cidName("FIRST CALLER"), ExtEntry::incomingCid("2125550117")};
    decode(full);
    EXPECT_EQ(field("CIDName"), "FIRST CALLER");

    // Claims an extended header but ends at the fixed header.
    RecordingPlan empty = recording("L1", "20261216", "160001.au");
    empty.ext = {ExtEntry::cidName("NEVER READ")};
    empty.truncateTo = 1024;
    decode(empty);
    EXPECT_EQ(field("CIDName"), "caller's name");
    EXPECT_EQ(field("CallerID"), "");
}

TEST_F(QelHeaderTest, OlderLayoutRecords)
{
    RecordingPlan plan = recording("L1", "20261216", "170000.au");
    plan.extLayout = ExtLayout::Older;
    // The same digits as the incoming caller ID below, which is what leaves Number empty.
    plan.number = "2125550117";
    plan.ext = {ExtEntry::cidName("SMITH JOHN"), ExtEntry::outgoingDtmf("5550142"),
                ExtEntry::incomingCid("2125550117"), ExtEntry::notes("Older layout\\nsecond line")};
    search->AreaCode = "212";
    search->PrependAreaCode = true;
    decode(plan);
    EXPECT_EQ(field("CIDName"), "SMITH JOHN");
    EXPECT_EQ(field("DTMFRaw"), "5550142");
    EXPECT_EQ(field("DTMF"), "(212) 555-0142");
    EXPECT_EQ(field("DTMFRawModified"), "2125550142");
    EXPECT_EQ(field("CallerID"), "(212) 555-0117");
    EXPECT_EQ(field("Number"), ""); // repeats the caller ID
    EXPECT_EQ(field("Notes"), "Older layout second line");
    // The older layout sets this flag; the layout used in the tests above leaves it false.
    EXPECT_TRUE(calls.MTblCallSearch.FieldByName("HeaderProcessed")->AsBoolean());
}

TEST_F(QelHeaderTest, FilesThatCannotBeReadKeepTheCallersValues)
{
    decodeFile(dir.path() / "missing.au", "Caller");
    EXPECT_FALSE(opened);
    EXPECT_EQ(field("Line"), "Caller");
    EXPECT_EQ(field("Length"), "");

    const auto empty = dir.path() / "empty.au";
    // Creates a file of zero bytes. It can be opened, so the result is true, but there is no
    // header to take a length from.
    std::ofstream(empty).close();
    decodeFile(empty, "Caller");
    EXPECT_TRUE(opened);
    EXPECT_EQ(field("Length"), "");
}

// Options the code page cannot hold take the UTF-16 way: "9?" must not
// stand for a prefix with a character outside it.
TEST_F(QelHeaderTest, NumberOptionsOutsideTheCodePage)
{
    search->LocalOutsidePrefix = u"9\u03a9";
    // In the code page the prefix would turn into "9?", match the start of this text and be cut
    // off, leaving 2346780. Both overloads must give the same answer instead.
    const UnicodeString text = u"9?2346780";
    EXPECT_EQ(search->FormatPhoneNumber(rtl::AnsiString(text), false, false),
              rtl::AnsiString(search->FormatPhoneNumber(text, false, false)));
}

TEST_F(QelHeaderTest, ParseNotes)
{
    // A backslash and n, with or without a written \r or a real carriage return before it, counts
    // as one line break: a blank in Notes, CR LF in NotesMLine.
    struct Case {
        std::string text;
        const char* notes;
        const char* multiLine;
    } cases[] = {
        {"a b\\nc d", "a b c d", "a b\r\nc d"},
        {"a b\\r\\nc d", "a b c d", "a b\r\nc d"},
        {"a b\r\\nc d", "a b c d", "a b\r\nc d"},
        {"plain", "plain", "plain"},
        {"\\n", " ", "\r\n"},
    };
    memtable::TkbmMemTable& t = calls.MTblCallSearch;
    for (const Case& c : cases) {
        t.Append();
        t.FieldByName("FullPath")->SetAsString(c.notes);
        // The padding takes the text past the thousand characters from which NotesMLine is
        // written. That field is cut to 999: for the first case 8 characters of text and 991 of
        // padding.
        search->ParseNotes(c.text + std::string(1000, 'x'));
        const std::string multi = t.FieldByName("NotesMLine")->AsString().ToUtf8();
        EXPECT_EQ(field("Notes"), c.notes + std::string(1000, 'x')) << c.text;
        EXPECT_EQ(multi.size(), 999u);
        EXPECT_EQ(multi.substr(0, std::string(c.multiLine).size()), c.multiLine) << c.text;
        t.Cancel();
    }
    t.Append();
    // The explicit length keeps the zero byte in the string; the notes have to end there.
    search->ParseNotes(std::string("cut\0here", 8));
    EXPECT_EQ(field("Notes"), "cut");
    t.Cancel();
}

TEST_F(QelHeaderTest, MultiLineNotesAreKeptFromAThousandCharacters)
{
    memtable::TkbmMemTable& t = calls.MTblCallSearch;
    t.Append();
    // A marker that shows whether ParseNotes touched the field: 999 characters leave it alone,
    // 1000 replace it with the first 999.
    t.FieldByName("NotesMLine")->SetAsString("before");
    search->ParseNotes(std::string(999, 'y'));
    EXPECT_EQ(field("NotesMLine"), "before");
    search->ParseNotes(std::string(1000, 'z'));
    EXPECT_EQ(field("NotesMLine"), std::string(999, 'z'));
    t.Cancel();
}

} // namespace
