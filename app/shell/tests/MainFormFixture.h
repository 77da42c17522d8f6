// A main window started on a recordings folder written by recgen, for the
// tests of its search controls, events and layout.
#pragma once

#include "shell/MainForm.h"
#include "shell/PackControls.h"

#include "ShellFixture.h"

#include "rtl/DateTime.h"
#include "rtl/Registry.h"
#include "vcl/testing/VclTesting.h"
#include "win32/Drives.h"

#include <gtest/gtest.h>

namespace shelltest {

class MainFormTest : public ::testing::Test {
protected:
    MainFormTest() : recordings(home.root() / "rec")
    {
        StartupDone = false;
        CloseStarted = false;
        RefreshRunning = false;
        LastDayForRefresh = 0;
        vcl::Application->SetTitle(u"Ringsift");
    }
    ~MainFormTest() override
    {
        form.reset();
        vcl::SetCommandLine({});
        rtl::SetDateTimeClock({});
    }

    // The one clock every part of the program reads "now" and "today" from.
    static void setNow(rtl::TDateTime now)
    {
        rtl::SetDateTimeClock([now] { return now; });
    }

    // Stores the recordings folder, makes the window and runs its deferred
    // start-up.
    void start()
    {
        {
            rtl::TRegistry registry;
            ASSERT_TRUE(registry.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", true));
            registry.WriteString(u"Path", u(recordings.root()));
        }
        vcl::SetCommandLine({u"ringsift"});
        form = std::make_unique<TFrmMain>(nullptr);
        ASSERT_TRUE(WaitFor([] { return StartupDone; }, pump));
    }

    // The pickers on one day, any time of it; recgen writes no catalogues,
    // so the search reads the recordings (File Mode).
    void searchDay(int year, int month, int day)
    {
        form->ActToggleDecodeHeaders->SetChecked(true);
        const rtl::TDateTime date = rtl::EncodeDate(year, month, day);
        form->DtpFirstDate->SetDate(date);
        form->DtpLastDate->SetDate(date);
        vcl::test::ClickOn(form->BtnAnyTime);
    }

    static void pump() { vcl::test::ProcessPending(); }

    TempHome home;
    RecordingsFolder recordings;
    std::unique_ptr<TFrmMain> form;
};

} // namespace shelltest
