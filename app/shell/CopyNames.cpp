/*
 * Builds the path a recording is copied to. The file name and the line first lose the characters
 * that would split or break a path, then the naming rule joins them with the date, and the folder
 * goes in front last.
 */
#include "shell/CopyNames.h"

#include "rtl/SysUtils.h"

using rtl::UnicodeString;

UnicodeString SafeNamePart(const UnicodeString& text, TCopyPurpose purpose)
{
    UnicodeString safe = text;
    // UnicodeString counts from 1, so Length() is the last valid index. Replacing one for one
    // keeps the length: "1/2,3" becomes "1_2,3" for Copy and "1_2_3" for Mail.
    for (int i = 1; i <= safe.Length(); ++i) {
        const char16_t c = safe[i];
        const bool mailBreaker = purpose == TCopyPurpose::Mail && (c == u'\'' || c == u',');
        if (c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F || mailBreaker)
            safe[i] = u'_';
    }
    return safe;
}

UnicodeString CopyTargetPath(const UnicodeString& folder, const UnicodeString& fullPath, rtl::TDateTime timeStamp,
                             const UnicodeString& line, TCopyNaming naming, TCopyPurpose purpose)
{
    const UnicodeString fileName = SafeNamePart(rtl::ExtractFileName(fullPath), purpose);
    const UnicodeString base = rtl::ChangeFileExt(fileName, u"");
    const UnicodeString date = rtl::FormatDateTime(u"yyyymmdd", timeStamp);
    const UnicodeString safeLine = SafeNamePart(line, purpose);
    UnicodeString name;
    switch (naming) {
    case cnNoChange:
        name = fileName;
        break;
    case cnPrependDateAppendLine:
        name = date + u"_" + base + u"_" + safeLine + u".au";
        break;
    case cnAppendDateAndLine:
    default:
        name = base + u"_" + date + u"_" + safeLine + u".au";
        break;
    }
    return rtl::IncludeTrailingPathDelimiter(folder) + name;
}
