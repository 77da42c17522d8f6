/*
 * Defines the texts shown to the user as constant records, each pairing a numeric id with its
 * English wording, and gathers their addresses in one list. Code that shows a single text names
 * its record; code that goes through the whole table takes the span from AllResourceStrings. The
 * ids climb in blocks of at most sixteen, and each later block lies below the one before, so the
 * order of the list is not the order of the ids. A new text needs both a record with an id of its
 * own and a line in the list.
 */
#include "catalogue/Prjconst.h"

namespace Prjconst {

// The extern declarations in the header give these constants external linkage. Without that
// include, each const here would be private to this source file and its users elsewhere would not
// link.
const rtl::TResStringRec _SUnableToCreatePreferencesFor = {65520, u"Unable to create preferences form"};
const rtl::TResStringRec _SC = {65521, u"C:\""};
// In a Windows menu or caption the & marks the next letter as the access key, so a reworded text
// needs its own &.
const rtl::TResStringRec _SVolumeDisabledNoAudioDev = {65522, u"&Volume (disabled - no audio device)"};
const rtl::TResStringRec _SPlayControlDisabled = {65523, u"Play Control (disabled)"};
const rtl::TResStringRec _SRecordingsFound = {65524, u" Recordings Found"};
const rtl::TResStringRec _SUnableToCreateExportForm = {65525, u"Unable to create export form"};
const rtl::TResStringRec _SShowTheExportedFile = {65526, u"Show the exported file?"};
// The trailing blank belongs to the text; trimming it would run this word into whatever is
// appended.
const rtl::TResStringRec _SCopying = {65527, u"Copying "};
const rtl::TResStringRec _SCopying1 = {65528, u"Copying "};
const rtl::TResStringRec _SNothingSelectedOrCheckedToC = {65529, u"Nothing selected or checked to copy"};
const rtl::TResStringRec _SIsLockedPleaseTryAgainLat = {65530, u" is locked. Please try again later."};
const rtl::TResStringRec _SAppearsToBeCorrupted = {65531, u" appears to be corrupted."};
// %d stands for one integer. A reworded text has to keep that placeholder, or the count is lost or
// misread.
const rtl::TResStringRec _SDRecordingsFound = {65532, u"%d recordings found"};
const rtl::TResStringRec _SAnUpdateIsReadyInstallThe = {65533, u"An update is ready. Install the update?"};
const rtl::TResStringRec _SUpdateInformation = {65534, u"Update information"};
const rtl::TResStringRec _SNoRecordingsAreSelectedOrCh = {65535, u"No recordings are selected or checked."};
// The ids drop to 65504 here and climb to 65519 at _SStatus; the block above ended at 65535, the
// largest 16-bit value.
const rtl::TResStringRec _SAnUpdateIsDownloadingYouWi = {65504, u"An update is downloading.\nYou will be notified when it's ready."};
const rtl::TResStringRec _SCheckingForUpdatesYouWillB = {65505, u"Checking for updates.\nYou will be notified when it's ready."};
const rtl::TResStringRec _SCouldNotConnectToUpdateServ = {65506, u"Could not connect to update server."};
const rtl::TResStringRec _SErrorDownloadingUpdate = {65507, u"Error downloading update."};
const rtl::TResStringRec _SNoUpdateAvailable = {65508, u"No update available."};
const rtl::TResStringRec _SCannotFindTheFile = {65509, u"Cannot find the file!"};
const rtl::TResStringRec _SNoLinesWereSelected = {65510, u"No lines were selected."};
const rtl::TResStringRec _SSearching = {65511, u"Searching..."};
const rtl::TResStringRec _SBuildingIndexes = {65512, u"Building Indexes"};
const rtl::TResStringRec _SRecordingsFound1 = {65513, u" Recordings Found"};
// The placeholders are filled in this order, so a reworded text must not swap them. The 02 pads
// short values with a zero but does not cut long ones: 5 prints as 05, and 123 stays 123.
const rtl::TResStringRec _SDoneDRecordingsFoundIn02 = {65514, u"Done: %d recordings found in %02d:%02d:%02d.%02d"};
const rtl::TResStringRec _SClickToExpandFilterPanel = {65515, u"Click to expand filter panel"};
const rtl::TResStringRec _SClickToCollapseFilterPanel = {65516, u"Click to collapse filter panel"};
const rtl::TResStringRec _SLookingForRecordings = {65517, u"Looking for recordings"};
const rtl::TResStringRec _SChecking1 = {65518, u"Checking "};
const rtl::TResStringRec _SStatus = {65519, u"Status"};
// The ids drop again, to the block from 65488 to 65503. This text equals that of _SStatus, so only
// the id tells the two apart.
const rtl::TResStringRec _SStatus1 = {65488, u"Status"};
const rtl::TResStringRec _SCannotRead = {65489, u"Cannot read "};
const rtl::TResStringRec _SCorruptedFile = {65490, u"Corrupted File."};
const rtl::TResStringRec _SReadError = {65491, u"Read Error"};
const rtl::TResStringRec _SFolder = {65492, u"Folder \""};
const rtl::TResStringRec _SIsNotAccessible = {65493, u"  is not accessible."};
const rtl::TResStringRec _SForgetThisPath = {65494, u"\nForget this path?"};
const rtl::TResStringRec _SCheckTrue = {65495, u"Check = true"};
const rtl::TResStringRec _SSelectARecordingStoragePath = {65496, u"Select a recording storage path"};
const rtl::TResStringRec _SNoValidRecordingLinesWereFo = {65497, u"No valid recording lines were found."};
// The line break is a carriage return here, while _SForgetThisPath and the update texts use a line
// feed. Code that splits or measures these texts has to accept both.
const rtl::TResStringRec _SPathIsInaccessibleOrDoesNot = {65498, u"Path is inaccessible or does not exist!\rClick OK, then press Escape to cancel changes."};
const rtl::TResStringRec _SNoValidRecordingLinesWereFo1 = {65499, u"No valid recording lines were found.\rClick OK, then press Escape to cancel changes."};
const rtl::TResStringRec _SReady = {65500, u"Ready"};
const rtl::TResStringRec _SNumber = {65501, u"Number"};
const rtl::TResStringRec _SNumber2 = {65502, u"Number"};
const rtl::TResStringRec _SNumber3 = {65503, u"Number"};
// The last block starts at 65472 and is only partly filled: it ends with 65481 at _SFound.
const rtl::TResStringRec _SDIDFrom = {65472, u"DID / From"};
const rtl::TResStringRec _SNumber5 = {65473, u"Number"};
const rtl::TResStringRec _SNumber6 = {65474, u"Number"};
const rtl::TResStringRec _SDIDFrom1 = {65475, u"DID / From"};
const rtl::TResStringRec _SNumber7 = {65476, u"Number"};
const rtl::TResStringRec _SProblemCreatingPath = {65477, u"Problem creating path"};
const rtl::TResStringRec _SLinesWithRecordingsFound = {65478, u" Lines (with recordings) found"};
const rtl::TResStringRec _SInvalidDateEncoding = {65479, u"Invalid date encoding"};
const rtl::TResStringRec _SInvalidDateEncoding1 = {65480, u"Invalid date encoding"};
const rtl::TResStringRec _SFound = {65481, u"Found: "};

std::span<const rtl::TResStringRec* const> AllResourceStrings()
{
    // The array is static because the returned span only points to it; a local array would be gone
    // once the function returns. Nothing checks it against the records above: one that is left out
    // still compiles and can be used by name, but is missing for callers that walk the list.
    static const rtl::TResStringRec* const all[] = {
        &_SUnableToCreatePreferencesFor,
        &_SC,
        &_SVolumeDisabledNoAudioDev,
        &_SPlayControlDisabled,
        &_SRecordingsFound,
        &_SUnableToCreateExportForm,
        &_SShowTheExportedFile,
        &_SCopying,
        &_SCopying1,
        &_SNothingSelectedOrCheckedToC,
        &_SIsLockedPleaseTryAgainLat,
        &_SAppearsToBeCorrupted,
        &_SDRecordingsFound,
        &_SAnUpdateIsReadyInstallThe,
        &_SUpdateInformation,
        &_SNoRecordingsAreSelectedOrCh,
        &_SAnUpdateIsDownloadingYouWi,
        &_SCheckingForUpdatesYouWillB,
        &_SCouldNotConnectToUpdateServ,
        &_SErrorDownloadingUpdate,
        &_SNoUpdateAvailable,
        &_SCannotFindTheFile,
        &_SNoLinesWereSelected,
        &_SSearching,
        &_SBuildingIndexes,
        &_SRecordingsFound1,
        &_SDoneDRecordingsFoundIn02,
        &_SClickToExpandFilterPanel,
        &_SClickToCollapseFilterPanel,
        &_SLookingForRecordings,
        &_SChecking1,
        &_SStatus,
        &_SStatus1,
        &_SCannotRead,
        &_SCorruptedFile,
        &_SReadError,
        &_SFolder,
        &_SIsNotAccessible,
        &_SForgetThisPath,
        &_SCheckTrue,
        &_SSelectARecordingStoragePath,
        &_SNoValidRecordingLinesWereFo,
        &_SPathIsInaccessibleOrDoesNot,
        &_SNoValidRecordingLinesWereFo1,
        &_SReady,
        &_SNumber,
        &_SNumber2,
        &_SNumber3,
        &_SDIDFrom,
        &_SNumber5,
        &_SNumber6,
        &_SDIDFrom1,
        &_SNumber7,
        &_SProblemCreatingPath,
        &_SLinesWithRecordingsFound,
        &_SInvalidDateEncoding,
        &_SInvalidDateEncoding1,
        &_SFound,
    };
    // The span takes its length from the array type, so a new line in the list needs no count to
    // be changed.
    return all;
}

} // namespace Prjconst
