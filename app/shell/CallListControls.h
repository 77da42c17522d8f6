// Which list commands the main window offers, from the counts of the list.
#pragma once

#include "rtl/UString.h"

struct TCallListCounts {
    int ListedRows = 0;   // rows of the list as last counted
    int SelectedRows = 0; // rows selected in the grid
    int CheckedRows = 0;  // rows checked, as last counted
    int AudioDevices = 0;
    bool CDRecorderPresent = false;
    bool AudioEditorSet = false; // the preferences name an audio editor
};

struct TCallListCommands {
    bool OutputDeviceChoice = false; // visible
    // Explore, select all, export, mail the current file, auto-size.
    bool ListCommands = false;
    bool UnselectAll = false;
    bool UncheckAll = false;
    // Concatenate, copy and mail the checked or selected files.
    bool FileCommands = false;
    bool BurnCD = false;
    bool PlayerButtons = false;
    // Play, play with the default player, and the volume mirror.
    bool Play = false;
    bool EditFile = false;
    rtl::UnicodeString RecordCountText; // "(n records)"
};

TCallListCommands CallListCommands(const TCallListCounts& counts);
