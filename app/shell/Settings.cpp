#include "shell/Settings.h"

#include "shell/AppendTimestamp.h"
#include "shell/GuardToneNotch.h"
#include "shell/MainForm.h"
#include "shell/PackControls.h"
#include "shell/Preferences.h"
#include "shell/ShellMessages.h"
#include "shell/Splash.h"
#include "shell/StartupSwitches.h"

#include "foundation/Krufileutils.h"
#include "packs/editors/wwDBDateTimePicker.h"
#include "packs/memtable/kbmMemTable.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/IniFiles.h"
#include "rtl/Registry.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "win32/DebugOutput.h"
#include "win32/FileApi.h"
#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/Heap.h"
#include "win32/Registry.h"
#include "win32/ShellFolders.h"
#include "win32/ShellPath.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using rtl::UnicodeString;

namespace {

// Set when the module initialises, as the two paths of the store.
const UnicodeString ProductKey = u"Software\\Vornak, Inc.\\Ringsift";
const UnicodeString IniRelativePath =
    UnicodeString(rtl::PathDelim) + u"Vornak Inc" + rtl::PathDelim + u"Ringsift" + rtl::PathDelim + u"Ringsift.ini";

// The folder the INI lived in before, below the common folder; only its
// product folder is the store's to remove.
const UnicodeString OldMakerFolder = u"Vornak, Inc.";
const UnicodeString OldProductFolder = u"Ringsift";

const UnicodeString NoFolder = u"C:\\";
const UnicodeString NoOrganizationFile = TFrmAppendTimestamp::NoOrganizationFile;
const UnicodeString TwelveHourFormat = u"hh:nn:ss AM/PM";
const UnicodeString DefaultTimeFormat = u"hh:nn:ss";
constexpr int MaxListEntries = 8;
// The notes' height before any is stored.
constexpr int FirstRunNotesHeight = 40;

// Values the program wrote once and no longer uses.
const char16_t* const ObsoleteValues[] = {u"FirstRun",
                                          u"Last Update Check",
                                          u"Audio Editor",
                                          u"Category Panel State",
                                          u"PrependDateToCopiedFileNames",
                                          u"PrependDateToEmailedFileNames",
                                          u"NotesHeight"};

UnicodeString TwoDigits(int value)
{
    char name[8];
    std::snprintf(name, sizeof name, "%02d", value);
    return UnicodeString(name);
}

void ShowError(rtl::Exception& e)
{
    vcl::Application->ShowException(&e);
}

void Trace(const UnicodeString& text)
{
    win32::OutputDebugStringW(text.c_str());
}

// A whole number, or the default when the text is none.
int NumberOr(const UnicodeString& text, int fallback)
{
    return rtl::StrToIntDef(rtl::Trim(text), fallback);
}

// The entry at the head of the edit's list, moved there when it is in it
// already; the list keeps its limit.
void PutAtHead(editors::TcxMRUEdit* edit, const UnicodeString& entry)
{
    if (!entry.IsEmpty())
        edit->AddItem(entry);
}

bool DefaultAudio()
{
    return TStartupSwitches::FromCommandLine().DefaultAudio;
}

// --------------------------------------------------------------------------
// Stored values

// Reads each stored value on its own. One stored under another type than
// its own (a text where a number belongs, a number as 9 bytes) reads as
// absent, so it takes its first-run value and costs nothing else; its name
// is kept for the one message of the load. Absent values leave their place.
class TValueReader {
public:
    TValueReader(rtl::TRegistry& registry, std::vector<UnicodeString>& unreadable, const UnicodeString& key = {})
        : registry_(registry), unreadable_(unreadable), key_(key)
    {
    }

    std::optional<UnicodeString> String(const UnicodeString& name) { return read(name, &rtl::TRegistry::ReadString); }
    std::optional<int> Integer(const UnicodeString& name) { return read(name, &rtl::TRegistry::ReadInteger); }
    std::optional<bool> Bool(const UnicodeString& name) { return read(name, &rtl::TRegistry::ReadBool); }

    void Check(vcl::TCheckBox* box, const UnicodeString& name)
    {
        if (const auto checked = Bool(name))
            box->SetChecked(*checked);
    }
    // An older program stored these in another form: such a value is
    // passed over without a word.
    std::optional<bool> OldBool(const UnicodeString& name) { return read(name, &rtl::TRegistry::ReadBool, false); }
    // An index that names none of the group's items (-1 would be saved
    // back as no choice at all) leaves the choice it has.
    void Item(vcl::TRadioGroup* group, const UnicodeString& name)
    {
        if (const auto index = Integer(name); index && *index >= 0 && *index < group->Items()->Count())
            group->SetItemIndex(*index);
    }
    // So does a number outside the edit's range.
    void Spin(vcl::TSpinEdit* edit, const UnicodeString& name)
    {
        if (const auto value = Integer(name); value && *value >= edit->MinValue() && *value <= edit->MaxValue())
            edit->SetValue(*value);
    }
    void Text(vcl::TCustomEdit* edit, const UnicodeString& name)
    {
        if (const auto text = String(name))
            edit->SetTextValue(*text);
    }
    // A day or time the picker cannot show (a NaN finds no call) leaves the
    // first-run value.
    void Date(editors::TwwDBDateTimePicker* picker, const UnicodeString& name)
    {
        const auto date = read(name, &rtl::TRegistry::ReadDate);
        if (date && editors::TwwDBDateTimePicker::CanShow(*date))
            picker->SetDate(*date);
    }
    void Time(editors::TwwDBDateTimePicker* picker, const UnicodeString& name)
    {
        const auto time = read(name, &rtl::TRegistry::ReadTime);
        if (time && editors::TwwDBDateTimePicker::CanShow(*time))
            picker->SetTime(*time);
    }
    // A notch edge the filter cannot place gives the first-run one.
    UnicodeString NotchEdge(const UnicodeString& name, int firstRun)
    {
        const int hertz = Integer(name).value_or(firstRun);
        return rtl::IntToStr(IsNotchEdge(hertz) ? hertz : firstRun);
    }

private:
    template <class T>
    std::optional<T> read(const UnicodeString& name, T (rtl::TRegistry::*reader)(const UnicodeString&),
                          bool tell = true)
    {
        if (!registry_.ValueExists(name))
            return std::nullopt;
        try {
            return (registry_.*reader)(name);
        } catch (rtl::Exception&) {
            if (tell)
                unreadable_.push_back(key_.IsEmpty() ? name : key_ + u"\\" + name);
            return std::nullopt;
        }
    }

    rtl::TRegistry& registry_;
    std::vector<UnicodeString>& unreadable_;
    UnicodeString key_;
};

// --------------------------------------------------------------------------
// The player's part. The values that belong to the audio chain go through
// these few functions only: the notch edges, the output device's name and
// its restore.

void SetNotchEdges(TFrmMain& main, int low, int high)
{
    main.AudioOutput->SetNotchEdges(low, high);
}

UnicodeString OutputDeviceToStore(TFrmMain& main)
{
    return main.AudioOutput->OutputDeviceName();
}

// Reopens the output on the stored device; any failure leaves playback off,
// silently.
void RestoreOutputDevice(TFrmMain& main, TValueReader& read)
{
    if (DefaultAudio() || main.AudioOutput->CountAudioDevices(main.ShowAllAudio) <= 1)
        return;
    Trace(u"Loading audio settings");
    try {
        if (const auto device = read.String(u"OutputDevice"))
            main.AudioOutput->RestoreOutputDevice(*device);
    } catch (...) {
        main.AudioOutput->CloseOutput();
        main.AudioDeviceCount = 0;
    }
}

// --------------------------------------------------------------------------
// Damaged settings files

// A warning about the settings, which a load may give while the splash is
// up: the splash stays on top of every window and would hide it.
void Warn(const UnicodeString& text)
{
    if (FrmSplash)
        FrmSplash->Hide();
    vcl::Application->MessageBox(text, vcl::Application->Title(), win32::MB_OK | win32::MB_ICONWARNING);
}

// Moves a settings file aside, beside itself as <name>.damaged-<date>, an
// earlier one of the same day kept too. Its new name; empty when it could
// not be moved.
UnicodeString MoveAside(const UnicodeString& file)
{
    const UnicodeString stem = file + u".damaged-" + rtl::FormatDateTime(u"yyyy-mm-dd", rtl::Date());
    UnicodeString aside = stem;
    for (int n = 2; !win32::MoveFileW(file.c_str(), aside.c_str()); ++n) {
        const win32::DWORD error = win32::GetLastError();
        if (n == 100 || (error != win32::ERROR_ALREADY_EXISTS && error != win32::ERROR_FILE_EXISTS))
            return {};
        aside = stem + u"-" + rtl::IntToStr(n);
    }
    return aside;
}

// Sets a settings file that cannot be read aside, never deleted, and tells
// the user once: the program then starts with its first-run values and
// saves a new file as usual. Anything but a file at its place (a folder, a
// FIFO, a device) is the user's and stays where it is: the settings are
// then neither read from it nor saved to it. False when nothing was moved.
bool SetAsideDamaged(const UnicodeString& file, const UnicodeString& reason, bool isFile = true)
{
    const UnicodeString aside = isFile ? MoveAside(file) : UnicodeString();
    const bool moved = !aside.IsEmpty();
    Trace(u"Settings file " + file + u" could not be read (" + reason + u")"
          + (moved ? u"; moved aside as " + aside
                   : UnicodeString(isFile ? u"; it could not be moved aside" : u"; it is left where it is")));
    // A file that stays where it is would be told again at every load.
    static std::set<std::u16string> told;
    if (!told.insert(file.str()).second)
        return moved;
    if (moved)
        told.erase(file.str());
    Warn(u"The settings in " + file + u" could not be read: " + reason
         + u". Ringsift starts with its first-run settings" + (isFile ? u"." : u" and saves none there while it is not a file."));
    return moved;
}

// A settings file of ours holds a few hundred bytes of text.
constexpr std::int64_t MaxIniBytes = 1 << 20;

const UnicodeString NotARegularFile = u"it is not a regular file";

// Why the INI file cannot be read; empty when it can or is not there. Only
// a regular file is opened: a FIFO would block the start for good.
UnicodeString IniDamage(const UnicodeString& iniPath)
{
    const win32::HANDLE file = win32::OpenRegularFileW(
        iniPath.c_str(), win32::GENERIC_READ, win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE);
    if (file == win32::INVALID_HANDLE_VALUE) {
        const win32::DWORD error = win32::GetLastError();
        if (error == win32::ERROR_FILE_NOT_FOUND || error == win32::ERROR_PATH_NOT_FOUND)
            return {};
        return error == win32::ERROR_BAD_FILE_TYPE ? NotARegularFile : UnicodeString(u"it cannot be read");
    }
    UnicodeString damage;
    try {
        rtl::THandleStream stream(file);
        rtl::TMemoryStream bytes;
        if (stream.Size() > MaxIniBytes) {
            damage = u"the file is too large";
        } else {
            bytes.LoadFromStream(&stream);
            const char* text = static_cast<const char*>(bytes.Memory());
            if (std::find(text, text + bytes.Size(), '\0') != text + bytes.Size())
                damage = u"it is no text file";
        }
    } catch (rtl::Exception&) {
        damage = u"it cannot be read";
    }
    win32::CloseHandle(file);
    if (damage.IsEmpty()) {
        try {
            rtl::TMemIniFile readable(iniPath);
        } catch (rtl::Exception&) {
            damage = u"it cannot be read";
        }
    }
    return damage;
}

void SetAsideDamagedHive()
{
    std::u16string file;
    std::u16string reason;
    const win32::LSTATUS status = win32::RegQueryHiveDamage(win32::HKEY_CURRENT_USER, file, reason);
    if (status == win32::LSTATUS(win32::ERROR_BADDB) || status == win32::LSTATUS(win32::ERROR_BAD_FILE_TYPE))
        SetAsideDamaged(UnicodeString(file), UnicodeString(reason), status == win32::LSTATUS(win32::ERROR_BADDB));
}

// --------------------------------------------------------------------------
// The INI file

// A machine-wide file names a program the user runs: it is used only while
// no other user can have changed it or its folder.
bool Trusted(const UnicodeString& path)
{
    return win32::PathIsPrivateToOwnerW(path.c_str());
}

// Whether something other than a regular file (a FIFO, socket, folder or
// device) is at the path. It is not opened.
bool NotAFileAt(const UnicodeString& path)
{
    const win32::HANDLE file = win32::OpenRegularFileW(
        path.c_str(), win32::GENERIC_READ, win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE);
    if (file == win32::INVALID_HANDLE_VALUE)
        return win32::GetLastError() == win32::ERROR_BAD_FILE_TYPE;
    win32::CloseHandle(file);
    return false;
}

// Only a file is judged by its owner and mode: a device belongs to root and
// every user may write it, yet it is told as what it is, as a FIFO is.
bool IniUsable(const UnicodeString& iniPath)
{
    const UnicodeString folder = rtl::ExtractFilePath(iniPath);
    if (!Trusted(rtl::ExcludeTrailingPathDelimiter(folder))
        || (rtl::FileExists(iniPath) && !NotAFileAt(iniPath) && !Trusted(iniPath))) {
        Trace(u"Ignoring " + iniPath + u": writable by other users");
        return false;
    }
    return true;
}

UnicodeString WithReason(const UnicodeString& what, const UnicodeString& folder, win32::DWORD error)
{
    return what + rtl::IncludeTrailingPathDelimiter(folder) + u": " + rtl::SysErrorMessage(error);
}

// Makes every missing level of the folder, each new one writable by its
// owner only and usable by them whatever the umask. Why a level cannot be
// made, naming it; empty when none is missing any more.
UnicodeString MakeFolders(const UnicodeString& folder)
{
    const UnicodeString path = rtl::ExcludeTrailingPathDelimiter(folder);
    if (path.IsEmpty() || rtl::DirectoryExists(path))
        return {};
    // The root, or a name without a folder above it, ends the climb.
    if (const UnicodeString parent = rtl::ExtractFilePath(path); parent.Length() < path.Length() && !parent.IsEmpty())
        if (UnicodeString why = MakeFolders(parent); !why.IsEmpty())
            return why;
    if (!win32::CreateDirectoryW(path.c_str(), nullptr)) {
        // The look below sets an error of its own.
        const win32::DWORD error = win32::GetLastError();
        if (!rtl::DirectoryExists(path))
            return WithReason(u"Cannot create ", path, error);
    }
    win32::PathMakePrivateToOwnerW(path.c_str());
    return {};
}

// Makes the INI's folder, it and the maker's folder only writable by their
// owner. Why the file cannot be written there, naming the folder; empty
// when it can.
UnicodeString MakeIniFolder(const UnicodeString& folder)
{
    if (rtl::DirectoryExists(folder))
        return win32::PathIsWritableFolderW(folder.c_str()) ? UnicodeString()
                                                             : WithReason(u"Cannot write to ", folder, win32::GetLastError());
    if (UnicodeString why = MakeFolders(folder); !why.IsEmpty())
        return why;
    const UnicodeString product = rtl::ExcludeTrailingPathDelimiter(folder);
    win32::PathMakePrivateToOwnerW(product.c_str());
    win32::PathMakePrivateToOwnerW(rtl::ExcludeTrailingPathDelimiter(rtl::ExtractFilePath(product)).c_str());
    return {};
}

bool SameBytes(const UnicodeString& a, const UnicodeString& b)
{
    try {
        rtl::TMemoryStream first;
        rtl::TMemoryStream second;
        first.LoadFromFile(a);
        second.LoadFromFile(b);
        return first.Size() == second.Size()
            && std::equal(static_cast<const char*>(first.Memory()),
                          static_cast<const char*>(first.Memory()) + first.Size(),
                          static_cast<const char*>(second.Memory()));
    } catch (rtl::Exception&) {
        return false;
    }
}

// The old file is copied when no new one exists. The old product folder
// goes only once a new file is there, and the maker's folder only when that
// leaves it empty (another product of the maker may keep data in it).
void MigrateOldIni(const UnicodeString& iniPath)
{
    const UnicodeString common = GetSpecialFolderPath(win32::CSIDL_COMMON_APPDATA);
    if (common.IsEmpty())
        return;
    const UnicodeString makerFolder = rtl::IncludeTrailingPathDelimiter(common) + OldMakerFolder;
    const UnicodeString productFolder = makerFolder + rtl::PathDelim + OldProductFolder;
    const UnicodeString oldIni = productFolder + rtl::PathDelim + u"Ringsift.ini";
    if (!rtl::FileExists(oldIni))
        return;
    if (!rtl::FileExists(iniPath)) {
        MakeIniFolder(rtl::ExtractFilePath(iniPath));
        win32::CopyFileW(oldIni.c_str(), iniPath.c_str(), win32::TRUE);
        // A partial copy would take the only stored folders with the old file.
        if (!SameBytes(oldIni, iniPath)) {
            win32::DeleteFileW(iniPath.c_str());
            return;
        }
        win32::PathMakePrivateToOwnerW(iniPath.c_str());
    }
    Nkruaf::CleanDirectory(productFolder, true, true, nullptr, nullptr);
    win32::RemoveDirectoryW(makerFolder.c_str());
}

// The recordings folders of the INI: "00" to "07" in "Recording Folders".
void WriteRecordingFolders(TFrmMain& main, rtl::TCustomIniFile& ini, rtl::TStrings* folders)
{
    main.RecordingFolders->Clear();
    for (int i = 0; i < MaxListEntries; ++i) {
        const UnicodeString key = TwoDigits(i);
        if (i < folders->Count() && IsStoredRecordingFolder(main, folders->Strings(i))) {
            ini.WriteString(u"Recording Folders", key, folders->Strings(i));
            main.RecordingFolders->Add(folders->Strings(i));
        } else {
            ini.DeleteKey(u"Recording Folders", key);
        }
    }
}

// Reads a value of "Settings" as TValueReader reads the hive's: a text that
// is none of its type ("maybe" for a yes or no, "99/99/9999" for a day)
// takes its first-run value and is named for the load's one message. An
// empty or absent value takes it silently.
class TIniValueReader {
public:
    TIniValueReader(rtl::TCustomIniFile& ini, std::vector<UnicodeString>& unreadable)
        : ini_(ini), unreadable_(unreadable)
    {
    }

    bool Bool(const UnicodeString& name, bool firstRun)
    {
        return read(name, firstRun, !firstRun, &rtl::TCustomIniFile::ReadBool);
    }
    rtl::TDateTime Date(const UnicodeString& name, rtl::TDateTime firstRun)
    {
        return read(name, firstRun, rtl::TDateTime(firstRun + 1), &rtl::TCustomIniFile::ReadDate);
    }

private:
    // A text the file reads as neither of two defaults is no value of its type.
    template <class T>
    T read(const UnicodeString& name, T firstRun, T other,
           T (rtl::TCustomIniFile::*reader)(const UnicodeString&, const UnicodeString&, T))
    {
        const T value = (ini_.*reader)(Section, name, firstRun);
        if (!ini_.ReadString(Section, name, u"").IsEmpty() && value == firstRun
            && (ini_.*reader)(Section, name, other) == other)
            unreadable_.push_back(name + u" (Ringsift.ini)");
        return value;
    }

    static inline const UnicodeString Section = u"Settings";
    rtl::TCustomIniFile& ini_;
    std::vector<UnicodeString>& unreadable_;
};

// --------------------------------------------------------------------------
// The registry

// A window side no smaller than the window's least (and at least a pixel:
// none is not mapped) and at most the screen's, else the first-run one.
int ShownSizeOr(int stored, int least, int screen, int firstRun)
{
    return stored >= std::max(least, 1) && stored <= screen ? stored : firstRun;
}

// The notes under the call list take at most as much of the grid panel
// below the navigator as they leave the list, else their first-run height:
// a larger one hid the list and the navigator, and was saved back.
int NotesHeightFrom(const TFrmMain& main, int stored)
{
    const int shared = main.PnlGrid->Height() - main.PnlGridTop->Height() - main.Splitter1->Height();
    return stored > 0 && stored <= shared / 2 ? stored : FirstRunNotesHeight;
}

UnicodeString ActiveIndexFrom(const UnicodeString& stored)
{
    // A checked-rows index was never a sort order the user chose.
    return stored.Pos(u"Check") > 0 ? UnicodeString(u"dTimeStamp") : stored;
}

UnicodeString TimeFormatFrom(const UnicodeString& stored)
{
    return rtl::SameText(stored, TwelveHourFormat) ? stored : DefaultTimeFormat;
}

// The per-user values of the product key, in the order of the table.
void WriteProductValues(TFrmMain& main, rtl::TRegistry& registry)
{
    TFrmPreferences& p = *FrmPreferences;
    TFrmAppendTimestamp* append = FrmAppendTimestamp;
    for (const char16_t* name : ObsoleteValues)
        if (registry.ValueExists(name))
            registry.DeleteValue(name);

    registry.WriteString(u"TimeFormat", main.TimeFormat);
    registry.WriteString(u"Path", p.MruRecordingDirectory->Text());
    if (append)
        registry.WriteString(u"OrganizationFile", append->OrganizationFile());
    registry.WriteString(u"CopyToPath", main.CopyToFolder);
    registry.WriteBool(u"OpenFolderAfterCopying", p.CbxOpenFolderAfterCopying->Checked());
    registry.WriteBool(u"UseDirectoryForChannelName", p.CbxUseDirectoryForChannelName->Checked());
    registry.WriteDate(u"StartDate", main.DtpFirstDate->Date());
    registry.WriteDate(u"EndDate", main.DtpLastDate->Date());
    registry.WriteTime(u"EndTime", main.DtpEndTime->Time());
    registry.WriteTime(u"StartTime", main.DtpStartTime->Time());
    registry.WriteInteger(u"AmpPosition", main.TkbAmplifier->Position());
    registry.WriteInteger(u"TimeSearch", main.RgpApplyTime->ItemIndex());
    registry.WriteInteger(u"SearchType", main.RgpSearchType->ItemIndex());
    registry.WriteBool(u"Mute Guard Tone", main.ActMuteGuardTone->Checked());
    registry.WriteInteger(u"Freq Low", NumberOr(p.EdtFreqLow->Text(), DefaultFreqLow));
    registry.WriteInteger(u"Freq High", NumberOr(p.EdtFreqHigh->Text(), DefaultFreqHigh));
    registry.WriteInteger(u"CopiedFileNames", p.RgpCopiedFileNames->ItemIndex());
    registry.WriteInteger(u"EmailedFileNames", p.RgpEmailedFileNames->ItemIndex());
    if (append) {
        registry.WriteBool(u"EditAfterAppend", append->CbxEditAfterAppend->Checked());
        registry.WriteBool(u"OpenFolderAfterAppend", append->CbxOpenFolderAfterAppend->Checked());
    }
    registry.WriteBool(u"HideFileNameInGrid", p.CbxHideFileName->Checked());
    registry.WriteString(u"ActiveIndex", main.MTblCall->IndexName());
    registry.WriteBool(u"ShowNotes", p.CbxShowNotes->Checked());
    registry.WriteBool(u"UseStandardSelectInGrid", p.CbxUseStandardSelect->Checked());
    registry.WriteBool(u"EnableAutoRefresh", p.CbxAutoRefresh->Checked());
    registry.WriteInteger(u"AutoRefreshInterval", p.SedAutoRefresh->Value());
    if (append) {
        registry.WriteBool(u"Prepend Timestamp", append->CbxTimestampFiles->Checked());
        registry.WriteInteger(u"TimeStamp Type", append->RgpTimestampOptions->ItemIndex());
        registry.WriteBool(u"Append EOR", append->CbxAppendEof->Checked());
        registry.WriteInteger(u"EOR Type", append->RgpEOROptions->ItemIndex());
    }
    registry.WriteInteger(u"Notes Height", main.EdtNotes->Height());
    registry.WriteString(u"AreaCode", p.EdtAreaCode->Text());
    registry.WriteString(u"LocalOutsideLine", p.EdtLocalOutside->Text());
    registry.WriteString(u"LongDistanceOutsideLine", p.EdtLongOutside->Text());
    registry.WriteBool(u"PrependAreaCode", p.CbxPrependAreaCode->Checked());
    registry.WriteInteger(u"Minimum Audio Length", main.SedMinLength->Value());
    registry.WriteBool(u"Filter Panel State", main.CategoryPanelFilter->Collapsed());
    registry.WriteBool(u"Show Call Direction", p.CbxShowCallDirection->Checked());
    registry.WriteBool(u"DisplayBigTextPanel", p.CbxBigDisplayPanel->Checked());
    registry.WriteBool(u"DecodeAudioHeaders", main.ActToggleDecodeHeaders->Checked());
    registry.WriteBool(u"FormatPhoneNumbers", p.CbxFormatPhoneNumbers->Checked());
    registry.WriteBool(u"ShowAllAudioDevices", p.CbxShowAllAudioDevices->Checked());
    if (!DefaultAudio())
        registry.WriteString(u"OutputDevice", OutputDeviceToStore(main));
}

// Load step 2: the per-user values, each read on its own. Returns the
// organisation file to choose.
void ReadProductValues(TFrmMain& main, TValueReader& read, UnicodeString& organizationFile)
{
    TFrmPreferences& p = *FrmPreferences;
    TFrmAppendTimestamp* append = FrmAppendTimestamp;

    main.DtpEndTime->SetTime(rtl::EncodeTime(23, 59, 59, 0));
    main.DtpStartTime->SetTime(rtl::EncodeTime(0, 0, 0, 0));
    main.DtpFirstDate->SetDate(rtl::Date());
    main.DtpLastDate->SetDate(rtl::Date());

    main.CopyToFolder = read.String(u"CopyToPath").value_or(UnicodeString());

    const UnicodeString folder = read.String(u"Path").value_or(NoFolder);
    p.MruRecordingDirectory->SetTextValue(folder);
    main.EdtPath->SetTextValue(folder);
    PutAtHead(p.MruRecordingDirectory, folder);

    if (const auto stored = read.String(u"OrganizationFile"); stored && !rtl::DirectoryExists(*stored))
        organizationFile = *stored;

    if (const auto index = read.String(u"ActiveIndex"))
        main.MTblCall->SetIndexName(ActiveIndexFrom(*index));
    main.TimeFormat = TimeFormatFrom(read.String(u"TimeFormat").value_or(UnicodeString()));
    read.Item(main.RgpApplyTime, u"TimeSearch");
    read.Item(main.RgpSearchType, u"SearchType");
    main.TkbAmplifier->SetPosition(12);
    if (p.MruRecordingDirectory->Text().Length() < 3)
        p.MruRecordingDirectory->SetTextValue(NoFolder);

    read.Date(main.DtpFirstDate, u"StartDate");
    read.Time(main.DtpStartTime, u"StartTime");
    read.Date(main.DtpLastDate, u"EndDate");
    read.Time(main.DtpEndTime, u"EndTime");

    read.Item(p.RgpCopiedFileNames, u"CopiedFileNames");
    read.Item(p.RgpEmailedFileNames, u"EmailedFileNames");
    read.Check(p.CbxOpenFolderAfterCopying, u"OpenFolderAfterCopying");
    read.Check(p.CbxHideFileName, u"HideFileNameInGrid");
    read.Check(p.CbxShowNotes, u"ShowNotes");
    read.Check(p.CbxUseDirectoryForChannelName, u"UseDirectoryForChannelName");
    read.Check(p.CbxUseStandardSelect, u"UseStandardSelectInGrid");
    read.Check(p.CbxAutoRefresh, u"EnableAutoRefresh");
    read.Spin(p.SedAutoRefresh, u"AutoRefreshInterval");
    p.CbxShowCallDirection->SetChecked(read.Bool(u"Show Call Direction").value_or(true));

    if (const auto big = read.OldBool(u"DisplayBigTextPanel"))
        p.CbxBigDisplayPanel->SetChecked(*big);
    if (const auto decode = read.OldBool(u"DecodeAudioHeaders"))
        main.ActToggleDecodeHeaders->SetChecked(*decode);

    main.TmrRefreshSearch->SetEnabled(p.CbxAutoRefresh->Checked());
    main.TmrRefreshSearch->SetInterval(unsigned(p.SedAutoRefresh->Value()) * 60000u);

    if (append) {
        read.Check(append->CbxEditAfterAppend, u"EditAfterAppend");
        read.Check(append->CbxOpenFolderAfterAppend, u"OpenFolderAfterAppend");
        read.Check(append->CbxTimestampFiles, u"Prepend Timestamp");
        read.Item(append->RgpTimestampOptions, u"TimeStamp Type");
        read.Check(append->CbxAppendEof, u"Append EOR");
        read.Item(append->RgpEOROptions, u"EOR Type");
    }

    if (const auto notes = read.Integer(u"Notes Height"))
        main.NotesHeight = NotesHeightFrom(main, *notes);
    main.EdtNotes->SetHeight(main.NotesHeight);

    read.Text(p.EdtAreaCode, u"AreaCode");
    read.Text(p.EdtLocalOutside, u"LocalOutsideLine");
    read.Text(p.EdtLongOutside, u"LongDistanceOutsideLine");
    read.Check(p.CbxPrependAreaCode, u"PrependAreaCode");
    read.Spin(main.SedMinLength, u"Minimum Audio Length");
    // A filter that is on keeps its panel open: folded over it, rows would
    // be missing with nothing on screen saying why.
    const bool folded = read.Bool(u"Filter Panel State").value_or(true);
    main.CategoryPanelFilter->SetCollapsed(folded && !main.CbxFilterMode->Checked());
    main.ActMuteGuardTone->SetChecked(read.Bool(u"Mute Guard Tone").value_or(false));

    p.EdtFreqLow->SetTextValue(read.NotchEdge(u"Freq Low", DefaultFreqLow));
    p.EdtFreqHigh->SetTextValue(read.NotchEdge(u"Freq High", DefaultFreqHigh));
    SetNotchEdges(main, NumberOr(p.EdtFreqLow->Text(), DefaultFreqLow),
                  NumberOr(p.EdtFreqHigh->Text(), DefaultFreqHigh));

    p.CbxFormatPhoneNumbers->SetChecked(read.Bool(u"FormatPhoneNumbers").value_or(true));
    read.Check(p.CbxShowAllAudioDevices, u"ShowAllAudioDevices");
    main.ShowAllAudio = p.CbxShowAllAudioDevices->Checked();

    RestoreOutputDevice(main, read);
}

// The organisation files "07" down to "00", "<None>" always among them,
// led by the chosen one.
void LoadOrganizationFiles(const UnicodeString& chosen, std::vector<UnicodeString>& unreadable)
{
    TFrmAppendTimestamp* append = FrmAppendTimestamp;
    if (!append)
        return;
    rtl::TRegistry registry;
    if (!registry.OpenKey(ProductKey + u"\\Organization Files", true))
        return;
    TValueReader read(registry, unreadable, u"Organization Files");
    rtl::TStrings* list = append->MruOrgFile->Properties()->LookupItems();
    for (int i = MaxListEntries - 1; i >= 0; --i) {
        // Every cancelled dialog loads again: an entry is listed once.
        const auto entry = read.String(TwoDigits(i));
        if (entry && *entry != NoOrganizationFile && list->IndexOf(*entry) < 0)
            list->Add(*entry);
    }
    // The list holds what the edit shows: "<None>" in the user's language.
    if (const UnicodeString none = append->ShownOrganizationFile(NoOrganizationFile); list->IndexOf(none) < 0)
        list->Add(none);
    append->SetOrganizationFile(chosen);
    PutAtHead(append->MruOrgFile, append->ShownOrganizationFile(chosen));
}

std::vector<UnicodeString> CheckedLines(TFrmMain& main)
{
    std::vector<UnicodeString> lines;
    for (int i = 0; i < main.CLBLines->Count(); ++i)
        if (main.CLBLines->Checked(i))
            lines.push_back(main.CLBLines->Items()->Strings(i));
    return lines;
}

// Whether "Selected Lines" already holds exactly these lines, each an empty
// text: rewriting the key would then change nothing but cost two hive
// writes a line.
bool HoldsSelectedLines(std::vector<UnicodeString> lines)
{
    rtl::TRegistry registry(win32::KEY_READ);
    if (!registry.OpenKeyReadOnly(ProductKey + u"\\Selected Lines"))
        return false;
    rtl::TStringList names;
    registry.GetValueNames(&names);
    std::vector<UnicodeString> stored;
    for (int i = 0; i < names.Count(); ++i) {
        const UnicodeString name = names.Strings(i);
        if (registry.GetDataType(name) != rtl::rdString || !registry.ReadString(name).IsEmpty())
            return false;
        stored.push_back(name);
    }
    std::sort(lines.begin(), lines.end());
    std::sort(stored.begin(), stored.end());
    return lines == stored;
}

class TRegistrySettingsStore : public TSettingsStore {
public:
    void LoadSettings(TFrmMain& main) override { ::LoadSettings(main); }
    void ReloadSettings(TFrmMain& main) override { ::ReloadSettings(main); }
    void SaveSettings(TFrmMain& main) override { ::SaveSettings(main); }
    void LoadSelectedLines(TFrmMain& main) override { ::LoadSelectedLines(main); }
};

} // namespace

bool IsStoredRecordingFolder(TFrmMain& main, const UnicodeString& folder)
{
    // "C:\" stands for no folder; it is kept only while it holds lines.
    return !rtl::SameText(folder, NoFolder) || main.ValidLines(folder, false) > 0;
}

UnicodeString GetSpecialFolderPath(int csidl)
{
    win32::PIDLIST_ABSOLUTE list = nullptr;
    UnicodeString path;
    if (win32::SHGetSpecialFolderLocation(nullptr, csidl, &list) == win32::S_OK) {
        win32::WCHAR buffer[win32::MAX_PATH];
        if (win32::SHGetPathFromIDListW(list, buffer))
            path = UnicodeString(buffer);
    }
    win32::CoTaskMemFree(list);
    return path;
}

UnicodeString GlobalIniPath(UnicodeString* whyNot)
{
    UnicodeString why;
    for (const int csidl : {win32::CSIDL_COMMON_APPDATA, win32::CSIDL_LOCAL_APPDATA}) {
        const UnicodeString root = GetSpecialFolderPath(csidl);
        if (root.IsEmpty())
            continue;
        const UnicodeString path = rtl::ExcludeTrailingPathDelimiter(root) + IniRelativePath;
        const UnicodeString problem = MakeIniFolder(rtl::ExtractFilePath(path));
        if (problem.IsEmpty())
            return path;
        why += (why.IsEmpty() ? u"" : u"\n") + problem;
    }
    if (whyNot)
        *whyNot = why;
    return {};
}

void SaveGlobalIni(TFrmMain& main)
{
    UnicodeString whyNot;
    const UnicodeString iniPath = GlobalIniPath(&whyNot);
    try {
        if (!iniPath.IsEmpty())
            MigrateOldIni(iniPath);
    } catch (...) {
    }
    if (iniPath.IsEmpty()) {
        // Each folder tried, and what keeps the file from it.
        vcl::Application->MessageBox(whyNot.IsEmpty() ? u"Cannot create " + IniRelativePath : whyNot,
                                     vcl::Application->Title(), win32::MB_OK);
        return;
    }
    if (!IniUsable(iniPath) || !FrmPreferences)
        return;
    try {
        TFrmPreferences& p = *FrmPreferences;
        rtl::TMemIniFile ini(iniPath);
        ini.WriteBool(u"Settings", u"CheckForUpdates", p.CbxCheckForUpdates->Checked());
        ini.WriteString(u"Settings", u"Audio Editor", p.EdtAudioEditor->Text());
        ini.WriteDate(u"Settings", u"Last Update Check", main.LastUpdateCheckDate);
        WriteRecordingFolders(main, ini, p.FolderList());
        ini.UpdateFile();
        win32::PathMakePrivateToOwnerW(iniPath.c_str());
    } catch (rtl::Exception& e) {
        Trace(u"Ringsift.ini not written: " + e.Message);
        vcl::Application->MessageBox(rtl::LoadResString(ShellMessages::SCouldNotEditGlobalIni), vcl::Application->Title(),
                                     win32::MB_OK);
    }
}

namespace {

// Values of the wrong type are named in unreadable.
void loadGlobalIni(TFrmMain& main, std::vector<UnicodeString>& unreadable)
{
    if (!FrmPreferences)
        return;
    TFrmPreferences& p = *FrmPreferences;
    const UnicodeString iniPath = GlobalIniPath();
    bool usable = !iniPath.IsEmpty() && IniUsable(iniPath);
    if (usable)
        if (const UnicodeString damage = IniDamage(iniPath); !damage.IsEmpty())
            usable = SetAsideDamaged(iniPath, damage, damage != NotARegularFile);
    // An unusable file reads as an empty one.
    rtl::TMemIniFile ini(usable ? iniPath : UnicodeString());
    TIniValueReader read(ini, unreadable);
    p.EdtAudioEditor->SetTextValue(ini.ReadString(u"Settings", u"Audio Editor", u""));
    main.LastUpdateCheckDate = read.Date(u"Last Update Check", rtl::Date() - 4);
    p.CbxCheckForUpdates->SetChecked(read.Bool(u"CheckForUpdates", true));

    main.RecordingFolders->Clear();
    p.MruRecordingDirectory->SetTextValue(UnicodeString());
    // From the last up, each put at the head: the list keeps the stored order.
    for (int i = MaxListEntries - 1; i >= 0; --i) {
        const UnicodeString folder = ini.ReadString(u"Recording Folders", TwoDigits(i), u"");
        if (folder.IsEmpty())
            continue;
        PutAtHead(p.MruRecordingDirectory, folder);
        main.RecordingFolders->Add(folder);
    }
}

// Told once for them all; a save then stores what the load gave.
void TellUnreadable(const std::vector<UnicodeString>& unreadable)
{
    if (unreadable.empty())
        return;
    UnicodeString names;
    for (const UnicodeString& name : unreadable)
        names += (names.IsEmpty() ? u"" : u", ") + name;
    // Told in the language shown, the names as stored.
    Warn(rtl::Format(rtl::LoadResString(ShellMessages::SUnreadableSettings), {names}));
}

} // namespace

void LoadGlobalIni(TFrmMain& main)
{
    std::vector<UnicodeString> unreadable;
    loadGlobalIni(main, unreadable);
    TellUnreadable(unreadable);
}

void SaveSettings(TFrmMain& main)
{
    // The values go to the hive in memory; it is written once, at the commit.
    rtl::TRegistryBatch batch;
    SaveGlobalIni(main);
    try {
        rtl::TRegistry registry;
        if (registry.OpenKey(ProductKey, true)) {
            if (registry.KeyExists(u"GrdCalls"))
                registry.DeleteKey(u"GrdCalls");
            if (registry.KeyExists(u"Recording Folders"))
                registry.DeleteKey(u"Recording Folders");
        }
    } catch (rtl::Exception& e) {
        ShowError(e);
    }
    if (!FrmPreferences) {
        batch.Commit();
        return;
    }

    {
        rtl::TRegistry registry;
        if (registry.OpenKey(ProductKey, true))
            WriteProductValues(main, registry);
    }
    {
        rtl::TRegistry registry;
        if (registry.OpenKey(ProductKey + u"\\MainForm", true)) {
            registry.WriteInteger(u"Width", main.Width());
            registry.WriteInteger(u"Height", main.Height());
        }
    }
    if (const std::vector<UnicodeString> lines = CheckedLines(main); !HoldsSelectedLines(lines)) {
        rtl::TRegistry registry;
        if (registry.OpenKey(ProductKey, true) && registry.KeyExists(u"Selected Lines"))
            registry.DeleteKey(u"Selected Lines");
        if (registry.OpenKey(u"\\" + ProductKey + u"\\Selected Lines", true))
            for (const UnicodeString& line : lines)
                registry.WriteString(line, UnicodeString());
    }
    if (TFrmAppendTimestamp* append = FrmAppendTimestamp) {
        rtl::TRegistry registry;
        if (registry.OpenKey(ProductKey + u"\\Organization Files", true)) {
            rtl::TStrings* list = append->MruOrgFile->Properties()->LookupItems();
            for (int i = 0; i < MaxListEntries; ++i) {
                const UnicodeString name = TwoDigits(i);
                if (i < list->Count() && !rtl::DirectoryExists(list->Strings(i)))
                    registry.WriteString(name, append->StoredOrganizationFile(list->Strings(i)));
                else if (registry.ValueExists(name))
                    registry.DeleteValue(name);
            }
        }
    }
    // A wide notes column crowds out the rest of the list.
    if (memtable::TField* notes = main.MTblCall->FindField(u"Notes"); notes && notes->DisplayWidth() > 50)
        notes->SetDisplayWidth(30);
    batch.Commit();
}

namespace {

// The stored size is for a window that opens; one the user has in front of
// them keeps the size and place they gave it.
void loadSettings(TFrmMain& main, bool storedWindowSize)
{
    std::vector<UnicodeString> unreadable;
    loadGlobalIni(main, unreadable);
    SetAsideDamagedHive();
    UnicodeString organizationFile = NoOrganizationFile;
    if (FrmPreferences) {
        try {
            // A key that cannot be opened reads as an empty one: the
            // first-run values.
            rtl::TRegistry registry;
            registry.OpenKey(ProductKey, true);
            TValueReader read(registry, unreadable);
            ReadProductValues(main, read, organizationFile);
        } catch (rtl::Exception& e) {
            ShowError(e);
        }
    }
    {
        rtl::TRegistry registry;
        if (storedWindowSize && registry.OpenKey(ProductKey + u"\\MainForm", true)) {
            // Unsaved, the window takes the size its controls are laid out
            // for, which shows each of them whole; so does a stored size it
            // cannot show.
            main.ShowDesignedSize();
            TValueReader read(registry, unreadable, u"MainForm");
            if (const auto width = read.Integer(u"Width"))
                main.SetWidth(ShownSizeOr(*width, main.Constraints()->MinWidth(), vcl::Screen->Width(), main.Width()));
            if (const auto height = read.Integer(u"Height"))
                main.SetHeight(
                    ShownSizeOr(*height, main.Constraints()->MinHeight(), vcl::Screen->Height(), main.Height()));
        }
    }
    LoadOrganizationFiles(organizationFile, unreadable);
    TellUnreadable(unreadable);
}

} // namespace

void LoadSettings(TFrmMain& main)
{
    loadSettings(main, true);
}

void ReloadSettings(TFrmMain& main)
{
    loadSettings(main, false);
}

void LoadSelectedLines(TFrmMain& main)
{
    rtl::TRegistry registry;
    if (registry.OpenKey(ProductKey + u"\\Selected Lines", true)) {
        rtl::TStringList names;
        registry.GetValueNames(&names);
        main.CheckedLines->Clear();
        main.CheckedLines->AddStrings(&names);
    }
    for (int i = 0; i < main.CheckedLines->Count(); ++i) {
        const int at = main.CLBLines->Items()->IndexOf(main.CheckedLines->Strings(i));
        if (at >= 0)
            main.CLBLines->SetChecked(at, true);
    }
}

std::unique_ptr<TSettingsStore> MakeSettingsStore()
{
    return std::make_unique<TRegistrySettingsStore>();
}
