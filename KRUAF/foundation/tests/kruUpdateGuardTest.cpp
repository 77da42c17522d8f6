/*
 * Tests guards that hold a target in update mode for a scope, with BeginUpdate called on
 * construction and EndUpdate by Release or the destructor, whichever comes first.
 */
#include "foundation/kruUpdateGuard.h"

#include "rtl/StringList.h"

#include <gtest/gtest.h>

using namespace Nkruaf;

namespace {

struct Counting {
    void BeginUpdate() { ++begins; }
    void EndUpdate() { ++ends; }
    int begins = 0;
    int ends = 0;
};

struct ChangeCounter {
    void Changed(rtl::TObject*) { ++changes; }
    int changes = 0;
};

} // namespace

TEST(UpdateGuard, EndsTheUpdateOnceEvenWhenReleasedEarly)
{
    struct Case {
        const char* name;
        int releases; // calls of Release before the scope ends
    };
    // With any number of early releases the target must see one end, because a second EndUpdate
    // would unbalance a nested update.
    for (const Case c : {Case{"scope only", 0}, Case{"released once", 1}, Case{"released twice", 2}}) {
        SCOPED_TRACE(c.name);
        Counting target;
        {
            TKRUUpdateGuard<Counting> guard(&target);
            EXPECT_EQ(target.begins, 1);
            EXPECT_EQ(target.ends, 0);
            for (int i = 0; i < c.releases; ++i)
                guard.Release();
            EXPECT_EQ(target.ends, c.releases ? 1 : 0);
        }
        EXPECT_EQ(target.begins, 1);
        EXPECT_EQ(target.ends, 1);
    }

    // A null target is accepted, and both Release and the destructor must then do nothing.
    TKRUUpdateGuard<Counting> none(nullptr);
    none.Release();
}

TEST(UpdateGuard, StringsGuardHoldsAListInUpdateMode)
{
    ChangeCounter counter;
    rtl::TStringList list;
    list.OnChange = rtl::MakeClosure<&ChangeCounter::Changed>(&counter);
    {
        TKRUStringsGuard guard(&list);
        list.Add(u"a");
        list.Add(u"b");
        // Two additions stay silent while the guard holds the list; its end reports them as one
        // change.
        EXPECT_EQ(counter.changes, 0);
    }
    EXPECT_EQ(counter.changes, 1);
}
