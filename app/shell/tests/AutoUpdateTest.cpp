/*
 * Drives the update window through the one message that reports its progress and checks the text
 * it leaves in a status bar panel of another form. The fixture builds a bar with two panels and
 * hands the second to the window. The tests then send MsgUpdateState with the state in WPARAM and,
 * for state 2, a percentage in LPARAM. The last test shows the window itself and checks how it
 * resets its own controls.
 */
#include "shell/AutoUpdate.h"

#include "vcl/testing/VclTesting.h"
#include "win32/WinUser.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using rtl::UnicodeString;

class AutoUpdateTest : public testing::Test {
protected:
    AutoUpdateTest()
    {
        mainForm->SetName(u"FrmMain");
        auto* bar = new vcl::TStatusBar(mainForm.get());
        bar->SetParent(mainForm.get());
        bar->Panels()->Add();
        panel = bar->Panels()->Add();
        update->StatusPanel = panel;
    }

    std::unique_ptr<vcl::TForm> mainForm = std::make_unique<vcl::TForm>(nullptr);
    // Declared after mainForm and so destroyed before it: the panel that StatusPanel points at
    // outlives this window.
    std::unique_ptr<TFrmAutoUpdate> update = std::make_unique<TFrmAutoUpdate>(nullptr);
    vcl::TStatusPanel* panel = nullptr;
};

TEST_F(AutoUpdateTest, PostedStatesWriteTheirTextsIntoTheStatusPanel)
{
    struct {
        win32::WPARAM state;
        win32::LPARAM percent;
        const char16_t* text;
    } const cases[] = {
        {1, 0, u"Checking for updates."},
        {2, 45, u"Downloading update: 45%"},
        {2, 0, u"Downloading update: 0%"},
        {3, 0, u"Cannot connect to update center."},
        {4, 0, u"Update download error."},
        {5, 0, u"Update is ready."},
        {6, 0, u""},
    };
    for (const auto& c : cases) {
        // The marker text tells an emptied panel, as state 6 leaves it, from one that was never
        // written.
        panel->SetText(u"before");
        // A posted message waits in the queue, so nothing has changed until ProcessPending has
        // run.
        win32::PostMessageW(update->Handle(), MsgUpdateState, c.state, c.percent);
        vcl::test::ProcessPending();
        EXPECT_EQ(panel->Text(), c.text) << "state " << c.state;
        EXPECT_EQ(update->UpdateState, int(c.state));
    }
}

TEST_F(AutoUpdateTest, UnknownStatesAndAMissingPanelLeaveTextsAlone)
{
    panel->SetText(u"3 recordings found");
    // A state without a text of its own is still stored in UpdateState; only the panel is left
    // alone.
    for (win32::WPARAM state : {0, 7, 9}) {
        update->Perform(MsgUpdateState, state, 0);
        EXPECT_EQ(panel->Text(), u"3 recordings found");
        EXPECT_EQ(update->UpdateState, int(state));
    }

    update->StatusPanel = nullptr;
    update->Perform(MsgUpdateState, 3, 0);
    EXPECT_EQ(update->UpdateState, 3);
    EXPECT_EQ(panel->Text(), u"3 recordings found");
}

TEST_F(AutoUpdateTest, StartsIdleAndShowsTheCheckingText)
{
    EXPECT_EQ(update->UpdateState, 0);
    EXPECT_EQ(update->GetSetupPath(), u"");
    update->SetSetupPath(u"setup.exe");
    EXPECT_EQ(update->GetSetupPath(), u"setup.exe");

    update->LblInfo->SetCaption(u"other");
    update->ProgressBar->SetPosition(50);
    update->Show();
    EXPECT_EQ(update->LblInfo->Caption(), u"Checking for updates...");
    EXPECT_EQ(update->ProgressBar->Position(), 0);
    EXPECT_FALSE(update->EdtStatus->Visible());
    // Ends the download thread before the fixture destroys the window.
    update->StopDownloadThread();
}

} // namespace
