/*
 * Checks the conversions between bytes and UTF-16 for the ANSI code page, UTF-8 and UTF-7, and the
 * codec that carries file names through UTF-16. Many tests go through two helpers that ask for the
 * length first and convert second, so both forms of a call must agree on the size. The others call
 * the API directly to pin down buffer limits, flags and error codes. GetLastError is read straight
 * after the call that failed, because a later call may replace the code.
 */
#include "win32/CodePages.h"
#include "win32/Errors.h"

#include <gtest/gtest.h>

#include <string>

using namespace win32;

namespace {

// Returns an empty string both for empty input and for a failed conversion, since each gives a
// length of 0.
std::u16string toWide(UINT cp, const std::string& s, DWORD flags = 0)
{
    int n = MultiByteToWideChar(cp, flags, s.data(), int(s.size()), nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    if (n > 0)
        MultiByteToWideChar(cp, flags, s.data(), int(s.size()), out.data(), n);
    return out;
}

// Callers pass usedDefault only with CP_ACP: Windows refuses the pointer for UTF-8 and UTF-7.
std::string toBytes(UINT cp, const std::u16string& s, BOOL* usedDefault = nullptr)
{
    int n = WideCharToMultiByte(cp, 0, s.data(), int(s.size()), nullptr, 0, nullptr, usedDefault);
    std::string out(size_t(n), '\0');
    if (n > 0)
        WideCharToMultiByte(cp, 0, s.data(), int(s.size()), out.data(), n, nullptr, usedDefault);
    return out;
}

} // namespace

TEST(CodePages, AnsiRoundTripsAllBytes)
{
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int b = 0; b < 256; ++b) {
        std::string byte(1, char(b));
        std::u16string wide = toWide(CP_ACP, byte);
        ASSERT_EQ(wide.size(), 1u) << b;
        EXPECT_EQ(toBytes(CP_ACP, wide), byte) << b;
    }
}

TEST(CodePages, AnsiTable)
{
    struct Case { unsigned char byte; char16_t unicode; };
    // Windows-1252 assigns no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D. They map to the
    // control characters of the same value, without which the round trip of all 256 bytes would
    // fail.
    const Case cases[] = {
        {0x41, u'A'}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F},
        {0x90, 0x0090}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
    for (const auto& c : cases)
        EXPECT_EQ(toWide(CP_ACP, std::string(1, char(c.byte))), std::u16string(1, c.unicode)) << int(c.byte);
}

TEST(CodePages, UnmappableBecomesQuestionMark)
{
    BOOL usedDefault = FALSE;
    // U+1F600 is a surrogate pair, two UTF-16 units, yet must give one question mark and not two.
    EXPECT_EQ(toBytes(CP_ACP, u"a\u4E2Db\U0001F600c", &usedDefault), "a?b?c");
    EXPECT_EQ(usedDefault, TRUE);
}

TEST(CodePages, Utf8EdgeCodePoints)
{
    // These are the first and last code points of each UTF-8 length: one byte ends at U+007F, two
    // at U+07FF, three at U+FFFF and four at U+10FFFF.
    const std::u16string samples[] = {u"\u007F", u"\u0080", u"\u07FF", u"\u0800", u"\uFFFF",
                                      u"\U00010000", u"\U0010FFFF", u"é€𝄞"};
    for (const auto& s : samples)
        EXPECT_EQ(toWide(CP_UTF8, toBytes(CP_UTF8, s)), s);
}

TEST(CodePages, InvalidUtf8)
{
    // In order: two overlong forms of the slash, the surrogate U+D800, a value above U+10FFFF, a
    // lone continuation byte, a sequence cut short and a byte that UTF-8 never uses.
    const std::string invalid[] = {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                   "\x80", "\xE2\x82", "\xFF"};
    for (const auto& s : invalid) {
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), nullptr, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
        std::u16string replaced = toWide(CP_UTF8, s);
        EXPECT_NE(replaced.find(u'\uFFFD'), std::u16string::npos);
    }
}

TEST(CodePages, BufferRules)
{
    char16_t buf[2];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4); // counts the NUL
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, buf, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // A length of 0 is an error, not an empty text; only -1 means "up to the NUL".
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, buf, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// A buffer with room for the worst case is written directly; it must get
// what an exactly sized one gets.
TEST(CodePages, RoomyBufferGetsTheSameResult)
{
    const std::string bytes[] = {"plain", "caf\xE9 \x80\x81", "bad\xFF\xC0\xAFutf8", "\xE2\x82"};
    for (UINT cp : {UINT(CP_ACP), UINT(CP_UTF8)})
        for (const auto& s : bytes) {
            // One unit per byte is enough: three UTF-8 bytes give one unit and four give two.
            std::u16string roomy(s.size(), u'\0');
            roomy.resize(size_t(MultiByteToWideChar(cp, 0, s.data(), int(s.size()), roomy.data(), int(roomy.size()))));
            EXPECT_EQ(roomy, toWide(cp, s)) << cp << " " << s;
        }
    const std::u16string texts[] = {u"plain", u"caf\u00E9\u20AC", u"a\u4E2D\U0001F600", u"lone\xD800x\xDC00"};
    for (UINT cp : {UINT(CP_ACP), UINT(CP_UTF8)})
        for (const auto& s : texts) {
            // Three bytes per unit is enough: U+20AC takes three, and a surrogate pair takes four
            // for its two units.
            std::string roomy(s.size() * 3, '\0');
            BOOL usedDefault = FALSE, usedDefaultExact = FALSE;
            BOOL* used = cp == CP_ACP ? &usedDefault : nullptr;
            roomy.resize(size_t(WideCharToMultiByte(cp, 0, s.data(), int(s.size()), roomy.data(), int(roomy.size()),
                                                    nullptr, used)));
            EXPECT_EQ(roomy, toBytes(cp, s, cp == CP_ACP ? &usedDefaultExact : nullptr)) << cp;
            // For UTF-8 both flags keep their initial FALSE, so this compares something only for
            // CP_ACP.
            EXPECT_EQ(usedDefault, usedDefaultExact);
        }
}

TEST(CodePages, FileNameCodecRoundTrip)
{
    const std::string names[] = {"plain.au", "caf\xC3\xA9", "bad\xFF\xFEname", "\x80", "half\xE2\x82",
                                 "\xED\xA0\x80surrogate-bytes", "\xF0\x9D\x84\x9E"};
    for (const auto& name : names)
        EXPECT_EQ(PathToNative(PathFromNative(name)), name);
    EXPECT_EQ(PathFromNative("caf\xC3\xA9"), u"café");
    // A byte that is not valid UTF-8 becomes a lone low surrogate, 0xDC00 + 0xFF = 0xDCFF. Valid
    // UTF-8 never decodes to one, so the way back is unambiguous.
    EXPECT_EQ(PathFromNative("a\xFF"), u"a\xDCFF");
}

TEST(CodePages, Utf7)
{
    struct Case {
        std::u16string text;
        std::string utf7;
    };
    // A base64 run closes with a minus at the end of the text or before a literal minus; a space
    // or a full stop closes it alone. U+263A is 001001 100011 101000 in groups of six bits, which
    // gives "Jjo".
    const Case cases[] = {
        {u"Hi Mom -\u263A-!", "Hi Mom -+Jjo--+ACE-"},
        {u"1 + 1 = 2", "1 +- 1 +AD0 2"},
        {u"\u65E5\u672C\u8A9E", "+ZeVnLIqe-"},
        {u"\U0001F600", "+2D3eAA-"},
        {u"A\u2262\u0391.", "A+ImIDkQ."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toBytes(CP_UTF7, c.text), c.utf7);
        EXPECT_EQ(toWide(CP_UTF7, c.utf7), c.text);
    }
    // Broken base64 is replaced, not fatal; flags are not allowed.
    EXPECT_NE(toWide(CP_UTF7, "a+\x80-b").find(u'\uFFFD'), std::u16string::npos);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF7, MB_ERR_INVALID_CHARS, "a", 1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}
