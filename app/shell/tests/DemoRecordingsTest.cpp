// The program on the demo recordings as `make run` writes them: it searches
// the fourteen days, sorts by a column title, filters by a number and by
// direction, and leaves a screenshot of the result in the build folder.
#include "shell/MainForm.h"
#include "shell/PackControls.h"

#include "ShellFixture.h"

#include "recgen/Presets.h"
#include "recgen/Speech.h"

#include "rtl/DateTime.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"
#include "vcl/Screenshot.h"
#include "vcl/testing/VclTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace shelltest;
using rtl::UnicodeString;

namespace {

class DemoRecordings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without espeak-ng the voices are synthesised tone by tone, which
        // takes minutes in a sanitised build; scripts/setup installs it.
        if (!recgen::Speaker::available())
            GTEST_SKIP() << "espeak-ng is not installed";
        today = std::floor(double(rtl::Now()));
        manifest = recgen::generatePreset(home.root() / "demo",
                                          {"demo", 1, rtl::FormatDateTime(u"yyyymmdd", today).ToUtf8()});

        StartupDone = false;
        CloseStarted = false;
        vcl::Application->SetTitle(u"Ringsift");
        {
            rtl::TRegistry registry;
            ASSERT_TRUE(registry.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", true));
            registry.WriteString(u"Path", u(manifest.root));
        }
        vcl::SetCommandLine({u"ringsift"});
        form = std::make_unique<TFrmMain>(nullptr);
        ASSERT_TRUE(WaitFor([] { return StartupDone; }, vcl::test::ProcessPending));
        vcl::Application->Restore();
        form->Show();
    }
    void TearDown() override
    {
        form.reset();
        vcl::SetCommandLine({});
    }

    // Clicks the grid title of the field, as the user does.
    void clickTitle(const UnicodeString& fieldName)
    {
        for (int column = 0; memtable::TField* field = form->GrdCalls->Model()->Field(column); ++column) {
            if (field->FieldName() == fieldName) {
                vcl::test::ClickColumnTitle(form->GrdCalls, column);
                return;
            }
        }
        ADD_FAILURE() << "no title for " << fieldName.ToUtf8();
    }

    // The listed rows' values of a field, in the list's order.
    std::vector<UnicodeString> listed(const char16_t* fieldName)
    {
        std::vector<UnicodeString> values;
        memtable::TkbmMemTable& table = *form->MTblCall;
        for (table.First(); !table.Eof(); table.Next())
            values.push_back(table.FieldByName(fieldName)->AsString());
        return values;
    }

    // Calls the catalogues list (the search reads them) with the number
    // part, and the direction when one is given.
    int catalogued(const std::string& number = {}, const std::string& direction = {}) const
    {
        int count = 0;
        for (const recgen::CatalogueRecord& catalogue : manifest.catalogues)
            for (const recgen::CatalogueEntry& entry : catalogue.plan.entries)
                count += entry.number.value_or("").find(number) != std::string::npos &&
                         (direction.empty() || entry.dir == direction);
        return count;
    }

    TempHome home;
    rtl::TDateTime today = 0;
    recgen::Manifest manifest;
    std::unique_ptr<TFrmMain> form;
};

TEST_F(DemoRecordings, SearchSortAndFilterByNumberAndDirection)
{
    form->DtpFirstDate->SetDate(today - 13);
    form->DtpLastDate->SetDate(today);
    vcl::test::ClickOn(form->BtnAnyTime);
    vcl::test::ClickOn(form->BtnStart);
    EXPECT_EQ(form->CLBLines->Count(), 4);
    // All but today's last call on Reception, which is still recording.
    EXPECT_EQ(form->ListedRows, catalogued());
    EXPECT_EQ(form->ListedRows, int(manifest.recordings.size()) - 1);

    clickTitle(u"Line");
    EXPECT_EQ(form->MTblCall->IndexName(), u"Line");
    clickTitle(u"Line");
    EXPECT_EQ(form->MTblCall->IndexName(), u"dLine");

    // A number typed as people write it, and the calls that came in on it.
    vcl::test::TypeText(form->EdtFilter, u"555-0142");
    EXPECT_EQ(form->EdtFilter->Text(), u"5550142");
    EXPECT_TRUE(form->CbxFilterMode->Checked()) << "typing switches the filter on";
    EXPECT_EQ(form->ListedRows, catalogued("5550142"));
    const int incoming = catalogued("5550142", "in");
    ASSERT_GT(incoming, 0) << "the demo has incoming calls from that number";
    vcl::test::ClickOn(form->BtnFilterDirection);
    EXPECT_EQ(form->BtnFilterDirection->Caption(), u"IN");
    EXPECT_EQ(form->ListedRows, incoming);
    EXPECT_EQ(form->LblFilterRecordCount->Caption(), u"(" + rtl::IntToStr(incoming) + u" records)");

    const std::vector<UnicodeString> lines = listed(u"Line");
    EXPECT_EQ(int(lines.size()), form->ListedRows);
    EXPECT_TRUE(std::is_sorted(lines.rbegin(), lines.rend())) << "descending by line";
    for (const UnicodeString& direction : listed(u"Direction"))
        EXPECT_TRUE(rtl::SameText(direction, u"in"));
    for (const UnicodeString& callerId : listed(u"CallerIDRaw"))
        EXPECT_NE(callerId.Pos(u"5550142"), 0) << "incoming calls show the caller's number";

    form->MTblCall->First();
    vcl::test::ProcessPending();
    const fs::path picture = fs::path(RINGSIFT_SCREENSHOT_DIR) / "demo-sorted-and-filtered.png";
    ASSERT_TRUE(vcl::SaveControlImage(form.get(), u(picture)));
    EXPECT_GT(fs::file_size(picture), 0u);
}

} // namespace
