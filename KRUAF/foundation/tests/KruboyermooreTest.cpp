/*
 * Checks a byte-pattern searcher that returns the offset of the first or last match in a block of
 * data, or -1 when there is none. Helpers turn strings into byte pointers and build a ready
 * searcher, so the tests can compare plain offsets. Hand-written cases cover the edges, and random
 * texts are compared with the standard library's own searches. A pattern has to be set before
 * either search, which raises otherwise; the last tests cover this and the independence of copies.
 */
#include "foundation/Kruboyermoore.h"
#include "foundation/kruCoreExceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>

using namespace Nkruaf;

namespace {

// The pointer is valid only while the string lives. Callers pass the size separately, since the
// data may contain zero bytes.
const unsigned char* bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

TKRUBoyerMoore searcher(const std::string& pattern, bool caseSensitive = true)
{
    TKRUBoyerMoore bm;
    bm.SetPattern(bytes(pattern), int(pattern.size()));
    // The flag is set after the pattern, so the tests rely on it taking effect without another
    // SetPattern. The pattern string is often a temporary that is gone before the search, so the
    // searcher must keep its own bytes.
    bm.CaseSensitive = caseSensitive;
    return bm;
}

int forward(const TKRUBoyerMoore& bm, const std::string& data)
{
    return bm.FindForward(bytes(data), int(data.size()));
}

int backward(const TKRUBoyerMoore& bm, const std::string& data)
{
    return bm.FindBackward(bytes(data), int(data.size()));
}

} // namespace

TEST(TKRUBoyerMoore, FindsInBothDirections)
{
    struct Case {
        std::string pattern, data;
        bool caseSensitive;
        int first, last;
    };
    // "[" and "{" are 91 and 123, which differ by 32 just like the two cases of a letter, so
    // folding by that bit alone would wrongly match them. In the row with "xa\0bA\0B" the matches
    // start at 1 and, with case ignored, at 4.
    const Case cases[] = {
        {"ABC", "xxABCxxABC", true, 2, 7},
        {"ABC", "xxABCx", true, 2, 2},
        {"abc", "xxABCx", false, 2, 2},
        {"abc", "xxABCx", true, -1, -1},
        {"a", "bab", true, 1, 1},
        {"ABC", "ABC", true, 0, 0},
        {"ABC", "AB", true, -1, -1},
        {"ABC", "xAB", true, -1, -1},      // would need one byte beyond the data
        {"BC", "BCx", true, 0, 0},
        {std::string("a\0b", 3), std::string("xa\0bA\0B", 7), false, 1, 4},
        {std::string("a\0b", 3), std::string("xa\0cA\0B", 7), true, -1, -1},
        {"[", "{", false, -1, -1},         // only letters fold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " in " + c.data);
        const TKRUBoyerMoore bm = searcher(c.pattern, c.caseSensitive);
        EXPECT_EQ(forward(bm, c.data), c.first);
        EXPECT_EQ(backward(bm, c.data), c.last);
    }
}

TEST(TKRUBoyerMoore, SearchFromAnOffsetIsRelativeToIt)
{
    const TKRUBoyerMoore bm = searcher("ABC");
    const std::string data = "xxABCxxABC";
    // The search sees only "xxABC", so the result is 2 and not 7, the offset in the full string.
    EXPECT_EQ(bm.FindForward(bytes(data) + 5, 5), 2);
}

TEST(TKRUBoyerMoore, AgreesWithStdSearchOnRandomData)
{
    std::mt19937 rng(12345);
    // A small alphabet with a zero byte and both cases of a letter gives
    // many near matches.
    const unsigned char alphabet[] = {0, 'a', 'A', 'b', 'B', '['};
    auto randomText = [&](size_t n) {
        std::string s(n, '\0');
        for (char& ch : s)
            ch = char(alphabet[rng() % sizeof alphabet]);
        return s;
    };
    // Taking unsigned char parameters keeps bytes above 127 from reaching tolower as negative
    // values, which it does not accept.
    auto fold = [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); };

    for (int round = 0; round < 3000; ++round) {
        // The pattern has 1 to 5 bytes, as an empty one is rejected. The data has 0 to 39, so it
        // may be empty or shorter than the pattern.
        const std::string pattern = randomText(1 + rng() % 5);
        const std::string data = randomText(rng() % 40);
        for (bool caseSensitive : {true, false}) {
            const TKRUBoyerMoore bm = searcher(pattern, caseSensitive);
            auto first = caseSensitive ? std::search(data.begin(), data.end(), pattern.begin(), pattern.end())
                                       : std::search(data.begin(), data.end(), pattern.begin(), pattern.end(), fold);
            auto last = caseSensitive ? std::find_end(data.begin(), data.end(), pattern.begin(), pattern.end())
                                      : std::find_end(data.begin(), data.end(), pattern.begin(), pattern.end(), fold);
            // The end iterator can only mean "not found", because a match of a non-empty pattern
            // cannot start there.
            const int expectedFirst = first == data.end() ? -1 : int(first - data.begin());
            const int expectedLast = last == data.end() ? -1 : int(last - data.begin());
            ASSERT_EQ(forward(bm, data), expectedFirst) << round << (caseSensitive ? " cs" : " ci");
            ASSERT_EQ(backward(bm, data), expectedLast) << round << (caseSensitive ? " cs" : " ci");
        }
    }
}

TEST(TKRUBoyerMoore, BadPatternsRaise)
{
    TKRUBoyerMoore bm;
    const std::string data = "xxABC";
    try {
        forward(bm, data);
        FAIL() << "no exception";
    } catch (const EKRUBoyerMooreException& e) {
        EXPECT_EQ(e.Message, u"Search pattern not defined");
    }
    EXPECT_THROW(backward(bm, data), EKRUBoyerMooreException);

    bm = searcher("ABC");
    try {
        // The pointer is valid, so the zero length is the only reason to refuse the call.
        bm.SetPattern(bytes(data), 0);
        FAIL() << "no exception";
    } catch (const EKRUBoyerMooreException& e) {
        EXPECT_EQ(e.Message, u"Invalid search pattern length");
    }
    // The previous pattern and tables stay.
    EXPECT_EQ(bm.GetPattern(), TKRUByteArray({'A', 'B', 'C'}));
    EXPECT_EQ(forward(bm, data), 2);
}

TEST(TKRUBoyerMoore, CopiesAreIndependent)
{
    TKRUBoyerMoore a = searcher("AB");
    TKRUBoyerMoore b = a;
    b.SetPattern(bytes("xy"), 2);
    b.CaseSensitive = false;
    // Still finds "AB" after the copy got another pattern, so the two objects cannot be sharing
    // their search tables.
    EXPECT_EQ(forward(a, "..AB"), 2);
    EXPECT_EQ(forward(b, "..XY"), 2);
    // The swap has to exchange the case flag together with the pattern; otherwise the lower-case
    // "xy" would no longer match "XY" in a.
    a.Swap(b);
    EXPECT_EQ(forward(a, "..XY"), 2);
    EXPECT_FALSE(a.CaseSensitive);
    EXPECT_TRUE(b.CaseSensitive);
}
