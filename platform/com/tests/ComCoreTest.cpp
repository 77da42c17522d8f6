/*
 * Checks GUID comparison, the counting interface pointer and the BSTR functions. Counted reports
 * its destruction through an integer owned by the test, which can still be read when the object is
 * gone. The pointer test follows one object's count through copy, move, detach and attach, so each
 * expected number depends on the steps before it.
 */
#include "com/BStr.h"
#include "com/ComInterface.h"
#include "com/ObjIdl.h"

#include <gtest/gtest.h>

using namespace com;

TEST(Guid, Equality)
{
    EXPECT_TRUE(IsEqualGUID(IID_IStream, IID_IStream));
    EXPECT_FALSE(IsEqualGUID(IID_IStream, IID_IUnknown));
    // Flips one bit in the last byte: a comparison that stopped short of the end would still call
    // the two equal.
    GUID lastByte = IID_IUnknown;
    lastByte.Data4[7] ^= 1;
    EXPECT_FALSE(IsEqualIID(lastByte, IID_IUnknown));
    EXPECT_TRUE(GUID_NULL == GUID{});
}

namespace {

// Counts references; deletes itself at the last Release.
class Counted final : public IUnknown {
public:
    explicit Counted(int& deaths) : deaths_(deaths) {}
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return win32::E_POINTER;
        *object = IsEqualIID(riid, IID_IUnknown) ? this : nullptr;
        if (!*object)
            return win32::E_NOINTERFACE;
        AddRef();
        return win32::S_OK;
    }
    ULONG AddRef() override { return ++count; }
    ULONG Release() override
    {
        const ULONG left = --count;
        if (left == 0)
            delete this;
        return left;
    }
    // Starts at zero, so the first TComInterface to take the object brings it to 1.
    ULONG count = 0;

private:
    // Private, so that only Release can destroy the object; a local variable or an outside delete
    // would not compile.
    ~Counted() { ++deaths_; }
    int& deaths_;
};

} // namespace

TEST(TComInterface, CountsReferences)
{
    int deaths = 0;
    auto* object = new Counted(deaths);
    {
        TComInterface<Counted> a(object);
        EXPECT_EQ(object->count, 1u);
        TComInterface<Counted> b = a;
        EXPECT_EQ(object->count, 2u);
        // A move hands over b's reference, so the count stays at 2 and b is empty.
        TComInterface<Counted> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(object->count, 2u);
        // c already holds this object: one reference is added and one dropped, which leaves 2.
        c = a;
        EXPECT_EQ(object->count, 2u);
        // Detach gives the pointer up without releasing it, and Attach below takes it without
        // adding a reference. The two references are then those of a and d.
        Counted* raw = c.Detach();
        EXPECT_EQ(object->count, 2u);
        TComInterface<Counted> d;
        d.Attach(raw);
        EXPECT_EQ(object->count, 2u);

        // operator& releases what it held before handing out the slot.
        TComInterface<IUnknown> unknown;
        EXPECT_EQ(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), win32::S_OK);
        EXPECT_EQ(object->count, 3u);
        void* none = &deaths;
        EXPECT_EQ(a->QueryInterface(IID_IStream, &none), win32::E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(a->QueryInterface(IID_IUnknown, nullptr), win32::E_POINTER);
    }
    // At the end of the block a, d and unknown each release once, taking the count from 3 to 0 for
    // a single death.
    EXPECT_EQ(deaths, 1);
}

TEST(BStr, AllocateMeasureFree)
{
    BSTR text = SysAllocString(u"abc");
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(SysStringByteLen(text), 6u);
    // The terminator lies behind the counted length and is not part of it.
    EXPECT_EQ(text[3], 0);
    SysFreeString(text);

    EXPECT_EQ(SysAllocString(static_cast<const OLECHAR*>(nullptr)), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);

    // The length is given explicitly because a plain literal would end at the embedded NUL; the
    // BSTR must keep all three characters.
    const rtl::WideString withNul(std::u16string(u"a\0b", 3));
    BSTR copy = SysAllocString(withNul);
    EXPECT_EQ(SysStringLen(copy), 3u);
    EXPECT_EQ(WideStringFromBSTR(copy), withNul);
    SysFreeString(copy);
    EXPECT_EQ(WideStringFromBSTR(nullptr), rtl::WideString());

    // With no source text only the length and the terminator are settled, so the four characters
    // themselves are not checked.
    BSTR blank = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(SysStringLen(blank), 4u);
    EXPECT_EQ(blank[4], 0);
    SysFreeString(blank);
}
