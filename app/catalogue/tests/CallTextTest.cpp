/*
 * Runs each text through both overloads of the time and date readers and compares the result and
 * the value written, then compares the duration formatters.
 */
#include "catalogue/CallText.h"

#include <gtest/gtest.h>

using rtl::AnsiString;
using rtl::TDateTime;
using rtl::UnicodeString;

// The 8-bit forms read what the UTF-16 forms read from the same text.
TEST(CallText, EightBitFormsAgreeWithUtf16)
{
    // Literals holding a hex escape are split because the escape would otherwise swallow the
    // digits after it.
    const char* texts[] = {
        "083000", "235959", "240000", "086000", "0830", "08300", "0830001234", "8:30:0", "08h30m", "\xe9" "83000",
        "083\xa0" "00", "", "20261216", "20260230", "2026121", "2026-12-16", "20261216x",
    };
    for (const char* text : texts) {
        const UnicodeString wide = AnsiString(text);
        // Starting from -1 shows whether one form writes its output on failure and the other
        // doesn't.
        TDateTime fromBytes = -1, fromWide = -1;
        EXPECT_EQ(TryTimeOfDay(std::string_view(text), fromBytes), TryTimeOfDay(wide, fromWide)) << text;
        EXPECT_EQ(double(fromBytes), double(fromWide)) << text;
        fromBytes = fromWide = -1;
        EXPECT_EQ(DayNameDate(std::string_view(text), fromBytes), DayNameDate(wide, fromWide)) << text;
        EXPECT_EQ(double(fromBytes), double(fromWide)) << text;
    }
    EXPECT_EQ(AnsiFormatDuration(3725), AnsiString(FormatDuration(3725)));
    // 360000 seconds are 100 hours, so the hours may grow to three digits.
    EXPECT_EQ(AnsiFormatDuration(360000), AnsiString("100:00:00"));
}
