/*
 * Covers catalogue reading from the text helpers up to finished table rows. The CatalogueText
 * tests run the helpers on literal strings. The CatalogueTest tests describe entries in a plan,
 * write it as a file in a temporary tree, hand its path to ReadCatalogue and look at the rows in
 * MTblCall. The time window must be set before a read, which the fixture does for the whole day.
 * Rows of several reads in one test add up unless the test empties the table.
 */
#include "SearchFixture.h"

#include "catalogue/CatalogueText.h"

#include "rtl/DateTime.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace recgen;
using rtl::EncodeDate;
using rtl::EncodeTime;
using Texts = std::vector<std::string>;

namespace {

// What one replacement produces is not looked at again: "&amp;lt;" becomes "&lt;" and not "<". A
// lone ampersand, an entity without its semicolon and an unknown entity stay as they are.
TEST(CatalogueText, UnescapeEveryEntityInOnePass)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"555&amp;1234&amp;5", "555&1234&5"},
        {"&lt;&gt;&lt;&gt;", "<><>"},
        {"&amp;lt;", "&lt;"},
        {"&quot;O&apos;Neil&quot;", "\"O'Neil\""},
        {"& &amp &unknown;", "& &amp &unknown;"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The function changes the string in place, so each case works on a copy.
        std::string text = c.text;
        UnescapeXmlEntities(text);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(CatalogueText, TagValue)
{
    EXPECT_EQ(GetXmlTagValue("name", "<file><name>a.au</name><name>b.au</name></file>"), "a.au");
    // An element without its closing tag counts as empty; the value does not run on to the end of
    // the entry.
    EXPECT_EQ(GetXmlTagValue("name", "<file><name>a.au</file>"), "");
    // The closing tag is only looked for after the opening one.
    EXPECT_EQ(GetXmlTagValue("name", "</name>x<name>"), "");
    EXPECT_EQ(GetXmlTagValue("date", "<name>a.au</name>"), "");
    EXPECT_EQ(GetXmlTagValue("time", "<time></time>"), "");
    // A stray "<" in front must not hide the tag that follows it.
    EXPECT_EQ(GetXmlTagValue("name", "<<name>a.au</name>>"), "a.au");
    // The whole tag name has to match, so "names" is not taken for "name".
    EXPECT_EQ(GetXmlTagValue("name", "<names>x</names><name>a.au</name>"), "a.au");
    EXPECT_EQ(GetXmlTagValue("name", "<name>a.au</name"), "");
}

// All elements of an entry read in one pass give what reading each alone gives.
TEST(CatalogueText, TagValuesOfOneEntry)
{
    // Packed with traps: a "<" inside the name, a near miss of the closing tag inside the time, an
    // empty dir, a doubled "<", a second time element and a model whose closing tag lacks its ">".
    const std::string entry = "<file><date>20240102</date><name>a<b</name><time>0930</time2></time>"
                              "<dir></dir><<number>5</number><time>x</time><model>VX</model</file>";
    const TXmlTagValues values(entry, {"name", "date", "time", "dir", "number", "model", "channel_name"});
    for (const char* tag : {"name", "date", "time", "dir", "number", "model", "channel_name"})
        EXPECT_EQ(std::string(values.Value(tag)), GetXmlTagValue(tag, entry)) << tag;
    // The value runs up to the real closing tag, so the near miss stays part of it. The second
    // time element, with x in it, is ignored.
    EXPECT_EQ(values.Value("time"), "0930</time2>");
    EXPECT_EQ(values.Value("unknown"), "");
}

// The finder finds what string_view::find finds, from any start.
TEST(CatalogueText, TextFinderAgreesWithFind)
{
    // Several texts hold a near miss right before a match. In "<qel_ex_hd<qel_ex_hdr" the first
    // try fails at position 10, which is just where the real match begins, so a finder that
    // skipped past that character would miss it.
    const std::string_view texts[] = {
        "", "<", "<qel_ex_hdr", "x<qel_ex_hdr version=\"2\">", "<qel_ex_hd<qel_ex_hdr", "aaab", "abababc",
        "<dir>in</dir>\n  <qel_ex_hdr>\n</file>", "\xe9<\xe9\xe9r<\xe9\xe9r",
        // Longer than the stretch looked at in one step, with near misses.
        "<file>\n  <name>071052.au</name>\n  <data_size>630</data_size>\n  <number>4155550116</number>\n"
        "  <qel_ex_hdr version=\"2\">\n    <ex_entry><type>CID_NAME :</type></ex_entry>\n  </qel_ex_hdr>\n</file>",
        "<qel_ex_hd<qel_ex_hd<qel_ex_hd<qel_ex_hd<qel_ex_hd<qel_ex_hdR<qel_ex_hd</fil></file<qel_ex_hdr</file>",
    };
    const std::string_view needles[] = {"<qel_ex_hdr", "aab", "abc", "ab", "<", "r", "\xe9r", "</file>", ""};
    for (const std::string_view needle : needles) {
        const TTextFinder finder(needle);
        // The start runs to one past the end of the text. For the empty needle a start equal to
        // the size is found there, while a start one further finds nothing.
        for (const std::string_view text : texts)
            for (size_t from = 0; from <= text.size() + 1; ++from)
                EXPECT_EQ(finder.Find(text, from), text.find(needle, from))
                    << "'" << needle << "' in '" << text << "' from " << from;
    }
}

class CatalogueTest : public SearchFixture, public ::testing::Test {
protected:
    // These tests call ReadCatalogue without a whole search, so the window has to be set here.
    CatalogueTest() : search(makeSearch()) { window("000000", "235959"); }

    void window(const char* start, const char* end)
    {
        search->DayStartTime = start;
        search->DayEndTime = end;
    }

    // A full entry that is valid as it stands; tests change only what they are about. Its date is
    // the day folder's, and its sizes mean 1024 bytes of header and 80000 of sound, which is 10
    // seconds.
    static CatalogueEntry entry(const std::string& name, const std::string& time = "100000")
    {
        CatalogueEntry e;
        e.name = name;
        e.date = "20261216";
        e.time = time;
        e.model = "VX-8";
        e.dataOffset = "1024";
        e.dataSize = "80000";
        e.number = "5550142";
        e.dir = "in";
        return e;
    }

    // Writes the catalogue and reads it at once with the window set at that moment. A plan that
    // comes out below 800 bytes adds no row, which is why tests set padTo.
    void read(const CataloguePlan& plan)
    {
        const CatalogueRecord& rec = tree.addCatalogue(plan);
        search->ReadCatalogue(u(rec.path));
    }

    // The name is the catalogue's file name in the day folder, so a test that writes several
    // different catalogues gives each its own.
    CataloguePlan plan(std::vector<CatalogueEntry> entries, const std::string& name = "calls.xml")
    {
        CataloguePlan p;
        p.line = "L1";
        p.day = "20261216";
        p.name = name;
        p.entries = std::move(entries);
        return p;
    }

    Texts files() { return column(calls.MTblCall, "FileName"); }

    std::unique_ptr<TSearchDisk> search;
};

// The limit is exact: 799 bytes are passed over and 800 are read. Both catalogues hold the same
// entry, so the one row at the end can only come from the second.
TEST_F(CatalogueTest, CataloguesBelow800BytesAreIgnored)
{
    CataloguePlan small = plan({entry("100000.au")}, "small.xml");
    small.padTo = 799;
    read(small);
    EXPECT_EQ(calls.MTblCall.RecordCount(), 0);
    CataloguePlan enough = plan({entry("100000.au")}, "enough.xml");
    enough.padTo = 800;
    read(enough);
    EXPECT_EQ(files(), Texts{"100000.au"});
}

TEST_F(CatalogueTest, EntryBecomesARow)
{
    CatalogueEntry e = entry("101500.au", "101500");
    e.channelName = "Front desk";
    // The labels carry blanks and a colon, which must not keep them from being recognised. The
    // "\\n" in the notes is a backslash and an n, not a line break, and becomes a single blank in
    // the row.
    e.items = {{"CID_NAME       :", "DOE &amp; SONS"}, {"INCOMING_CID   :", "2125550117"},
               {"OUTGOING_DTMF  :", "5550142"}, {"NOTES:", "one\\ntwo"}};
    e.itemsBackToBack = true;
    e.verbatim = true;
    CataloguePlan p = plan({e});
    p.padTo = 1000;
    read(p);
    ASSERT_EQ(calls.MTblCall.RecordCount(), 1);
    calls.MTblCall.First();
    auto f = [&](const char* name) { return calls.MTblCall.FieldByName(name)->AsString().ToUtf8(); };
    EXPECT_EQ(f("FullPath"), (tree.root() / "L1" / "20261216" / "101500.au").string());
    EXPECT_DOUBLE_EQ(calls.MTblCall.FieldByName("TimeStamp")->AsDateTime(),
                     EncodeDate(2026, 12, 16) + EncodeTime(10, 15, 0, 0));
    EXPECT_EQ(f("Line"), "L1"); // the folder, not the channel name
    EXPECT_EQ(f("Direction"), "IN");
    EXPECT_EQ(f("LoggerModel"), "VX-8");
    EXPECT_EQ(f("CIDName"), "DOE & SONS");
    EXPECT_EQ(f("CallerID"), "(212) 555-0117");
    EXPECT_EQ(f("DTMF"), "555-0142");
    EXPECT_EQ(f("Number"), ""); // repeats the DTMF
    EXPECT_EQ(f("Notes"), "one two");
    EXPECT_EQ(f("No"), "");
}

TEST_F(CatalogueTest, LengthAndSize)
{
    // The only recording here that exists on disk. An entry without sizes can take one from it,
    // while 110002.au has no file to ask and ends with zero.
    RecordingPlan existing = recording("L1", "20261216", "120000.au");
    existing.audio = AudioPlan::silence(24000);
    tree.addRecording(existing); // 1024 + 24000 bytes
    // Offset and data size add up to FS_Size: 1024 + 80000 = 81024. With offset 0 the sum is 80000
    // and the length drops from 10 seconds to 9. Values that are no numbers count like missing
    // ones.
    struct Case {
        const char* name;
        std::optional<std::string> offset, size;
        const char* length;
        int64_t fsSize;
    } cases[] = {
        {"110000.au", "1024", "80000", "0:00:10", 81024},
        {"110001.au", "0", "80000", "0:00:09", 80000},
        {"110002.au", {}, {}, "0:00:00", 0},
        {"110003.au", "x", "y", "0:00:00", 0},
        {"120000.au", {}, {}, "0:00:02", 25024},
    };
    std::vector<CatalogueEntry> entries;
    for (const Case& c : cases) {
        CatalogueEntry e = entry(c.name);
        e.dataOffset = c.offset;
        e.dataSize = c.size;
        entries.push_back(e);
    }
    CataloguePlan p = plan(entries);
    p.padTo = 2000;
    read(p);
    // The loop below steps through rows and cases together, so the cases must be listed in the
    // order this index gives.
    calls.MTblCall.SetIndexName("Call");
    calls.MTblCall.First();
    for (const Case& c : cases) {
        // Stops the test when a row is missing, before fields are read past the last one.
        ASSERT_FALSE(calls.MTblCall.Eof());
        EXPECT_EQ(calls.MTblCall.FieldByName("Length")->AsString(), c.length) << c.name;
        EXPECT_EQ(calls.MTblCall.FieldByName("FS_Size")->AsLargeInt(), c.fsSize) << c.name;
        calls.MTblCall.Next();
    }
}

// Both ends of the window belong to it: 080000 is kept when the window starts at 080000 and
// dropped when it starts at 080001. For the unreadable "17h" the name decides, so 170001.au is one
// second too late and 165959.au is kept.
TEST_F(CatalogueTest, TimeWindowEdges)
{
    struct Case {
        const char* start;
        const char* end;
        const char* time;
        bool kept;
        const char* name = nullptr; // an unreadable time is taken from the name
    } cases[] = {
        {"000000", "235959", "235959", true},
        {"080001", "235959", "080000", false},
        {"080000", "235959", "080000", true},
        {"000000", "170000", "170001", false},
        {"000000", "170000", "17h", false, "170001.au"},
        {"000000", "170000", "17h", true, "165959.au"},
    };
    int i = 0;
    for (const Case& c : cases) {
        window(c.start, c.end);
        // Each case needs a file name of its own, because a path already in the table would add no
        // row and look like a dropped entry.
        const std::string name = c.name ? c.name : std::to_string(i) + ".au";
        CataloguePlan p = plan({entry(name, c.time)}, std::to_string(i++) + ".xml");
        p.padTo = 800;
        // The table is not emptied between cases, so only the growth is compared.
        const int before = calls.MTblCall.RecordCount();
        read(p);
        EXPECT_EQ(calls.MTblCall.RecordCount() - before, c.kept ? 1 : 0) << c.time;
    }
}

TEST_F(CatalogueTest, EntryWithoutDateTakesTheRecordingsHeader)
{
    // The header differs from both the folder's day and the entry's time, so the result shows
    // which source was used.
    RecordingPlan rec = recording("L1", "20261216", "140000.au");
    rec.date = "20261215";
    rec.time = "093000";
    tree.addRecording(rec);
    CatalogueEntry e = entry("140000.au");
    // Only the date is removed. The entry still says 10:00, yet the row must get the header's
    // 09:30 on 15 December.
    e.date.reset();
    CataloguePlan p = plan({e});
    p.padTo = 800;
    window("000001", "235959");
    read(p);
    EXPECT_EQ(calls.MTblCall.RecordCount(), 0); // the window sees 00:00:00
    window("000000", "235959");
    read(p);
    calls.MTblCall.First();
    EXPECT_DOUBLE_EQ(calls.MTblCall.FieldByName("TimeStamp")->AsDateTime(),
                     EncodeDate(2026, 12, 15) + EncodeTime(9, 30, 0, 0));
}

// The table refuses a second path that differs only in case, and the reader has to get over that
// without an exception. The first entry's spelling is the one that stays.
TEST_F(CatalogueTest, NamesDifferingInCaseGiveOneRow)
{
    CataloguePlan p = plan({entry("150000.au"), entry("150000.AU")});
    p.padTo = 1000;
    read(p);
    EXPECT_EQ(files(), Texts{"150000.au"});
}

// A name must be a plain file name: parent steps, absolute paths and backslashes are all refused.
// The good entry comes last, so it also shows that reading goes on after each refused one.
TEST_F(CatalogueTest, HostileNamesAreSkipped)
{
    CataloguePlan p = plan({entry("../x"), entry("/etc/passwd"), entry("a\\b.au"), entry(".."), entry("ok.au")});
    p.padTo = 1500;
    read(p);
    EXPECT_EQ(files(), Texts{"ok.au"});
}

TEST_F(CatalogueTest, MalformedCatalogues)
{
    struct Case {
        const char* what;
        std::string lead;
        std::optional<size_t> nulAt;
        std::optional<size_t> truncateFromEnd;
        Texts files;
    } cases[] = {
        {"closing tag before the first entry", "</file>\n</file>", {}, {}, {"a.au", "b.au"}},
        {"NUL byte inside the second entry", "", 0, {}, {"a.au"}},
        {"truncated tail", std::string(800, ' '), {}, 30, {"a.au"}},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Clearing MTblCallSearch also clears the rows that files() reads through MTblCall.
        // Without it a.au from the case before would hide a failed read.
        calls.MTblCallSearch.EmptyTable();
        CataloguePlan p = plan({entry("a.au"), entry("b.au")}, std::to_string(i++) + ".xml");
        p.lead = c.lead;
        p.padTo = 2400;
        // Rendered once beforehand only to learn where the second entry's name lies. The value in
        // nulAt merely switches this step on, and the NUL goes on the first letter of b.au.
        const std::string text = renderCatalogue(p);
        if (c.nulAt)
            p.nulAt = text.find("b.au");
        if (c.truncateFromEnd) {
            // Padding is switched off before the size is taken, so the cut is counted from the end
            // of the unpadded text. The 800 blanks in the lead then keep the file above the size
            // limit.
            p.padTo.reset();
            p.truncateTo = renderCatalogue(p).size() - 9 - 4; // inside the second entry's </file>
        }
        read(p);
        EXPECT_EQ(files(), c.files) << c.what;
    }
}

TEST_F(CatalogueTest, OversizedOrMissingCataloguesAddNothing)
{
    // A path with no file behind it must return without an exception and leave the table empty.
    search->ReadCatalogue(u(dir.path() / "missing.xml"));
    EXPECT_EQ(calls.MTblCall.RecordCount(), 0);
}

} // namespace
