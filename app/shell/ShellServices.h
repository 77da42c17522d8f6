// What the main window's start-up asks of other parts of the program: the
// audio output, the CD recorder, the settings store and the preferences
// window.
#pragma once

#include "shell/CopyNames.h"

#include "catalogue/PhoneNumber.h"

#include "packs/cdburn/CdBurn.h"

#include "rtl/StringList.h"
#include "rtl/UString.h"

#include <memory>

class TFrmMain;

// The audio output chain as the settings and the preferences see it.
class TAudioOutput {
public:
    virtual ~TAudioOutput() = default;
    // Usable output devices; every device when showAll is set.
    virtual int CountAudioDevices(bool showAll) = 0;
    // The guard-tone notch's edges in Hz (ordering and clamping are the
    // filter's).
    virtual void SetNotchEdges(int low, int high) = 0;
    // The device the output resolved, or the one it was asked for when the
    // resolved name is shorter than 3 characters.
    virtual rtl::UnicodeString OutputDeviceName() = 0;
    // Reopens the output, and the mixer, on the named device; raises when
    // it cannot.
    virtual void RestoreOutputDevice(const rtl::UnicodeString& name) = 0;
    virtual void CloseOutput() = 0;
};

// The shell's CD burning interface, asked once at start-up and by each burn.
class TCDRecorderProbe {
public:
    virtual ~TCDRecorderProbe() = default;
    virtual bool RecordableDrivePresent() = 0;
    // Where files wait to be burnt; empty when unknown.
    virtual rtl::UnicodeString StagingFolder() = 0;
    // Writes the staging folder to the disc; false when nothing was burnt.
    virtual bool Burn() { return false; }
    // Why the last Burn wrote nothing, when the writer was due to run.
    virtual cdburn::BurnFailure LastBurnFailure() { return {}; }
};

// Copies the settings between the windows and the registry / INI file.
class TSettingsStore {
public:
    virtual ~TSettingsStore() = default;
    virtual void LoadSettings(TFrmMain& main) = 0;
    // As LoadSettings, for a window the user has in front of them: it keeps
    // the size and place they gave it.
    virtual void ReloadSettings(TFrmMain& main) = 0;
    virtual void SaveSettings(TFrmMain& main) = 0;
    virtual void LoadSelectedLines(TFrmMain& main) = 0;
};

// The preferences window as the main window uses it.
class TPreferencesWindow {
public:
    virtual ~TPreferencesWindow() = default;
    virtual void Hide() = 0;
    // The current recordings folder (the window's folder box).
    virtual rtl::UnicodeString RecordingFolder() const = 0;
    virtual void SetRecordingFolder(const rtl::UnicodeString& folder) = 0;
    // The stored folders, most recent first.
    virtual rtl::TStrings* FolderList() = 0;
    virtual bool ShowNotes() const = 0;
    virtual bool UseDirectoryForChannelName() const = 0;
    // The phone-number group: formatting on, area code, outside-line
    // prefixes. Masking (Demo) is the "demo" switch's, never a preference.
    virtual TPhoneNumberOptions NumberOptions() const = 0;
    virtual void SetNumberOptions(const TPhoneNumberOptions& options) = 0;
    // What the call grid and the list commands follow.
    virtual bool ShowCallDirection() const = 0;
    virtual bool UseStandardSelect() const = 0;
    virtual bool ShowFileName() const = 0;
    virtual bool AutoRefresh() const = 0;
    virtual bool BigDisplayPanel() const = 0;
    virtual rtl::UnicodeString AudioEditor() const = 0;
    // The naming rules of copies and the opening of their folder.
    virtual TCopyOptions CopyOptions() const = 0;
    virtual void SetCopyOptions(const TCopyOptions& options) = 0;
    virtual void SetAudioEditor(const rtl::UnicodeString& path) = 0;
    // The dialog: the settings are saved before it, saved again on OK or
    // reloaded otherwise, then applied. True on OK.
    virtual bool Edit(TFrmMain& main) = 0;
    // The first-run choice of a folder, then the settings are applied. True
    // when a folder was chosen (OK).
    virtual bool SelectRecordingFolder(TFrmMain& main) = 0;
    virtual void ApplySettings(TFrmMain& main) = 0;
};

// The main window's audio chain (MainFormPlayer.cpp); the CD interface is
// MakeCDBurnerProbe (Cdburner.h).
std::unique_ptr<TAudioOutput> MakePlayerAudioOutput(TFrmMain& main);
