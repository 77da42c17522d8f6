/*
 * Checks the shared TEncoding objects: the bytes they write, the text they read back and the byte
 * order marks they report or recognise. One sample text runs through a table of encodings, and the
 * other tests cover malformed bytes, ranges within a buffer and detection from the first bytes.
 * Detection hands back one of the shared pointers, so results are compared by address.
 */
#include "rtl/Encoding.h"

#include <gtest/gtest.h>

using namespace rtl;

TEST(Encoding, BytesOfEachSharedEncoding)
{
    struct Case {
        const char* name;
        TEncoding* encoding;
        TBytes bytes;     // of u"A\u00E9\u20AC\U0001F600"
        TBytes preamble;
        const char16_t* back; // GetString of bytes
    };
    // The four characters take one, two, three and four bytes in UTF-8; the last is a surrogate
    // pair, D83D DE00, in UTF-16.
    const char16_t* text = u"A\u00E9\u20AC\U0001F600";
    // An encoding that lacks a character writes one question mark for it, even for the surrogate
    // pair, so back differs from text in those rows.
    const Case cases[] = {
        {"ASCII", TEncoding::ASCII, {'A', '?', '?', '?'}, {}, u"A???"},
        {"Default", TEncoding::Default, {'A', 0xE9, 0x80, '?'}, {}, u"A\u00E9\u20AC?"},
        {"UTF8", TEncoding::UTF8, {'A', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, {0xEF, 0xBB, 0xBF}, text},
        {"Unicode", TEncoding::Unicode, {'A', 0, 0xE9, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}, {0xFF, 0xFE}, text},
        {"BigEndianUnicode", TEncoding::BigEndianUnicode, {0, 'A', 0, 0xE9, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00}, {0xFE, 0xFF}, text},
        {"UTF7", TEncoding::UTF7, {'A', '+', 'A', 'O', 'k', 'g', 'r', 'N', 'g', '9', '3', 'g', 'A', '-'}, {}, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encoding->GetBytes(text), c.bytes);
        EXPECT_EQ(c.encoding->GetString(c.bytes), UnicodeString(c.back));
        EXPECT_EQ(c.encoding->GetPreamble(), c.preamble);
        EXPECT_TRUE(c.encoding->GetBytes(u"").empty());
        EXPECT_EQ(c.encoding->GetString(TBytes{}), UnicodeString());
    }
}

TEST(Encoding, BadInputIsReplacedNotLost)
{
    EXPECT_EQ(TEncoding::UTF8->GetString(TBytes{'a', 0xFF, 'b'}), UnicodeString(u"a\uFFFDb"));
    EXPECT_EQ(TEncoding::ASCII->GetString(TBytes{'a', 0xE9}), UnicodeString(u"a?"));
    // The third byte is half a UTF-16 unit and yields no character.
    EXPECT_EQ(TEncoding::Unicode->GetString(TBytes{'a', 0, 'b'}), UnicodeString(u"a"));
}

TEST(Encoding, GetStringOfARange)
{
    const TBytes b{0xEF, 0xBB, 0xBF, 'h', 'i'};
    EXPECT_EQ(TEncoding::UTF8->GetString(b, 3, 2), UnicodeString(u"hi"));
    // An empty range may start at the end of the buffer, index 5, but not beyond it.
    EXPECT_EQ(TEncoding::UTF8->GetString(b, 5, 0), UnicodeString());
    EXPECT_THROW(TEncoding::UTF8->GetString(b, 4, 2), EEncodingError);
    EXPECT_THROW(TEncoding::UTF8->GetString(b, -1, 1), EEncodingError);
    EXPECT_THROW(TEncoding::UTF8->GetString(b, 6, 0), EEncodingError);
}

TEST(Encoding, GetBufferEncodingFindsTheByteOrderMark)
{
    struct Case {
        TBytes buffer;
        TEncoding* found;
        int length;
    };
    const Case cases[] = {
        {{0xEF, 0xBB, 0xBF, 'x'}, TEncoding::UTF8, 3},
        {{0xFF, 0xFE, 'x', 0}, TEncoding::Unicode, 2},
        {{0xFE, 0xFF, 0, 'x'}, TEncoding::BigEndianUnicode, 2},
        {{0xEF, 0xBB}, TEncoding::Default, 0},
        {{}, TEncoding::Default, 0},
    };
    for (const Case& c : cases) {
        // A null pointer asks for detection; with an encoding already given, only that encoding's
        // own mark is looked for.
        TEncoding* e = nullptr;
        EXPECT_EQ(TEncoding::GetBufferEncoding(c.buffer, e), c.length);
        EXPECT_EQ(e, c.found);
    }
    TEncoding* given = TEncoding::Unicode;
    EXPECT_EQ(TEncoding::GetBufferEncoding(TBytes{0xEF, 0xBB, 0xBF}, given), 0);
    EXPECT_EQ(given, TEncoding::Unicode);
    given = TEncoding::UTF8;
    EXPECT_EQ(TEncoding::GetBufferEncoding(TBytes{0xEF, 0xBB, 0xBF}, given), 3);
}
