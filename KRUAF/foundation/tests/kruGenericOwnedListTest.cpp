/*
 * Checks a list whose policy argument decides what happens to its items when they are cleared or
 * the list is destroyed: delete them, free them as network buffers, or leave them alone. Release
 * is observed from outside, through a vector in which tracked objects record their ids and through
 * the counters of the NetApi buffer functions. Removal and swapping must move ownership without
 * releasing anything.
 */
#include "foundation/kruGenericOwnedList.h"

#include "win32/NetApiBuffer.h"

#include "TrackedObject.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

using namespace Nkruaf;
using Nkrugenerics::TKRUGenericOwnedList;

namespace {

using OwningList = TKRUGenericOwnedList<TrackedObject*, TKRUOwnObjectsPolicy>;
using ValueList = TKRUGenericOwnedList<int, TKRUNoOwnObjectsPolicy>;
using BufferList = TKRUGenericOwnedList<void*, TKRUNetBufferObjectsPolicy>;

// Two copies of a list that owns its items would release them twice.
static_assert(!std::is_copy_constructible_v<OwningList> && !std::is_copy_assignable_v<OwningList>);
static_assert(!std::is_copy_constructible_v<BufferList> && !std::is_copy_assignable_v<BufferList>);
static_assert(std::is_copy_constructible_v<ValueList> && std::is_copy_assignable_v<ValueList>);

void* NetBuffer()
{
    // Stays null if the allocation fails, and the counts expected below would then not be reached,
    // as null items are not freed.
    void* buffer = nullptr;
    win32::NetApiBufferAllocate(16, &buffer);
    return buffer;
}

} // namespace

TEST(GenericOwnedList, OwnObjectsDeletesEachItemOnceFrontToBack)
{
    // Declared before the list so that it outlives it: items still write their ids here while the
    // list's destructor runs.
    std::vector<int> destroyed;
    {
        OwningList list;
        for (int id : {1, 2, 3})
            EXPECT_TRUE(list.Add(new TrackedObject(id, &destroyed)));
        ASSERT_EQ(list.Count(), 3u);
        list.Clear();
        EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(list.Count(), 0u);

        list.Add(new TrackedObject(4, &destroyed));
    }
    // The destructor releases what is left, and only that.
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3, 4}));
}

TEST(GenericOwnedList, NetBufferObjectsFreesEachNonNullBufferOnce)
{
    // The counters are global to the process, so the test compares differences and not absolute
    // values.
    const win32::NetApiBufferCounters before = win32::GetNetApiBufferCounters();
    {
        BufferList list;
        list.Add(NetBuffer());
        list.Add(nullptr);
        list.Add(NetBuffer());
        list.Clear();
        // Three items but two frees: the null entry is skipped.
        EXPECT_EQ(win32::GetNetApiBufferCounters().freeCalls, before.freeCalls + 2);
        list.Add(NetBuffer());
    }
    const win32::NetApiBufferCounters after = win32::GetNetApiBufferCounters();
    EXPECT_EQ(after.freeCalls, before.freeCalls + 3);
    EXPECT_EQ(after.liveBuffers, before.liveBuffers);
}

TEST(GenericOwnedList, NoOwnObjectsLeavesItemsAlone)
{
    std::vector<int> destroyed;
    // An object on the stack makes a wrong delete fatal as well as visible in the vector.
    TrackedObject onStack(1, &destroyed);
    {
        TKRUGenericOwnedList<TrackedObject*, TKRUNoOwnObjectsPolicy> list;
        list.Add(&onStack);
        list.Clear();
        list.Add(&onStack);
    }
    EXPECT_TRUE(destroyed.empty());
}

TEST(GenericOwnedList, RemoveHandsAnItemBackUnreleased)
{
    std::vector<int> destroyed;
    OwningList list;
    auto* kept = new TrackedObject(1, &destroyed);
    list.Add(kept);
    list.Add(new TrackedObject(2, &destroyed));
    // Remove passes ownership back to the caller, who must delete the item. The second call no
    // longer finds it and returns false.
    EXPECT_TRUE(list.Remove(kept));
    EXPECT_FALSE(list.Remove(kept));
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_TRUE(destroyed.empty());
    delete kept;
    list.Clear();
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
}

// An item that takes itself out of its list when it is destroyed, as a
// timer leaves its queue.
class SelfRemoving {
public:
    explicit SelfRemoving(TKRUGenericOwnedList<SelfRemoving*, TKRUOwnObjectsPolicy>* list) : list_(list)
    {
        list_->Add(this);
    }
    // Runs while Clear is releasing the items, so the list must already have let go of them. Were
    // they still stored, this call would change the list in the middle of its release loop.
    virtual ~SelfRemoving() { removed_ = list_->Remove(this); }

    // Starts as true so that the false expected later can only come from a destructor that ran and
    // did not find its item.
    static inline bool removed_ = true;

private:
    TKRUGenericOwnedList<SelfRemoving*, TKRUOwnObjectsPolicy>* list_;
};

TEST(GenericOwnedList, ReleaseThatReachesBackIntoTheListFindsItEmpty)
{
    TKRUGenericOwnedList<SelfRemoving*, TKRUOwnObjectsPolicy> list;
    new SelfRemoving(&list);
    new SelfRemoving(&list);
    list.Clear();
    EXPECT_FALSE(SelfRemoving::removed_);
    EXPECT_EQ(list.Count(), 0u);
}

TEST(GenericOwnedList, CopiesAndSwaps)
{
    ValueList values;
    for (int v : {1, 2, 3})
        values.Add(v);
    ValueList copy(values);
    copy[0] = 10;
    EXPECT_EQ(values[0], 1);
    ValueList assigned;
    assigned = copy;
    EXPECT_EQ(std::vector<int>(assigned.begin(), assigned.end()), (std::vector<int>{10, 2, 3}));
    EXPECT_THROW(values[3], std::out_of_range);

    // Swapped owning lists each release what they then hold, once.
    std::vector<int> destroyed;
    {
        OwningList a;
        a.Add(new TrackedObject(1, &destroyed));
        {
            OwningList b;
            b.Add(new TrackedObject(2, &destroyed));
            b.Add(new TrackedObject(3, &destroyed));
            // Object 1 moves to b, and 2 and 3 move to a. The inner scope then destroys b and
            // releases 1, and the outer one releases 2 and 3.
            a.Swap(b);
            EXPECT_EQ(a.Count(), 2u);
        }
        EXPECT_EQ(destroyed, (std::vector<int>{1}));
    }
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3}));
}
