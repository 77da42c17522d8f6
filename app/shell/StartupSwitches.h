// The command-line switches the start-up and the main window read.
//
// A switch is an argument that begins with "-" or "/" and whose rest is the
// switch's name in any case. The file-list path is a plain argument: the
// second one when a file of that name exists or there is no third, else the
// third.
#pragma once

#include "rtl/UString.h"

// Kinds of file list: what goes when the list is done with.
enum TFileListKind : int32_t {
    flNone = 0,
    flDeleteRecordings = 1, // "filelist": the listed recordings and the list
    flDeleteListOnly = 2,   // "filelist_nodelete": only the list
};

struct TStartupSwitches {
    bool StartBeside = false;      // "m": a full instance even while another runs
    bool FileList = false;         // "filelist"
    bool FileListNoDelete = false; // "filelist_nodelete"
    bool DebugView = false;        // "DEBUGVIEW"
    bool ShowAllAudio = false;     // "showallaudio"
    bool Demo = false;             // "demo": the searches mask the exchange digits
    bool DefaultAudio = false;     // "defaultaudio": the output device is neither restored nor stored

    // With both list switches, "filelist_nodelete" wins.
    TFileListKind FileListKind() const;

    static TStartupSwitches FromCommandLine();
};

// The list path named on the command line (see above).
rtl::UnicodeString FileListArgument();

// The name of a file list kind as the hand-over writes it ("filelist",
// "filelist_nodelete"); flNone when text names none (any case).
rtl::UnicodeString FileListKindName(TFileListKind kind);
TFileListKind FileListKindFromName(const rtl::UnicodeString& text);
