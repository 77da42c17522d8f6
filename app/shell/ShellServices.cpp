#include "shell/ShellServices.h"

#include "shell/FileHelpers.h"
#include "shell/MainForm.h"
#include "shell/PackControls.h"

#include "catalogue/Prjconst.h"

#include "rtl/DateTime.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"
#include "vcl/Dialogs.h"

using rtl::UnicodeString;

namespace {

constexpr const char16_t* ProductKey = u"Software\\Vornak, Inc.\\Ringsift";

class FolderSettingsStore : public TSettingsStore {
public:
    void LoadSettings(TFrmMain& main) override
    {
        UnicodeString folder;
        main.DtpEndTime->SetTime(rtl::EncodeTime(23, 59, 59, 0));
        main.DtpStartTime->SetTime(rtl::EncodeTime(0, 0, 0, 0));
        main.DtpFirstDate->SetDate(rtl::Date());
        main.DtpLastDate->SetDate(rtl::Date());
        rtl::TRegistry registry;
        const bool opened = registry.OpenKey(ProductKey, true);
        if (opened && registry.ValueExists(u"Path"))
            folder = registry.ReadString(u"Path");
        if (folder.Length() < 3)
            folder = u"C:\\";
        main.SetRecordingFolder(folder);
        main.EdtPath->SetTextValue(folder);
        main.TimeFormat = u"hh:nn:ss";
        if (opened && main.Preferences)
            main.Preferences->SetNumberOptions(loadNumberOptions(registry));
    }

    // Every search saves; a write goes to disk at once, so a folder that
    // did not change is not written again.
    void SaveSettings(TFrmMain& main) override
    {
        rtl::TRegistry registry;
        if (!registry.OpenKey(ProductKey, true))
            return;
        const UnicodeString folder = main.RecordingFolder();
        if (registry.GetDataType(u"Path") != rtl::rdString || registry.ReadString(u"Path") != folder)
            registry.WriteString(u"Path", folder);
    }

    void LoadSelectedLines(TFrmMain&) override {}

private:
    // Absent values keep the preferences' defaults: formatting on, no area
    // code, no outside-line prefix.
    static TPhoneNumberOptions loadNumberOptions(rtl::TRegistry& registry)
    {
        TPhoneNumberOptions options;
        auto text = [&](const char16_t* name, UnicodeString& value) {
            if (registry.ValueExists(name))
                value = registry.ReadString(name);
        };
        auto flag = [&](const char16_t* name, bool& value) {
            if (registry.ValueExists(name))
                value = registry.ReadBool(name);
        };
        text(u"AreaCode", options.AreaCode);
        text(u"LocalOutsideLine", options.LocalOutsidePrefix);
        text(u"LongDistanceOutsideLine", options.LongOutsidePrefix);
        flag(u"PrependAreaCode", options.PrependAreaCode);
        flag(u"FormatPhoneNumbers", options.FormatNumbers);
        return options;
    }
};

// The folder box and its list of the preferences window, and the first-run
// choice of a folder through the folder browser.
class PreferencesStandIn : public TPreferencesWindow {
public:
    void Hide() override {}
    UnicodeString RecordingFolder() const override { return folder_; }
    void SetRecordingFolder(const UnicodeString& folder) override
    {
        folder_ = folder;
        if (folder.IsEmpty())
            return;
        const int at = folders_.IndexOf(folder);
        if (at >= 0)
            folders_.Delete(at);
        folders_.Insert(0, folder);
    }
    rtl::TStrings* FolderList() override { return &folders_; }
    bool ShowNotes() const override { return false; }
    bool UseDirectoryForChannelName() const override { return true; }
    TPhoneNumberOptions NumberOptions() const override { return numbers_; }
    void SetNumberOptions(const TPhoneNumberOptions& options) override { numbers_ = options; }
    bool ShowCallDirection() const override { return true; }
    bool UseStandardSelect() const override { return true; }
    bool ShowFileName() const override { return false; }
    bool AutoRefresh() const override { return false; }
    bool BigDisplayPanel() const override { return false; }
    UnicodeString AudioEditor() const override { return editor_; }
    TCopyOptions CopyOptions() const override { return copyOptions_; }
    void SetCopyOptions(const TCopyOptions& options) override { copyOptions_ = options; }
    void SetAudioEditor(const UnicodeString& path) override { editor_ = path; }

    void SelectRecordingFolder(TFrmMain& main) override
    {
        main.Settings->SaveSettings(main);
        vcl::TFolderDialog browser(nullptr);
        browser.Title = u"Select Recordings Folder:";
        if (IsFolder(folder_))
            browser.Folder = folder_;
        if (browser.Execute() && browser.Folder.Length() > 1) {
            if (main.ValidLines(browser.Folder, true) > 0) {
                SetRecordingFolder(browser.Folder);
            } else {
                vcl::Beep();
                vcl::Application->MessageBox(rtl::LoadResString(Prjconst::_SNoValidRecordingLinesWereFo),
                                             vcl::Application->Title(), win32::MB_OK | win32::MB_ICONERROR);
            }
        }
        main.Settings->SaveSettings(main);
        ApplySettings(main);
    }

    void ApplySettings(TFrmMain& main) override
    {
        main.EdtPath->SetTextValue(folder_);
        main.RecordingFolders->AddStrings(&folders_);
        vcl::Application->ProcessMessages();
        main.ListedRows = main.MTblCall->RecordCount();
        main.BtnRecordingsFolder->SetVisible(main.RecordingFolders->Count() > 1);
    }

private:
    UnicodeString folder_;
    rtl::TStringList folders_;
    TPhoneNumberOptions numbers_;
    TCopyOptions copyOptions_;
    UnicodeString editor_;
};

} // namespace

std::unique_ptr<TSettingsStore> MakeFolderSettingsStore()
{
    return std::make_unique<FolderSettingsStore>();
}

std::unique_ptr<TPreferencesWindow> MakePreferencesStandIn()
{
    return std::make_unique<PreferencesStandIn>();
}
