/*
 * Checks a pointer handle that gives access to an object but cannot be used to delete it. The
 * compile-time part proves that delete expressions and conversion to a raw pointer are rejected,
 * and the test covers access, copying and null handles.
 */
#include "foundation/kruDisableDelete.h"

#include <gtest/gtest.h>

#include <type_traits>

using Nkruaf::TKRUDisableDelete;

namespace {

struct Base {
    virtual ~Base() = default;
    int value = 1;
};
struct Derived : Base {};

template <class H>
concept Deletable = requires(H h) { delete h; };
template <class H>
concept ArrayDeletable = requires(H h) { delete[] h; };

// Guards against a false pass: if the concept rejected everything, the negated checks below would
// hold for no reason.
static_assert(Deletable<Base*>, "the check itself sees a delete expression that compiles");
static_assert(!Deletable<TKRUDisableDelete<Base>> && !ArrayDeletable<TKRUDisableDelete<Base>>);
static_assert(!std::is_convertible_v<TKRUDisableDelete<Base>, Base*>);
static_assert(std::is_trivially_copyable_v<TKRUDisableDelete<Base>>);

} // namespace

TEST(DisableDelete, GivesAccessToTheObjectItDoesNotOwn)
{
    Derived object;
    const TKRUDisableDelete<Derived> derived(&object);
    const TKRUDisableDelete<Base> handle = derived;
    handle->value = 5;
    EXPECT_EQ((*handle).value, 5);
    EXPECT_EQ(handle.Get(), &object);
    EXPECT_FALSE(handle.IsNull());
    EXPECT_TRUE(handle);

    TKRUDisableDelete<Base> copy = handle;
    EXPECT_EQ(copy, handle);

    const TKRUDisableDelete<Base> none;
    EXPECT_TRUE(none.IsNull());
    EXPECT_FALSE(none);
    EXPECT_EQ(none, TKRUDisableDelete<Base>(nullptr));
}
