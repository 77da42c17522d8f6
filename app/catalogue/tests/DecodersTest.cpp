// The header decoder and the catalogue reader on their own, without a
// search around them, and the state the searches share.
#include "SearchFixture.h"

#include "catalogue/Catalogue.h"
#include "catalogue/QelHeader.h"

#include "recgen/Manifest.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace recgen;
using Texts = std::vector<std::string>;

namespace {

// Members are built in the order they are declared, and each uses the ones before it: row needs
// the open table, trace needs hostPointer and traceOn, and header needs row, numbers and trace.
// Moving a declaration would hand a constructor something not yet built.
class Decoders : public SearchFixture, public ::testing::Test {
protected:
    // The comma expression opens MTblCallSearch before TCallFields is constructed on it, since the
    // initialiser list leaves no other place for a statement that early.
    Decoders() : row((calls.MTblCallSearch.Open(), calls.MTblCallSearch)), trace(hostPointer, traceOn)
    {
        TPhoneNumberOptions options;
        // With this prefix the dialled 95550189 loses its 9 and is shown as 555-0189.
        options.LocalOutsidePrefix = "9";
        numbers.SetOptions(options);
    }

    // A dialled call on line L1 on 16 December 2026.
    const RecordingRecord& dialled(const std::string& name, const std::string& digits)
    {
        RecordingPlan plan = recording("L1", "20261216", name);
        plan.channel = "Front desk";
        plan.ext = {ExtEntry::outgoingDtmf(digits), ExtEntry::end()};
        return tree.addRecording(plan);
    }

    TCallFields row;
    TPhoneNumberFormatter numbers;
    TSearchHost* hostPointer = &host;
    bool traceOn = false;
    TSearchTrace trace;
    TQelHeaderDecoder header{row, numbers, trace};
};

TEST_F(Decoders, TheHeaderDecoderFillsTheRowItIsGiven)
{
    const RecordingRecord& rec = dialled("100000.au", "95550189");
    // With the directory name turned off, Line has to come from the channel in the header, "Front
    // desk", and not from the folder L1.
    header.UseDirectoryForChannelName = false;
    // Read fills the current row but neither appends nor posts it, so the caller brackets it. The
    // row is written through MTblCallSearch and checked through MTblCall, which shows the same
    // records.
    calls.MTblCallSearch.Append();
    row.FullPath->SetAsString(u(rec.path));
    ASSERT_TRUE(header.Read(u(rec.path)));
    calls.MTblCallSearch.Post();
    EXPECT_EQ(column(calls.MTblCall, "DTMF"), Texts{"555-0189"});
    EXPECT_EQ(column(calls.MTblCall, "Line"), Texts{"Front desk"});
    EXPECT_TRUE(traceOn) << "a decoded header switches the traces on";
    EXPECT_FALSE(host.traces.empty());

    // A missing file makes Read return false, and Cancel then drops the half-made row.
    calls.MTblCallSearch.Append();
    EXPECT_FALSE(header.Read(u(dir.path() / "missing.au")));
    calls.MTblCallSearch.Cancel();
}

TEST_F(Decoders, TheCatalogueReaderAppendsARowPerEntryInItsWindow)
{
    CataloguePlan plan;
    plan.line = "L1";
    plan.day = "20261216";
    plan.name = "calls.xml";
    plan.lead = std::string(800, ' ');
    // 080000 lies before the start time of 090000 and 100000 lies inside the window, so one of the
    // two entries becomes a row.
    for (const char* name : {"080000.au", "100000.au"})
        plan.entries.push_back(catalogueEntryFor(dialled(name, "95550189")));
    const CatalogueRecord& written = tree.addCatalogue(plan);

    bool stop = false;
    TCatalogueReader reader(row, numbers, header, hostPointer, stop);
    reader.DayStartTime = "090000";
    reader.DayEndTime = "235959";
    reader.Read(u(written.path));
    EXPECT_EQ(column(calls.MTblCall, "FileName"), Texts{"100000.au"});
    EXPECT_EQ(column(calls.MTblCall, "DTMF"), Texts{"555-0189"});
    EXPECT_EQ(column(calls.MTblCall, "Line"), Texts{"L1"});

    stop = true;
    // Opening the window to midnight would admit both entries, so only the stop flag, which the
    // reader sees change after its construction, can keep the count at 1.
    reader.DayStartTime = "000000";
    reader.Read(u(written.path));
    EXPECT_EQ(calls.MTblCall.RecordCount(), 1) << "a stopped search reads no further entry";
}

// The row counter runs on across searches until the shared state is reset.
TEST_F(Decoders, TheSharedStateCountsRowsUntilReset)
{
    dialled("100000.au", "5550189");
    dialled("110000.au", "5550190");
    // The state is shared by the whole process, so the numbering starts at 1 only after a reset,
    // whatever ran before.
    TSearchDisk::Shared().Reset();
    for (const Texts& expected : {Texts{"1", "2"}, Texts{"3", "4"}}) {
        // Each round uses a new search object and lists just its own two rows, yet the second
        // round continues with 3 and 4: the counter outlives the search.
        auto search = makeSearch();
        search->DecodeHeaders = true;
        search->SearchForCalls();
        EXPECT_EQ(column(calls.MTblCall, "No"), expected);
    }
    TSearchDisk::Shared().Reset();
    EXPECT_EQ(TSearchDisk::Shared().RecordCounter, 0);
    EXPECT_FALSE(TSearchDisk::Shared().SearchRunning);
}

} // namespace
