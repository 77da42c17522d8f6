/*
 * Checks the Variant type from construction to release. Tables of values first fix which type tag
 * each C++ type receives and how it reads as text, then conversions are tried both where they
 * succeed and where they raise. Later tests cover arrays, which are copied by value and convert
 * elements to their declared type, OLE text, and interface pointers. The interface tests use small
 * counting fakes on the stack, so reference counts can be read directly.
 */
#include "rtl/Variant.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rtl;

TEST(Variant, TypesOfConstructedValues)
{
    // The C++ type of the constructor argument decides the tag, hence the explicit casts in the
    // rows: an uncast 200 would be an Integer, not a Byte.
    struct Case {
        Variant value;
        TVarType type;
        const char* text;
    } cases[] = {
        {Variant(), varEmpty, ""},
        {Null(), varNull, ""},
        {Variant(true), varBoolean, "True"},
        {Variant(std::int8_t(-5)), varShortInt, "-5"},
        {Variant(std::uint8_t(200)), varByte, "200"},
        {Variant(std::int16_t(-300)), varSmallint, "-300"},
        {Variant(std::uint16_t(60000)), varWord, "60000"},
        {Variant(42), varInteger, "42"},
        {Variant(4000000000u), varLongWord, "4000000000"},
        {Variant(std::int64_t(-1) << 40), varInt64, "-1099511627776"},
        {Variant(UINT64_MAX), varUInt64, "18446744073709551615"},
        {Variant(0.1f), varSingle, "0.1"},
        {Variant(2.5), varDouble, "2.5"},
        {Variant(Currency(1.5)), varCurrency, "1.5"},
        {Variant(EncodeDate(2024, 2, 29)), varDate, "2/29/2024"},
        {Variant(UnicodeString(u"caf\u00e9")), varUString, "caf\u00e9"},
        {Variant(AnsiString("ansi")), varString, "ansi"},
        {Variant(WideString(u"wide")), varOleStr, "wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VarType(c.value), c.type);
        EXPECT_EQ(VarToStr(c.value), UnicodeString(c.text));
    }
    EXPECT_TRUE(VarIsNull(Null()));
    EXPECT_TRUE(VarIsEmpty(Unassigned()));
    EXPECT_FALSE(VarIsEmpty(Null()));
}

TEST(Variant, NumericConversions)
{
    // True converts to -1, all bits set, and not to 1; the Double conversion below keeps the same
    // value.
    EXPECT_EQ(Variant(true).ToInt(), -1);
    EXPECT_EQ(Variant(false).ToInt(), 0);
    EXPECT_EQ(Variant().ToInt(), 0);
    EXPECT_EQ(Variant(u" 17").ToInt(), 17);
    EXPECT_EQ(Variant(u"2.5").ToInt(), 2); // rounded half to even
    EXPECT_EQ(Variant(3.5).ToInt(), 4);
    // A tie goes to the even neighbour for Currency too: 2.5 gives 2, while 3.5 above gives 4.
    EXPECT_EQ(Variant(Currency(2.5)).ToInt64(), 2);
    EXPECT_DOUBLE_EQ(Variant(u"1.25").ToDouble(), 1.25);
    EXPECT_DOUBLE_EQ(Variant(true).ToDouble(), -1.0);
    EXPECT_EQ(Variant(u"1.5").ToCurrency().Val, 15000);
    // The largest unsigned 64-bit value does not fit a signed one, so the text cannot be read by
    // way of int64.
    EXPECT_EQ(Variant(u"18446744073709551615").ToUInt64(), UINT64_MAX);
    EXPECT_EQ(Variant(7).ToDateTime().Val, 7.0);

    EXPECT_TRUE(Variant(u"true").ToBool());
    EXPECT_FALSE(Variant(u"False").ToBool());
    // Text other than the two Boolean words is read as a number, and nonzero means true.
    EXPECT_TRUE(Variant(u"-1").ToBool());
    // The fraction counts: rounding to an integer first would give 0 and therefore false.
    EXPECT_TRUE(Variant(0.5).ToBool());
    EXPECT_FALSE(Variant(0).ToBool());

    EXPECT_EQ(VarType(VarAsType(Variant(u"12"), varSmallint)), varSmallint);
    EXPECT_EQ(VarAsType(Variant(u"12"), varSmallint).ToInt(), 12);
    EXPECT_EQ(VarToStr(VarAsType(Variant(true), varUString)), u"True");
}

TEST(Variant, FailedConversionsRaise)
{
    struct Case {
        const char* what;
        // Wraps the conversion so that it runs inside the try block below and not while the table
        // is being built.
        std::function<void()> convert;
        const char* message;
    } casts[] = {
        {"null to integer", [] { Null().ToInt(); }, "Could not convert variant of type (Null) into type (Integer)"},
        {"null to text", [] { Null().ToString(); },
         "Could not convert variant of type (Null) into type (UnicodeString)"},
        {"word to double", [] { Variant(u"abc").ToDouble(); },
         "Could not convert variant of type (UnicodeString) into type (Double)"},
        {"word to bool", [] { Variant(AnsiString("yes")).ToBool(); },
         "Could not convert variant of type (String) into type (Boolean)"},
        {"array to text", [] { VarArrayCreate({0, 1}, varVariant).ToString(); },
         "Could not convert variant of type (Array Variant) into type (UnicodeString)"},
    };
    for (const auto& c : casts) {
        SCOPED_TRACE(c.what);
        try {
            c.convert();
            // Reached only if the conversion did not throw; without it such a row would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const EVariantTypeCastError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A value of a convertible type that does not fit raises the overflow error, not the cast
    // error: 300 exceeds a Byte's 255, and -1 has no unsigned form.
    EXPECT_THROW(Variant(std::int64_t(1) << 40).ToInt(), EVariantOverflowError);
    EXPECT_THROW(VarAsType(Variant(300), varByte), EVariantOverflowError);
    EXPECT_THROW(Variant(-1).ToUInt64(), EVariantOverflowError);
    EXPECT_THROW(Variant(1e300).ToInt64(), EVariantOverflowError);
}

TEST(Variant, ArraysHaveBoundsAndTypedElements)
{
    // Bounds come as low and high pairs, both inclusive, so {1, 3} makes three elements.
    // Dimensions are numbered from 1.
    Variant list = VarArrayCreate({1, 3}, varVariant);
    EXPECT_TRUE(VarIsArray(list));
    EXPECT_EQ(VarType(list), varArray | varVariant);
    EXPECT_EQ(VarArrayDimCount(list), 1);
    EXPECT_EQ(VarArrayLowBound(list, 1), 1);
    EXPECT_EQ(VarArrayHighBound(list, 1), 3);
    EXPECT_TRUE(VarIsEmpty(list.GetElement({2})));
    list.PutElement(u"two", {2});
    list.PutElement(3, {3});

    Variant copy = list; // arrays are values: the copy is independent
    list.PutElement(u"changed", {2});
    EXPECT_EQ(VarToStr(copy.GetElement({2})), u"two");
    EXPECT_EQ(VarType(copy.GetElement({3})), varInteger);
    // Indexes just outside either bound raise the same error as a wrong number of indexes.
    EXPECT_THROW(list.GetElement({0}), EVariantBadIndexError);
    EXPECT_THROW(list.GetElement({4}), EVariantBadIndexError);
    EXPECT_THROW(list.GetElement({1, 1}), EVariantBadIndexError);

    // Two pairs make two dimensions, 0..1 by 10..12, which is six elements.
    Variant grid = VarArrayCreate({0, 1, 10, 12}, varInteger);
    EXPECT_EQ(VarArrayDimCount(grid), 2);
    EXPECT_EQ(VarArrayLowBound(grid, 2), 10);
    EXPECT_EQ(VarArrayHighBound(grid, 2), 12);
    EXPECT_EQ(VarType(grid.GetElement({1, 12})), varInteger);
    grid.PutElement(u"7", {1, 12}); // converted to the element type
    // Differs from the previous element only in the first index, so a mistake in computing the
    // offset would overwrite the 7.
    grid.PutElement(8, {0, 12});
    EXPECT_EQ(VarType(grid.GetElement({1, 12})), varInteger);
    EXPECT_EQ(grid.GetElement({1, 12}).ToInt(), 7);
    EXPECT_EQ(grid.GetElement({0, 12}).ToInt(), 8);
    // An element not yet written in an Integer array reads as 0, whereas one in a Variant array is
    // empty.
    EXPECT_EQ(grid.GetElement({0, 11}).ToInt(), 0);

    EXPECT_THROW(VarArrayLowBound(Variant(1), 1), EVariantInvalidArgError);
    EXPECT_THROW(VarArrayHighBound(list, 2), EVariantBadIndexError);
    // A single bound leaves a pair incomplete.
    EXPECT_THROW(VarArrayCreate({1}, varInteger), EVariantInvalidArgError);
}

TEST(Variant, OleTextWithAndWithoutAlphaBooleans)
{
    struct Case {
        Variant value;
        bool alpha;
        bool ok;
        const char16_t* text;
    } cases[] = {
        {Variant(true), true, true, u"True"},
        {Variant(true), false, true, u"-1"},
        {Variant(false), false, true, u"0"},
        {Variant(12), false, true, u"12"},
        {Variant(), false, true, u""},
        {Null(), true, false, u""},
        {VarArrayCreate({0, 0}, varVariant), true, false, u""},
    };
    for (const Case& c : cases) {
        // Starts with old text to show that the output is replaced even when the call returns
        // false. An empty Variant succeeds with empty text, but Null and arrays fail.
        WideString text = u"stale";
        EXPECT_EQ(VarToOleText(c.value, c.alpha, text), c.ok) << UnicodeString(c.text);
        EXPECT_EQ(UnicodeString(text), UnicodeString(c.text));
    }
}

namespace {
// A counted interface as the COM layer defines them.
struct FakeUnknown {
    int refs = 1;
    unsigned AddRef() { return unsigned(++refs); }
    unsigned Release() { return unsigned(--refs); }
};
// GetIDsOfNames is all that sets it apart from FakeUnknown, and the test expects varDispatch for
// it, so keep that member.
struct FakeDispatch : FakeUnknown {
    int GetIDsOfNames() { return 0; }
};
} // namespace

TEST(Variant, HoldsInterfacesCounted)
{
    FakeUnknown unknown;
    {
        Variant v(&unknown);
        EXPECT_EQ(VarType(v), varUnknown);
        // One reference for the creator and one for the Variant. The copy below makes it 3,
        // overwriting the copy returns it to 2, and leaving the block returns it to 1.
        EXPECT_EQ(unknown.refs, 2);
        Variant copy = v;
        EXPECT_EQ(unknown.refs, 3);
        // Hands out the bare pointer without adding a reference: the count is back at 2 once copy
        // is overwritten.
        EXPECT_EQ(copy.ToInterface<FakeUnknown>(), &unknown);
        copy = Variant(1);
        EXPECT_EQ(unknown.refs, 2);
        EXPECT_THROW(v.ToInt(), EVariantTypeCastError);
    }
    EXPECT_EQ(unknown.refs, 1);

    FakeDispatch dispatch;
    Variant d(&dispatch);
    EXPECT_EQ(VarType(d), varDispatch);
    // Moving hands over the reference, so the count stays at 2: the creator's and the one now held
    // by moved.
    Variant moved = std::move(d);
    EXPECT_EQ(dispatch.refs, 2);
    // An empty Variant gives a null pointer, but a number raises an error.
    EXPECT_EQ(Variant().ToInterface<FakeUnknown>(), nullptr);
    EXPECT_THROW(Variant(1).ToInterface<FakeUnknown>(), EVariantTypeCastError);
}
