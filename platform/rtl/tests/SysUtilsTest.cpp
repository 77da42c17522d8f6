/*
 * Pins down the SysUtils functions: exceptions and system errors, case and comparison, string and
 * path helpers, and number conversion in both directions. Most tests walk a table of inputs and
 * expected results, with SCOPED_TRACE naming the failing row. Where separators matter, format
 * settings are passed in, so those results do not hang on the machine's locale. The collation
 * locale and the current folder are shared state, so tests that change them put a value back for
 * those that follow.
 */
#include "rtl/SysUtils.h"

#include "win32/Errors.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>

using namespace rtl;

TEST(Exception, MessageHelpContextAndWhat)
{
    try {
        // The braced argument fills the placeholder in the message, which gives the 7 in
        // parentheses.
        throw EListError(msg::SListIndexError, {7});
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (7)");
    }
    EOSError os(u"Caf\u00E9");
    os.ErrorCode = 5;
    os.HelpContext = 12;
    // The UTF-16 message comes out of what() as UTF-8, so U+00E9 becomes the two bytes C3 A9.
    // Assigning Message later must change what() too, so a text converted earlier may not be
    // handed out again.
    EXPECT_STREQ(os.what(), "Caf\xC3\xA9");
    os.Message = u"changed";
    EXPECT_STREQ(os.what(), "changed");
}

TEST(Exception, FollowsTheVclHierarchy)
{
    // The null pointer only carries the type Base into the lambda. The object is thrown by value
    // under its own type, so the handler matches just when Base is that class or one of its bases.
    auto catchesAs = []<typename Base>(auto thrown, Base*) {
        try {
            throw thrown;
        } catch (const Base&) {
            return true;
        } catch (...) {
            return false;
        }
    };
    EXPECT_TRUE(catchesAs(EFOpenError(u"x"), (EFileStreamError*)nullptr));
    EXPECT_TRUE(catchesAs(EFCreateError(u"x"), (EStreamError*)nullptr));
    EXPECT_TRUE(catchesAs(EReadError(u"x"), (EStreamError*)nullptr));
    EXPECT_FALSE(catchesAs(EReadError(u"x"), (EFileStreamError*)nullptr));
    EXPECT_TRUE(catchesAs(EWriteError(u"x"), (EStreamError*)nullptr));
    EXPECT_TRUE(catchesAs(EVariantTypeCastError(u"x"), (EVariantError*)nullptr));
    EXPECT_TRUE(catchesAs(EPropertyConvertError(u"x"), (Exception*)nullptr));
    // Despite the similar name, this class descends from Exception without passing through
    // EPropertyError.
    EXPECT_FALSE(catchesAs(EPropertyConvertError(u"x"), (EPropertyError*)nullptr));
    EXPECT_TRUE(catchesAs(EConvertError(u"x"), (std::exception*)nullptr));
}

TEST(Exception, SysErrorMessageCutsTheTail)
{
    EXPECT_EQ(SysErrorMessage(2), u"The system cannot find the file specified");
    EXPECT_EQ(SysErrorMessage(0), u"The operation completed successfully");
    // A code without a system text gives an empty string, not an exception.
    EXPECT_EQ(SysErrorMessage(0xDEADBEEF), u"");
}

TEST(Exception, OSErrorsCarryTheCodeAndSystemText)
{
    win32::SetLastError(win32::ERROR_ACCESS_DENIED);
    try {
        // Zero means failure here. The call turns the last error set above, code 5, into an
        // EOSError, and ADD_FAILURE catches the case where nothing is thrown.
        Win32Check(0);
        ADD_FAILURE();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, win32::ERROR_ACCESS_DENIED);
        EXPECT_STREQ(e.what(), "System Error.  Code: 5.\r\nAccess is denied");
    }
    try {
        // Code 0 has a system text of its own, about success, so the exception uses a general
        // failure message instead.
        RaiseLastOSError(0);
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, 0u);
        EXPECT_STREQ(e.what(), "A call to an OS function failed");
    }
    // A nonzero result is passed through unchanged, so the check can wrap a call whose value is
    // still needed.
    EXPECT_EQ(Win32Check(7), 7);
}

TEST(Case, AsciiOnlyAndFullForms)
{
    const UnicodeString s = u"abc \u00E9\u00DF\u0131 XYZ";
    // The plain forms change only a to z and A to Z; the three other letters come through
    // untouched.
    EXPECT_EQ(UpperCase(s), UnicodeString(u"ABC \u00E9\u00DF\u0131 XYZ"));
    EXPECT_EQ(LowerCase(s), UnicodeString(u"abc \u00E9\u00DF\u0131 xyz"));
    // Length-preserving: the sharp s stays, the dotless i becomes I.
    EXPECT_EQ(AnsiUpperCase(s), UnicodeString(u"ABC \u00C9\u00DFI XYZ"));
    // U+10400 takes two UTF-16 units, so the mapping has to work on whole code points to reach
    // U+10428.
    EXPECT_EQ(AnsiLowerCase(u"\u00C9T\u00C9 \U00010400"), UnicodeString(u"\u00E9t\u00E9 \U00010428"));
}

TEST(Compare, OrdinalAndCollatedTables)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int compareStr, compareText, ansiCompareStr, ansiCompareText;
    };
    // The numbers are signs. For abc against ABC the ordinal result is 1, since 0x61 is above
    // 0x41, while collation puts lower case first and gives -1. For the underscore, 0x5F lies
    // below a (0x61) but above A (0x41), which is why folding to upper case turns the result
    // round.
    const Case cases[] = {
        {u"abc", u"abc", 0, 0, 0, 0},
        {u"abc", u"ABC", 1, 0, -1, 0},
        {u"a", u"B", 1, -1, -1, -1},
        {u"ab", u"abc", -1, -1, -1, -1},
        {u"\u00E9", u"f", 1, 1, -1, -1},      // accent sorts with its letter
        {u"\u00E9", u"\u00C9", 1, 1, -1, 0},  // case ignored, accent kept
        {u"e", u"\u00E9", -1, -1, -1, -1},
        {u"_", u"a", -1, 1, -1, -1},          // CompareText folds to upper first
    };
    // Only the sign of a comparison is checked, so its size is cut down to -1, 0 or 1.
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(UnicodeString(c.a) + u" vs " + UnicodeString(c.b));
        EXPECT_EQ(sign(CompareStr(c.a, c.b)), c.compareStr);
        EXPECT_EQ(sign(CompareText(c.a, c.b)), c.compareText);
        EXPECT_EQ(sign(AnsiCompareStr(c.a, c.b)), c.ansiCompareStr);
        EXPECT_EQ(sign(AnsiCompareText(c.a, c.b)), c.ansiCompareText);
        EXPECT_EQ(SameText(c.a, c.b), c.compareText == 0);
        EXPECT_EQ(AnsiSameText(c.a, c.b), c.ansiCompareText == 0);
    }
}

TEST(Compare, CollationLocaleIsSettable)
{
    // Swedish sorts a-ring after z; English sorts it with a.
    EXPECT_LT(AnsiCompareText(u"\u00E5", u"z"), 0);
    SetCollationLocale(u"sv-SE");
    EXPECT_GT(AnsiCompareText(u"\u00E5", u"z"), 0);
    // The locale outlives this test, and the comparison table above expects English order, so it
    // must be set back.
    SetCollationLocale(u"en-US");
    EXPECT_LT(AnsiCompareText(u"\u00E5", u"z"), 0);
}

TEST(Strings, TrimReplaceQuote)
{
    // Trimming takes control characters such as \x01 as well as blanks, but leaves the inner
    // space.
    EXPECT_EQ(Trim(u"\t \r\n a b \x01"), UnicodeString(u"a b"));
    EXPECT_EQ(TrimLeft(u"  a  "), UnicodeString(u"a  "));
    EXPECT_EQ(TrimRight(u"  a  "), UnicodeString(u"  a"));
    EXPECT_EQ(Trim(u"   "), UnicodeString());

    // Without flags the match is exact and only the first one is replaced: the capital X is passed
    // over and the later x is hit.
    EXPECT_EQ(StringReplace(u"aXbxc", u"x", u"--", 0), UnicodeString(u"aXb--c"));
    EXPECT_EQ(StringReplace(u"aXbxc", u"x", u"--", rfIgnoreCase), UnicodeString(u"a--bxc"));
    EXPECT_EQ(StringReplace(u"aXbxc", u"x", u"", rfReplaceAll | rfIgnoreCase), UnicodeString(u"abc"));
    // Inserted text is not searched again. Three letters become six, where a rescan would never
    // end.
    EXPECT_EQ(StringReplace(u"aaa", u"a", u"aa", rfReplaceAll), UnicodeString(u"aaaaaa"));
    // An empty search text matches nothing, so the input comes back as it was.
    EXPECT_EQ(StringReplace(u"abc", u"", u"x", rfReplaceAll), UnicodeString(u"abc"));

    EXPECT_EQ(QuotedStr(u"it's"), UnicodeString(u"'it''s'"));
    const char16_t* src = u"'it''s' rest";
    // The call moves src past the closing quote, so the caller can go on parsing from there; the
    // doubled quote comes back as one.
    EXPECT_EQ(AnsiExtractQuotedStr(src, u'\''), UnicodeString(u"it's"));
    EXPECT_EQ(UnicodeString(src), UnicodeString(u" rest"));
    const char16_t* open = u"'unterminated";
    // With no closing quote the rest of the text is taken, and the pointer stops on the terminator
    // rather than beyond it.
    EXPECT_EQ(AnsiExtractQuotedStr(open, u'\''), UnicodeString(u"unterminated"));
    EXPECT_EQ(*open, u'\0');
    const char16_t* bare = u"bare";
    // Without an opening quote the result is empty and the pointer stays put. An empty result
    // alone therefore does not show that a quoted string was read.
    EXPECT_EQ(AnsiExtractQuotedStr(bare, u'\''), UnicodeString());
    EXPECT_EQ(*bare, u'b');

    // Positions count from 1: the last slash of a/b.c/d is the sixth character. That leaves 0 free
    // to mean not found.
    EXPECT_EQ(LastDelimiter(u"/.", u"a/b.c/d"), 6);
    EXPECT_EQ(LastDelimiter(u"/", u"abc"), 0);
}

TEST(Paths, SplitAndJoin)
{
    struct Case {
        const char16_t* name;
        const char16_t* path;
        const char16_t* file;
        const char16_t* ext;
        const char16_t* changed; // ChangeFileExt(name, ".au")
    };
    // Only a dot after the last slash starts an extension, so the dot in a.b is ignored. Of
    // several dots the last one counts, and a name that begins with its only dot is all extension,
    // so .hidden changes to .au.
    const Case cases[] = {
        {u"/rec/a.b/call.wav", u"/rec/a.b/", u"call.wav", u".wav", u"/rec/a.b/call.au"},
        {u"/rec/a.b/call", u"/rec/a.b/", u"call", u"", u"/rec/a.b/call.au"},
        {u"call.tar.gz", u"", u"call.tar.gz", u".gz", u"call.tar.au"},
        {u"/rec/", u"/rec/", u"", u"", u"/rec/.au"},
        {u".hidden", u"", u".hidden", u".hidden", u".au"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UnicodeString(c.name));
        EXPECT_EQ(ExtractFilePath(c.name), UnicodeString(c.path));
        EXPECT_EQ(ExtractFileName(c.name), UnicodeString(c.file));
        EXPECT_EQ(ExtractFileExt(c.name), UnicodeString(c.ext));
        EXPECT_EQ(ChangeFileExt(c.name, u".au"), UnicodeString(c.changed));
    }
    EXPECT_EQ(IncludeTrailingPathDelimiter(u"/a"), UnicodeString(u"/a/"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(u"/a/"), UnicodeString(u"/a/"));
    EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/a/"), UnicodeString(u"/a"));
    EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/a"), UnicodeString(u"/a"));
}

TEST(Paths, ExpandFileName)
{
    // The dot and the doubled slash vanish, and the double dot removes c. A trailing slash is
    // kept, and climbing above the root stays at the root.
    EXPECT_EQ(ExpandFileName(u"/a/./b//c/../d"), UnicodeString(u"/a/b/d"));
    EXPECT_EQ(ExpandFileName(u"/a/b/"), UnicodeString(u"/a/b/"));
    EXPECT_EQ(ExpandFileName(u"/a/../../.."), UnicodeString(u"/"));
    const auto cwd = std::filesystem::current_path();
    const auto tmp = std::filesystem::temp_directory_path();
    // A relative name is resolved against the current folder, which belongs to the whole process.
    // It is set back before the expectation, and x need not exist for the double dot to cancel it.
    std::filesystem::current_path(tmp);
    const UnicodeString expanded = ExpandFileName(u"x/../y");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(expanded, UnicodeString((tmp.lexically_normal() / "y").string()));
}

TEST(Paths, ExtractShortPathNameNeedsAnExistingName)
{
    const UnicodeString tmp(std::filesystem::temp_directory_path().string());
    EXPECT_EQ(ExtractShortPathName(tmp), tmp);
    // A name that does not exist gives an empty string instead of the name itself.
    EXPECT_EQ(ExtractShortPathName(IncludeTrailingBackslash(tmp) + u"no such file \u00E9"), UnicodeString());
}

TEST(Paths, ForceDirectoriesMakesEveryMissingLevel)
{
    namespace fs = std::filesystem;
    testsupport::TempFolder folder("forcedirs");
    const fs::path& root = folder.path();
    // The trailing slash is part of the case: it must not count as one more, nameless level.
    const UnicodeString deep((root / "a" / "b" / "c").string() + "/");
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_FALSE(FileExists(deep));
    EXPECT_TRUE(ForceDirectories(deep)); // already there
    EXPECT_FALSE(ForceDirectories(u""));

    // A file where a folder is wanted stops it.
    { std::FILE* f = std::fopen((root / "file").c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    const UnicodeString file((root / "file").string());
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(DirectoryExists(file));
    // The parent is a regular file, so no folder can be made below it and the call returns false.
    EXPECT_FALSE(ForceDirectories(file + u"/below"));
}

TEST(Numbers, IntegersToText)
{
    // Written as a subtraction because 2147483648 does not fit an int before the minus sign is
    // applied.
    EXPECT_EQ(IntToStr(-2147483647 - 1), UnicodeString(u"-2147483648"));
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), UnicodeString(u"-9223372036854775808"));
    EXPECT_EQ(IntToStr(std::numeric_limits<std::uint64_t>::max()), UnicodeString(u"18446744073709551615"));
    // The second argument is a least width: 409 is padded to 0409, which joins with 04B0.
    EXPECT_EQ(IntToHex(0x409, 4) + IntToHex(0x4B0, 4), UnicodeString(u"040904B0"));
    // A negative value shows the full width of its own type, eight digits for int and four for
    // int16_t. The requested 2 never cuts digits off.
    EXPECT_EQ(IntToHex(-1, 2), UnicodeString(u"FFFFFFFF"));
    EXPECT_EQ(IntToHex(std::int16_t(-1), 2), UnicodeString(u"FFFF"));
    EXPECT_EQ(IntToHex(0xABCDEFu, 8), UnicodeString(u"00ABCDEF"));
}

TEST(Numbers, TextToIntegers)
{
    struct Case {
        const char16_t* text;
        bool ok;
        int value;
    };
    // Leading blanks and a plus sign are accepted, trailing or inner blanks are not. Both $ and 0x
    // introduce hexadecimal. One step past either end of the int range is refused rather than
    // wrapped, and so is the full-width digit U+FF11.
    const Case cases[] = {
        {u"42", true, 42},           {u"  -42", true, -42},      {u"+7", true, 7},
        {u"$1F", true, 31},          {u"0x1f", true, 31},        {u"-2147483648", true, -2147483647 - 1},
        {u"2147483647", true, 2147483647},
        {u"2147483648", false, 0},   {u"-2147483649", false, 0}, {u"", false, 0},
        {u"42 ", false, 0},          {u"4 2", false, 0},         {u"-", false, 0},
        {u"$", false, 0},            {u"1.0", false, 0},         {u"\uFF11", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UnicodeString(c.text));
        int v = -1;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok);
        EXPECT_EQ(StrToIntDef(c.text, -1), c.ok ? c.value : -1);
        if (c.ok) {
            // The output is compared only after success; a failing call makes no promise here
            // about what it leaves in v.
            EXPECT_EQ(v, c.value);
        } else {
            try {
                StrToInt(c.text);
                ADD_FAILURE();
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message, u"'" + UnicodeString(c.text) + u"' is not a valid integer value");
            }
        }
    }
    EXPECT_EQ(StrToInt64(u"-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(StrToInt64(u"9223372036854775808"), EConvertError);
    EXPECT_EQ(StrToInt64Def(u"x", 9), 9);
}

TEST(Numbers, FloatToStrF)
{
    struct Case {
        long double value;
        TFloatFormat format;
        int precision, digits;
        const char* expected;
    };
    // Precision limits the significant digits before the decimals are laid out: 1.23456 at 3
    // becomes 1.23 and is padded to 1.2300. Halves round away from zero, and a value that rounds
    // to zero loses its minus sign. 1e20 needs more than 15 digits, so fixed format turns to an
    // exponent. For ffExponent, digits is the least exponent width, so 4 and 2 give 3.333E-01.
    const Case cases[] = {
        {1234.5678, ffFixed, 15, 2, "1234.57"},
        {1.23456, ffFixed, 3, 4, "1.2300"},
        {2.5, ffFixed, 15, 0, "3"},
        {-2.5, ffFixed, 15, 0, "-3"},
        {-0.004, ffFixed, 15, 2, "0.00"},
        {0.995, ffFixed, 15, 2, "0.99"},     // the double lies just below 0.995
        {0.9951, ffFixed, 15, 2, "1.00"},
        {1e20, ffFixed, 15, 2, "1.00000000000000E+20"},
        {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
        {999.999, ffNumber, 15, 2, "1,000.00"},
        {-12.0, ffNumber, 15, 0, "-12"},
        {0.1 + 0.2, ffGeneral, 15, 0, "0.3"},
        {0.1 + 0.2, ffGeneral, 17, 0, "0.30000000000000004"},
        {0.1, ffGeneral, 18, 0, "0.100000000000000006"}, // the double's exact value
        {0.1L, ffGeneral, 18, 0, "0.1"},                  // the extended one's
        {123456789012345678.0, ffGeneral, 15, 0, "1.23456789012346E17"},
        {1.5e-7, ffGeneral, 15, 0, "1.5E-7"},
        {0.0, ffGeneral, 15, 0, "0"},
        {-0.0, ffGeneral, 15, 0, "0"},
        {100.0, ffGeneral, 18, 0, "100"},
        {1.0 / 3, ffExponent, 4, 2, "3.333E-01"},
        {0.0, ffExponent, 3, 0, "0.00E+0"},
        {-1234.5, ffCurrency, 15, 2, "($1,234.50)"},
    };
    const TFormatSettings us = TFormatSettings::Create(u"en-US");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, us), UnicodeString(c.expected));
    }
    EXPECT_EQ(FloatToStr(-1.5, TFormatSettings::Create(u"fr-FR")), UnicodeString(u"-1,5"));
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::infinity()), UnicodeString(u"INF"));
}

TEST(Numbers, TextToFloat)
{
    const TFormatSettings us = TFormatSettings::Create(u"en-US");
    const TFormatSettings fr = TFormatSettings::Create(u"fr-FR");
    double v = 0;
    // Blanks on both sides are accepted here, unlike in the integer conversions, where a trailing
    // blank fails.
    EXPECT_TRUE(TryStrToFloat(u" -1.5e3 ", v, us));
    EXPECT_EQ(v, -1500.0);
    EXPECT_TRUE(TryStrToFloat(u"2,25", v, fr));
    EXPECT_EQ(v, 2.25);
    EXPECT_TRUE(TryStrToFloat(u".5", v, us));
    EXPECT_EQ(v, 0.5);
    // Under US settings the comma is refused both as decimal mark and as thousands separator. An
    // exponent needs digits on both sides of the e, and 1e999 fails because it is beyond a double.
    for (const char16_t* bad : {u"", u"2,25", u"1.2.3", u"1e", u"e5", u"1,000", u"nan", u"1e999"}) {
        SCOPED_TRACE(UnicodeString(bad));
        EXPECT_FALSE(TryStrToFloat(bad, v, us));
    }
    try {
        StrToFloat(u"x", us);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, UnicodeString(u"'x' is not a valid floating point value"));
    }
}

TEST(Numbers, CurrencyIsScaledBy10000)
{
    EXPECT_EQ(Currency(1.5).Val, 15000);
    // Scaling gives -0.5, which rounds away from zero to -1.
    EXPECT_EQ(Currency(-0.00005).Val, -1);
    EXPECT_EQ(double(Currency::FromRaw(15000)), 1.5);
}

TEST(Numbers, FormatFloat)
{
    struct Case {
        const char16_t* format;
        double value;
        const char16_t* expected;
    };
    // Sections are split by semicolons into positive, negative and zero. 0.001 rounds to zero at
    // two decimals and so takes the third section, while -5 takes the second, whose parentheses
    // replace the minus sign. An empty second section falls back to the first with a minus sign. A
    // quoted semicolon is plain text, and a literal between digit places stays there, so 1234
    // becomes 12-34.
    const Case cases[] = {
        {u"0.00", 1234.567, u"1234.57"},
        {u"#,##0.00", 1234567.891, u"1,234,567.89"},
        {u"#,##0.00", -1234.5, u"-1,234.50"},
        {u"#,##0", 999.5, u"1,000"},
        {u"#.##", 0.5, u".5"},
        {u"0.##", 1.0, u"1"},
        {u"0.0#", 1.567, u"1.57"},
        {u"0.0#", 1.5, u"1.5"},
        {u"00000", 42, u"00042"},
        {u"0", 2.5, u"3"},
        {u"0", -2.5, u"-3"},
        {u"0", -0.2, u"0"},
        {u"#,##0.00;(#,##0.00);'zero'", -5, u"(5.00)"},
        {u"#,##0.00;(#,##0.00);'zero'", 0.001, u"zero"},
        {u"#,##0.00;(#,##0.00);'zero'", 5, u"5.00"},
        {u"0.00;;'none'", -1.5, u"-1.50"},
        {u"0.00E+00", 1234.5, u"1.23E+03"},
        {u"0.00e-00", 0.000123, u"1.23e-04"},
        {u"0.0E-0", 1234, u"1.2E3"},
        {u"'$'#,##0 \"a;b\"", 1234567, u"$1,234,567 a;b"},
        {u"00-00", 1234, u"12-34"},
        {u"", 1234.5, u"1234.5"},
    };
    const TFormatSettings us = TFormatSettings::Create(u"en-US");
    for (const Case& c : cases) {
        SCOPED_TRACE(UnicodeString(c.format).ToUtf8() + " " + std::to_string(c.value));
        EXPECT_EQ(FormatFloat(c.format, c.value, us), UnicodeString(c.expected));
    }
    // Comma and dot in the format are only placeholders; the settings supply a no-break space and
    // a comma for the output.
    EXPECT_EQ(FormatFloat(u"#,##0.00", 1234.5, TFormatSettings::Create(u"fr-FR")), UnicodeString(u"1\u00A0234,50"));
}
