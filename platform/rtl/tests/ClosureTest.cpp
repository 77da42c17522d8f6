/*
 * Checks that a closure made from an object and a member function calls that member on that
 * object, compares by both parts and survives conversion to a raw TMethod. TListener records each
 * call it receives, so the tests can see which object pointer and sender arrived.
 */
#include "rtl/Closure.h"
#include "rtl/Object.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rtl;

namespace {

// Its vtable and padding give it a size, so the TObject part of TListener lies at a non-zero
// offset.
struct Base {
    virtual ~Base() = default;
    int padding = 0;
};

// Derives from a second base so that binding has to adjust the pointer.
class TListener : public Base, public TObject {
public:
    // Holds the this pointer the member ran with, then the sender. Other stores null in place of
    // this, so its calls can be told from those of Changed.
    std::vector<std::pair<const TListener*, TObject*>> calls;
    void Changed(TObject* Sender) { calls.push_back({this, Sender}); }
    void Other(TObject* Sender) { calls.push_back({nullptr, Sender}); }
    int Twice(int n) const { return 2 * n; }
};

} // namespace

TEST(Closure, CallsTheBoundMemberWithTheSenderFirst)
{
    TListener listener;
    TObject sender;
    TNotifyEvent onChange = MakeClosure<&TListener::Changed>(&listener);
    ASSERT_TRUE(onChange);
    onChange(&sender);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, &listener);
    EXPECT_EQ(listener.calls[0].second, &sender);

    // A const member binds through a pointer to const, and the result comes back through the
    // closure: 2 * 21 = 42.
    const TListener& constant = listener;
    Closure<int(int)> twice = MakeClosure<&TListener::Twice>(&constant);
    EXPECT_EQ(twice(21), 42);
}

TEST(Closure, NullAndEquality)
{
    TListener a, b;
    TNotifyEvent none;
    EXPECT_FALSE(none);
    EXPECT_TRUE(none == nullptr);
    EXPECT_EQ(none, TNotifyEvent(nullptr));

    TNotifyEvent aChanged = MakeClosure<&TListener::Changed>(&a);
    EXPECT_FALSE(aChanged == nullptr);
    EXPECT_EQ(aChanged, MakeClosure<&TListener::Changed>(&a));
    // Both halves count: this pair differs only in the object, the next only in the member.
    EXPECT_NE(aChanged, MakeClosure<&TListener::Changed>(&b));
    EXPECT_NE(aChanged, MakeClosure<&TListener::Other>(&a));
    EXPECT_NE(aChanged, none);
}

TEST(Closure, RoundTripsThroughTMethod)
{
    TListener listener;
    TNotifyEvent original = MakeClosure<&TListener::Changed>(&listener);
    TMethod raw = original.ToMethod();
    EXPECT_NE(raw.Code, nullptr);
    // Data is the address of the whole TListener, not of its TObject part.
    EXPECT_EQ(raw.Data, static_cast<void*>(&listener));

    TNotifyEvent back = TNotifyEvent::FromMethod(raw);
    EXPECT_EQ(back, original);
    back(nullptr);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].first, &listener);

    EXPECT_EQ(TNotifyEvent().ToMethod(), TMethod{});
    EXPECT_FALSE(TNotifyEvent::FromMethod(TMethod{}));
}
