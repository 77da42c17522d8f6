// The file through which a second start hands its file list to the running
// instance.
//
// It lives in the user's private runtime folder ("ringsift" under
// $XDG_RUNTIME_DIR, else in the user's cache folder: PrivateRuntimeFolder), which
// must be a real folder of ours closed to everyone else (0700). The file is
// written with mode 0600 under a name of the writing start's own and moved
// into place only while no earlier hand-over waits there, so that none
// replaces another; it is read only when it is a regular file of ours that
// is no link. Content: one
// line per entry, ended by CR LF, in UTF-8 behind a byte-order mark, through
// the file-name codec (a list path must arrive as the file system spells it,
// bytes that are no UTF-8 included); a file without the mark is read in the
// ANSI code page, or as UTF-16 behind its mark.
#pragma once

#include "rtl/StringList.h"
#include "rtl/UString.h"

#include <vector>

namespace handover {

// "<private folder>/kz.dat", the folder made when missing; empty when the
// folder cannot be used safely.
rtl::UnicodeString HandOverPath();

// Writes the hand-over file with these lines once the running instance has
// taken in the one waiting there, if any (it reads each as it arrives); at
// most HandOverWaitMs. False, with the last error set, when it could not.
bool WriteHandOverFile(const std::vector<rtl::UnicodeString>& lines);
constexpr unsigned HandOverWaitMs = 10000;

enum class TReadResult {
    Read,    // lines holds the file's lines
    Missing, // no hand-over file
    Refused, // not a regular file of ours, a link, or too large
};
// Reads the hand-over file into lines (emptied first).
TReadResult ReadHandOverFile(rtl::TStrings& lines);

// Removes the hand-over file (never a folder or what a link points to).
bool DeleteHandOverFile();

// Why the list file a hand-over names cannot be searched.
enum class TListFileProblem {
    None,       // a regular file this user can read
    NotNamed,   // the second start named no file
    Missing,    // nothing at the path
    NotAFile,   // a folder, FIFO, socket or device
    Unreadable, // the file cannot be opened for reading
};
TListFileProblem CheckListFile(const rtl::UnicodeString& path);
// The reason, in French or English ("it is not a file"); empty for None
// and NotNamed.
rtl::UnicodeString ListFileReason(TListFileProblem problem, bool french);
// The message of a hand-over telling the problem: the window keeps the list
// it shows.
rtl::UnicodeString ListFileProblemText(const rtl::UnicodeString& path, TListFileProblem problem, bool french);

} // namespace handover
