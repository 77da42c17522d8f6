// TCDBurner: the shell's CD burning object, asked whether there is a
// recorder, where files wait to be burnt, and to burn them. One object per
// use: it initialises COM for the thread when it probes and uninitialises
// it when it is done.
//
// The start-up asks one for CDRecorderPresent and CDStagingFolder; the
// "Burn to CD" command copies the recordings into the staging folder and
// asks another to burn.
#pragma once

#include "packs/cdburn/CdBurn.h"
#include "shell/ShellServices.h"

#include "rtl/UString.h"

#include <memory>

class TCDBurner {
public:
    // Probes at once.
    TCDBurner();
    ~TCDBurner();
    TCDBurner(const TCDBurner&) = delete;
    TCDBurner& operator=(const TCDBurner&) = delete;

    // Initialises COM and creates the burner object; a recorder counts as
    // found when its drive (a device path here) can be obtained. Returns
    // whether COM was initialised.
    bool HasRecordableDrive();
    // Probes again when COM is not initialised.
    bool RecorderPresent();
    // The CD burning folder; empty when there is none.
    rtl::UnicodeString GetBurnStagingFolder();
    // Burns the staging folder; false when there is no recorder or the burn
    // failed (Failure then says why). Releases the object and COM either way.
    bool Burn();

    bool RecorderFound = false;
    rtl::UnicodeString DriveLetter; // the recorder's device path
    rtl::UnicodeString StagingFolder;
    bool ComInitialised = false;
    com::HRESULT LastResult = 0;
    cdburn::ICDBurn* Burner = nullptr;
    bool BurnerCreated = false;
    cdburn::BurnFailure Failure;

private:
    void release();
};

// Puts the burner class into the process's COM class table (the program's
// start-up does this once).
void RegisterCDBurner();

// The main window's CD interface over TCDBurner: each question is asked of
// a new burner object.
std::unique_ptr<TCDRecorderProbe> MakeCDBurnerProbe();
