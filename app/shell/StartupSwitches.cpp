/*
 * Reads the command line into a set of flags, derives the file-list kind from two of them, and
 * turns that kind into a name and back. The flags are a snapshot: FileListKind works from them and
 * does not look at the command line again.
 */
#include "shell/StartupSwitches.h"

#include "shell/FileHelpers.h"

#include "rtl/SysUtils.h"
#include "vcl/Forms.h"

using rtl::UnicodeString;

TFileListKind TStartupSwitches::FileListKind() const
{
    if (FileListNoDelete)
        return flDeleteListOnly;
    return FileList ? flDeleteRecordings : flNone;
}

TStartupSwitches TStartupSwitches::FromCommandLine()
{
    TStartupSwitches s;
    s.StartBeside = vcl::FindCmdLineSwitch(u"m");
    s.FileList = vcl::FindCmdLineSwitch(u"filelist");
    s.FileListNoDelete = vcl::FindCmdLineSwitch(u"filelist_nodelete");
    s.DebugView = vcl::FindCmdLineSwitch(u"DEBUGVIEW");
    s.ShowAllAudio = vcl::FindCmdLineSwitch(u"showallaudio");
    s.Demo = vcl::FindCmdLineSwitch(u"demo");
    s.DefaultAudio = vcl::FindCmdLineSwitch(u"defaultaudio");
    return s;
}

UnicodeString FileListArgument()
{
    // With "-filelist calls.txt" the second argument is the list; with "-m -filelist calls.txt"
    // the second is no file, so the third is taken.
    UnicodeString path = vcl::ParamStr(2);
    // Without a third the second stays, so that a missing list is named.
    if (!IsRegularFile(path) && !vcl::ParamStr(3).IsEmpty())
        path = vcl::ParamStr(3);
    return path;
}

UnicodeString FileListKindName(TFileListKind kind)
{
    switch (kind) {
    case flDeleteRecordings:
        return u"filelist";
    case flDeleteListOnly:
        return u"filelist_nodelete";
    default:
        return {};
    }
}

// The inverse of FileListKindName; flNone, written as an empty name, comes back as flNone.
TFileListKind FileListKindFromName(const UnicodeString& text)
{
    if (rtl::SameText(text, u"filelist"))
        return flDeleteRecordings;
    if (rtl::SameText(text, u"filelist_nodelete"))
        return flDeleteListOnly;
    return flNone;
}
