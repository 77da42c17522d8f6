// Recordings whose header or catalogue entry is odd: File Mode and catalogue
// mode give the same sound row for each, and the search goes on to the
// recording behind it.
#include "SearchFixture.h"

#include "recgen/Manifest.h"

#include "rtl/DateTime.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace testing_support;
using namespace recgen;

namespace {

// Both recordings and the catalogue are filed under this day, so it is also the date a row gets
// when the odd recording's own date can't be read.
constexpr const char* kDay = "20090301";

// The fields both modes write, by file name.
using Rows = std::map<std::string, std::map<std::string, std::string>>;

struct Case {
    // Names the case's folder under the temporary folder as well as the test trace, so two cases
    // must not share a name.
    const char* name;
    // Changes the odd recording and its catalogue entry.
    std::function<void(RecordingPlan&, CatalogueEntry&)> change;
    // Only the fields the case is about. The other fields are still checked, because the two
    // modes' rows are compared whole.
    std::map<std::string, std::string> expected; // fields of the odd row
    bool useDirectoryForChannelName = true;
    bool catalogueOnly = false; // the entry names no recording at all
};

class BothModes : public SearchFixture, public ::testing::Test {
protected:
    // The case's folder: the odd recording at 10:00, a plain one at 11:00,
    // and a catalogue of both.
    std::filesystem::path write(const Case& c)
    {
        // Each case gets a tree of its own, so a search can't find the recordings of an earlier
        // case.
        TreeBuilder tree(dir.path() / c.name, false);
        RecordingPlan odd = recording("L1", kDay, "100000.au");
        odd.audio = AudioPlan::silence(5 * 8000);
        odd.modified = 1'200'000'000; // long before "now"
        CatalogueEntry oddEntry;
        c.change(odd, oddEntry);
        CataloguePlan catalogue;
        catalogue.line = "L1";
        catalogue.day = kDay;
        catalogue.name = "calls.xml";
        // The reader ignores catalogues below 800 bytes. The 800 blanks in front keep this short
        // one above that limit whatever the case removes.
        catalogue.lead = std::string(800, ' ');
        if (!c.catalogueOnly) {
            // The entry is first derived from the recording as written, so header and catalogue
            // agree except where the case's values are put over it.
            const CatalogueEntry written = catalogueEntryFor(tree.addRecording(odd));
            catalogue.entries.push_back(merged(written, oddEntry));
        } else {
            // Here the odd recording is never written to disk. The catalogue gets one entry whose
            // name is empty and one with no name at all, and both stand before the plain entry, so
            // a reader that stopped at either would miss 110000.au.
            CatalogueEntry noNameTag = oddEntry;
            noNameTag.name.reset();
            catalogue.entries.push_back(oddEntry);
            catalogue.entries.push_back(noNameTag);
        }
        RecordingPlan plain = recording("L1", kDay, "110000.au");
        plain.audio = AudioPlan::silence(8000);
        catalogue.entries.push_back(catalogueEntryFor(tree.addRecording(plain)));
        tree.addCatalogue(catalogue);
        return tree.root();
    }

    // The written entry with the case's values put over it; "-" removes one.
    static CatalogueEntry merged(CatalogueEntry entry, const CatalogueEntry& over)
    {
        // Three outcomes: an unset value leaves the entry's own, "-" clears it, and anything else
        // replaces it. With date set to "-" the entry loses its date, while an empty string would
        // be put in as an empty value.
        auto put = [](std::optional<std::string>& to, const std::optional<std::string>& from) {
            if (from)
                to = *from == "-" ? std::nullopt : from;
        };
        put(entry.name, over.name);
        put(entry.date, over.date);
        put(entry.time, over.time);
        put(entry.model, over.model);
        put(entry.dataOffset, over.dataOffset);
        put(entry.dataSize, over.dataSize);
        put(entry.channelName, over.channelName);
        put(entry.number, over.number);
        put(entry.dir, over.dir);
        // Items are replaced as a whole list, not merged one by one, and the extended part is
        // switched on so that they are written.
        if (!over.items.empty()) {
            entry.items = over.items;
            entry.extPart = true;
        }
        return entry;
    }

    // Runs one whole search over the folder and returns its rows by file name. DecodeHeaders picks
    // the mode: true reads the recordings' headers, false the catalogue. The search object lives
    // in an inner block, so it is gone before the table is read. Both modes write to the same
    // table, so the rows are copied out before the next search.
    Rows search(const std::filesystem::path& root, bool fileMode, bool useDirectoryForChannelName)
    {
        {
            TSearchDisk search(u(root), &calls.MTblCallSearch, "20000101", "20991231", "000000", "235959", false,
                               false);
            search.Host = &host;
            search.DecodeHeaders = fileMode;
            search.UseDirectoryForChannelName = useDirectoryForChannelName;
            search.SearchForCalls();
        }
        Rows rows;
        memtable::TkbmMemTable& t = calls.MTblCall;
        for (t.First(); !t.Eof(); t.Next()) {
            auto& row = rows[t.FieldByName("FileName")->AsString().ToUtf8()];
            for (const char* field : {"Length", "Line", "Direction", "LoggerModel", "Number", "FS_Size"})
                row[field] = t.FieldByName(field)->AsString().ToUtf8();
            // In this format nn stands for minutes and mm for months. The fixed pattern keeps the
            // text independent of the machine's date settings.
            row["TimeStamp"] =
                rtl::FormatDateTime(u"yyyy-mm-dd hh:nn:ss", t.FieldByName("TimeStamp")->AsDateTime()).ToUtf8();
        }
        return rows;
    }
};

TEST_F(BothModes, OddHeadersAndEntriesGiveTheSameSoundRow)
{
    // The odd recording's file: 1024 bytes of header and 5 s of sound.
    const std::string fileSize = std::to_string(1024 + 5 * 8000);
    const Case cases[] = {
        {"a date that is no date falls back to the day folder",
         [](RecordingPlan& plan, CatalogueEntry& entry) {
             // February 2009 has no 30th, so the date can't be used in the header or in the entry.
             // The time 10:00 is kept and the day comes from the folder.
             plan.date = "20090230";
             entry.date = "20090230";
         },
         {{"TimeStamp", "2009-03-01 10:00:00"}}},
        {"a size still being written comes from the file",
         [](RecordingPlan& plan, CatalogueEntry& entry) {
             // Neither value is the real size of the sound. 4294967295 is the largest unsigned
             // 32-bit number, so FS_Size must come from the file on disk: 1024 + 40000 = 41024
             // bytes.
             plan.dataSize = kInProgressSize;
             entry.dataSize = "4294967295";
         },
         {{"Length", "0:00:04"}, {"FS_Size", fileSize}}},
        {"blank-padded texts are trimmed; the padded model keeps its number",
         [](RecordingPlan& plan, CatalogueEntry& entry) {
             // The last value of this case turns UseDirectoryForChannelName off, so Line shows the
             // trimmed channel name and not the folder L1. The number has eight digits and differs
             // from the DTMF digits 5550142, so it is kept and grouped as 955-5014 2.
             plan.direction = "in ";
             plan.model = "KOV-N8  ";
             plan.channel = " Front desk ";
             plan.number = "95550142";
             plan.ext = {ExtEntry::outgoingDtmf("5550142"), ExtEntry::end()};
             entry.dir = " in ";
             entry.model = "KOV-N8  ";
             entry.channelName = " Front desk ";
             entry.items = {{"OUTGOING_DTMF", "5550142"}};
         },
         {{"Direction", "IN"}, {"LoggerModel", "KOV-N8"}, {"Line", "Front desk"}, {"Number", "955-5014 2"}},
         false},
        {"the line folder names the line over the header's channel",
         [](RecordingPlan& plan, CatalogueEntry& entry) {
             plan.channel = "Desk 7";
             // Without a date in the entry the catalogue reader turns to the recording's header,
             // so catalogue mode meets the channel "Desk 7" too and must still prefer the folder.
             entry.date = "-";
         },
         {{"Line", "L1"}}},
        {"an entry without date and sizes takes its size from the file",
         [](RecordingPlan&, CatalogueEntry& entry) {
             entry.date = "-";
             entry.dataOffset = "-";
             entry.dataSize = "-";
         },
         {{"Length", "0:00:05"}, {"FS_Size", fileSize}}},
        {"entries with an empty or no name are passed over",
         [](RecordingPlan&, CatalogueEntry& entry) {
             entry.date = kDay;
             entry.time = "100000";
             entry.name = "";
         },
         {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path root = write(c);
        const Rows files = search(root, true, c.useDirectoryForChannelName);
        const Rows catalogues = search(root, false, c.useDirectoryForChannelName);
        // Compares all seven fields of every row, so a difference in a field the case doesn't list
        // fails as well.
        EXPECT_EQ(catalogues, files);
        // An ASSERT ends the whole test, so the cases after a failing one don't run.
        ASSERT_EQ(files.count("110000.au"), 1u) << "the search went on";
        if (c.catalogueOnly) {
            EXPECT_EQ(catalogues.size(), 1u);
            continue;
        }
        // Must come before the lookups below: at() throws when the row is missing.
        ASSERT_EQ(files.count("100000.au"), 1u);
        for (const auto& [field, value] : c.expected) {
            EXPECT_EQ(files.at("100000.au").at(field), value) << "File Mode: " << field;
            EXPECT_EQ(catalogues.at("100000.au").at(field), value) << "catalogue: " << field;
        }
    }
}

// With neither the entry's date nor the day folder a date, the day is 0.
TEST_F(BothModes, ADateThatIsNoDateInAFolderThatIsNoneGivesDayZero)
{
    // The folder name has month 13 and day 40, and the entry's date is 30 February, so neither
    // source gives a day. What remains is the time alone: 10:00 is 10/24 of a day, about 0.4167.
    CataloguePlan plan;
    plan.line = "L1";
    plan.day = "20091340";
    plan.name = "calls.xml";
    plan.lead = std::string(800, ' ');
    CatalogueEntry entry;
    entry.name = "100000.au";
    entry.date = "20090230";
    entry.time = "100000";
    plan.entries = {entry};
    const CatalogueRecord& written = tree.addCatalogue(plan);
    auto search = makeSearch();
    // ReadCatalogue is called directly here, without SearchForCalls, so the test sets the time
    // window itself.
    search->DayStartTime = "000000";
    search->DayEndTime = "235959";
    search->ReadCatalogue(u(written.path));
    ASSERT_EQ(calls.MTblCall.RecordCount(), 1);
    calls.MTblCall.First();
    EXPECT_DOUBLE_EQ(double(calls.MTblCall.FieldByName("TimeStamp")->AsDateTime()), 10.0 / 24);
}

} // namespace
