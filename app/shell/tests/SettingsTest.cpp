// The settings store against a registry and INI folders in a temporary home.

#include "shell/AppendTimestamp.h"
#include "shell/MainForm.h"
#include "shell/Preferences.h"
#include "shell/Settings.h"
#include "shell/ShellMessages.h"
#include "shell/Splash.h"

#include "FakeAudio.h"
#include "MainFormFixture.h"

#include "packs/editors/DBMemo.h"
#include "packs/editors/wwDBDateTimePicker.h"
#include "packs/localizer/LocalizerOnFly.h"
#include "packs/memtable/kbmMemTable.h"
#include "testsupport/FileOwner.h"
#include "rtl/IniFiles.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"
#include "vcl/testing/VclTesting.h"
#include "win32/Errors.h"

#include <gtest/gtest.h>


#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace shelltest {
namespace {

using rtl::UnicodeString;
using vcl::test::ScriptedModal;

// Drives the load and save of the settings through a real main form, its preferences and the
// concatenation window, with the registry and Ringsift.ini under a temporary home. A test either
// puts raw values in the store, loads, and looks at the controls, or sets the controls, saves, and
// reads the store back. The windows are reached through globals that the fixtures create and
// delete, so these must be in place before a load. Where a message is expected, its answer is
// scripted before the call that shows it. Later tests damage or block the files themselves and
// check what is told, kept and saved anew.
const UnicodeString ProductKey = u"Software\\Vornak, Inc.\\Ringsift";

// The splash as a start shows it, on top of every window, for one scope.
struct TShownSplash {
    TShownSplash()
    {
        // The code under test finds the splash through this global, so it is set here rather than
        // held as a member.
        FrmSplash = new TFrmSplash(nullptr);
        FrmSplash->Show();
    }
    ~TShownSplash()
    {
        delete FrmSplash;
        // Cleared after the delete, so that a later load in the same process does not reach a
        // splash that is gone.
        FrmSplash = nullptr;
    }
};

// Fixture with a started main form, two recorded lines and a fake audio output. Its constructor
// starts the form, so whatever a test stores is read by the test's own LoadSettings call and not
// by the start. SettingsAtStart is for the other order.
class SettingsStore : public MainFormTest {
protected:
    SettingsStore()
    {
        // Created before start(), because loading and saving read and fill this window through its
        // global.
        FrmAppendTimestamp = new TFrmAppendTimestamp(nullptr);
        recordings.AddRecordings("Line1", 1);
        recordings.AddRecordings("Line2", 1);
        start();
        // The form takes ownership of the output; the raw pointer is kept to look at the recorded
        // calls and is good while the form holds this object. It is installed after start(), so
        // the calls it records come from the test itself.
        auto output = std::make_unique<FakeAudio>();
        audio = output.get();
        form->AudioOutput = std::move(output);
        p = FrmPreferences;
    }
    ~SettingsStore() override
    {
        delete FrmAppendTimestamp;
        FrmAppendTimestamp = nullptr;
    }

    // Changes the store behind the program's back. The registry object is local, so the key is
    // closed again before the caller loads. The assertion ends write() alone, not the calling
    // test.
    static void write(const std::function<void(rtl::TRegistry&)>& change, const UnicodeString& key = ProductKey)
    {
        rtl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(key, true));
        change(registry);
    }
    // Opens a key to look at what was saved. Opening also creates a missing key, so a value that
    // was never stored shows as ValueExists() being false and not as a failed open. EXPECT is used
    // because a fatal assertion needs a function that returns void.
    static std::unique_ptr<rtl::TRegistry> opened(const UnicodeString& key = ProductKey)
    {
        auto registry = std::make_unique<rtl::TRegistry>();
        EXPECT_TRUE(registry->OpenKey(key, true));
        return registry;
    }
    // Puts the store back to that of a first run: the product key goes, and so does the folder of
    // Ringsift.ini with whatever lies in it. A folder that does not exist is no error for
    // remove_all.
    static void clearStore()
    {
        rtl::TRegistry registry;
        registry.DeleteKey(u"\\" + ProductKey);
        std::filesystem::remove_all(std::filesystem::path(GlobalIniPath().ToUtf8()).parent_path());
    }
    // Times are compared as text to the second, since a TDateTime is a floating-point fraction of
    // a day and 17:15:00 need not come back as the very same double in every computation.
    static UnicodeString clock(rtl::TDateTime time) { return rtl::FormatDateTime(u"hh:nn:ss", time); }
    // The maker's folder is spelled without the comma here. The registry key and the old INI
    // folder have "Vornak, Inc.", and the migration tests depend on the two folders being
    // different.
    fs::path iniPath() const { return home.root() / "common" / "Vornak Inc" / "Ringsift" / "Ringsift.ini"; }

    FakeAudio* audio = nullptr;
    TFrmPreferences* p = nullptr;
};

// The controls are first moved away from their defaults, so a default seen after the load was put
// there by the load. For example the low edge is set to 1 and must come back as 1900, in the edit
// and in the audio filter alike.
TEST_F(SettingsStore, AFirstRunLoadsTheDefaults)
{
    const rtl::TDateTime today = rtl::Date();
    // A screen that holds the designed size (smaller ones: MainWindowLayout).
    vcl::Screen->SetMonitors({vcl::TRect{0, 0, 1920, 1080}});
    clearStore();
    p->EdtFreqLow->SetTextValue(u"1");
    p->CbxShowCallDirection->SetChecked(false);
    p->CbxFormatPhoneNumbers->SetChecked(false);
    p->EdtAudioEditor->SetTextValue(u"/usr/bin/editor");
    form->CategoryPanelFilter->SetCollapsed(false);
    form->ActMuteGuardTone->SetChecked(true);
    form->DtpFirstDate->SetDate(today - 10);
    form->TimeFormat = u"hh:nn:ss AM/PM";
    form->SetWidth(1000);

    LoadSettings(*form);

    EXPECT_EQ(form->DtpFirstDate->Date(), today);
    EXPECT_EQ(form->DtpLastDate->Date(), today);
    EXPECT_EQ(clock(form->DtpStartTime->Time()), u"00:00:00");
    EXPECT_EQ(clock(form->DtpEndTime->Time()), u"23:59:59");
    // With nothing stored the folder is "C:\", which stands for no recording folder.
    EXPECT_EQ(p->RecordingFolder(), u"C:\\");
    EXPECT_EQ(form->TimeFormat, u"hh:nn:ss");
    EXPECT_TRUE(form->CategoryPanelFilter->Collapsed());
    EXPECT_FALSE(form->ActMuteGuardTone->Checked());
    EXPECT_EQ(p->EdtFreqLow->Text(), u"1900");
    EXPECT_EQ(p->EdtFreqHigh->Text(), u"2500");
    EXPECT_EQ(audio->low, 1900);
    EXPECT_EQ(audio->high, 2500);
    EXPECT_TRUE(p->CbxShowCallDirection->Checked());
    EXPECT_TRUE(p->CbxFormatPhoneNumbers->Checked());
    // The size the controls are laid out for.
    EXPECT_EQ(form->Width(), std::min(form->Width() - form->ClientWidth() + TFrmMain::DesignedClientWidth,
                                      vcl::Screen->Width()));
    EXPECT_EQ(form->Height(), std::min(form->Height() - form->ClientHeight() + TFrmMain::DesignedClientHeight,
                                       vcl::Screen->Height()));
    rtl::TStrings* organization = FrmAppendTimestamp->MruOrgFile->Properties()->LookupItems();
    ASSERT_EQ(organization->Count(), 1);
    EXPECT_EQ(organization->Strings(0), u"<None>");
    EXPECT_EQ(FrmAppendTimestamp->MruOrgFile->Text(), u"<None>");
    EXPECT_EQ(p->EdtAudioEditor->Text(), u"");
    EXPECT_TRUE(p->CbxCheckForUpdates->Checked());
    EXPECT_EQ(form->LastUpdateCheckDate, today - 4);
    // The screen is shared by the whole process; the monitor set at the top must not stay for
    // later tests.
    vcl::Screen->SetMonitors({});
}

// Runs in three steps: set the controls and save, move a good part of them to other values, then
// load and compare with what was saved. The numbers differ from the first-run ones, such as 1800
// for the low edge instead of 1900, so falling back to a default does not pass for a loaded value.
TEST_F(SettingsStore, SaveThenLoadGivesBackEveryValue)
{
    const rtl::TDateTime day = rtl::EncodeDate(2026, 3, 4);
    TFrmAppendTimestamp& append = *FrmAppendTimestamp;
    const fs::path organizationFile = home.root() / "org.au";
    std::ofstream(organizationFile) << "x";

    form->TimeFormat = u"hh:nn:ss AM/PM";
    form->CopyToFolder = u"/copies";
    form->DtpFirstDate->SetDate(day);
    form->DtpLastDate->SetDate(day + 2);
    form->DtpStartTime->SetTime(rtl::EncodeTime(8, 30, 0, 0));
    form->DtpEndTime->SetTime(rtl::EncodeTime(17, 15, 0, 0));
    form->RgpApplyTime->SetItemIndex(1);
    form->RgpSearchType->SetItemIndex(1);
    form->ActMuteGuardTone->SetChecked(true);
    form->MTblCall->SetIndexName(u"dLength");
    form->EdtNotes->SetHeight(77);
    form->SedMinLength->SetValue(42);
    form->CategoryPanelFilter->SetCollapsed(false);
    form->ActToggleDecodeHeaders->SetChecked(true);
    // The screen's size: no larger than it, no smaller than the window's least.
    form->SetWidth(vcl::Screen->Width());
    form->SetHeight(vcl::Screen->Height());
    form->LastUpdateCheckDate = day;
    p->EdtFreqLow->SetTextValue(u"1800");
    p->EdtFreqHigh->SetTextValue(u"2600");
    p->RgpCopiedFileNames->SetItemIndex(2);
    p->RgpEmailedFileNames->SetItemIndex(0);
    p->CbxOpenFolderAfterCopying->SetChecked(true);
    p->CbxUseDirectoryForChannelName->SetChecked(false);
    p->CbxHideFileName->SetChecked(true);
    p->CbxShowNotes->SetChecked(true);
    p->CbxUseStandardSelect->SetChecked(false);
    p->CbxAutoRefresh->SetChecked(true);
    p->SedAutoRefresh->SetValue(7);
    p->EdtAreaCode->SetTextValue(u"514");
    p->EdtLocalOutside->SetTextValue(u"9");
    p->EdtLongOutside->SetTextValue(u"8*");
    p->CbxPrependAreaCode->SetChecked(true);
    p->CbxShowCallDirection->SetChecked(false);
    p->CbxBigDisplayPanel->SetChecked(true);
    p->CbxFormatPhoneNumbers->SetChecked(false);
    p->CbxShowAllAudioDevices->SetChecked(true);
    p->CbxCheckForUpdates->SetChecked(false);
    p->EdtAudioEditor->SetTextValue(u"/usr/bin/audacity");
    append.CbxEditAfterAppend->SetChecked(true);
    append.CbxOpenFolderAfterAppend->SetChecked(true);
    append.CbxTimestampFiles->SetChecked(true);
    append.RgpTimestampOptions->SetItemIndex(1);
    append.CbxAppendEof->SetChecked(true);
    append.RgpEOROptions->SetItemIndex(1);
    // The path is both added to the list and set as the text, because the list and the chosen file
    // are stored apart: the list in its own subkey, the choice as OrganizationFile.
    append.MruOrgFile->AddItem(u(organizationFile));
    append.MruOrgFile->SetTextValue(u(organizationFile));

    SaveSettings(*form);
    {
        // The types matter as much as the data, since a load refuses a value stored under another
        // type. A check box is kept as an integer and a date as binary data. The device name is
        // the fake output's own; the test does not set it.
        const auto registry = opened();
        EXPECT_EQ(registry->ReadString(u"OutputDevice"), u"hw:Fake");
        EXPECT_EQ(registry->GetDataType(u"ShowNotes"), rtl::rdInteger);
        EXPECT_EQ(registry->GetDataType(u"StartDate"), rtl::rdBinary);
    }

    // Whatever the controls hold now, the load puts the stored state back.
    form->TimeFormat = u"x";
    form->CopyToFolder = u"";
    form->DtpFirstDate->SetDate(day - 100);
    form->RgpApplyTime->SetItemIndex(0);
    form->ActMuteGuardTone->SetChecked(false);
    form->MTblCall->SetIndexName(u"Line");
    form->SedMinLength->SetValue(0);
    form->SetWidth(700);
    form->SetHeight(760);
    p->EdtFreqLow->SetTextValue(u"1");
    p->RgpCopiedFileNames->SetItemIndex(0);
    p->CbxShowNotes->SetChecked(false);
    p->SedAutoRefresh->SetValue(1);
    p->EdtAreaCode->SetTextValue(u"");
    p->CbxShowAllAudioDevices->SetChecked(false);
    p->CbxCheckForUpdates->SetChecked(true);
    p->EdtAudioEditor->SetTextValue(u"");
    append.CbxAppendEof->SetChecked(false);
    append.RgpEOROptions->SetItemIndex(0);
    append.MruOrgFile->SetTextValue(u"<None>");

    LoadSettings(*form);

    EXPECT_EQ(form->TimeFormat, u"hh:nn:ss AM/PM");
    EXPECT_EQ(form->CopyToFolder, u"/copies");
    EXPECT_EQ(form->DtpFirstDate->Date(), day);
    EXPECT_EQ(form->DtpLastDate->Date(), day + 2);
    EXPECT_EQ(clock(form->DtpStartTime->Time()), u"08:30:00");
    EXPECT_EQ(clock(form->DtpEndTime->Time()), u"17:15:00");
    EXPECT_EQ(form->RgpApplyTime->ItemIndex(), 1);
    EXPECT_EQ(form->RgpSearchType->ItemIndex(), 1);
    EXPECT_TRUE(form->ActMuteGuardTone->Checked());
    EXPECT_EQ(form->MTblCall->IndexName(), u"dLength");
    // The height is held twice, in the form's field and in the edit itself, and a load has to set
    // both.
    EXPECT_EQ(form->NotesHeight, 77);
    EXPECT_EQ(form->EdtNotes->Height(), 77);
    EXPECT_EQ(form->SedMinLength->Value(), 42);
    EXPECT_FALSE(form->CategoryPanelFilter->Collapsed());
    EXPECT_TRUE(form->ActToggleDecodeHeaders->Checked());
    EXPECT_EQ(form->Width(), vcl::Screen->Width());
    EXPECT_EQ(form->Height(), vcl::Screen->Height());
    EXPECT_EQ(form->LastUpdateCheckDate, day);
    // The test does not move the amplifier; 12 is the position it has without being touched.
    EXPECT_EQ(form->TkbAmplifier->Position(), 12);
    EXPECT_TRUE(form->TmrRefreshSearch->Enabled());
    // The interval is stored in minutes and the timer counts milliseconds: 7 times 60000 makes
    // 420000. The timer runs because the automatic refresh was saved as checked.
    EXPECT_EQ(form->TmrRefreshSearch->Interval(), 7u * 60000u);
    EXPECT_EQ(p->EdtFreqLow->Text(), u"1800");
    EXPECT_EQ(p->EdtFreqHigh->Text(), u"2600");
    EXPECT_EQ(audio->low, 1800);
    EXPECT_EQ(audio->high, 2600);
    EXPECT_EQ(p->RgpCopiedFileNames->ItemIndex(), 2);
    EXPECT_EQ(p->RgpEmailedFileNames->ItemIndex(), 0);
    EXPECT_TRUE(p->CbxOpenFolderAfterCopying->Checked());
    EXPECT_FALSE(p->CbxUseDirectoryForChannelName->Checked());
    EXPECT_TRUE(p->CbxHideFileName->Checked());
    EXPECT_TRUE(p->CbxShowNotes->Checked());
    EXPECT_FALSE(p->CbxUseStandardSelect->Checked());
    EXPECT_TRUE(p->CbxAutoRefresh->Checked());
    EXPECT_EQ(p->SedAutoRefresh->Value(), 7);
    EXPECT_EQ(p->EdtAreaCode->Text(), u"514");
    EXPECT_EQ(p->EdtLocalOutside->Text(), u"9");
    EXPECT_EQ(p->EdtLongOutside->Text(), u"8*");
    EXPECT_TRUE(p->CbxPrependAreaCode->Checked());
    EXPECT_FALSE(p->CbxShowCallDirection->Checked());
    EXPECT_TRUE(p->CbxBigDisplayPanel->Checked());
    EXPECT_FALSE(p->CbxFormatPhoneNumbers->Checked());
    EXPECT_TRUE(p->CbxShowAllAudioDevices->Checked());
    EXPECT_TRUE(form->ShowAllAudio);
    EXPECT_FALSE(p->CbxCheckForUpdates->Checked());
    EXPECT_EQ(p->EdtAudioEditor->Text(), u"/usr/bin/audacity");
    EXPECT_TRUE(append.CbxEditAfterAppend->Checked());
    EXPECT_TRUE(append.CbxOpenFolderAfterAppend->Checked());
    EXPECT_TRUE(append.CbxTimestampFiles->Checked());
    EXPECT_EQ(append.RgpTimestampOptions->ItemIndex(), 1);
    EXPECT_TRUE(append.CbxAppendEof->Checked());
    EXPECT_EQ(append.RgpEOROptions->ItemIndex(), 1);
    EXPECT_EQ(append.MruOrgFile->Text(), u(organizationFile));
    EXPECT_EQ(append.MruOrgFile->Properties()->LookupItems()->Strings(0), u(organizationFile));
    EXPECT_EQ(p->RecordingFolder(), u(recordings.root()));
    // One load restores the device once. The restore during the fixture's start is not in the
    // list, since the fake was installed afterwards.
    EXPECT_EQ(audio->restored, std::vector<UnicodeString>{u"hw:Fake"});
}

// Feeds stored texts through the load one at a time and looks at what the window makes of them.
// The store is not cleared between rows; a later row for the same value overwrites the earlier
// one.
TEST_F(SettingsStore, StoredTextsAreReadByTheirRules)
{
    struct Case {
        const char16_t* value;
        const char16_t* stored;
        const char16_t* loaded; // what the window then holds
    };
    const Case cases[] = {
        {u"ActiveIndex", u"dCheck", u"dTimeStamp"},
        {u"ActiveIndex", u"Check", u"dTimeStamp"},
        {u"ActiveIndex", u"dcheck", u"Line"}, // names no index: unchanged
        {u"ActiveIndex", u"dLength", u"dLength"},
        {u"TimeFormat", u"HH:NN:SS am/pm", u"HH:NN:SS am/pm"},
        {u"TimeFormat", u"hh:nn", u"hh:nn:ss"},
        {u"Path", u"D:", u"C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::UnicodeString(c.stored).ToUtf8());
        // A known index before each load, so that "unchanged" in the table can be seen as "Line"
        // and does not depend on the row before.
        form->MTblCall->SetIndexName(u"Line");
        write([&](rtl::TRegistry& r) { r.WriteString(c.value, c.stored); });
        LoadSettings(*form);
        const UnicodeString value = c.value;
        // The value's name decides where the result is looked for: the table's index, the form's
        // time format, or the folder in the preferences.
        const UnicodeString loaded = value == u"ActiveIndex" ? form->MTblCall->IndexName()
                                     : value == u"TimeFormat" ? form->TimeFormat
                                                              : p->RecordingFolder();
        EXPECT_EQ(loaded, c.loaded);
    }
}

// A stored value the window cannot show, or stored under another type,
// loads as on a first run (and so is not saved back); one it can show is
// taken. A value of the wrong type is told.
TEST_F(SettingsStore, StoredValuesOutOfRangeLoadTheirFirstRunValues)
{
    const rtl::TDateTime today = rtl::Date();
    const rtl::TDateTime day = rtl::EncodeDate(2026, 3, 4);
    TFrmAppendTimestamp& append = *FrmAppendTimestamp;
    // A load from an empty store gives the first-run values, which are kept here as the expected
    // results of the refused rows below. They are taken from the program and not written out, as
    // they depend on the screen and the form's design.
    clearStore();
    LoadSettings(*form);
    const double firstWidth = form->Width();
    const double firstHeight = form->Height();
    const double firstTimestampType = append.RgpTimestampOptions->ItemIndex();
    const double firstEorType = append.RgpEOROptions->ItemIndex();
    const double firstAutoRefresh = p->SedAutoRefresh->Value();
    const double firstMinLength = form->SedMinLength->Value();
    // These keep the table meaningful. A default index of -1 could not be told from a stored -1
    // that was wrongly taken, and a least size of 1 or less would make "one below the least" a
    // zero or negative size, which other rows already cover.
    ASSERT_GE(firstTimestampType, 0);
    ASSERT_GE(firstEorType, 0);
    ASSERT_GT(form->Constraints()->MinWidth(), 1);
    ASSERT_GT(form->Constraints()->MinHeight(), 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();

    using Store = std::function<void(rtl::TRegistry&)>;
    // These helpers build the store step of a row and do not run it. The closures capture by value
    // because write() calls them later, when the helper's arguments are gone.
    const auto integer = [](const char16_t* name, int value) -> Store {
        return [=](rtl::TRegistry& r) { r.WriteInteger(name, value); };
    };
    const auto moment = [](const char16_t* name, double value) -> Store {
        return [=](rtl::TRegistry& r) { r.WriteDateTime(name, value); };
    };
    const auto text = [](const char16_t* name, const char16_t* value) -> Store {
        return [=](rtl::TRegistry& r) { r.WriteString(name, value); };
    };
    // A number as an older or foreign writer may leave it.
    const auto nineBytes = [](const char16_t* name) -> Store {
        return [=](rtl::TRegistry& r) {
            // Nine bytes fit neither a 4-byte integer nor an 8-byte double, so the data can be
            // read as neither.
            const unsigned char bytes[9] = {1};
            r.WriteBinaryData(name, bytes, sizeof bytes);
        };
    };
    // The readers are called after the load, so they see the controls as it left them. They share
    // the type double to let one table hold sizes, dates, indexes and check states.
    const std::function<double()> width = [&] { return form->Width(); };
    const std::function<double()> height = [&] { return form->Height(); };
    const std::function<double()> firstDay = [&] { return form->DtpFirstDate->Date(); };
    const std::function<double()> lastDay = [&] { return form->DtpLastDate->Date(); };
    const std::function<double()> startTime = [&] { return form->DtpStartTime->Time(); };
    const std::function<double()> low = [&] { return rtl::StrToInt(p->EdtFreqLow->Text()); };
    const std::function<double()> high = [&] { return rtl::StrToInt(p->EdtFreqHigh->Text()); };
    const std::function<double()> notes = [&] { return form->EdtNotes->Height(); };
    const std::function<double()> timestampType = [&] { return append.RgpTimestampOptions->ItemIndex(); };
    const std::function<double()> eorType = [&] { return append.RgpEOROptions->ItemIndex(); };
    const std::function<double()> autoRefresh = [&] { return p->SedAutoRefresh->Value(); };
    const std::function<double()> minLength = [&] { return form->SedMinLength->Value(); };
    // A bool read as a double: 1 when collapsed, 0 when not.
    const std::function<double()> collapsed = [&] { return form->CategoryPanelFilter->Collapsed(); };
    // The notes leave the call list at least as much of the grid panel.
    const int halfTheList = (form->PnlGrid->Height() - form->PnlGridTop->Height() - form->Splitter1->Height()) / 2;
    // Above the default of 40, or the row that stores exactly this height could not be told from a
    // refused one.
    ASSERT_GT(halfTheList, 40);
    const UnicodeString mainForm = ProductKey + u"\\MainForm";

    // One row: what is stored and where, how the result is read back, and what it must be. Told is
    // set for the rows whose value has the wrong type; a value that is merely out of range is
    // replaced without a message.
    struct Case {
        const char* stored;
        UnicodeString key;
        Store store;
        std::function<double()> loaded;
        double expected;
        bool told = false; // of the wrong type
    };
    // Limits are tried on both sides. A width of the screen is taken and a height one beyond it
    // refused; a high edge of 3999 is taken and 4000 refused; the day after 31 December 9999 is
    // refused. StartDate as the integer 46000 would be a day in December 2025 if read as a date,
    // yet it is refused for its type. The last row matters to the checks after the loop.
    const Case cases[] = {
        {"Height 0", mainForm, integer(u"Height", 0), height, firstHeight},
        {"Height -3", mainForm, integer(u"Height", -3), height, firstHeight},
        {"Width 0x7fffffff", mainForm, integer(u"Width", 0x7fffffff), width, firstWidth},
        {"Height beyond the screen", mainForm, integer(u"Height", vcl::Screen->Height() + 1), height, firstHeight},
        {"Width below the window's least", mainForm, integer(u"Width", form->Constraints()->MinWidth() - 1), width,
         firstWidth},
        {"Height below the window's least", mainForm, integer(u"Height", form->Constraints()->MinHeight() - 1), height,
         firstHeight},
        {"Width of the screen", mainForm, integer(u"Width", vcl::Screen->Width()), width, double(vcl::Screen->Width())},
        {"Height of the screen", mainForm, integer(u"Height", vcl::Screen->Height()), height,
         double(vcl::Screen->Height())},
        {"Notes Height 0x7fffffff", ProductKey, integer(u"Notes Height", 0x7fffffff), notes, 40},
        {"Notes Height 0", ProductKey, integer(u"Notes Height", 0), notes, 40},
        {"Notes Height -5", ProductKey, integer(u"Notes Height", -5), notes, 40},
        {"Notes Height as text", ProductKey, text(u"Notes Height", u"77"), notes, 40, true},
        {"Notes Height more than it leaves the list", ProductKey, integer(u"Notes Height", halfTheList + 1), notes,
         40},
        {"Notes Height as much as it leaves the list", ProductKey, integer(u"Notes Height", halfTheList), notes,
         double(halfTheList)},
        {"Notes Height 77", ProductKey, integer(u"Notes Height", 77), notes, 77},
        {"StartDate NaN", ProductKey, moment(u"StartDate", nan), firstDay, today},
        {"EndDate NaN", ProductKey, moment(u"EndDate", nan), lastDay, today},
        {"EndDate infinite", ProductKey, moment(u"EndDate", infinity), lastDay, today},
        {"StartDate past the year 9999", ProductKey, moment(u"StartDate", rtl::EncodeDate(9999, 12, 31) + 1), firstDay,
         today},
        {"StartDate 2026-03-04", ProductKey, moment(u"StartDate", day), firstDay, day},
        {"StartTime NaN", ProductKey, moment(u"StartTime", nan), startTime, 0},
        {"TimeStamp Type 0x7fffffff", ProductKey, integer(u"TimeStamp Type", 0x7fffffff), timestampType,
         firstTimestampType},
        {"TimeStamp Type 0x80000000", ProductKey, integer(u"TimeStamp Type", std::numeric_limits<int>::min()),
         timestampType, firstTimestampType},
        {"TimeStamp Type -1", ProductKey, integer(u"TimeStamp Type", -1), timestampType, firstTimestampType},
        {"TimeStamp Type 1", ProductKey, integer(u"TimeStamp Type", 1), timestampType, 1},
        {"EOR Type 0x7fffffff", ProductKey, integer(u"EOR Type", 0x7fffffff), eorType, firstEorType},
        {"EOR Type 0x80000000", ProductKey, integer(u"EOR Type", std::numeric_limits<int>::min()), eorType,
         firstEorType},
        {"EOR Type -1", ProductKey, integer(u"EOR Type", -1), eorType, firstEorType},
        {"AutoRefreshInterval 0x7fffffff", ProductKey, integer(u"AutoRefreshInterval", 0x7fffffff), autoRefresh,
         firstAutoRefresh},
        {"Minimum Audio Length -1", ProductKey, integer(u"Minimum Audio Length", -1), minLength, firstMinLength},
        {"Width as text", mainForm, text(u"Width", u"wide"), width, firstWidth, true},
        {"Height as 9 bytes", mainForm, nineBytes(u"Height"), height, firstHeight, true},
        {"StartDate as a number", ProductKey, integer(u"StartDate", 46000), firstDay, today, true},
        {"Freq Low as 9 bytes", ProductKey, nineBytes(u"Freq Low"), low, 1900, true},
        {"EOR Type as text", ProductKey, text(u"EOR Type", u"1"), eorType, firstEorType, true},
        {"Minimum Audio Length as 9 bytes", ProductKey, nineBytes(u"Minimum Audio Length"), minLength,
         firstMinLength, true},
        {"Filter Panel State as text", ProductKey, text(u"Filter Panel State", u"0"), collapsed, true, true},
        {"Freq Low 0xffffffff", ProductKey, integer(u"Freq Low", -1), low, 1900},
        {"Freq High 0", ProductKey, integer(u"Freq High", 0), high, 2500},
        {"Freq High 4000", ProductKey, integer(u"Freq High", 4000), high, 2500},
        {"Freq Low 1800", ProductKey, integer(u"Freq Low", 1800), low, 1800},
        {"Freq High 3999", ProductKey, integer(u"Freq High", 3999), high, 3999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Cleared for each row, so that the row's value is the only one stored and the others load
        // as on a first run.
        clearStore();
        write(c.store, c.key);
        ScriptedModal modal;
        if (c.told)
            modal.AnswerMessage(vcl::mrOk, u"could not be read");
        LoadSettings(*form);
        EXPECT_EQ(c.loaded(), c.expected);
    }
    // The filter takes the edges the edits show.
    EXPECT_EQ(audio->low, 1900);
    EXPECT_EQ(audio->high, 3999);
}

// Neither an empty text nor one that is no number reaches the store: the low edge is saved as 1900
// for "" and the high one as 2500 for "abc".
TEST_F(SettingsStore, AnEmptyNotchEdgeIsSavedAsItsDefault)
{
    p->EdtFreqLow->SetTextValue(u"");
    p->EdtFreqHigh->SetTextValue(u"abc");
    SaveSettings(*form);
    const auto registry = opened();
    EXPECT_EQ(registry->ReadInteger(u"Freq Low"), 1900);
    EXPECT_EQ(registry->ReadInteger(u"Freq High"), 2500);
}

TEST_F(SettingsStore, OrganisationFilesKeepNoneAndDropFolders)
{
    const fs::path folder = home.root() / "a folder";
    fs::create_directories(folder);
    // The entries are numbered from "00" and hold the marker for no file as an ordinary entry
    // between two paths.
    write(
        [&](rtl::TRegistry& r) {
            r.WriteString(u"00", u"/org/b.au");
            r.WriteString(u"01", u"<None>");
            r.WriteString(u"02", u"/org/a.au");
        },
        ProductKey + u"\\Organization Files");
    write([&](rtl::TRegistry& r) { r.WriteString(u"OrganizationFile", u"/org/b.au"); });
    rtl::TStrings* list = FrmAppendTimestamp->MruOrgFile->Properties()->LookupItems();
    list->Clear();

    LoadSettings(*form);
    // Appended from "07" down, then led by the chosen one.
    ASSERT_EQ(list->Count(), 3);
    // Reading from the highest number down gives a.au, <None>, b.au; the chosen b.au then moves to
    // the front, which makes b.au, a.au, <None>.
    EXPECT_EQ(list->Strings(0), u"/org/b.au");
    EXPECT_EQ(list->Strings(1), u"/org/a.au");
    EXPECT_EQ(list->Strings(2), u"<None>");
    EXPECT_EQ(FrmAppendTimestamp->MruOrgFile->Text(), u"/org/b.au");
    // A load with the entries already in the list must not add them a second time.
    LoadSettings(*form); // as after a cancelled dialog
    EXPECT_EQ(list->Count(), 3);

    // The list is now b.au, the folder, a.au, <None>. Saving skips the folder but not its number:
    // 00 is b.au, 01 is missing, 02 is a.au and 03 is <None>. The <None> stored earlier under 01
    // has to go for that, so old entries do not survive a save.
    list->Insert(1, u(folder));
    SaveSettings(*form);
    const auto registry = opened(ProductKey + u"\\Organization Files");
    EXPECT_EQ(registry->ReadString(u"00"), u"/org/b.au");
    EXPECT_FALSE(registry->ValueExists(u"01"));
    EXPECT_EQ(registry->ReadString(u"02"), u"/org/a.au");
    EXPECT_EQ(registry->ReadString(u"03"), u"<None>");
}

// In French the edit and its list show "<None>" translated; the settings
// keep the marker, and back in English the edit shows it as it is.
TEST_F(SettingsStore, NoOrganisationFileIsShownInTheLanguageAndStoredAsTheMarker)
{
    write([&](rtl::TRegistry& r) { r.WriteString(u"00", u"/org/a.au"); }, ProductKey + u"\\Organization Files");
    write([&](rtl::TRegistry& r) { r.WriteString(u"OrganizationFile", u"<None>"); });
    localizer::TKLocalizerOnFly localizer(nullptr);
    localizer.AddFormTexts(u"TFrmAppendTimestamp", TFrmAppendTimestamp::FrenchTexts());
    // The window is registered and the language set before the load, so the load itself has to
    // translate the marker it puts in the edit and the list.
    localizer.RegisterForm(FrmAppendTimestamp);
    localizer.SetLanguage(localizer::lgFrench);
    rtl::TStrings* list = FrmAppendTimestamp->MruOrgFile->Properties()->LookupItems();
    list->Clear();

    LoadSettings(*form);
    EXPECT_EQ(FrmAppendTimestamp->MruOrgFile->Text(), u"<Aucun>");
    // The edit shows the translation while OrganizationFile() gives the marker. Code that stores
    // or compares the choice must use the latter, or a change of language would turn "<Aucun>"
    // into a file name.
    EXPECT_EQ(FrmAppendTimestamp->OrganizationFile(), u"<None>");
    EXPECT_EQ(list->CommaText(), u"<Aucun>,/org/a.au");
    SaveSettings(*form);
    EXPECT_EQ(opened()->ReadString(u"OrganizationFile"), u"<None>");
    // The first save also moves the marker into the list's subkey, at the front because it was the
    // chosen entry.
    const auto stored = opened(ProductKey + u"\\Organization Files");
    EXPECT_EQ(stored->ReadString(u"00"), u"<None>");
    EXPECT_EQ(stored->ReadString(u"01"), u"/org/a.au");

    localizer.SetLanguage(localizer::lgEnglish);
    EXPECT_EQ(FrmAppendTimestamp->MruOrgFile->Text(), u"<None>");
    EXPECT_EQ(list->CommaText(), u"<None>,/org/a.au");
}

// Saving changes the live column and not just what is stored: a width of 60 comes back as 30,
// while 50 is left alone.
TEST_F(SettingsStore, AWideNotesColumnIsNarrowedBySaving)
{
    memtable::TField* notes = form->MTblCall->FieldByName(u"Notes");
    for (const auto& [width, after] : {std::pair{60, 30}, std::pair{50, 50}}) {
        notes->SetDisplayWidth(width);
        SaveSettings(*form);
        EXPECT_EQ(notes->DisplayWidth(), after);
    }
}

TEST_F(SettingsStore, TheNoFolderEntryIsStoredOnlyWithLines)
{
    rtl::TStrings* folders = p->FolderList();
    folders->Clear();
    folders->Add(u"C:\\");
    folders->Add(u"/nowhere");
    SaveSettings(*form);
    {
        rtl::TMemIniFile ini(u(iniPath()));
        EXPECT_FALSE(ini.ValueExists(u"Recording Folders", u"00"));
        EXPECT_EQ(ini.ReadString(u"Recording Folders", u"01", u""), u"/nowhere");
    }
    EXPECT_EQ(form->RecordingFolders->Count(), 1);
}

// Loads and saves, as starts and closes do, keep the stored recording
// folders in their order, the order the preferences list them in.
TEST_F(SettingsStore, TheRecordingFoldersKeepTheirOrder)
{
    const UnicodeString demo = u(recordings.root());
    const std::vector<UnicodeString> stored = {demo, u"/rec/a", u"/rec/b", u"/rec/c"};
    {
        rtl::TMemIniFile ini(u(iniPath()));
        // The keys have two digits; the "0" in front does for the four entries here and would be
        // wrong from the tenth index on.
        for (size_t i = 0; i < stored.size(); ++i)
            ini.WriteString(u"Recording Folders", u"0" + rtl::IntToStr(int(i)), stored[i]);
        // The INI object holds its changes in memory until UpdateFile() writes them, so without
        // this call the load would not see them.
        ini.UpdateFile();
    }
    // Two rounds, as the second one loads what the first one saved; a save that shifts the order
    // would show there.
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        LoadSettings(*form);
        std::vector<UnicodeString> listed;
        for (int i = 0; i < p->FolderList()->Count(); ++i)
            listed.push_back(p->FolderList()->Strings(i));
        EXPECT_EQ(listed, stored);
        SaveSettings(*form);
        // Read through a new object, since one made before the save would still hold the older
        // contents.
        rtl::TMemIniFile ini(u(iniPath()));
        for (size_t i = 0; i < stored.size(); ++i)
            EXPECT_EQ(ini.ReadString(u"Recording Folders", u"0" + rtl::IntToStr(int(i)), u""), stored[i]);
    }
}

// The folder button shows once two folders are stored, at once and after
// a restart; the stand-in for no folder that a first run lists is none.
TEST_F(SettingsStore, TheFolderButtonCountsTheStoredFolders)
{
    // The second folder holds a recorded line of its own, so it counts as a real recording folder.
    RecordingsFolder second(home.root() / "rec2");
    second.AddRecordings("Line9", 1);
    // Chooses a folder the way a user does: the scripted answer runs while the preferences are
    // open, sets the folder and closes them with OK. It is queued before Execute(), which does not
    // return until the dialog is closed.
    const auto choose = [&](const fs::path& folder) {
        ScriptedModal modal;
        modal.AnswerModal([&](vcl::TCustomForm*) {
            p->SetRecordingFolder(u(folder));
            return vcl::mrOk;
        });
        form->ActEditPreferences->Execute();
    };
    clearStore();
    LoadSettings(*form);
    p->ApplySettings(*form);
    EXPECT_FALSE(form->BtnRecordingsFolder->Visible()) << "a first run";
    choose(recordings.root());
    EXPECT_FALSE(form->BtnRecordingsFolder->Visible()) << "one folder chosen";
    choose(second.root());
    EXPECT_TRUE(form->BtnRecordingsFolder->Visible()) << "a second folder chosen";
    // Emptied to stand for a restart: after this the two folders can come from nowhere but the
    // store.
    form->RecordingFolders->Clear();
    LoadSettings(*form);
    p->ApplySettings(*form);
    EXPECT_TRUE(form->BtnRecordingsFolder->Visible()) << "two folders loaded";
}

TEST_F(SettingsStore, TheOldIniIsMigratedAndItsFolderRemoved)
{
    const fs::path maker = home.root() / "common" / "Vornak, Inc.";
    const fs::path old = maker / "Ringsift" / "Ringsift.ini";
    // Without a new file the old contents are carried over; with one the new contents win. The old
    // folder goes in both rounds. The order of the rounds helps too, as an ofstream makes no
    // folders and the first round's save leaves the new one in place.
    for (const bool newPresent : {false, true}) {
        SCOPED_TRACE(newPresent);
        fs::create_directories(old.parent_path());
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the save looks for the old file.
        std::ofstream(old) << "[Kept]\nfrom=old\n";
        fs::remove(iniPath());
        if (newPresent)
            std::ofstream(iniPath()) << "[Kept]\nfrom=new\n";

        SaveGlobalIni(*form);
        EXPECT_FALSE(fs::exists(maker));
        EXPECT_EQ(rtl::TMemIniFile(u(iniPath())).ReadString(u"Kept", u"from", u""), newPresent ? u"new" : u"old");
    }
    // The maker's folder stays while another product keeps data in it.
    fs::create_directories(old.parent_path());
    fs::create_directories(maker / "Other");
    std::ofstream(old) << "[Settings]\n";
    SaveGlobalIni(*form);
    EXPECT_FALSE(fs::exists(old.parent_path()));
    EXPECT_TRUE(fs::exists(maker / "Other"));
}

TEST_F(SettingsStore, TheDefaultAudioSwitchNeitherRestoresNorStoresTheDevice)
{
    write([](rtl::TRegistry& r) { r.WriteString(u"OutputDevice", u"hw:Stored"); });
    // The switch is set after the stored device was written, so the load has a device it could
    // restore and must pass over.
    vcl::SetCommandLine({u"ringsift", u"-defaultaudio"});
    LoadSettings(*form);
    // Removed before the save, so that a device found afterwards could have been written by
    // nothing but that save.
    write([](rtl::TRegistry& r) { r.DeleteValue(u"OutputDevice"); });
    SaveSettings(*form);
    EXPECT_TRUE(audio->restored.empty());
    EXPECT_FALSE(opened()->ValueExists(u"OutputDevice"));

    // Without it, a device that cannot be opened leaves playback off, silently.
    vcl::SetCommandLine({u"ringsift"});
    write([](rtl::TRegistry& r) { r.WriteString(u"OutputDevice", u"hw:Gone"); });
    audio->failRestore = true;
    // A count other than 0, so that the 0 checked below is the load's doing. The failed restore
    // also closes the output once, and no message is scripted for it.
    form->AudioDeviceCount = 2;
    LoadSettings(*form);
    EXPECT_EQ(audio->restored, std::vector<UnicodeString>{u"hw:Gone"});
    EXPECT_EQ(audio->closed, 1);
    EXPECT_EQ(form->AudioDeviceCount, 0);
}

TEST_F(SettingsStore, AnUnknownSelectedLineIsKeptUntilTheNextSave)
{
    // In this subkey the names of the values are the line names and their data is left empty.
    write(
        [](rtl::TRegistry& r) {
            r.WriteString(u"Line2", u"");
            r.WriteString(u"Gone", u"");
        },
        ProductKey + u"\\Selected Lines");
    // Unchecked first, so that a check seen after the load comes from the store.
    form->CLBLines->CheckAll(false);
    LoadSelectedLines(*form);
    EXPECT_FALSE(form->CLBLines->Checked(form->CLBLines->Items()->IndexOf(u"Line1")));
    EXPECT_TRUE(form->CLBLines->Checked(form->CLBLines->Items()->IndexOf(u"Line2")));
    // The list box has no "Gone" to check, so the name is held in CheckedLines. The next save
    // writes the subkey afresh and drops it.
    EXPECT_GE(form->CheckedLines->IndexOf(u"Gone"), 0);

    SaveSettings(*form);
    const auto registry = opened(ProductKey + u"\\Selected Lines");
    EXPECT_TRUE(registry->ValueExists(u"Line2"));
    EXPECT_FALSE(registry->ValueExists(u"Gone"));
}

// Every value of a key as the hive holds it: type and data.
std::map<std::u16string, std::u16string> StoredValues(const UnicodeString& key)
{
    rtl::TRegistry registry;
    // Opened without creating, so a key that is missing fails here and does not pass for an empty
    // one.
    EXPECT_TRUE(registry.OpenKey(key, false));
    rtl::TStringList names;
    registry.GetValueNames(&names);
    std::map<std::u16string, std::u16string> values;
    for (int i = 0; i < names.Count(); ++i) {
        const UnicodeString name = names.Strings(i);
        // The type goes in front of the data, so a number 7 and a text "7" compare as different.
        // Whatever is neither text nor integer is read as a floating-point number, which suits the
        // stored dates and times.
        switch (registry.GetDataType(name)) {
        case rtl::rdString:
            values[name.str()] = u"sz:" + registry.ReadString(name).str();
            break;
        case rtl::rdInteger:
            values[name.str()] = u"dword:" + rtl::IntToStr(registry.ReadInteger(name)).str();
            break;
        default:
            values[name.str()] = u"binary:" + rtl::FloatToStr(registry.ReadFloat(name)).str();
            break;
        }
    }
    return values;
}

// One value of the wrong type costs only itself: it is told once, with the
// splash out of the way, and takes its first-run value; every other value
// loads as stored and the next save writes it back unchanged.
TEST_F(SettingsStore, AValueOfTheWrongTypeCostsOnlyItself)
{
    const UnicodeString mainForm = ProductKey + u"\\MainForm";
    form->TimeFormat = u"hh:nn:ss AM/PM";
    form->CopyToFolder = u"/copies";
    form->CategoryPanelFilter->SetCollapsed(false);
    form->SedMinLength->SetValue(9);
    form->SetHeight(vcl::Screen->Height());
    p->EdtLocalOutside->SetTextValue(u"9");
    p->CbxFormatPhoneNumbers->SetChecked(false);
    FrmAppendTimestamp->CbxTimestampFiles->SetChecked(true);
    SaveSettings(*form);
    // The first value read and the window's width; two values an older
    // program stored in another form are passed over without a word.
    const std::vector<std::u16string> damaged = {u"CopyToPath", u"DisplayBigTextPanel", u"DecodeAudioHeaders"};
    write([](rtl::TRegistry& r) {
        r.WriteInteger(u"CopyToPath", 7);
        r.WriteString(u"DisplayBigTextPanel", u"yes");
        r.WriteString(u"DecodeAudioHeaders", u"yes");
    });
    write([](rtl::TRegistry& r) { r.WriteString(u"Width", u"wide"); }, mainForm);
    // Taken after the damage, so it holds the wrong values as well; these are erased before the
    // comparison at the end.
    auto stored = StoredValues(ProductKey);
    const auto storedHeight = StoredValues(mainForm).at(u"Height");

    // Moved off the saved values, so that their return shows the load went on past the damaged
    // value.
    form->TimeFormat = u"x";
    form->CategoryPanelFilter->SetCollapsed(true);
    form->SedMinLength->SetValue(0);
    form->SetHeight(700);
    p->EdtLocalOutside->SetTextValue(u"");
    p->CbxFormatPhoneNumbers->SetChecked(true);
    FrmAppendTimestamp->CbxTimestampFiles->SetChecked(false);
    ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk, u"could not be read");
    {
        const TShownSplash splash;
        LoadSettings(*form);
        EXPECT_FALSE(FrmSplash->Visible()) << "the splash hides the message";
    }
    ASSERT_EQ(modal.Messages().size(), 1u);
    // A value in a subkey is named with the subkey, as in MainForm\Width, so that it can be found
    // in the registry. Both keys share one message.
    const std::u16string told = modal.Messages()[0].str();
    EXPECT_NE(told.find(u"CopyToPath"), std::u16string::npos) << modal.Messages()[0].ToUtf8();
    EXPECT_NE(told.find(u"MainForm\\Width"), std::u16string::npos) << modal.Messages()[0].ToUtf8();
    EXPECT_EQ(told.find(u"DisplayBigTextPanel"), std::u16string::npos) << modal.Messages()[0].ToUtf8();

    EXPECT_EQ(form->CopyToFolder, u"");
    EXPECT_EQ(form->TimeFormat, u"hh:nn:ss AM/PM");
    EXPECT_FALSE(form->CategoryPanelFilter->Collapsed());
    EXPECT_EQ(form->SedMinLength->Value(), 9);
    EXPECT_EQ(form->Height(), vcl::Screen->Height());
    EXPECT_EQ(p->EdtLocalOutside->Text(), u"9");
    EXPECT_FALSE(p->CbxFormatPhoneNumbers->Checked());
    EXPECT_TRUE(FrmAppendTimestamp->CbxTimestampFiles->Checked());
    EXPECT_EQ(p->RecordingFolder(), u(recordings.root()));

    SaveSettings(*form);
    auto saved = StoredValues(ProductKey);
    // The save mends the type: CopyToPath was an integer 7, loaded as an empty folder, and is now
    // a text again.
    EXPECT_EQ(saved.at(u"CopyToPath"), u"sz:");
    // The three damaged names are expected to differ and are taken out on both sides; the
    // remaining maps must match in names, types and data.
    for (const std::u16string& name : damaged) {
        stored.erase(name);
        saved.erase(name);
    }
    EXPECT_EQ(saved, stored);
    const auto size = StoredValues(mainForm);
    EXPECT_EQ(size.at(u"Width"), u"dword:" + rtl::IntToStr(form->Width()).str());
    EXPECT_EQ(size.at(u"Height"), storedHeight);
}

// So does one of Ringsift.ini, named in the same one message as the hive's.
TEST_F(SettingsStore, AnIniValueOfTheWrongTypeIsToldWithTheHives)
{
    p->EdtAudioEditor->SetTextValue(u"/usr/bin/editor");
    // One text is no date at all, the other has the shape of a date with an impossible day and
    // month. Both must be refused.
    for (const char16_t* day : {u"garbage", u"99/99/9999"}) {
        SCOPED_TRACE(UnicodeString(day).ToUtf8());
        // Starts each round from good files, so that the damage below is the only thing wrong with
        // them.
        SaveSettings(*form);
        {
            rtl::TMemIniFile ini(u(iniPath()));
            ini.WriteString(u"Settings", u"Last Update Check", day);
            ini.WriteString(u"Settings", u"CheckForUpdates", u"maybe");
            ini.UpdateFile();
        }
        write([](rtl::TRegistry& r) { r.WriteInteger(u"CopyToPath", 7); });
        // Neither is the first-run value, so the date of four days ago and the checked box seen
        // below were set by the load.
        form->LastUpdateCheckDate = 0;
        p->CbxCheckForUpdates->SetChecked(false);
        {
            ScriptedModal modal;
            modal.AnswerMessage(vcl::mrOk, u"could not be read");
            LoadSettings(*form);
            ASSERT_EQ(modal.Messages().size(), 1u);
            const std::u16string told = modal.Messages()[0].str();
            for (const char16_t* name : {u"Last Update Check (Ringsift.ini)", u"CheckForUpdates (Ringsift.ini)",
                                         u"CopyToPath"})
                EXPECT_NE(told.find(name), std::u16string::npos) << modal.Messages()[0].ToUtf8();
        }
        EXPECT_EQ(double(form->LastUpdateCheckDate), double(rtl::Date() - 4));
        EXPECT_TRUE(p->CbxCheckForUpdates->Checked());
        EXPECT_EQ(p->EdtAudioEditor->Text(), u"/usr/bin/editor");

        // Told once: the save stores what the load gave.
        SaveSettings(*form);
        // No answer is scripted, and the list of messages must stay empty.
        ScriptedModal quiet;
        LoadSettings(*form);
        EXPECT_TRUE(quiet.Messages().empty());
    }
}

// The deferred start-up with the concatenation window the program makes
// before it.
class SettingsAtStart : public MainFormTest {
protected:
    SettingsAtStart()
    {
        FrmAppendTimestamp = new TFrmAppendTimestamp(nullptr);
        recordings.AddRecordings("Line1", 1);
    }
    ~SettingsAtStart() override
    {
        // The form goes first, so that it does not outlive the window the settings code reaches
        // through the global.
        form.reset();
        delete FrmAppendTimestamp;
        FrmAppendTimestamp = nullptr;
    }
};

// Read outside the other per-user values, these stopped the start at the
// splash.
TEST_F(SettingsAtStart, AValueOfTheWrongTypeStillReachesTheMainWindow)
{
    // The rows cover the three keys that a start reads: the window's size, the product key itself
    // and the list of organisation files.
    const struct {
        const char* stored;
        UnicodeString key;
        std::function<void(rtl::TRegistry&)> store;
    } cases[] = {
        {"Width as text", ProductKey + u"\\MainForm", [](rtl::TRegistry& r) { r.WriteString(u"Width", u"wide"); }},
        {"CopyToPath as a number", ProductKey, [](rtl::TRegistry& r) { r.WriteInteger(u"CopyToPath", 7); }},
        {"an organisation file as a number", ProductKey + u"\\Organization Files",
         [](rtl::TRegistry& r) { r.WriteInteger(u"00", 7); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Together with StartupDone this lets start() run again in the same process, as if the
        // program had been launched anew.
        form.reset();
        StartupDone = false;
        {
            rtl::TRegistry registry;
            registry.DeleteKey(u"\\" + ProductKey);
            ASSERT_TRUE(registry.OpenKey(c.key, true));
            c.store(registry);
        }
        ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, u"could not be read");
        start();
        EXPECT_TRUE(form->Visible());
    }
}

TEST_F(SettingsStore, AnIniOthersCanWriteIsIgnored)
{
    SaveSettings(*form);
    {
        rtl::TMemIniFile ini(u(iniPath()));
        ini.WriteString(u"Settings", u"Audio Editor", u"/tmp/evil");
        ini.UpdateFile();
    }
    // Write permission for the group on either the file or its folder is enough to have the INI
    // ignored. The permission is taken off again at the end of each pass, so the folder is tested
    // with the file already in order.
    for (const fs::path& path : {iniPath(), iniPath().parent_path()}) {
        SCOPED_TRACE(path.string());
        fs::permissions(path, fs::perms::group_write, fs::perm_options::add);
        LoadGlobalIni(*form);
        EXPECT_EQ(p->EdtAudioEditor->Text(), u"");
        fs::permissions(path, fs::perms::group_write, fs::perm_options::remove);
    }
    // The same file with the permission gone is read, which shows that nothing but the permission
    // kept it out before.
    LoadGlobalIni(*form);
    EXPECT_EQ(p->EdtAudioEditor->Text(), u"/tmp/evil");
}

// Another user may have changed a file of theirs; only root can give one away.
TEST_F(SettingsStore, AnIniAnotherUserOwnsIsIgnored)
{
    SaveSettings(*form);
    {
        rtl::TMemIniFile ini(u(iniPath()));
        ini.WriteString(u"Settings", u"Audio Editor", u"/tmp/theirs");
        ini.UpdateFile();
    }
    // Giving a file to someone else needs root, so for an ordinary user the test is skipped and
    // not failed.
    if (!testsupport::GiveToAnotherUser(iniPath()))
        GTEST_SKIP() << "only root can give a file away";
    LoadGlobalIni(*form);
    EXPECT_EQ(p->EdtAudioEditor->Text(), u"");
    // Once the file is ours again the same contents load, so the owner alone made the difference.
    ASSERT_TRUE(testsupport::TakeBack(iniPath()));
    LoadGlobalIni(*form);
    EXPECT_EQ(p->EdtAudioEditor->Text(), u"/tmp/theirs");
}

// The old file stays until a copy of it reads back the same.
TEST_F(SettingsStore, AFailedMigrationKeepsTheOldFile)
{
    const fs::path old = home.root() / "common" / "Vornak, Inc." / "Ringsift" / "Ringsift.ini";
    fs::create_directories(old.parent_path());
    std::ofstream(old) << "[Kept]\nfrom=old\n";
    fs::remove(iniPath());
    // A folder where the new file should go: the copy cannot be made.
    fs::create_directories(iniPath());
    {
        ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, u"Could Not Edit Global Ini");
        SaveGlobalIni(*form);
    }
    EXPECT_TRUE(fs::exists(old));

    // The folder in the way is empty, so a plain remove clears it. The old file is still there to
    // be copied, and this save completes the move and deletes it.
    fs::remove(iniPath());
    SaveGlobalIni(*form);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(rtl::TMemIniFile(u(iniPath())).ReadString(u"Kept", u"from", u""), u"old");
}

TEST_F(SettingsStore, ACommonFolderThatCannotBeMadeFallsBackToTheUsersOwn)
{
    // A file where a folder should be: no user can make the folder.
    std::ofstream(home.root() / "blocked") << "x";
    // The common folder would lie below a regular file. Making it fails for root too, which a mere
    // lack of permission would not ensure.
    testsupport::ScopedEnv common("RINGSIFT_COMMON_APPDATA", (home.root() / "blocked" / "common").string());
    p->EdtAudioEditor->SetTextValue(u"/usr/bin/editor");
    SaveSettings(*form);
    // The fallback lies in the user's own data folder, with the same maker, product and file names
    // below it.
    const fs::path fallback = home.root() / "data" / "Vornak Inc" / "Ringsift" / "Ringsift.ini";
    ASSERT_TRUE(fs::exists(fallback));
    EXPECT_EQ(rtl::TMemIniFile(u(fallback)).ReadString(u"Settings", u"Audio Editor", u""), u"/usr/bin/editor");
}


// Under a umask of 0277 a first start made them 0500: no later start could
// make the INI's folder in them.
TEST_F(SettingsStore, TheProgramsFoldersStayTheOwnersWhateverTheUmask)
{
    const fs::path maker = home.root() / "common" / "Vornak Inc";
    // The folders must be missing, so that the save makes them under the umask set next.
    fs::remove_all(maker);
    // 0777 without the bits of 0277 leaves 0500: the owner may not write. The umask belongs to the
    // whole process, so it is put back right after the save.
    const mode_t umask = ::umask(0277);
    SaveGlobalIni(*form);
    ::umask(umask);
    for (const fs::path& folder : {maker, maker / "Ringsift"}) {
        SCOPED_TRACE(folder.string());
        const fs::perms perms = fs::status(folder).permissions();
        EXPECT_EQ(perms & fs::perms::owner_all, fs::perms::owner_all);
        // Group and others must not be able to write either, or the next load would ignore the INI
        // in this folder.
        EXPECT_EQ(perms & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);
    }
    EXPECT_TRUE(fs::exists(iniPath()));
}

// Reinstalling mends none of this: the message names each folder tried and
// what kept the file from it.
TEST_F(SettingsStore, AnIniFolderThatCannotBeMadeIsNamedWithTheReason)
{
    const fs::path blocked = home.root() / "blocked";
    std::ofstream(blocked) << "x";
    // Both places are blocked, the common one and the user's own, so the save has no fallback left
    // and has to speak up.
    testsupport::ScopedEnv common("RINGSIFT_COMMON_APPDATA", (blocked / "common").string());
    testsupport::ScopedEnv data("XDG_DATA_HOME", (blocked / "data").string());
    ScriptedModal modal;
    // A file stands where the first missing folder goes.
    modal.AnswerMessage(vcl::mrOk, u"Cannot create " + u(blocked).str() + u"/: "
                                       + rtl::SysErrorMessage(win32::ERROR_ALREADY_EXISTS).str());
    SaveGlobalIni(*form);
    ASSERT_EQ(modal.Messages().size(), 1u);
    EXPECT_EQ(modal.Messages()[0].str().find(u"reinstall"), std::u16string::npos) << modal.Messages()[0].ToUtf8();
}

// A fresh save writes the product key's values in this order.
TEST_F(SettingsStore, AFreshSaveWritesTheValuesInTheirOrder)
{
    const std::vector<UnicodeString> order = {
        u"TimeFormat", u"Path", u"OrganizationFile", u"CopyToPath", u"OpenFolderAfterCopying",
        u"UseDirectoryForChannelName", u"StartDate", u"EndDate", u"EndTime", u"StartTime", u"AmpPosition",
        u"TimeSearch", u"SearchType", u"Mute Guard Tone", u"Freq Low", u"Freq High", u"CopiedFileNames",
        u"EmailedFileNames", u"EditAfterAppend", u"OpenFolderAfterAppend", u"HideFileNameInGrid", u"ActiveIndex",
        u"ShowNotes", u"UseStandardSelectInGrid", u"EnableAutoRefresh", u"AutoRefreshInterval",
        u"Prepend Timestamp", u"TimeStamp Type", u"Append EOR", u"EOR Type", u"Notes Height", u"AreaCode",
        u"LocalOutsideLine", u"LongDistanceOutsideLine", u"PrependAreaCode", u"Minimum Audio Length",
        u"Filter Panel State", u"Show Call Direction", u"DisplayBigTextPanel", u"DecodeAudioHeaders",
        u"FormatPhoneNumbers", u"ShowAllAudioDevices", u"OutputDevice"};
    // The store is emptied first, since values already present could keep the places they had
    // before.
    clearStore();
    SaveSettings(*form);
    rtl::TStringList names;
    opened()->GetValueNames(&names);
    std::vector<UnicodeString> saved;
    for (int i = 0; i < names.Count(); ++i)
        saved.push_back(names.Strings(i));
    // A vector is compared here because the order is the point; the map that StoredValues()
    // returns would lose it.
    EXPECT_EQ(saved, order);
}

// An INI file that cannot be written is said once a save.
TEST_F(SettingsStore, AnIniThatCannotBeWrittenIsToldAtEachSave)
{
    fs::remove(iniPath());
    // The entry inside keeps the folder from being empty, so a plain remove or replace of the path
    // cannot clear it away.
    fs::create_directories(iniPath() / "in the way");
    ScriptedModal modal;
    // Two answers for two saves. The counts below are taken after each save, so a message shown
    // twice by the first one would be noticed.
    modal.AnswerMessage(vcl::mrOk, u"Could Not Edit Global Ini").AnswerMessage(vcl::mrOk, u"Could Not Edit Global Ini");
    SaveSettings(*form);
    EXPECT_EQ(modal.Messages().size(), 1u);
    SaveSettings(*form);
    EXPECT_EQ(modal.Messages().size(), 2u);
    // The per-user values were saved all the same.
    EXPECT_TRUE(opened()->ValueExists(u"OutputDevice"));
}

// A settings file that cannot be read is told once and set aside, never
// deleted; the program starts with its first-run values and saves anew.
TEST_F(SettingsStore, ADamagedSettingsFileIsToldSetAsideAndReplaced)
{
    const fs::path hive = home.root() / "registry" / "HKEY_CURRENT_USER.reg";
    std::string random(4096, '\0');
    // A fixed seed gives the same bytes at each run, so a failure can be repeated. The arithmetic
    // is unsigned and wraps by definition.
    unsigned seed = 47;
    for (char& c : random)
        c = char((seed = seed * 1103515245 + 12345) >> 16);
    const auto damage = [](const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    };
    // A row names the file, how it is damaged and the reason the message must give. The truncated
    // hive is cut 3 bytes past its half, so that it ends within a line. The huge files are grown
    // to 157 MiB, or 164626432 bytes, which has to be refused for the size.
    const struct {
        const char* kind;
        fs::path file;
        std::function<void()> write;
        const char16_t* reason;
    } cases[] = {
        {"truncated hive", hive,
         [&] {
             std::ifstream in(hive, std::ios::binary);
             // The whole text is read before damage() opens the same file, which empties it.
             const std::string whole{std::istreambuf_iterator<char>(in), {}};
             damage(hive, whole.substr(0, whole.size() / 2 + 3));
         },
         u"the last line is not complete"},
        {"hive of random bytes", hive, [&] { damage(hive, random); }, u"damaged at line 1: not a registry hive"},
        {"huge hive", hive, [&] { fs::resize_file(hive, 157 << 20); }, u"the file is too large"},
        {"INI of random bytes", iniPath(), [&] { damage(iniPath(), random); }, u"it is no text file"},
        {"huge INI", iniPath(), [&] { fs::resize_file(iniPath(), 157 << 20); }, u"the file is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        p->EdtAudioEditor->SetTextValue(u"/usr/bin/editor");
        // Writes good files first; the damage then goes on top of them.
        SaveSettings(*form);
        c.write();
        // Taken after the damage, to check below that the file was set aside at its full length.
        const auto size = fs::file_size(c.file);
        form->DtpEndTime->SetTime(0);

        ScriptedModal modal;
        modal.AnswerMessage(vcl::mrOk, u"The settings in " + u(c.file).str() + u" could not be read: ");
        // At a start the splash is up, and stays on top of the message.
        {
            const TShownSplash splash;
            LoadSettings(*form);
            // The second load must be silent: by then the damaged file is out of the way and one
            // message has been told.
            LoadSettings(*form);
            EXPECT_FALSE(FrmSplash->Visible()) << "the splash hides the message";
        }
        ASSERT_EQ(modal.Messages().size(), 1u);
        const std::u16string told = modal.Messages()[0].str();
        EXPECT_NE(told.find(c.reason), std::u16string::npos) << modal.Messages()[0].ToUtf8();
        EXPECT_TRUE(told.ends_with(u". Ringsift starts with its first-run settings.")) << modal.Messages()[0].ToUtf8();
        // The end time is kept in the hive, so it falls back to its default just for a damaged
        // hive. With a damaged INI the hive still holds good values.
        if (c.file == hive) {
            EXPECT_EQ(clock(form->DtpEndTime->Time()), u"23:59:59");
        }

        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(c.file.parent_path()))
            if (entry.path().filename().string().starts_with(c.file.filename().string() + ".damaged-"))
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(fs::file_size(aside[0]), size);
        // Removed because several rows damage the same file, and the next one counts the files set
        // aside again.
        fs::remove(aside[0]);

        // Saved and read back as usual from now on.
        p->EdtAudioEditor->SetTextValue(u"/usr/bin/other");
        form->DtpEndTime->SetTime(rtl::EncodeTime(17, 0, 0, 0));
        SaveSettings(*form);
        form->DtpEndTime->SetTime(0);
        p->EdtAudioEditor->SetTextValue(u"");
        LoadSettings(*form);
        EXPECT_EQ(clock(form->DtpEndTime->Time()), u"17:00:00");
        EXPECT_EQ(p->EdtAudioEditor->Text(), u"/usr/bin/other");
    }
}

// What stands at a settings file's place instead of a file.
enum class TNotAFile { Fifo, Folder, DeviceLink };
struct TNotAFileCase {
    const char* name;
    bool hive; // else the INI file
    TNotAFile kind;
};

// Found by GoogleTest through the parameter's namespace; it prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const TNotAFileCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsPathNotAFile : public SettingsStore, public ::testing::WithParamInterface<TNotAFileCase> {};

// Ends a load that waits for good at a FIFO, so that the test fails rather
// than hangs the run: after a minute it opens the FIFO for writing, which
// lets a reader's open return.
class TFifoWatchdog {
public:
    explicit TFifoWatchdog(const fs::path& fifo)
    {
        // Started in the body and not in the initialiser list, when the mutex, the condition and
        // the flag it uses have been made.
        thread_ = std::thread([this, fifo] {
            std::unique_lock lock(mutex_);
            // True as soon as the destructor has set done_, false once the minute is over.
            // Checking done_ as the condition also covers a destructor that ran before the wait
            // began.
            if (cv_.wait_for(lock, std::chrono::minutes(1), [this] { return done_; }))
                return;
            // Set before the open, so the test sees it as soon as its load has been let go.
            // O_NONBLOCK keeps the watchdog from hanging itself: with no reader at the FIFO the
            // open fails at once, and the close then has nothing to do.
            fired = true;
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        });
    }
    ~TFifoWatchdog()
    {
        {
            // Set under the lock, or the notification could fall between the thread's check and
            // its wait and be missed, and join() would then last the full minute.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    // Atomic because the test reads it while the thread may still be running.
    std::atomic<bool> fired = false;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// Anything but a file at a settings file's place is neither read (a FIFO
// would hold the start for good) nor moved or replaced: the user is told
// once, the program starts with its first-run settings, and the thing stays.
TEST_P(SettingsPathNotAFile, IsToldAndLeftAsItIs)
{
    const TNotAFileCase& c = GetParam();
    const fs::path file = c.hive ? home.root() / "registry" / "HKEY_CURRENT_USER.reg" : iniPath();
    p->EdtAudioEditor->SetTextValue(u"/usr/bin/editor");
    SaveSettings(*form);
    // The save has made the folder and a proper file; the file makes room for the thing put in its
    // place.
    fs::remove(file);
    switch (c.kind) {
    case TNotAFile::Fifo:
        // Without a writer, opening it to read waits for one.
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        break;
    case TNotAFile::Folder:
        fs::create_directory(file);
        break;
    case TNotAFile::DeviceLink:
        // Reading this device never ends. As a link it also shows whether the load looks at the
        // target and not just at the link.
        fs::create_symlink("/dev/zero", file);
        break;
    }
    // symlink_status does not follow the link, so what is compared after the save is the link
    // itself and not the device behind it.
    const fs::file_type kind = fs::symlink_status(file).type();
    form->DtpEndTime->SetTime(0);

    ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk, u"The settings in " + u(file).str() + u" could not be read: it is not a regular file");
    {
        // Lives just as long as the two loads. They are two to show that the message is not
        // repeated.
        TFifoWatchdog watchdog(file);
        LoadSettings(*form);
        LoadSettings(*form);
        ASSERT_FALSE(watchdog.fired) << "the load waited at the FIFO";
    }
    ASSERT_EQ(modal.Messages().size(), 1u);
    EXPECT_TRUE(modal.Messages()[0].str().ends_with(u"first-run settings and saves none there while it is not a file."))
        << modal.Messages()[0].ToUtf8();
    if (c.hive)
        EXPECT_EQ(clock(form->DtpEndTime->Time()), u"23:59:59");
    else
        EXPECT_EQ(p->EdtAudioEditor->Text(), u"");

    // A save leaves it too; the INI's says it cannot edit the file.
    if (!c.hive)
        modal.AnswerMessage(vcl::mrOk, u"Could Not Edit Global Ini");
    // A save that throws is reported as a failure here, and the checks of the path below still
    // run.
    try {
        SaveSettings(*form);
    } catch (rtl::Exception& e) {
        ADD_FAILURE() << e.Message.ToUtf8();
    }
    EXPECT_EQ(fs::symlink_status(file).type(), kind);
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(file.filename().string() + ".damaged-"))
            << entry.path();
}

// The names from the table become part of the test names, so they must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, SettingsPathNotAFile,
                         ::testing::Values(TNotAFileCase{"HiveFifo", true, TNotAFile::Fifo},
                                           TNotAFileCase{"HiveFolder", true, TNotAFile::Folder},
                                           TNotAFileCase{"HiveDeviceLink", true, TNotAFile::DeviceLink},
                                           TNotAFileCase{"IniFifo", false, TNotAFile::Fifo},
                                           TNotAFileCase{"IniFolder", false, TNotAFile::Folder},
                                           TNotAFileCase{"IniDeviceLink", false, TNotAFile::DeviceLink}),
                         [](const auto& info) { return std::string(info.param.name); });

// The settings store's messages that come once the language is read are
// in that language: stored values that cannot be read (named as they are
// stored) and an INI file that cannot be written.
TEST_F(SettingsStore, ItsMessagesAfterTheLanguageIsReadAreInIt)
{
    localizer::TKLocalizerOnFly localizer(nullptr);
    localizer.AddResStrings(ShellMessagesFrench());
    // Set before the load, since the language in force when a message is made decides its text.
    localizer.SetLanguage(localizer::lgFrench);
    write([](rtl::TRegistry& r) { r.WriteInteger(u"CopyToPath", 7); });
    ScriptedModal modal;
    modal.AnswerMessage(vcl::mrOk, u"Ces paramètres enregistrés n'ont pas pu être lus et reprennent leurs valeurs de "
                                   u"première utilisation : CopyToPath. Tous les autres paramètres sont tels qu'ils "
                                   u"ont été enregistrés.");
    LoadSettings(*form);
    fs::remove(iniPath());
    fs::create_directories(iniPath() / "in the way");
    modal.AnswerMessage(vcl::mrOk, u"Impossible de modifier le fichier Ini commun");
    SaveSettings(*form);
    // One message from the load and one from the save; the name CopyToPath stays untranslated in
    // the first.
    EXPECT_EQ(modal.Messages().size(), 2u);
}

} // namespace
} // namespace shelltest
