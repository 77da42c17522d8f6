// The table of texts the program shows to the user (message boxes, status
// texts, captions, index names), as resource strings: fetch each one with
// rtl::LoadResString at the moment it is shown, so a language switch applies
// at the next use. Entries with equal English texts are separate entries.
#pragma once

#include "rtl/ResString.h"

#include <span>

namespace Prjconst {

// The extern matters: a const at namespace scope would otherwise be local to each source file that
// includes this header. A new text needs a declaration here, a definition in the source file and a
// line in the list behind AllResourceStrings.
extern const rtl::TResStringRec _SUnableToCreatePreferencesFor;
extern const rtl::TResStringRec _SC;
extern const rtl::TResStringRec _SVolumeDisabledNoAudioDev;
extern const rtl::TResStringRec _SPlayControlDisabled;
// Begins with a blank and holds no placeholder, so a count goes directly in front: "12" gives "12
// Recordings Found".
extern const rtl::TResStringRec _SRecordingsFound;
extern const rtl::TResStringRec _SUnableToCreateExportForm;
extern const rtl::TResStringRec _SShowTheExportedFile;
extern const rtl::TResStringRec _SCopying;
extern const rtl::TResStringRec _SCopying1;
extern const rtl::TResStringRec _SNothingSelectedOrCheckedToC;
// Stands alone as a message, unlike the two entries after it, which begin with a blank and need a
// subject in front, as in "a.au is locked. Please try again later."
extern const rtl::TResStringRec _SIsLockedPleaseTryAgainLat;
extern const rtl::TResStringRec _SAppearsToBeCorrupted;
// Unlike _SRecordingsFound, this has to go through a formatter with one integer, or the user sees
// the bare %d.
extern const rtl::TResStringRec _SDRecordingsFound;
extern const rtl::TResStringRec _SAnUpdateIsReadyInstallThe;
extern const rtl::TResStringRec _SUpdateInformation;
extern const rtl::TResStringRec _SNoRecordingsAreSelectedOrCh;
extern const rtl::TResStringRec _SAnUpdateIsDownloadingYouWi;
extern const rtl::TResStringRec _SCheckingForUpdatesYouWillB;
extern const rtl::TResStringRec _SCouldNotConnectToUpdateServ;
extern const rtl::TResStringRec _SErrorDownloadingUpdate;
extern const rtl::TResStringRec _SNoUpdateAvailable;
extern const rtl::TResStringRec _SCannotFindTheFile;
extern const rtl::TResStringRec _SNoLinesWereSelected;
extern const rtl::TResStringRec _SSearching;
extern const rtl::TResStringRec _SBuildingIndexes;
extern const rtl::TResStringRec _SRecordingsFound1;
// Needs five integers: the count, then the four parts of the time. 12, 0, 1, 5 and 7 give "Done:
// 12 recordings found in 00:01:05.07".
extern const rtl::TResStringRec _SDoneDRecordingsFoundIn02;
extern const rtl::TResStringRec _SClickToExpandFilterPanel;
extern const rtl::TResStringRec _SClickToCollapseFilterPanel;
extern const rtl::TResStringRec _SLookingForRecordings;
extern const rtl::TResStringRec _SChecking1;
extern const rtl::TResStringRec _SStatus;
extern const rtl::TResStringRec _SStatus1;
extern const rtl::TResStringRec _SCannotRead;
extern const rtl::TResStringRec _SCorruptedFile;
extern const rtl::TResStringRec _SReadError;
// Ends with an opening quote, so the folder's name follows without a blank.
extern const rtl::TResStringRec _SFolder;
extern const rtl::TResStringRec _SIsNotAccessible;
extern const rtl::TResStringRec _SForgetThisPath;
extern const rtl::TResStringRec _SCheckTrue;
extern const rtl::TResStringRec _SSelectARecordingStoragePath;
extern const rtl::TResStringRec _SNoValidRecordingLinesWereFo;
extern const rtl::TResStringRec _SPathIsInaccessibleOrDoesNot;
extern const rtl::TResStringRec _SNoValidRecordingLinesWereFo1;
extern const rtl::TResStringRec _SReady;
// The entries reading "Number" differ by id alone, so replacing one by another changes which
// record is looked up.
extern const rtl::TResStringRec _SNumber;
extern const rtl::TResStringRec _SNumber2;
extern const rtl::TResStringRec _SNumber3;
extern const rtl::TResStringRec _SDIDFrom;
extern const rtl::TResStringRec _SNumber5;
extern const rtl::TResStringRec _SNumber6;
extern const rtl::TResStringRec _SDIDFrom1;
extern const rtl::TResStringRec _SNumber7;
extern const rtl::TResStringRec _SProblemCreatingPath;
extern const rtl::TResStringRec _SLinesWithRecordingsFound;
extern const rtl::TResStringRec _SInvalidDateEncoding;
extern const rtl::TResStringRec _SInvalidDateEncoding1;
extern const rtl::TResStringRec _SFound;

// Every entry, in string-table order of the declarations above.
std::span<const rtl::TResStringRec* const> AllResourceStrings();

} // namespace Prjconst
