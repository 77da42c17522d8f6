// Saving the settings of the main window started on recgen's demo tree
// (every value of the product key, the window size, the ticked lines, the
// organisation files and Ringsift.ini) against one TMemIniFile save of the
// same values. Each registry write is a locked rewrite of the hive, which
// the save flushes once at its end, so the ratio says what writing value
// by value costs; values saved
// unchanged are not written again, so a save after a search that changed
// nothing writes nothing.
// Ratio_SaveSettings runs the two in turn in each iteration.
#include "BenchHome.h"
#include "InTurn.h"

#include "shell/AppendTimestamp.h"
#include "shell/MainForm.h"
#include "shell/Preferences.h"
#include "shell/Settings.h"

#include "recgen/Presets.h"
#include "rtl/DateTime.h"
#include "rtl/IniFiles.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"
#include "vcl/Forms.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using rtl::UnicodeString;

class DemoHome {
public:
    DemoHome()
    {
        recgen::PresetOptions options;
        options.name = "demo";
        options.today = rtl::FormatDateTime(u"yyyymmdd", rtl::Date()).ToUtf8();
        options.useSpeech = false;
        recgen::generatePreset(root_ / "rec", options);
    }
    DemoHome(const DemoHome&) = delete;
    DemoHome& operator=(const DemoHome&) = delete;

    UnicodeString Recordings() const { return UnicodeString((root_ / "rec").string().c_str()); }
    UnicodeString Peer() const { return UnicodeString((root_ / "peer.ini").string().c_str()); }

private:
    shellbench::BenchHome home_{"settings-bench"};
    const fs::path root_ = home_.root();
};

DemoHome& home()
{
    static DemoHome home;
    return home;
}

TFrmMain& window()
{
    static TFrmMain* form = [] {
        const UnicodeString recordings = home().Recordings();
        {
            rtl::TRegistry registry;
            if (!registry.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", true))
                std::abort();
            registry.WriteString(u"Path", recordings);
        }
        vcl::SetCommandLine({u"ringsift"});
        FrmAppendTimestamp = new TFrmAppendTimestamp(nullptr);
        auto* f = new TFrmMain(nullptr);
        shellbench::WaitForStartup();
        f->CLBLines->CheckAll(true);
        for (int i = 0; i < 8; ++i)
            FrmPreferences->SetRecordingFolder(recordings + u"/../folder" + rtl::IntToStr(i));
        FrmPreferences->SetRecordingFolder(recordings);
        return f;
    }();
    return *form;
}

int saveSettings()
{
    SaveSettings(window());
    return 0;
}

// The same values, by name, into one file written once.
int savePeer()
{
    TFrmMain& form = window();
    TFrmPreferences& p = *FrmPreferences;
    // Written afresh each time: an INI file saved unchanged is not rewritten.
    std::filesystem::remove(home().Peer().ToUtf8());
    rtl::TMemIniFile ini(home().Peer());
    const UnicodeString s = u"Settings";
    for (const char16_t* name : {u"TimeFormat", u"Path", u"OrganizationFile", u"CopyToPath", u"ActiveIndex",
                                 u"AreaCode", u"LocalOutsideLine", u"LongDistanceOutsideLine", u"OutputDevice"})
        ini.WriteString(s, name, p.RecordingFolder());
    for (const char16_t* name : {u"OpenFolderAfterCopying", u"UseDirectoryForChannelName", u"Mute Guard Tone",
                                 u"EditAfterAppend", u"OpenFolderAfterAppend", u"HideFileNameInGrid", u"ShowNotes",
                                 u"UseStandardSelectInGrid", u"EnableAutoRefresh", u"Prepend Timestamp",
                                 u"Append EOR", u"PrependAreaCode", u"Filter Panel State", u"Show Call Direction",
                                 u"DisplayBigTextPanel", u"DecodeAudioHeaders", u"FormatPhoneNumbers",
                                 u"ShowAllAudioDevices", u"CheckForUpdates"})
        ini.WriteBool(s, name, p.CbxShowNotes->Checked());
    for (const char16_t* name : {u"AmpPosition", u"TimeSearch", u"SearchType", u"Freq Low", u"Freq High",
                                 u"CopiedFileNames", u"EmailedFileNames", u"AutoRefreshInterval",
                                 u"TimeStamp Type", u"EOR Type", u"Notes Height", u"Minimum Audio Length",
                                 u"Width", u"Height"})
        ini.WriteInteger(s, name, form.NotesHeight);
    for (const char16_t* name : {u"StartDate", u"EndDate", u"EndTime", u"StartTime", u"Last Update Check"})
        ini.WriteDateTime(s, name, form.DtpFirstDate->Date());
    for (int i = 0; i < form.CLBLines->Count(); ++i)
        ini.WriteString(u"Selected Lines", form.CLBLines->Items()->Strings(i), u"");
    rtl::TStrings* folders = p.FolderList();
    for (int i = 0; i < folders->Count(); ++i)
        ini.WriteString(u"Recording Folders", u"0" + rtl::IntToStr(i), folders->Strings(i));
    ini.WriteString(u"Organization Files", u"00", u"<None>");
    ini.UpdateFile();
    return 0;
}

void SaveSettingsToRegistry(benchmark::State& state)
{
    saveSettings();
    for (auto _ : state)
        saveSettings();
}

void SaveOneIniFile(benchmark::State& state)
{
    savePeer();
    for (auto _ : state)
        savePeer();
}

void Ratio_SaveSettings(benchmark::State& state)
{
    saveSettings();
    const auto [registry, ini] = bench::TimeInTurn(state, saveSettings, savePeer);
    state.counters["settings_x_one_ini"] = registry / ini;
}

BENCHMARK(SaveSettingsToRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveOneIniFile)->Unit(benchmark::kMillisecond);
BENCHMARK(Ratio_SaveSettings)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
