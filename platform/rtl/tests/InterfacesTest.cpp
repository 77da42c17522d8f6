/*
 * Checks the reference counting and interface lookup of TInterfacedObject through a subclass that
 * sets a flag when destroyed. The flag belongs to the test, so it can be read after the object has
 * freed itself.
 */
#include "rtl/Interfaces.h"

#include <gtest/gtest.h>

using namespace rtl;

namespace {

class TTracked : public TInterfacedObject {
public:
    explicit TTracked(bool& destroyed) : destroyed_(destroyed) {}
    ~TTracked() override { destroyed_ = true; }

private:
    bool& destroyed_;
};

constexpr IID IID_Other = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

} // namespace

TEST(InterfacedObject, TheLastReleaseFreesIt)
{
    bool destroyed = false;
    auto* object = new TTracked(destroyed);
    // A new object starts without a reference, so its creator must take one before any Release.
    EXPECT_EQ(object->RefCount(), 0u);
    EXPECT_EQ(object->AddRef(), 1u);
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST(InterfacedObject, QueryInterfaceAnswersIInterfaceOnly)
{
    bool destroyed = false;
    auto* object = new TTracked(destroyed);
    object->AddRef();

    void* found = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IInterface, &found), win32::S_OK);
    EXPECT_EQ(found, static_cast<IInterface*>(object));
    // A successful query adds a reference, which the caller must release.
    EXPECT_EQ(object->RefCount(), 2u);

    // Starts from a non-null pointer to show that a failed query clears it.
    found = object;
    EXPECT_EQ(object->QueryInterface(IID_Other, &found), win32::E_NOINTERFACE);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_IInterface, nullptr), win32::E_POINTER);
    EXPECT_EQ(object->RefCount(), 2u);

    static_cast<IInterface*>(object)->Release();
    object->Release();
    EXPECT_TRUE(destroyed);
}
