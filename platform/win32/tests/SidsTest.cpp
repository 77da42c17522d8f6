/*
 * Checks the conversion of security identifiers between text and binary form. Most cases go from
 * text to a SID and back, so one table covers both the parser and the printer, including the
 * spelling the printer settles on. A separate test compares the bytes themselves, since a round
 * trip would not notice a layout that is wrong in both directions. The caller frees both the SID
 * and the text with LocalFree.
 */
#include "win32/Sids.h"

#include "win32/Errors.h"
#include "win32/Heap.h"
#include "win32/SecurityDescriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace win32;

namespace {

// The text of a SID read from text, or "error <code>".
std::u16string RoundTrip(const char16_t* text)
{
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(text, &sid))
        return u"error " + std::u16string(1, char16_t(u'0' + GetLastError() % 10));
    LPWSTR back = nullptr;
    const BOOL converted = ConvertSidToStringSidW(sid, &back);
    // Freed before the result is looked at, so both ways out release it.
    LocalFree(sid);
    if (!converted)
        return u"unprintable";
    // Copied first, because the text is gone after LocalFree.
    std::u16string result(back);
    LocalFree(back);
    return result;
}

TEST(SidsTest, TextsRoundTrip)
{
    // Several rows sit on a limit. Fifteen sub-authorities pass and sixteen fail; 4294967296 is
    // one more than 32 bits hold, and 0x1000000000000 one more than the 48 bits of the authority.
    // Hexadecimal input comes back in decimal (0x220 is 544), except for an authority too large
    // for 32 bits. The leading s may be lower case, an alias such as BA may not.
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"S-1-1-0", u"S-1-1-0"},
        {u"S-1-5-32-544", u"S-1-5-32-544"},
        {u"s-1-5-18", u"S-1-5-18"},
        {u"S-1-22-1-1000", u"S-1-22-1-1000"},
        {u"S-1-5-0x20-0x220", u"S-1-5-32-544"},
        {u"S-1-0x123456789ABC-7", u"S-1-0x123456789ABC-7"},
        {u"S-1-5-21-1-2-3-4-5-6-7-8-9-10-11-12-13-14", u"S-1-5-21-1-2-3-4-5-6-7-8-9-10-11-12-13-14"},
        {u"BA", u"S-1-5-32-544"},
        {u"WD", u"S-1-1-0"},
        // ERROR_INVALID_SID (1337) ends in 7.
        {u"", u"error 7"},
        {u"S-1", u"error 7"},
        {u"S-1-5", u"error 7"},
        {u"S-2-5-32", u"error 7"},
        {u"S-1-5-x", u"error 7"},
        {u"S-1-5-32-", u"error 7"},
        {u"S-1--32", u"error 7"},
        {u"X-1-5-32", u"error 7"},
        {u"S-1-5-4294967296", u"error 7"},
        {u"S-1-0x1000000000000-1", u"error 7"},
        {u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", u"error 7"},
        {u"ba", u"error 7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundTrip(c.text), c.expected) << std::u16string(c.text).size();
}

TEST(SidsTest, BinaryLayoutAndBadArguments)
{
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(u"S-1-5-32-544", &sid));
    // Revision 1, two sub-authorities, the authority 5 in six bytes with the highest first, then
    // each sub-authority with its lowest byte first: 544 is 0x20 + 2 * 256.
    const BYTE expected[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
    ASSERT_EQ(GetLengthSid(sid), sizeof expected);
    EXPECT_EQ(std::memcmp(sid, expected, sizeof expected), 0);
    LocalFree(sid);

    LPWSTR text = nullptr;
    EXPECT_FALSE(ConvertSidToStringSidW(nullptr, &text));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The count of 1 fits the 12 bytes, so only the revision, 2, is wrong.
    BYTE bad[] = {2, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_FALSE(ConvertSidToStringSidW(bad, &text));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
    EXPECT_FALSE(ConvertStringSidToSidW(nullptr, &sid));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
