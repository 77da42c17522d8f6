#include "foundation/Krubase64.h"
#include "foundation/kruCoreExceptions.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

using namespace Nkruaf;
using rtl::AnsiString;

TEST(Base64, Rfc4648Vectors)
{
    struct Case {
        std::string plain, encoded, decoded; // decoded keeps the padding's zero bytes
    };
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", std::string("f\0\0", 3)},
        {"fo", "Zm8=", std::string("fo\0", 3)},
        {"foo", "Zm9v", "foo"},
        {"foob", "Zm9vYg==", std::string("foob\0\0", 6)},
        {"fooba", "Zm9vYmE=", std::string("fooba\0", 6)},
        {"foobar", "Zm9vYmFy", "foobar"},
        {std::string("\xFB\xFF\x00", 3), "+/8A", std::string("\xFB\xFF\x00", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(EncodeBase64(AnsiString(c.plain)).str(), c.encoded);
        EXPECT_EQ(DecodeBase64(AnsiString(c.encoded)).str(), c.decoded);

        TKRUByteArray encoded{'s', 't', 'a', 'l', 'e'};
        EncodeBase64(TKRUByteArray(c.plain.begin(), c.plain.end()), &encoded);
        EXPECT_EQ(encoded, TKRUByteArray(c.encoded.begin(), c.encoded.end()));
        TKRUByteArray decoded{'s', 't', 'a', 'l', 'e'};
        DecodeBase64(encoded, &decoded);
        EXPECT_EQ(decoded, TKRUByteArray(c.decoded.begin(), c.decoded.end()));
    }
}

TEST(Base64, Sizes)
{
    const unsigned int encoded[][2] = {{0, 0}, {1, 4}, {3, 4}, {4, 8}, {3221225469u, 4294967292u}};
    for (const auto& c : encoded)
        EXPECT_EQ(GetEncodedBase64Size(c[0]), c[1]) << c[0];
    EXPECT_THROW(GetEncodedBase64Size(3221225470u), EKRUInvalidParameter);
    EXPECT_THROW(GetEncodedBase64Size(std::numeric_limits<unsigned int>::max()), EKRUInvalidParameter);

    const unsigned int decoded[][2] = {{0, 0}, {4, 3}, {5, 6}, {8, 6}};
    for (const auto& c : decoded)
        EXPECT_EQ(GetDecodedBase64Size(c[0]), c[1]) << c[0];
}

TEST(Base64, LengthNotMultipleOfFourRaisesAndLeavesOutput)
{
    AnsiString text("untouched");
    TKRUByteArray vector{1, 2};
    for (const char* input : {"Zm9vY", "Z", "Zm9"}) {
        try {
            DecodeBase64(AnsiString(input), &text);
            FAIL() << input;
        } catch (const EKRUException& e) {
            EXPECT_EQ(e.Message, u"Invalid input length");
        }
        EXPECT_THROW(DecodeBase64(TKRUByteArray(input, input + std::char_traits<char>::length(input)), &vector),
                     EKRUException);
    }
    EXPECT_EQ(text.str(), "untouched");
    EXPECT_EQ(vector, TKRUByteArray({1, 2}));
}

TEST(Base64, CharactersOutsideTheAlphabetCountAsZero)
{
    // Every byte value is safe to decode; "A" is the character of 0.
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/')
            continue;
        const std::string odd(4, char(c));
        EXPECT_EQ(DecodeBase64(AnsiString(odd)).str(), std::string(3, '\0')) << c;
    }
}

TEST(Base64, RoundTripOfWholeGroups)
{
    std::mt19937 rng(7);
    for (int n = 0; n <= 300; n += 3) {
        TKRUByteArray data(n);
        for (auto& b : data)
            b = static_cast<unsigned char>(rng());
        TKRUByteArray encoded, decoded;
        EncodeBase64(data, &encoded);
        DecodeBase64(encoded, &decoded);
        ASSERT_EQ(decoded, data) << n;
    }
}
