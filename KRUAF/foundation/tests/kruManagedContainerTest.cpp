/*
 * Checks a wrapper that adds locking, item ownership and copy control to a standard container,
 * each chosen by a policy argument. Container calls are forwarded, while erase and clear also
 * release the items they take when the policy owns them. The locking test uses a second thread,
 * because a mutex can be taken again by the thread that already holds it.
 */
#include "foundation/kruManagedContainer.h"

#include "foundation/Krulockpolicies.h"
#include "rtl/DateTime.h"
#include "rtl/UString.h"
#include "win32/Synch.h"

#include "TrackedObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

using namespace Nkruaf;
using Nkrugenerics::TKRUManagedContainer;
using Nkrugenerics::TKRUNoAssignmentPolicy;

namespace {

using OwningMap = TKRUManagedContainer<std::map<int, TrackedObject*>, TKRUNoLockPolicy, TKRUOwnPairSecondObjectsPolicy>;
using ConfigLikeMap = TKRUManagedContainer<std::map<rtl::UnicodeString, int>, TKRUNoLockPolicy,
                                           TKRUNoOwnObjectsPolicy, TKRUNoAssignmentPolicy>;
using LogQueue = TKRUManagedContainer<std::deque<std::pair<rtl::TDateTime, rtl::UnicodeString>>, TKRUMutexLockPolicy>;
using PlainMap = TKRUManagedContainer<std::map<int, int>>;

// Uses "or" so that its negation demands that both copy construction and copy assignment are gone.
template <class C>
constexpr bool Copyable = std::is_copy_constructible_v<C> || std::is_copy_assignable_v<C>;

static_assert(!Copyable<ConfigLikeMap>, "the no-assignment policy forbids copies");
static_assert(!Copyable<OwningMap>, "copies of an owning container would delete twice");
static_assert(std::is_copy_constructible_v<PlainMap> && std::is_copy_assignable_v<PlainMap>);

template <class C>
concept CanPopFront = requires(C c) { c.pop_front(); };
static_assert(!CanPopFront<TKRUManagedContainer<std::deque<TrackedObject*>, TKRUNoLockPolicy, TKRUOwnObjectsPolicy>>,
              "dropping an owned entry unreleased would leak it");

} // namespace

TEST(ManagedContainer, OwnPairSecondDeletesWhatEachRemovalTakes)
{
    std::vector<int> destroyed;
    {
        OwningMap map;
        for (int id = 1; id <= 6; ++id)
            map[id] = new TrackedObject(id, &destroyed);
        ASSERT_EQ(map.size(), 6u);

        // Erasing key 2 deletes object 2. The range from 3 up to but not including 5 deletes 3 and
        // 4, which leaves 1, 5 and 6 for clear to delete in key order.
        map.erase(map.find(2));
        EXPECT_EQ(destroyed, (std::vector<int>{2}));
        map.erase(map.find(3), map.find(5));
        EXPECT_EQ(destroyed, (std::vector<int>{2, 3, 4}));
        EXPECT_EQ(map.size(), 3u);
        EXPECT_EQ(map.find(3), map.end());

        map.clear();
        EXPECT_EQ(destroyed, (std::vector<int>{2, 3, 4, 1, 5, 6}));
        EXPECT_TRUE(map.empty());
        map[7] = new TrackedObject(7, &destroyed);
    }
    EXPECT_EQ(destroyed, (std::vector<int>{2, 3, 4, 1, 5, 6, 7}));
}

TEST(ManagedContainer, ForwardsTheContainersMembers)
{
    LogQueue queue;
    queue.push_back({rtl::TDateTime(1), u"first"});
    queue.push_back({rtl::TDateTime(2), u"second"});
    EXPECT_EQ(queue.front().second, rtl::UnicodeString(u"first"));
    queue.pop_front();
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.begin()->second, rtl::UnicodeString(u"second"));

    PlainMap map;
    map[1] = 10;
    PlainMap copy(map);
    copy[1] = 11;
    EXPECT_EQ(map.find(1)->second, 10);
    map = copy;
    EXPECT_EQ(map.find(1)->second, 11);
    PlainMap other;
    other.Swap(map);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(other.size(), 1u);
}

TEST(ManagedContainer, AttemptLockRetriesAgainstAMutexHeldByAnotherThread)
{
    using namespace std::chrono;
    LogQueue queue;
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        // Lock and Unlock run on this same thread, because a mutex can be released only by its
        // owner.
        queue.Lock(int(win32::INFINITE));
        locked.set_value();
        release.get_future().wait();
        queue.Unlock();
    });
    // Waits until the holder really has the mutex, otherwise the first attempt could win it.
    locked.get_future().wait();

    // Three tries of 20 ms each, all failing.
    const auto start = steady_clock::now();
    EXPECT_FALSE(queue.AttemptLock(20, 2));
    // Three waits of 20 ms make 60 ms; the bound of 55 leaves room for timer rounding.
    EXPECT_GE(steady_clock::now() - start, milliseconds(55));
    EXPECT_FALSE(queue.Unlock()); // not the owner

    // A try that comes after the holder lets go succeeds.
    std::thread releaser([&] {
        std::this_thread::sleep_for(milliseconds(40));
        release.set_value();
    });
    // 200 retries of 20 ms allow about four seconds, far more than the 40 ms before release, so a
    // slow machine does not fail the test.
    EXPECT_TRUE(queue.AttemptLock(20, 200));
    EXPECT_TRUE(queue.Unlock());
    // Both threads use locals of this test by reference and must end before those go out of scope;
    // destroying a thread that is still joinable would also terminate the program.
    releaser.join();
    holder.join();

    OwningMap unlocked;
    // Without a lock policy there is nothing to wait for, so even zero timeouts and zero retries
    // succeed.
    EXPECT_TRUE(unlocked.AttemptLock(0, 0));
    EXPECT_TRUE(unlocked.Lock(0));
    EXPECT_TRUE(unlocked.Unlock());
}
