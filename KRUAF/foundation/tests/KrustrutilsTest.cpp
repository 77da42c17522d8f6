/*
 * Pins down the text and byte helpers: comparison and case-blind search, hex dumps, trimming and
 * quoting, copies between buffers and strings, splitting, padding, placeholder formatting, and
 * conversion between UTF-8, UTF-16 and UTF-32. Every test builds its own inputs and shares no
 * state with the others, so they can run in any order. Expectations are mostly exact literals,
 * with UTF-16 text laid out low byte first wherever it meets raw bytes. Failing input is checked
 * for the exception, and in places also for its message or for output that must stay untouched.
 */
#include "foundation/Krustrutils.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/Encoding.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Nkruaf;
using rtl::AnsiString;
using rtl::UnicodeString;
using rtl::UTF8String;
using rtl::WideString;

TEST(Krustrutils, Compare)
{
    const UnicodeString same = u"x";
    EXPECT_EQ(KRUStringCompare(same, same), 0);
    EXPECT_EQ(KRUStringCompare(u"", u""), 0);
    EXPECT_LT(KRUStringCompare(u"", u"a"), 0);
    EXPECT_GT(KRUStringCompare(u"a", u""), 0);
    EXPECT_NE(KRUStringCompare(u"abc", u"ABC"), 0);
    EXPECT_EQ(KRUStringCompareIC(u"abc", u"ABC"), 0);
    EXPECT_LT(KRUStringCompare(u"apple", u"banana"), 0);
    // E9 and C9 are the small and capital e-acute in the Western single-byte code page, so case
    // folding has to reach beyond ASCII for AnsiString.
    EXPECT_EQ(KRUStringCompareIC(AnsiString("Caf\xE9"), AnsiString("CAF\xC9")), 0);
    EXPECT_LT(KRUStringCompare(AnsiString(""), AnsiString("a")), 0);

    // Positions count from 1, so the match after two x's is at 3. That leaves 0 free to mean "not
    // found", which is also the answer for an empty needle.
    EXPECT_EQ(StringPosIC(u"xxabcxx", u"ABC"), 3);
    EXPECT_EQ(StringPosIC(u"xxabcxx", u""), 0);
    EXPECT_EQ(StringPosIC(u"xx", u"y"), 0);
}

TEST(Krustrutils, HexDumps)
{
    const unsigned char bytes[] = {0x0A, 0xFF};
    struct Case {
        bool spaced, lower;
        const char16_t* text;
    };
    // The blank goes between bytes only, never after the last one, and the two flags work
    // independently.
    const Case cases[] = {{false, false, u"0AFF"}, {true, false, u"0A FF"}, {true, true, u"0a ff"}, {false, true, u"0aff"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertToHexString(bytes, 2, c.spaced, c.lower), c.text);
        EXPECT_EQ(ConvertToHexString(TKRUByteArray(bytes, bytes + 2), c.spaced, c.lower), c.text);
    }
    // Text is dumped as it lies in memory: 'A' is the unit 0x0041, whose low byte comes first,
    // hence 4100. An AnsiString has one byte per character.
    EXPECT_EQ(ConvertToHexString(UnicodeString(u"A"), false, false), u"4100");
    EXPECT_EQ(ConvertToHexString(AnsiString("A\xE9"), true, false), u"41 E9");
    EXPECT_EQ(ConvertToHexString(bytes, 0, true, false), u"");

    // From a stream: Size bytes from the position; the missing tail stays 0.
    rtl::TMemoryStream stream;
    stream.Write("\x01\x02\x03", 3);
    // Size is 3 and the position is 1, so 02 and 03 are read and the third slot keeps its 00.
    stream.SetPosition(1);
    EXPECT_EQ(ConvertToHexString(&stream, true, false), u"02 03 00");
    rtl::TMemoryStream empty;
    EXPECT_EQ(ConvertToHexString(&empty, true, false), u"");
}

TEST(Krustrutils, TrimAndQuote)
{
    // Control characters count as blanks too, so the trailing U+0001 goes while the inner blank
    // stays. The no-break space in the next check lies above U+0020 and is kept.
    EXPECT_EQ(WideStrTrim(WideString(u"\t\r\n a b \x01")), WideString(u"a b"));
    EXPECT_EQ(WideStrTrim(WideString(u"\u00A0a\u00A0")), WideString(u"\u00A0a\u00A0"));
    EXPECT_EQ(WideStrTrim(WideString(u" \t ")), WideString(u""));
    EXPECT_EQ(WideStrTrimLeft(WideString(u"  a  ")), WideString(u"a  "));
    EXPECT_EQ(WideStrTrimRight(WideString(u"  a  ")), WideString(u"  a"));

    EXPECT_EQ(QuoteCommaText(u"a,b"), u"a,b");
    // Quoting adds one outer pair and does not double the inner quotes. Extraction takes off just
    // that outer pair, which is why the round trip gives the input back.
    const UnicodeString comma = u"\"a b\",c";
    EXPECT_EQ(QuoteCommaText(comma), u"\"\"a b\",c\"");
    EXPECT_EQ(ExtractQuotedText(QuoteCommaText(comma)), comma);
    // A lone quote is not a pair and comes back unchanged, as does a text whose closing quote is
    // missing. Two quotes are the shortest real pair and give an empty text.
    EXPECT_EQ(ExtractQuotedText(u"\""), u"\"");
    EXPECT_EQ(ExtractQuotedText(u"\"\""), u"");
    EXPECT_EQ(ExtractQuotedText(u"\"a"), u"\"a");
}

TEST(Krustrutils, BuffersAndStrings)
{
    // Read low byte first, these are the units 0x0041 and 0x00E9. The raw string keeps all four
    // bytes, so its expected value needs an explicit length to get past the embedded zeros.
    const TKRUByteArray bytes = {0x41, 0x00, 0xE9, 0x00};
    EXPECT_EQ(BufferToString(bytes), u"A\u00E9");
    EXPECT_EQ(BufferToWideString(bytes), WideString(u"A\u00E9"));
    EXPECT_EQ(BufferToRawString(bytes).str(), std::string("A\0\xE9\0", 4));
    // Three bytes cannot form whole UTF-16 units. The length has to be checked before the output
    // is assigned, or the caller would lose "keep".
    UnicodeString text = u"keep";
    EXPECT_THROW(BufferToString(bytes.data(), 3, &text), EKRUException);
    EXPECT_EQ(text, u"keep");
    try {
        BufferToWideString(bytes.data(), 3);
        FAIL();
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"Invalid input length");
    }

    // The BSTR overload replaces a string the caller owns, so the variable must hold a proper
    // value before the call. After a failure the old string is still there and still belongs to
    // the caller.
    com::BSTR bstr = com::SysAllocString(u"old");
    EXPECT_THROW(BufferToString(bytes.data(), 3, &bstr), EKRUException);
    EXPECT_EQ(com::WideStringFromBSTR(bstr), WideString(u"old"));
    BufferToString(bytes, &bstr); // the old one is freed (ASan)
    EXPECT_EQ(com::WideStringFromBSTR(bstr), WideString(u"A\u00E9"));
    com::SysFreeString(bstr);

    TKRUByteArray out;
    // No terminator is written: two units give exactly four bytes, and U+20AC becomes AC 20.
    StringToBuffer(UnicodeString(u"A\u20AC"), &out);
    EXPECT_EQ(out, (TKRUByteArray{0x41, 0x00, 0xAC, 0x20}));
    // Ansi bytes are copied without code page conversion, so 0x80 stays 0x80. The buffer shrinks
    // from four bytes to two, leaving nothing of its former content.
    StringToBuffer(AnsiString("\x80z"), &out);
    EXPECT_EQ(out, (TKRUByteArray{0x80, 'z'}));
    UnicodeString back;
    // The emoji is a surrogate pair, so this text has three units and six bytes. Both halves must
    // survive the copy.
    StringToBuffer(UnicodeString(u"\U0001F600x"), &out);
    BufferToString(out, &back);
    EXPECT_EQ(back, u"\U0001F600x");
}

TEST(Krustrutils, SplittingAndLines)
{
    rtl::TStringList list;
    // SplitString appends, so "old" stays in front. Ten characters in steps of 4 give pieces of 4,
    // 4 and 2, and an empty text adds no piece at all.
    list.Add(u"old");
    SplitString(u"0123456789", &list, 4);
    EXPECT_EQ(list.CommaText(), u"old,0123,4567,89");
    SplitString(u"", &list, 4);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_THROW(SplitString(u"abc", &list, 0), EKRUInvalidParameter);

    struct Case {
        UnicodeString text;
        std::vector<UnicodeString> lines;
    };
    // Only the pair CR LF ends a line; a single CR or LF stays in the text. A final CR LF closes
    // its line without opening an empty one, and the text stops at the first NUL, so "c" and "d"
    // are dropped.
    const Case cases[] = {
        {u"a\r\n\r\nb", {u"a", u"", u"b"}},
        {u"a\r\n", {u"a"}},
        {u"", {}},
        {u"\r\n", {u""}},
        {u"a\rb\nc", {u"a\rb\nc"}},
        {UnicodeString(std::u16string(u"a\r\nb\0c\r\nd", 9)), {u"a", u"b"}},
    };
    for (const auto& c : cases) {
        list.Clear();
        // Unlike SplitString, TextToStrings replaces what the list held, so this entry must be
        // gone.
        list.Add(u"stale");
        TextToStrings(c.text, &list);
        ASSERT_EQ(list.Count(), int(c.lines.size())) << c.text.ToUtf8();
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(list[int(i)], c.lines[i]);
    }
}

TEST(Krustrutils, Padding)
{
    // The width is a minimum: shorter text is filled on the right, longer text is never cut.
    EXPECT_EQ(PadString(UnicodeString(u"ab"), 5, u'.'), u"ab...");
    EXPECT_EQ(PadString(UnicodeString(u"abcdef"), 5, u'.'), u"abcdef");
    AnsiString padded;
    PadString(AnsiString("ab"), 4, '\xA0', &padded);
    EXPECT_EQ(padded.str(), "ab\xA0\xA0");
    EXPECT_EQ(PadString(AnsiString("ab"), 3, 'x').str(), "abx");

    TKRUByteArray five(5, 1);
    PadBuffer(&five, 3, 0xEE);
    EXPECT_EQ(five.size(), 5u);
    TKRUByteArray two(2, 1);
    PadBuffer(&two, 4, 0xEE);
    EXPECT_EQ(two, (TKRUByteArray{1, 1, 0xEE, 0xEE}));
    // The const overload pads a copy and leaves its source at one element, whereas the pointer
    // overload above grows the buffer in place.
    const TKRUByteArray source(1, 7);
    EXPECT_EQ(PadBuffer(source, 3, 0), (TKRUByteArray{7, 0, 0}));
    EXPECT_EQ(source.size(), 1u);
    // The size counts elements, not bytes.
    EXPECT_EQ(PadBuffer(std::vector<char16_t>{u'a'}, 2, u'b'), (std::vector<char16_t>{u'a', u'b'}));
}

TEST(Krustrutils, FormatStringEx)
{
    // Placeholders are replaced in turn over the whole text, so one brought in by an earlier
    // argument is replaced as well: "<_1>-<_2>" first becomes "x<_2>-<_2>", then "xy-y". Numbers
    // beyond the argument count stay as written.
    const UnicodeString args[] = {u"x<_2>", u"y"};
    EXPECT_EQ(FormatStringEx(u"<_1>-<_1>", args, 1), u"x<_2>-x<_2>");
    EXPECT_EQ(FormatStringEx(u"<_1>-<_2>-<_3>", args, 2), u"xy-y-<_3>");
    EXPECT_EQ(FormatStringEx(u"<_1>", args, 0), u"<_1>");
}

TEST(Krustrutils, EncodingMapping)
{
    EXPECT_EQ(EncodingFormatAsTEncoding(efUTF8), rtl::TEncoding::UTF8);
    EXPECT_EQ(EncodingFormatAsTEncoding(efBigEndianUnicode), rtl::TEncoding::BigEndianUnicode);
    EXPECT_EQ(EncodingFormatAsTEncoding(efUnicode), rtl::TEncoding::Unicode);
    EXPECT_EQ(EncodingFormatAsTEncoding(efDefault), rtl::TEncoding::Default);
    // A value outside the enumeration falls back to Default instead of failing.
    EXPECT_EQ(EncodingFormatAsTEncoding(TKRUEncodingFormat(42)), rtl::TEncoding::Default);
}

TEST(UTF, DecodeTable)
{
    struct Case {
        std::string bytes;
        int count;
        std::uint32_t first;
    };
    const Case cases[] = {
        {"\xE0\xA0\x80", 1, 0x800},
        {"\xE0\x80\x80", -1, 0},        // overlong
        {"\xED\x9F\xBF", 1, 0xD7FF},
        {"\xED\xA0\x80", -1, 0},        // surrogate
        {"\xF0\x90\x80\x80", 1, 0x10000},
        {"\xF0\x8F\xBF\xBF", -1, 0},    // overlong
        {"\xF4\x8F\xBF\xBF", 1, 0x10FFFF},
        {"\xF4\x90\x80\x80", -1, 0},    // above U+10FFFF
        {"\xF5\x80\x80\x80", -1, 0},
        {"\xC0\x80", -1, 0},
        {"\xC1\xBF", -1, 0},
        {"\xC2\x80", 1, 0x80},
        {"\x80", -1, 0},                // stray continuation
        {"\xC3\x28", -1, 0},            // bad continuation
        {"ab\xE2\x82", -1, 0},          // truncated after good bytes
        {"\x7F", 1, 0x7F},
    };
    for (const auto& c : cases) {
        std::uint32_t out[4] = {};
        // Starts at a value no row can produce, so a failed decode has to reset it to 0. That
        // holds even for "ab" followed by a cut sequence, where two characters were good.
        int used = 99;
        EXPECT_EQ(UTF8BufferToUTF32Buffer(c.bytes.data(), int(c.bytes.size()), out, 4, &used), c.count)
            << testing::PrintToString(c.bytes);
        if (c.count > 0) {
            EXPECT_EQ(out[0], c.first);
            EXPECT_EQ(used, int(c.bytes.size()));
        } else {
            EXPECT_EQ(used, 0);
        }
    }

    // A full output buffer is no error: decoding stops, and the consumed byte count tells the
    // caller where to go on.
    std::uint32_t two[2];
    int used = 0;
    EXPECT_EQ(UTF8BufferToUTF32Buffer("abc", 3, two, 2, &used), 2);
    EXPECT_EQ(used, 2);
    // A null output only counts the code points, and the consumed count may be null too.
    EXPECT_EQ(UTF8BufferToUTF32Buffer("abc", 3, nullptr, 0, nullptr), 3);
}

TEST(UTF, StringConversions)
{
    // The pair combines as 0x10000 + (0x40 << 10) + 0 = 0x20000. The UTF-32 result carries a
    // closing 0, so even an empty text gives one element.
    EXPECT_EQ(UTF16StringToUTF32String(u"\xD840\xDC00"), (TKRUUTF32String{0x20000, 0}));
    EXPECT_EQ(UTF16StringToUTF32String(u"\xD83D\xDE00"), (TKRUUTF32String{0x1F600, 0}));
    EXPECT_EQ(UTF16StringToUTF32String(u""), (TKRUUTF32String{0}));
    EXPECT_EQ(UTF32StringToUTF16String(TKRUUTF32String{0}), u"");
    EXPECT_EQ(UTF32StringToUTF16String(TKRUUTF32String{}), u"");
    // A lone surrogate passes from UTF-32 to UTF-16 unchanged, while the UTF-8 direction refuses
    // the same value in the table below.
    EXPECT_EQ(UTF32StringToUTF16String(TKRUUTF32String{0xD800, 0}), UnicodeString(u"\xD800"));
    // Without a terminator every element is kept.
    EXPECT_EQ(UTF32StringToUTF16String(TKRUUTF32String{'a', 'b'}), u"ab");
    EXPECT_EQ(UTF32StringToUTF8String(TKRUUTF32String{'a', 0x20AC, 0x10348, 0}).str(), "a\xE2\x82\xAC\xF0\x90\x8D\x88");

    struct Failure {
        std::function<void()> call;
        const char16_t* message;
    };
    // Bad UTF-16 input is reported as a UTF-32 failure even when the target is UTF-8, so the
    // message does not always name the target.
    const Failure failures[] = {
        {[] { UTF16StringToUTF32String(u"\xDC00"); }, u"Invalid UTF-32 conversion"},
        {[] { UTF16StringToUTF32String(u"a\xD800"); }, u"Invalid UTF-32 conversion"},
        {[] { UTF16StringToUTF32String(u"\xD800x"); }, u"Invalid UTF-32 conversion"},
        {[] { UTF32StringToUTF8String({0xD800, 0}); }, u"Invalid UTF-8 conversion"},
        {[] { UTF32StringToUTF8String({0x110000, 0}); }, u"Invalid UTF-8 conversion"},
        {[] { UTF32StringToUTF16String({0x110000, 0}); }, u"Invalid UTF-16 conversion"},
        {[] { UTF8StringToUTF16String(UTF8String(std::string("a\xC0\x80"))); }, u"Invalid UTF-8 conversion"},
        {[] { UTF8StringToUTF16String(UTF8String(std::string("ab\xE2\x82"))); }, u"Invalid UTF-8 conversion"},
        {[] { UTF16StringToUTF8String(u"ab\xDC00"); }, u"Invalid UTF-32 conversion"},
        {[] { UTF16BufferToUTF8Buffer(u"\xD800", 1, nullptr); }, u"Invalid UTF-32 conversion"},
        {[] { UTF8BufferToUTF16Buffer("\xF5\x80\x80\x80", 4, nullptr); }, u"Invalid UTF-8 conversion"},
    };
    for (const auto& f : failures) {
        try {
            f.call();
            ADD_FAILURE() << "no exception for " << UnicodeString(f.message).ToUtf8();
        } catch (const EKRUException& e) {
            EXPECT_EQ(e.Message, f.message);
        }
    }

    const UnicodeString samples[] = {u"", u"plain", u"caf\u00E9 \u20AC", u"\U0001F600\uFFFF\u0800", u"\U0010FFFF"};
    for (const auto& s : samples)
        EXPECT_EQ(UTF8StringToUTF16String(UTF16StringToUTF8String(s)), s);

    // Into a caller's buffer: measured first, then written to the byte,
    // across the decoder's inner steps of 64 code points.
    std::u16string text(u"\u00E9\U0001F600a");
    // Seven doublings give 128 groups of three code points, each 2 + 4 + 1 = 7 bytes long. As 64
    // is not a multiple of 3, the step borders fall at different places within a group.
    for (int i = 0; i < 7; ++i)
        text += text;
    const std::size_t bytes = UTF16BufferToUTF8Buffer(text.data(), text.size(), nullptr);
    ASSERT_EQ(bytes, 128u * 7);
    // The extra '#' is a guard: it survives only if exactly the measured number of bytes is
    // written, without a terminator.
    std::string utf8(bytes + 1, '#');
    EXPECT_EQ(UTF16BufferToUTF8Buffer(text.data(), text.size(), utf8.data()), bytes);
    EXPECT_EQ(utf8.back(), '#');
    utf8.pop_back();
    EXPECT_EQ(utf8, UTF16StringToUTF8String(UnicodeString(text)).str());
    std::u16string back(UTF8BufferToUTF16Buffer(utf8.data(), utf8.size(), nullptr) + 1, u'#');
    EXPECT_EQ(UTF8BufferToUTF16Buffer(utf8.data(), utf8.size(), back.data()), text.size());
    EXPECT_EQ(back.back(), u'#');
    back.pop_back();
    EXPECT_EQ(back, text);
}
