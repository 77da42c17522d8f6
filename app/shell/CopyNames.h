// The names under which copy, mail and CD burning write a recording, and
// the preferences that choose them.
//
//   rule 0  <folder>/<the recording's file name>
//   rule 1  <folder>/<base>_<yyyymmdd>_<line>.au
//   rule 2  <folder>/<yyyymmdd>_<base>_<line>.au
//
// base is the recording's file name without its extension, the date that
// of the row's time stamp. Line names come from recordings, so the line and
// the base never steer the path: '/', '\', NUL and the control characters
// become '_'.
#pragma once

#include "rtl/DateTime.h"
#include "rtl/UString.h"

enum TCopyNaming : int {
    cnNoChange = 0,
    cnAppendDateAndLine = 1,
    cnPrependDateAppendLine = 2,
};

// The preferences window's choices for the hand-on commands.
struct TCopyOptions {
    TCopyNaming CopiedFileNames = cnAppendDateAndLine;
    TCopyNaming EmailedFileNames = cnAppendDateAndLine;
    bool OpenFolderAfterCopying = false;
};

// What the names are for: names handed to the mail client also lose ''' and
// ',', which its hand-off cannot carry in a path.
enum class TCopyPurpose { Copy, Mail };

// The text with the characters a name part may not hold replaced by '_'.
rtl::UnicodeString SafeNamePart(const rtl::UnicodeString& text, TCopyPurpose purpose = TCopyPurpose::Copy);

// The target of a recording's copy in the folder (with or without a
// trailing delimiter). An unknown rule counts as rule 1.
rtl::UnicodeString CopyTargetPath(const rtl::UnicodeString& folder, const rtl::UnicodeString& fullPath,
                                  rtl::TDateTime timeStamp, const rtl::UnicodeString& line, TCopyNaming naming,
                                  TCopyPurpose purpose = TCopyPurpose::Copy);
