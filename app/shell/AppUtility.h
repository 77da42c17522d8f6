// TAppUtil: facts about the running program and its user, and the version
// texts read from a file's version resource (for the About window).
//
//   std::unique_ptr<TAppUtil> util(new TAppUtil);
//   FrmAbout->TxtAppVersion->SetCaption(Application->Title() + u" Ver. "
//                                       + util->GetVersionText(Application->ExeName()));
#pragma once

#include "rtl/Object.h"
#include "rtl/UString.h"

class TAppUtil : public rtl::TObject {
    RTL_CLASS(TAppUtil, rtl::TObject)
public:
    // Reads the names and the program's path once. A name longer than 49
    // characters does not fit the buffer and stays empty.
    TAppUtil();

    rtl::UnicodeString UserName;
    rtl::UnicodeString ComputerName;
    // The program's file name with the extension ".ini".
    rtl::UnicodeString IniPath;

    // A text of the file's version resource, in the block of its first
    // translation, cut to 20 characters; "" when there is none.
    rtl::UnicodeString GetVersionInfoValue(const rtl::UnicodeString& FileName,
                                           const rtl::UnicodeString& ValueName);
    // FileVersion up to its third dot: "1.2.3.45" gives "1.2.3"; a value
    // with fewer dots is returned whole.
    rtl::UnicodeString GetVersionText(const rtl::UnicodeString& FileName);
    // Up to 5 characters after FileVersion's third dot: "1.2.3.45" gives
    // "45"; "n/a" with fewer dots.
    rtl::UnicodeString GetBuildNumber(const rtl::UnicodeString& FileName);
};
