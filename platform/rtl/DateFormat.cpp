// Dates and times to and from text under a TFormatSettings.
#include "rtl/DateTime.h"

#include "rtl/SysUtils.h"

#include <cmath>

namespace rtl {

namespace {

// Folds ASCII a to z only; accented letters in AM/PM texts from the settings must match exactly.
char16_t upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// Fails when fewer characters than the word are left, so callers can probe at any position, the
// end included. An empty word matches anywhere, which word() below has to rule out.
bool startsWithNoCase(const std::u16string& s, size_t pos, std::u16string_view word)
{
    if (pos + word.size() > s.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (upper(s[pos + i]) != upper(word[i]))
            return false;
    return true;
}

// Expands one format for one value. The constructor splits the value once; append() then walks the
// format and adds to out_, calling itself for formats named in the settings. The settings are held
// by reference and must outlive the writer, and write() moves out_ away, so a writer serves one
// call.
class DateTimeWriter {
public:
    DateTimeWriter(TDateTime value, const TFormatSettings& fs) : fs_(fs)
    {
        // A date outside years 1 to 9999 decodes as zeros, while DayOfWeek still gives 1 to 7.
        // That is why the month name in append() needs a check and the day names do not.
        DecodeDate(value, year_, month_, day_);
        DecodeTime(value, hour_, min_, sec_, msec_);
        dayOfWeek_ = DayOfWeek(value);
    }

    std::u16string write(const UnicodeString& format)
    {
        append(format.str(), 0);
        return std::move(out_);
    }

private:
    // Pads with zeros but does not cut: number(7, 2) writes 07, number(2024, 1) writes 2024.
    void number(unsigned value, int digits)
    {
        std::u16string n = detail::unsignedToStr(value).str();
        if (int(n.size()) < digits)
            n.insert(0, size_t(digits) - n.size(), u'0');
        out_ += n;
    }

    // An am/pm specifier later in the format (before the next hour) asks
    // for a 12-hour clock.
    static bool twelveHourClock(const std::u16string& f, size_t pos)
    {
        // Quoted text is jumped over, so an h or a/p inside a literal decides nothing; an unclosed
        // quote ends the search. In "h h am/pm" only the second h gets the 12-hour clock, because
        // the first one meets another h before the marker.
        while (pos < f.size()) {
            char16_t c = f[pos];
            if (c == u'\'' || c == u'"') {
                size_t end = f.find(c, pos + 1);
                pos = end == std::u16string::npos ? f.size() : end + 1;
                continue;
            }
            if (upper(c) == u'H')
                return false;
            if (startsWithNoCase(f, pos, u"am/pm") || startsWithNoCase(f, pos, u"a/p")
                || startsWithNoCase(f, pos, u"ampm"))
                return true;
            ++pos;
        }
        return false;
    }

    void append(const std::u16string& f, int depth)
    {
        // Nested formats (c, ddddd, t...) expand at most two levels deep.
        if (depth > 2)
            return;
        // The last letter specifier, kept across separators and literals, so the m in "h:mm" still
        // follows an hour and means minutes. It is then stored as N, so a later m is the month
        // again.
        char16_t lastToken = 0;
        size_t i = 0;
        while (i < f.size()) {
            const char16_t c = f[i];
            char16_t token = upper(c);
            if (token >= u'A' && token <= u'Z') {
                if (token == u'M' && lastToken == u'H')
                    token = u'N';
                lastToken = token;
            }
            // Length of the run of the same letter, ignoring case. Each case lowers count to what
            // it really used, and the loop advances by that, so leftover letters start a new
            // specifier: "sss" at 5 seconds writes 05 and then 5. A count of 0 would loop for
            // ever.
            size_t count = 1;
            while (i + count < f.size() && upper(f[i + count]) == upper(c))
                ++count;
            switch (token) {
            case u'Y':
                if (count <= 2)
                    number(year_ % 100, 2);
                else
                    number(year_, 4);
                break;
            case u'E':
                number(year_, count >= 2 ? 2 : 1);
                break;
            case u'G':
                break; // no era names for the Gregorian calendar
            case u'M':
                // March is 3 or 03 depending on the run length. The check on month_ keeps the zero
                // of an undecodable date from indexing before the first name.
                if (count <= 2)
                    number(month_, int(count));
                else if (month_ >= 1)
                    out_ += (count == 3 ? fs_.ShortMonthNames : fs_.LongMonthNames)[month_ - 1].str();
                break;
            case u'D':
                if (count <= 2)
                    number(day_, int(count));
                else if (count == 3)
                    out_ += fs_.ShortDayNames[size_t(dayOfWeek_ - 1)].str();
                else if (count == 4)
                    out_ += fs_.LongDayNames[size_t(dayOfWeek_ - 1)].str();
                else
                    append((count == 5 ? fs_.ShortDateFormat : fs_.LongDateFormat).str(), depth + 1);
                break;
            case u'H': {
                count = std::min<size_t>(count, 2);
                unsigned h = hour_;
                // Searches from behind this hour's own letters; starting at i it would stop on
                // itself. On the 12-hour clock 0 becomes 12, 12 stays 12 and 13 becomes 1.
                if (twelveHourClock(f, i + count)) {
                    h %= 12;
                    if (h == 0)
                        h = 12;
                }
                number(h, int(count));
                break;
            }
            case u'N':
                count = std::min<size_t>(count, 2);
                number(min_, int(count));
                break;
            case u'S':
                count = std::min<size_t>(count, 2);
                number(sec_, int(count));
                break;
            case u'Z':
                count = std::min<size_t>(count, 3);
                // Only zzz pads: 7 milliseconds give 007, but 7 for z and zz.
                number(msec_, count == 3 ? 3 : 1);
                break;
            case u'T':
                count = std::min<size_t>(count, 2);
                append((count == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat).str(), depth + 1);
                break;
            case u'C':
                // Uses one letter, so "cc" writes the value twice. At exactly midnight the blank
                // and the time are left out.
                count = 1;
                append(fs_.ShortDateFormat.str(), depth + 1);
                if (hour_ || min_ || sec_ || msec_) {
                    out_ += u' ';
                    append(fs_.LongTimeFormat.str(), depth + 1);
                }
                break;
            case u'A':
                count = amPm(f, i);
                break;
            case u'\'':
            case u'"': {
                // For "'at' h" end is 3, so two characters are copied and four skipped. Without a
                // closing quote the rest of the format is literal, and the min keeps count from
                // passing the end.
                size_t end = f.find(c, i + 1);
                if (end == std::u16string::npos)
                    end = f.size();
                out_.append(f, i + 1, end - i - 1);
                count = std::min(end + 1, f.size()) - i;
                break;
            }
            case u'/':
                count = 1;
                // A zero separator in the settings writes nothing.
                if (fs_.DateSeparator)
                    out_ += fs_.DateSeparator;
                break;
            case u':':
                count = 1;
                if (fs_.TimeSeparator)
                    out_ += fs_.TimeSeparator;
                break;
            default:
                count = 1;
                out_ += c;
                break;
            }
            i += count;
        }
    }

    // Writes an am/pm marker at f[i]; returns the characters it used.
    size_t amPm(const std::u16string& f, size_t i)
    {
        // Noon counts as pm and midnight as am.
        const bool pm = hour_ >= 12;
        if (startsWithNoCase(f, i, u"am/pm")) {
            // The case of the first letter of the chosen half decides.
            out_ += f.substr(i + (pm ? 3 : 0), 2);
            return 5;
        }
        if (startsWithNoCase(f, i, u"a/p")) {
            out_ += f[i + (pm ? 2 : 0)];
            return 3;
        }
        // The text comes from the settings, so the case written in the format has no effect here.
        if (startsWithNoCase(f, i, u"ampm")) {
            out_ += (pm ? fs_.TimePMString : fs_.TimeAMString).str();
            return 4;
        }
        // An a that starts no marker is copied as ordinary text.
        out_ += f[i];
        return 1;
    }

    const TFormatSettings& fs_;
    WORD year_, month_, day_, hour_, min_, sec_, msec_;
    int dayOfWeek_;
    std::u16string out_;
};

// Reads dates and times the way the VCL's ScanDate and ScanTime do.
class DateTimeScanner {
public:
    // Keeps references to the text and the settings, so both must outlive the scanner. The reading
    // methods advance pos_ and do not put it back on failure; a new attempt needs a new scanner or
    // reset().
    DateTimeScanner(const UnicodeString& text, const TFormatSettings& fs) : s_(text.str()), fs_(fs) {}

    bool atEnd()
    {
        blanks();
        return pos_ >= s_.size();
    }

    // The first y, e, m or d in ShortDateFormat fixes the order of the numbers: dd/mm/yyyy gives
    // DMY, and a format with none of these letters leaves MDY.
    bool date(TDateTime& value)
    {
        enum Order { MDY, DMY, YMD };
        Order order = MDY;
        for (char16_t c : fs_.ShortDateFormat.str()) {
            const char16_t u = upper(c);
            if (u == u'Y' || u == u'E') {
                order = YMD;
                break;
            }
            if (u == u'M') {
                order = MDY;
                break;
            }
            if (u == u'D') {
                order = DMY;
                break;
            }
        }
        unsigned n1, n2, n3 = 0;
        size_t len1, len2, len3 = 0;
        if (!number(n1, len1) || !separator(fs_.DateSeparator) || !number(n2, len2))
            return false;
        // A second separator demands a third number: 3/4 is complete, 3/4/ fails.
        const bool three = separator(fs_.DateSeparator);
        if (three && !number(n3, len3))
            return false;
        unsigned y, m, d;
        size_t yearLen;
        // With two numbers the year is the missing one, so a YMD format reads them as month and
        // day, like MDY.
        if (!three) {
            y = currentYear();
            yearLen = 4;
            if (order == DMY) {
                d = n1;
                m = n2;
            } else {
                m = n1;
                d = n2;
            }
        } else {
            switch (order) {
            case MDY: m = n1; d = n2; y = n3; yearLen = len3; break;
            case DMY: d = n1; m = n2; y = n3; yearLen = len3; break;
            default:  y = n1; m = n2; d = n3; yearLen = len1; break;
            }
            // Decided by the digits typed, not the value: 24 is placed by the window, 0024 stays
            // year 24.
            if (yearLen <= 2)
                y = windowedYear(y);
        }
        // Must come before the casts, since 65537 would turn into 1 as a WORD. TryEncodeDate then
        // refuses zeros and days beyond the month's end.
        if (y > 9999 || m > 12 || d > 31)
            return false;
        return TryEncodeDate(WORD(y), WORD(m), WORD(d), value);
    }

    bool time(TDateTime& value)
    {
        int baseHour = marker();
        unsigned hour, min = 0, sec = 0, msec = 0;
        size_t len;
        if (!number(hour, len))
            return false;
        if (separator(fs_.TimeSeparator)) {
            if (!number(min, len))
                return false;
            if (separator(fs_.TimeSeparator)) {
                if (!number(sec, len))
                    return false;
                // The digits are a count of milliseconds, not a decimal fraction: .5 reads as 5.
                if (separator(fs_.DecimalSeparator) && !number(msec, len))
                    return false;
            }
        }
        // A marker behind the time is looked for only if none stood in front. In "AM 3 PM" the PM
        // stays unread, and the caller's atEnd() check refuses the text.
        if (baseHour < 0)
            baseHour = marker();
        // A marker limits the hour to 1 to 12. Taking 12 as 0 before adding the base gives 0 for
        // 12 AM, 12 for 12 PM and 15 for 3 PM.
        if (baseHour >= 0) {
            if (hour == 0 || hour > 12)
                return false;
            if (hour == 12)
                hour = 0;
            hour += unsigned(baseHour);
        }
        if (hour > 23 || min > 59 || sec > 59 || msec > 999)
            return false;
        return TryEncodeTime(WORD(hour), WORD(min), WORD(sec), WORD(msec), value);
    }

    size_t position() const { return pos_; }
    void reset() { pos_ = 0; }

private:
    void blanks()
    {
        while (pos_ < s_.size() && s_[pos_] == u' ')
            ++pos_;
    }

    bool number(unsigned& value, size_t& digits)
    {
        blanks();
        const size_t start = pos_;
        std::uint64_t v = 0;
        while (pos_ < s_.size() && s_[pos_] >= u'0' && s_[pos_] <= u'9') {
            // The cap stops long digit strings from wrapping round to a small, plausible number.
            // Once reached it holds, and it lies above every limit that date() and time() check.
            v = std::min<std::uint64_t>(v * 10 + (s_[pos_] - u'0'), 1000000);
            ++pos_;
        }
        digits = pos_ - start;
        value = unsigned(v);
        return digits > 0;
    }

    // Skips blanks first, so "3 / 4" is read too. A zero separator matches nothing.
    bool separator(char16_t c)
    {
        blanks();
        if (c && pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool word(const UnicodeString& w)
    {
        // An empty marker in the settings would match everywhere and turn every time into AM.
        if (w.IsEmpty())
            return false;
        blanks();
        if (!startsWithNoCase(s_, pos_, w.view()))
            return false;
        pos_ += size_t(w.Length());
        return true;
    }

    // 0 for an AM marker, 12 for PM, -1 for none.
    int marker()
    {
        // The settings' own texts are tried first; plain AM and PM are accepted as well, whatever
        // the settings hold.
        if (word(fs_.TimeAMString) || word(u"AM"))
            return 0;
        if (word(fs_.TimePMString) || word(u"PM"))
            return 12;
        return -1;
    }

    static unsigned currentYear()
    {
        // Goes through Date(), so a clock set with SetDateTimeClock also decides the missing year
        // and the century.
        WORD y, m, d;
        DecodeDate(Date(), y, m, d);
        return y;
    }

    unsigned windowedYear(unsigned y) const
    {
        const int window = fs_.TwoDigitYearCenturyWindow;
        const int base = int(currentYear()) - window;
        // Puts y in the century of base, then moves it up one if it falls before base. In 2024
        // with a window of 50, base is 1974: 80 becomes 1980, while 30 gives 1930 and so 2030.
        // With a window of 0 the current century is kept.
        int year = int(y) + base / 100 * 100;
        if (window > 0 && year < base)
            year += 100;
        return unsigned(year);
    }

    const std::u16string& s_;
    const TFormatSettings& fs_;
    size_t pos_ = 0;
};

TDateTime combine(TDateTime date, TDateTime time)
{
    // Before day 0 the time is subtracted, as the fraction counts away from zero: day -1 at 06:00
    // is -1 - 0.25 = -1.25.
    return date.Val >= 0 ? date.Val + time.Val : date.Val - time.Val;
}

} // namespace

UnicodeString FormatDateTime(const UnicodeString& format, TDateTime value, const TFormatSettings& settings)
{
    return UnicodeString(DateTimeWriter(value, settings).write(format));
}

UnicodeString FormatDateTime(const UnicodeString& format, TDateTime value)
{
    return FormatDateTime(format, value, FormatSettings);
}

UnicodeString DateTimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(u"c", value, settings);
}

UnicodeString DateTimeToStr(TDateTime value)
{
    return DateTimeToStr(value, FormatSettings);
}

UnicodeString DateToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(u"ddddd", value, settings);
}

UnicodeString DateToStr(TDateTime value)
{
    return DateToStr(value, FormatSettings);
}

UnicodeString TimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(u"tt", value, settings);
}

UnicodeString TimeToStr(TDateTime value)
{
    return TimeToStr(value, FormatSettings);
}

bool TryStrToDate(const UnicodeString& s, TDateTime& value, const TFormatSettings& settings)
{
    DateTimeScanner scan(s, settings);
    TDateTime d;
    // The whole text must be used up, trailing blanks aside. value is assigned only on success, so
    // a failed call leaves it as it was.
    if (!scan.date(d) || !scan.atEnd())
        return false;
    value = d;
    return true;
}

bool TryStrToTime(const UnicodeString& s, TDateTime& value, const TFormatSettings& settings)
{
    DateTimeScanner scan(s, settings);
    TDateTime t;
    if (!scan.time(t) || !scan.atEnd())
        return false;
    value = t;
    return true;
}

bool TryStrToDateTime(const UnicodeString& s, TDateTime& value, const TFormatSettings& settings)
{
    DateTimeScanner scan(s, settings);
    TDateTime d, t;
    // The time may be missing, which means midnight, but nothing else may follow.
    if (scan.date(d) && (scan.atEnd() || (scan.time(t) && scan.atEnd()))) {
        value = combine(d, t);
        return true;
    }
    // Starts again from the first character, as the date attempt may have consumed some. With / as
    // date separator, "10:30" fails as a date and is read here as a time.
    return TryStrToTime(s, value, settings);
}

bool TryStrToDate(const UnicodeString& s, TDateTime& value)
{
    return TryStrToDate(s, value, FormatSettings);
}

bool TryStrToTime(const UnicodeString& s, TDateTime& value)
{
    return TryStrToTime(s, value, FormatSettings);
}

bool TryStrToDateTime(const UnicodeString& s, TDateTime& value)
{
    return TryStrToDateTime(s, value, FormatSettings);
}

// The StrTo functions wrap the Try forms and turn false into an EConvertError that carries the
// text.
TDateTime StrToDate(const UnicodeString& s, const TFormatSettings& settings)
{
    TDateTime v;
    if (!TryStrToDate(s, v, settings))
        throw EConvertError(msg::SInvalidDate, {s});
    return v;
}

TDateTime StrToTime(const UnicodeString& s, const TFormatSettings& settings)
{
    TDateTime v;
    if (!TryStrToTime(s, v, settings))
        throw EConvertError(msg::SInvalidTime, {s});
    return v;
}

TDateTime StrToDateTime(const UnicodeString& s, const TFormatSettings& settings)
{
    TDateTime v;
    if (!TryStrToDateTime(s, v, settings))
        throw EConvertError(msg::SInvalidDateTime, {s});
    return v;
}

TDateTime StrToDate(const UnicodeString& s)
{
    return StrToDate(s, FormatSettings);
}

TDateTime StrToTime(const UnicodeString& s)
{
    return StrToTime(s, FormatSettings);
}

TDateTime StrToDateTime(const UnicodeString& s)
{
    return StrToDateTime(s, FormatSettings);
}

} // namespace rtl
