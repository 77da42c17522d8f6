// Module Settings: copies the program's settings between the windows and
// their stores. Per-user values live in the registry under the product key,
// machine-wide ones in Ringsift.ini under the common application-data
// folder. The store keeps no copy of a value: each lives in a control or a
// field of the main window, the preferences window or the concatenation
// window, which must exist before the first load.
#pragma once

#include "shell/ShellServices.h"

#include "rtl/UString.h"

#include <memory>

class TFrmMain;

// The INI file first, then every registry value. An error writing the
// registry ends the save and reaches the caller.
void SaveSettings(TFrmMain& main);
// The INI file first, then every registry value; a value of the wrong type
// is reported in the error box, and the window size and the organisation
// files are still loaded.
void LoadSettings(TFrmMain& main);
// As LoadSettings, the window keeping the size and place it has.
void ReloadSettings(TFrmMain& main);
void SaveGlobalIni(TFrmMain& main);
// The INI file alone; a value of the wrong type is told, as LoadSettings
// tells the hive's, and takes its first-run value.
void LoadGlobalIni(TFrmMain& main);
// Ticks the stored lines in the line list.
void LoadSelectedLines(TFrmMain& main);
// Whether a save keeps the recordings folder among the stored ones: "C:\",
// the stand-in for none, only while it holds lines.
bool IsStoredRecordingFolder(TFrmMain& main, const rtl::UnicodeString& folder);
// The shell special folder's path; empty when the shell has none.
rtl::UnicodeString GetSpecialFolderPath(int csidl);

// Where Ringsift.ini lives: under the common application-data folder, or at
// the same place under the user's local one when this user cannot create
// or write the common folder. Empty when neither can be made; whyNot then
// gets a line for each, naming the folder and the reason.
rtl::UnicodeString GlobalIniPath(rtl::UnicodeString* whyNot = nullptr);

// The store as the main window uses it.
std::unique_ptr<TSettingsStore> MakeSettingsStore();
