/*
 * Checks that values survive the trip between rtl::Variant and VARIANT, and that clearing and
 * copying respect ownership. Most checks go out through VariantFromRtl and back through
 * VariantToRtl, comparing type tags and contents. Ownership shows in the reference count of a
 * stack object, in distinct BSTR pointers and in an array that refuses to be cleared while locked.
 * TOleVariant locals do the final clearing, so what they hold must be theirs to free.
 */
#include "com/OAIdl.h"
#include "com/OleAuto.h"

#include <gtest/gtest.h>

using namespace com;

namespace {

class Counted final : public TDispatchStub<IDispatch> {
public:
    HRESULT QueryInterface(REFIID, void**) override { return win32::E_NOINTERFACE; }
    ULONG AddRef() override { return ++count; }
    ULONG Release() override { return --count; }
    // Starts at one for the test itself. Release never deletes, as the object lives on the stack.
    ULONG count = 1;
};

} // namespace

TEST(Variant, RoundTripsThroughRtl)
{
    // Several numbers fit their own type but not a narrower or signed one: -70000 needs more than
    // 16 bits, 60000 exceeds the signed 16-bit limit of 32767, and 4000000000 exceeds the signed
    // 32-bit one. A wrong width or sign would change the text compared below.
    const struct {
        rtl::Variant value;
        VARTYPE vt;
    } cases[] = {
        {rtl::Variant(), VT_EMPTY},
        {rtl::Null(), VT_NULL},
        {rtl::Variant(std::int16_t(-7)), VT_I2},
        {rtl::Variant(std::int32_t(-70000)), VT_I4},
        {rtl::Variant(1.5f), VT_R4},
        {rtl::Variant(2.25), VT_R8},
        {rtl::Variant(rtl::Currency::FromRaw(123456)), VT_CY},
        {rtl::Variant(rtl::TDateTime(45000.5)), VT_DATE},
        {rtl::Variant(rtl::WideString(u"wide")), VT_BSTR},
        {rtl::Variant::FromError(int32_t(0x80020004)), VT_ERROR},
        {rtl::Variant(true), VT_BOOL},
        {rtl::Variant(std::int8_t(-3)), VT_I1},
        {rtl::Variant(std::uint8_t(200)), VT_UI1},
        {rtl::Variant(std::uint16_t(60000)), VT_UI2},
        {rtl::Variant(std::uint32_t(4000000000u)), VT_UI4},
        {rtl::Variant(std::int64_t(-5000000000)), VT_I8},
        {rtl::Variant(std::uint64_t(18000000000000000000ull)), VT_UI8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vt);
        TOleVariant ole;
        ASSERT_EQ(VariantFromRtl(c.value, &ole), win32::S_OK);
        EXPECT_EQ(ole.vt, c.vt);
        const rtl::Variant back = VariantToRtl(ole);
        EXPECT_EQ(back.VType(), c.value.VType());
        // Errors are compared by code and Null by its type alone; the other values are compared as
        // text.
        if (c.vt == VT_ERROR)
            EXPECT_EQ(back.ErrorCode(), c.value.ErrorCode());
        else if (c.vt != VT_NULL)
            EXPECT_EQ(rtl::VarToStr(back), rtl::VarToStr(c.value));
    }
}

TEST(Variant, StringsAndTagsOnlyOneSideHas)
{
    TOleVariant ole;
    ASSERT_EQ(VariantFromRtl(rtl::Variant(rtl::UnicodeString(u"a\0b", 3)), &ole), win32::S_OK);
    EXPECT_EQ(ole.vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(ole.bstrVal), 3u);
    // The single byte 0xE9 has to be converted to the character U+00E9. The BSTR from the previous
    // call is freed first, as VariantFromRtl clears its target.
    ASSERT_EQ(VariantFromRtl(rtl::Variant(rtl::AnsiString("caf\xe9")), &ole), win32::S_OK);
    EXPECT_EQ(WideStringFromBSTR(ole.bstrVal), rtl::WideString(u"caf\u00e9"));

    // A bare VARIANT will do, because none of the tags set by hand below owns anything.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_INT;
    v.intVal = -9;
    EXPECT_EQ(VariantToRtl(v).VType(), rtl::varInteger);
    v.vt = VT_UINT;
    EXPECT_EQ(VariantToRtl(v).VType(), rtl::varLongWord);

    // The variant holds only the address, so target has to stay alive until the value has been
    // read through it.
    std::int32_t target = 42;
    v.vt = VT_BYREF | VT_I4;
    v.byref = &target;
    EXPECT_EQ(VariantToRtl(v).ToInt(), 42);

    v.vt = 99;
    EXPECT_THROW(VariantToRtl(v), rtl::EVariantTypeCastError);
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
}

TEST(Variant, ClearAndCopyOwnWhatTheyHold)
{
    Counted object;
    {
        TOleVariant a;
        a.vt = VT_DISPATCH;
        a.pdispVal = &object;
        // Writing pdispVal directly takes no reference, so this one is added by hand to match the
        // release in a's destructor. From here the count runs 2 for a, 3 with b, 4 with held and 5
        // with c, and falls back to 1 after the block.
        object.AddRef();
        TOleVariant b = a;
        EXPECT_EQ(object.count, 3u);
        EXPECT_EQ(VariantToRtl(b).VType(), rtl::varDispatch);

        rtl::Variant held = VariantToRtl(b);
        EXPECT_EQ(object.count, 4u);
        TOleVariant c;
        ASSERT_EQ(VariantFromRtl(held, &c), win32::S_OK);
        EXPECT_EQ(c.vt, VT_DISPATCH);
        EXPECT_EQ(object.count, 5u);
    }
    EXPECT_EQ(object.count, 1u);

    TOleVariant text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"deep");
    TOleVariant copy = text;
    // The pointers must differ, or both destructors would free the same string.
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(WideStringFromBSTR(copy.bstrVal), rtl::WideString(u"deep"));
    // Called directly because operator= returns early on self-assignment and would never reach
    // this case.
    EXPECT_EQ(VariantCopy(&copy, &copy), win32::S_OK);
}

TEST(Variant, ByteArrays)
{
    // The bounds are a low and high pair, so 0 to 2 makes three elements. The loop fills them with
    // 1, 11 and 21, the values expected further down.
    rtl::Variant bytes = rtl::VarArrayCreate({0, 2}, rtl::varByte);
    for (int i = 0; i < 3; ++i)
        bytes.PutElement(rtl::Variant(std::uint8_t(10 * i + 1)), {i});
    TOleVariant ole;
    ASSERT_EQ(VariantFromRtl(bytes, &ole), win32::S_OK);
    ASSERT_EQ(ole.vt, VT_ARRAY | VT_UI1);
    std::int32_t low = -1, high = -1;
    SafeArrayGetLBound(ole.parray, 1, &low);
    SafeArrayGetUBound(ole.parray, 1, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 2);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(ole.parray, &data), win32::S_OK);
    EXPECT_EQ(static_cast<std::uint8_t*>(data)[2], 21);
    // A locked array cannot go away under its reader.
    EXPECT_EQ(VariantClear(&ole), DISP_E_ARRAYISLOCKED);
    // The lock has to go before ole is used as a target again, since clearing a locked array is
    // refused.
    SafeArrayUnaccessData(ole.parray);

    TOleVariant copy = ole;
    const rtl::Variant back = VariantToRtl(copy);
    EXPECT_EQ(back.VType(), rtl::varArray | rtl::varByte);
    EXPECT_EQ(back.GetElement({1}).ToInt(), 11);

    // The lower bound is 1 here, so index 2 is the second and last element; a bound reset to 0 on
    // the way would put it out of range.
    rtl::Variant texts = rtl::VarArrayCreate({1, 2}, rtl::varOleStr);
    texts.PutElement(rtl::Variant(rtl::WideString(u"x")), {2});
    ASSERT_EQ(VariantFromRtl(texts, &ole), win32::S_OK);
    EXPECT_EQ(ole.vt, VT_ARRAY | VT_BSTR);
    EXPECT_EQ(VariantToRtl(ole).GetElement({2}).ToString(), u"x");

    // Two pairs of bounds make a two-dimensional array, which has no counterpart on the VARIANT
    // side.
    EXPECT_EQ(VariantFromRtl(rtl::VarArrayCreate({0, 1, 0, 1}, rtl::varByte), &ole), DISP_E_BADVARTYPE);
}

TEST(Dispatch, LateBindingIsNotOffered)
{
    Counted object;
    // Starts at 5 to show that the call writes the zero, which tells a client that no type
    // information is available.
    std::uint32_t count = 5;
    EXPECT_EQ(object.GetTypeInfoCount(&count), win32::S_OK);
    EXPECT_EQ(count, 0u);
    DISPID id = 0;
    OLECHAR name[] = u"load";
    OLECHAR* names[] = {name};
    EXPECT_EQ(object.GetIDsOfNames(GUID_NULL, names, 1, 0, &id), win32::E_NOTIMPL);
    EXPECT_EQ(object.Invoke(0, GUID_NULL, 0, 1, nullptr, nullptr, nullptr, nullptr), win32::E_NOTIMPL);
}
