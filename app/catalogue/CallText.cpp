#include "catalogue/CallText.h"

#include "rtl/Format.h"
#include "rtl/FormatSettings.h"
#include "rtl/SysUtils.h"

using namespace rtl;

UnicodeString FormatDuration(std::uint64_t seconds)
{
    return Format(u"%d:%.2d:%.2d", {std::int64_t(seconds / 3600), int(seconds % 3600 / 60), int(seconds % 60)});
}

bool TryTimeOfDay(const UnicodeString& hhnnss, TDateTime& time)
{
    const char16_t sep = FormatSettings.TimeSeparator;
    return TryStrToTime(hhnnss.SubString(1, 2) + sep + hhnnss.SubString(3, 2) + sep + hhnnss.SubString(5, 2), time);
}

bool DayNameDate(const UnicodeString& day, TDateTime& date)
{
    if (day.Length() < 8)
        return false;
    for (int i = 1; i <= 8; ++i)
        if (day[i] < u'0' || day[i] > u'9')
            return false;
    return TryEncodeDate(WORD(StrToInt(day.SubString(1, 4))), WORD(StrToInt(day.SubString(5, 2))),
                         WORD(StrToInt(day.SubString(7, 2))), date);
}

bool DayFolderDate(const UnicodeString& folder, TDateTime& date)
{
    return DayNameDate(ExtractFileName(ExcludeTrailingPathDelimiter(folder)), date);
}

UnicodeString LineFolderOf(const UnicodeString& dayFolder)
{
    return ExtractFileName(dayFolder.SubString(1, dayFolder.Length() - 10));
}
