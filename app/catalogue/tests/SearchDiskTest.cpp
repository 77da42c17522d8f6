/*
 * Runs whole searches over small recording trees and checks the rows they leave in the table. A
 * test writes recordings, catalogues or a file list, builds a TSearchDisk, picks File Mode or
 * catalogue mode through DecodeHeaders and calls SearchForCalls. The searches fill the calls
 * object, whose MTblCall is then read back. The host's onPump hook runs during a search, and tests
 * use it to change files, request a stop or start a second search midway. A search object blocks
 * others for as long as it exists, so it has to be destroyed before the next one can run.
 */
#include "SearchFixture.h"

#include "rtl/DateTime.h"
#include "rtl/StringList.h"

#include "recgen/Presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>

using namespace testing_support;
using namespace recgen;
using rtl::UnicodeString;
using Texts = std::vector<std::string>;

namespace {

// Adds helpers to the shared fixture for writing a silent recording, running a search and listing
// the result in a form that does not depend on the table's index.
class SearchDiskTest : public SearchFixture, public ::testing::Test {
protected:
    // One sample takes one byte and 8000 of them last a second, so the default is a recording of
    // one second.
    const RecordingRecord& add(const std::string& line, const std::string& day, const std::string& name,
                               uint32_t samples = 8000)
    {
        RecordingPlan plan = recording(line, day, name);
        plan.audio = AudioPlan::silence(samples);
        return tree.addRecording(plan);
    }

    // Runs a File Mode search (or the mode the setup chooses).
    void run(TSearchDisk& search, bool decodeHeaders = true)
    {
        // Has to be set before the search starts. True reads the recordings' own headers; false
        // takes the rows from the catalogues.
        search.DecodeHeaders = decodeHeaders;
        search.SearchForCalls();
    }

    // "line/day/name" of every row, sorted.
    Texts rows()
    {
        Texts out;
        memtable::TkbmMemTable& t = calls.MTblCall;
        // Moves the table's current row to the end, so a test that reads fields afterwards has to
        // position the table again.
        for (t.First(); !t.Eof(); t.Next()) {
            const std::filesystem::path path = t.FieldByName("FullPath")->AsString().ToUtf8();
            out.push_back(path.parent_path().parent_path().filename().string() + "/" +
                          path.parent_path().filename().string() + "/" + path.filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SearchDiskTest, ProbeCountsLineFoldersWithDayFolders)
{
    // The folders hold no recordings; a day folder alone makes a line count. The names are
    // compared with a lower limit and not checked as dates: 19950001 counts, 19950000 does not,
    // and neither does "notes".
    tree.addDay("Alpha", "20261216");
    tree.addDay("Beta", "19950001");
    tree.addDay("Gamma", "19950000");
    tree.addFolder("Gamma/notes");
    // A start value the probe cannot produce, so a count it never wrote would show.
    int count = -1;
    rtl::TStringList names;
    // Built with a counter in place of a table, the search only counts the lines and collects
    // their names.
    TSearchDisk probe(u(tree.root()), &count);
    probe.LinesWithRecordings = &names;
    probe.SearchForCalls();
    EXPECT_EQ(count, 2);
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names[0], "Alpha");
    EXPECT_EQ(names[1], "Beta");
}

TEST_F(SearchDiskTest, DailyAndContinuousWindows)
{
    for (const char* day : {"20261214", "20261215", "20261216"})
        for (const char* name : {"075959.au", "080000.au", "120000.au", "170000x.au", "170001.au"})
            add("L1", day, name);
    // Both ends of the window are included, and 170000x.au still counts as 17:00:00. Daily applies
    // 08:00:00 to 17:00:00 on each day, which leaves 3 x 3 = 9 files. Continuous is one span from
    // the first day's start to the last day's end, so only 075959 on the 14th and 170001 on the
    // 16th drop out, leaving 13 of 15.
    struct Case {
        bool continuous;
        Texts expected;
    } cases[] = {
        {false,
         {"L1/20261214/080000.au", "L1/20261214/120000.au", "L1/20261214/170000x.au", "L1/20261215/080000.au",
          "L1/20261215/120000.au", "L1/20261215/170000x.au", "L1/20261216/080000.au", "L1/20261216/120000.au",
          "L1/20261216/170000x.au"}},
        {true,
         {"L1/20261214/080000.au", "L1/20261214/120000.au", "L1/20261214/170000x.au", "L1/20261214/170001.au",
          "L1/20261215/075959.au", "L1/20261215/080000.au", "L1/20261215/120000.au", "L1/20261215/170000x.au",
          "L1/20261215/170001.au", "L1/20261216/075959.au", "L1/20261216/080000.au", "L1/20261216/120000.au",
          "L1/20261216/170000x.au"}},
    };
    for (const Case& c : cases) {
        // Destroyed at the end of each pass; otherwise the next search would be refused.
        auto search = makeSearch("20261214", "20261216", "080000", "170000", c.continuous);
        run(*search);
        EXPECT_EQ(rows(), c.expected) << (c.continuous ? "continuous" : "daily");
    }
}

TEST_F(SearchDiskTest, FileModeRowsCarryCounterSizeAndLine)
{
    add("L1", "20261216", "100000.au", 16000);
    // Declared before the search, which keeps pointers to them, so that they outlive it.
    TextTarget label, status;
    auto search = makeSearch();
    search->LinesFoundLabel = &label;
    search->StatusBar = &status;
    run(*search);
    calls.MTblCall.First();
    EXPECT_EQ(calls.MTblCall.FieldByName("Length")->AsString(), "0:00:02");
    // The size is that of the whole file, the 1024 bytes before the audio included; the two
    // seconds come from the 16000 bytes behind them.
    EXPECT_EQ(calls.MTblCall.FieldByName("FS_Size")->AsLargeInt(), 1024 + 16000);
    EXPECT_EQ(calls.MTblCall.FieldByName("Line")->AsString(), "L1");
    EXPECT_GT(calls.MTblCall.FieldByName("No")->AsInteger(), 0);
    EXPECT_EQ(label.text, "1 Lines (with recordings) found");
}

// File Mode measures a recording's audio by the size its folder listing
// gave (the row's FS_Size), asking the file for its own only when the header
// claims more: a recording cut after the listing keeps the listed length,
// one the logger went on writing after the listing gets its whole length.
TEST_F(SearchDiskTest, FileModeMeasuresTheAudioByTheListedSize)
{
    const std::filesystem::path first = add("L1", "20261216", "100000.au").path;
    const std::filesystem::path cut = add("L1", "20261216", "110000.au", 80000).path;
    RecordingPlan plan = recording("L1", "20261216", "120000.au");
    plan.audio = AudioPlan::silence(80000);
    // The header claims 80000 bytes of audio, but at listing time the file holds only 8000 of
    // them.
    plan.truncateTo = 1024 + 8000;
    const std::filesystem::path grown = tree.addRecording(plan).path;
    auto search = makeSearch();
    // The day folder is listed before its first recording is read.
    host.onPump = [&] {
        // The hook may run more than once for this file; setting the same sizes again changes
        // nothing.
        if (search->CurrentFile == u(first)) {
            std::filesystem::resize_file(cut, 1024 + 8000);
            std::filesystem::resize_file(grown, 1024 + 80000);
        }
    };
    run(*search);
    // The hook refers to locals of this test while the host belongs to the fixture, so it is taken
    // off before they go.
    host.onPump = nullptr;
    EXPECT_EQ(column(calls.MTblCall, "FileName"), (Texts{"100000.au", "110000.au", "120000.au"}));
    // All three are the listed sizes, even though two files have changed since. The cut file keeps
    // 80000 / 8000 = 10 seconds, and the grown one gets its 10 seconds because its header claims
    // more than the listing showed.
    EXPECT_EQ(column(calls.MTblCall, "FS_Size"), (Texts{"9024", "81024", "9024"}));
    EXPECT_EQ(column(calls.MTblCall, "Length"), (Texts{"0:00:01", "0:00:10", "0:00:10"}));
}

TEST_F(SearchDiskTest, CatalogueModeAndFileModeGiveTheSameRows)
{
    for (const char* line : {"L1", "L2"})
        for (const char* name : {"090000.au", "101500.au", "235959.au"}) {
            const RecordingRecord& rec = add(line, "20261216", name, 80000);
            (void)rec;
        }
    for (const char* line : {"L1", "L2"}) {
        CataloguePlan plan;
        plan.line = line;
        plan.day = "20261216";
        plan.name = "calls.xml";
        // Each line's catalogue is built from the records of the files just written, so both modes
        // describe the same recordings.
        for (const RecordingRecord& rec : tree.manifest().recordings)
            if (rec.plan.line == line)
                plan.entries.push_back(catalogueEntryFor(rec));
        plan.padTo = 2000;
        tree.addCatalogue(plan);
    }
    const char* compared[] = {"FullPath", "TimeStamp", "Length", "Line", "Direction", "FS_Size", "LoggerModel"};
    std::vector<Texts> results;
    for (bool fileMode : {false, true}) {
        auto search = makeSearch();
        run(*search, fileMode);
        // Puts the rows of both runs in the same order, since the values are compared by position.
        calls.MTblCall.SetIndexName("FullPath");
        Texts values;
        for (const char* f : compared)
            for (const std::string& v : column(calls.MTblCall, f))
                values.push_back(std::string(f) + "=" + v);
        results.push_back(values);
    }
    // Six recordings times the compared fields; without this check two empty results would pass as
    // equal.
    EXPECT_EQ(results[0].size(), 6u * std::size(compared));
    EXPECT_EQ(results[0], results[1]);
}

TEST_F(SearchDiskTest, RefreshUpdatesTodaysRecordingInPlace)
{
    RecordingPlan plan = recording("L1", "20261216", "115000.au");
    // Marks the recording as still being written, as a logger leaves it during a call.
    plan.dataSize = 0xFFFFFFFF;
    plan.audio = AudioPlan::silence(8000);
    plan.modified = 0; // long ago: the length is estimated from the size
    tree.addRecording(plan);
    add("L1", "20261215", "115000.au");
    {
        auto search = makeSearch("20261215", "20261216");
        run(*search);
    }
    // Ordered by time, the last row is the recording of the 16th, the one rewritten below.
    calls.MTblCall.SetIndexName("TimeStamp");
    calls.MTblCall.Last();
    // Finding the same key after the refresh shows that the row was updated and not deleted and
    // added anew.
    const int key = calls.MTblCall.FieldByName("Key")->AsInteger();
    EXPECT_EQ(calls.MTblCall.FieldByName("Length")->AsString(), "0:00:00");

    // Without the explicit values the file is written as a finished recording of 80000 / 8000 = 10
    // seconds, under the same path as before.
    plan.dataSize.reset();
    plan.audio = AudioPlan::silence(80000);
    plan.modified.reset();
    tree.addRecording(plan);
    {
        // The last argument makes this a refresh, which works on the rows the first search left.
        // That search ended with its block above, so this one is not refused.
        auto refresh = makeSearch("20261215", "20261216", "000000", "235959", false, true);
        run(*refresh);
    }
    EXPECT_EQ(calls.MTblCall.RecordCount(), 2);
    calls.MTblCall.Last();
    EXPECT_EQ(calls.MTblCall.FieldByName("Key")->AsInteger(), key);
    EXPECT_EQ(calls.MTblCall.FieldByName("Length")->AsString(), "0:00:10");
}

TEST_F(SearchDiskTest, FileList)
{
    const RecordingRecord& a = add("L1", "20261216", "100000.au");
    const RecordingRecord& b = add("L1", "20261216", "Zulu.au");
    // Only the first entry gives a row: the repeated path adds no second one, the missing file and
    // Zulu.au are passed over, and the wildcard is not expanded.
    const FileListRecord& list = tree.addFileList(
        "list.txt", {a.path.string(), a.path.string(), b.path.string(), (dir.path() / "gone.au").string(),
                     (tree.root() / "L1" / "20261216" / "*.au").string()});
    // Earlier rows stay.
    calls.MTblCall.Append();
    // A search by file list adds to the table, unlike a search of the root, which replaces its
    // rows.
    calls.MTblCall.FieldByName("FullPath")->SetAsString("earlier");
    calls.MTblCall.Post();

    auto search = makeSearch("20000102", "21000102");
    search->FileListPath = u(list.path);
    run(*search, false);
    EXPECT_EQ(column(calls.MTblCall, "FullPath"), (Texts{"earlier", a.path.string()}));
    // While this object existed, the next search would be refused at once and could not throw for
    // its missing list.
    search.reset();

    auto missing = makeSearch("20000102", "21000102");
    missing->FileListPath = u(dir.path() / "none.txt");
    EXPECT_THROW(missing->SearchForCalls(), rtl::Exception);
}

// A header without a usable date falls back to the day folder's name; one
// that is no date gives date 0 and a trace, and the search goes on.
TEST_F(SearchDiskTest, HeaderDateFallbackOnAFolderThatIsNoDateIsTraced)
{
    RecordingPlan noDate = recording("L1", "notadate", "100000.au");
    noDate.date = "";
    RecordingPlan badDate = recording("L1", "notadate", "100001.au");
    badDate.date = "20090230";
    const RecordingRecord& a = tree.addRecording(noDate);
    const RecordingRecord& b = tree.addRecording(badDate);
    const RecordingRecord& c = add("L1", "20261216", "100002.au");
    const FileListRecord& list = tree.addFileList("list.txt", {a.path.string(), b.path.string(), c.path.string()});

    auto search = makeSearch();
    search->FileListPath = u(list.path);
    // The failures are reported only as traces, which the host collects.
    search->TraceEnabled = true;
    run(*search);
    Texts failures;
    std::copy_if(host.traces.begin(), host.traces.end(), std::back_inserter(failures),
                 [](const std::string& t) { return t.starts_with("Encoding date failed"); });
    // Two traces for three recordings: the good one at the end of the list adds none, and its row
    // below shows that the search reached it.
    EXPECT_EQ(failures, (Texts{"Encoding date failed 2", "Encoding date failed 1"}));

    std::map<std::string, double> stamps;
    memtable::TkbmMemTable& t = calls.MTblCall;
    for (t.First(); !t.Eof(); t.Next())
        stamps[t.FieldByName("FileName")->AsString().ToUtf8()] = t.FieldByName("TimeStamp")->AsDateTime();
    // Date 0 leaves only the time, so 10:00:00 is stored as 10 / 24 of a day.
    EXPECT_EQ(stamps, (std::map<std::string, double>{
                          {"100000.au", rtl::EncodeTime(10, 0, 0, 0)},
                          {"100001.au", rtl::EncodeTime(10, 0, 1, 0)},
                          {"100002.au", rtl::EncodeDate(2026, 12, 16) + rtl::EncodeTime(10, 0, 2, 0)},
                      }));
}

TEST_F(SearchDiskTest, StopEndsTheSearchSoon)
{
    for (int i = 0; i < 60; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "10%04d.au", i);
        add("L1", "20261216", name, 0);
    }
    // File Mode goes first because the catalogue written for the second pass stays in the tree.
    for (bool fileMode : {true, false}) {
        if (!fileMode) {
            CataloguePlan plan;
            plan.line = "L1";
            plan.day = "20261216";
            plan.name = "calls.xml";
            for (const RecordingRecord& rec : tree.manifest().recordings)
                plan.entries.push_back(catalogueEntryFor(rec));
            tree.addCatalogue(plan);
        }
        auto search = makeSearch();
        // Also tells the hook whether it has already asked for the stop, so the count is taken
        // only once.
        int rowsAtStop = -1;
        host.onPump = [&] {
            if (calls.MTblCall.RecordCount() >= 3 && rowsAtStop < 0) {
                search->StopRequested = true;
                rowsAtStop = calls.MTblCall.RecordCount();
            }
        };
        run(*search, fileMode);
        host.onPump = nullptr;
        EXPECT_GE(rowsAtStop, 3);
        // File Mode may finish the recording in hand, while catalogue mode may add up to 25 more
        // rows. A stop at 3 rows thus allows at most 4 or 28 of the 60.
        EXPECT_LE(calls.MTblCall.RecordCount(), rowsAtStop + (fileMode ? 1 : 25)) << fileMode;
    }
}

TEST_F(SearchDiskTest, OneSearchAtATime)
{
    add("L1", "20261216", "100000.au");
    auto first = makeSearch();
    bool triedInside = false;
    host.onPump = [&] {
        if (triedInside)
            return;
        // Set before the second search is started, since that one has the same host and could
        // enter this hook again.
        triedInside = true;
        TSearchDisk second(u(tree.root()), &calls.MTblCallSearch, "20000101", "20991231", "000000", "235959",
                           false, false);
        second.Host = &host;
        second.DecodeHeaders = true;
        second.SearchForCalls(); // refused: returns at once, and its end does not free the flag
    };
    run(*first);
    host.onPump = nullptr;
    EXPECT_TRUE(triedInside);
    EXPECT_EQ(calls.MTblCall.RecordCount(), 1);

    auto third = makeSearch();
    run(*third);
    EXPECT_EQ(calls.MTblCall.RecordCount(), 1); // the first still exists
    // It is the object's end that lets others run, not the return of SearchForCalls; the third
    // search, refused a moment ago, can now go ahead.
    first.reset();
    run(*third);
    EXPECT_EQ(calls.MTblCall.RecordCount(), 1);
}

TEST_F(SearchDiskTest, InvalidDayFolderIsReportedAndSkipped)
{
    // 30 February passes as a folder name of eight digits but cannot be encoded as a date. It
    // gives one message box, and the search goes on with the next folder.
    add("L1", "20090230", "100000.au");
    add("L1", "20090301", "100000.au");
    auto search = makeSearch();
    run(*search);
    EXPECT_EQ(host.boxes, Texts{"Invalid date encoding"});
    EXPECT_EQ(rows(), Texts{"L1/20090301/100000.au"});
}

TEST_F(SearchDiskTest, MissingRootEmptiesTheTable)
{
    add("L1", "20261216", "100000.au");
    // The temporary search is destroyed at the end of this statement, which leaves the way free
    // for the next one.
    run(*makeSearch());
    ASSERT_EQ(calls.MTblCall.RecordCount(), 1);
    // Built by hand to give it a root that does not exist. The search must still clear the row
    // found before, and must not throw.
    auto search = std::make_unique<TSearchDisk>(u(dir.path() / "nowhere"), &calls.MTblCallSearch, "20000101",
                                                "20991231", "000000", "235959", false, false);
    search->Host = &host;
    search->SearchForCalls();
    EXPECT_EQ(calls.MTblCall.RecordCount(), 0);
}

TEST_F(SearchDiskTest, SelectedLinesOnly)
{
    add("L1", "20261216", "100000.au");
    add("L2", "20261216", "100000.au");
    rtl::TStringList selected;
    selected.SetSorted(true);
    // Lower case on purpose: the selection has to match the folder L2 regardless of case.
    selected.Add("l2");
    auto search = makeSearch();
    search->SelectedLines = &selected;
    run(*search);
    EXPECT_EQ(rows(), Texts{"L2/20261216/100000.au"});
}

} // namespace

namespace {

// recgen's odd folders, header variants and damaged catalogues and lists:
// every mode reads them to the end.
TEST(SearchEdgeTree, EveryModeReadsToTheEnd)
{
    const testsupport::TempFolder dir("catalogue");
    recgen::PresetOptions options;
    options.name = "edge";
    options.today = "20261216";
    options.useSpeech = false;
    const recgen::Manifest manifest = recgen::generatePreset(dir.path() / "rec", options);
    RecordingHost host;
    TCallTable calls;
    calls.SetupCallIndexes();
    // An empty list path searches the tree from its root, any other path reads that list. The
    // search is local, so it is gone before the next run begins.
    auto run = [&](bool decodeHeaders, const std::string& fileList) {
        TSearchDisk search(u(manifest.root), &calls.MTblCallSearch, fileList.empty() ? "19950101" : "20000102",
                           fileList.empty() ? "20991231" : "21000102", "000000", "235959", false, false);
        search.Host = &host;
        search.DecodeHeaders = decodeHeaders;
        search.FileListPath = fileList.c_str();
        EXPECT_NO_THROW(search.SearchForCalls()) << decodeHeaders << fileList;
        return calls.MTblCall.RecordCount();
    };
    EXPECT_GT(run(false, ""), 0);
    EXPECT_GT(run(true, ""), 0);
    // These runs add to the rows of the File Mode search above, so the path check below covers
    // both.
    for (const recgen::FileListRecord& list : manifest.fileLists)
        run(false, list.path.string());
    // Rows from catalogues name recordings inside the tree only.
    for (const std::string& path : column(calls.MTblCall, "FullPath"))
        EXPECT_EQ(path.rfind(manifest.root.string(), 0), 0u) << path;
}

} // namespace
