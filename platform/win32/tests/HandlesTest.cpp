/*
 * Tests the table that maps handle values to shared objects: registering, looking up with or
 * without a type, removing and closing. The table holds one reference and a lookup hands out
 * another, so closing ends the handle at once but the object only when its last user lets go.
 * Small object types stand in for real ones: one counts its live instances, one refuses
 * CloseHandle, and one is plain.
 */
#include "win32/Handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace win32;

namespace {

// Counts instances through a reference, so the counter must outlive every object made with it.
struct Counted : HandleObject {
    explicit Counted(std::atomic<int>& alive) : alive(alive) { ++alive; }
    ~Counted() override { --alive; }
    std::atomic<int>& alive;
};

struct Other : HandleObject {};

// Stands for objects that have a closing call of their own, which CloseHandle must leave alone.
struct OwnCloser : HandleObject {
    bool ClosedByCloseHandle() const override { return false; }
};

} // namespace

TEST(Handles, CloseDestroysTheObjectAndTheHandleGoesStale)
{
    std::atomic<int> alive = 0;
    // The shared pointer is a temporary, so afterwards the table holds the only reference. That is
    // why CloseHandle below brings the count to 0 at once.
    HANDLE h = RegisterHandle(std::make_shared<Counted>(alive));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(alive, 1);
    // The reference from this lookup ends with the statement and does not keep the object alive.
    EXPECT_NE(LookupHandleAs<Counted>(h), nullptr);

    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(alive, 0);

    SetLastError(0);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_EQ(LookupHandle(h), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Handles, ForeignValuesAreRefused)
{
    int local = 0;
    // Tries null, the invalid marker, a stack address, a small number, and a value with only its
    // top 16 bits set. All must be rejected as numbers, without being followed as pointers.
    for (HANDLE h : {HANDLE(nullptr), INVALID_HANDLE_VALUE, HANDLE(&local), reinterpret_cast<HANDLE>(4),
                     reinterpret_cast<HANDLE>(uintptr_t{0x4b52} << 48)}) {
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST(Handles, ValuesAreNeverReused)
{
    std::set<HANDLE> seen;
    for (int i = 0; i < 1000; ++i) {
        // Each handle is closed before the next is made, which gives a table that recycles values
        // every chance to repeat one. The set reports a repeat by refusing the insertion.
        HANDLE h = RegisterHandle(std::make_shared<Other>());
        EXPECT_TRUE(seen.insert(h).second);
        CloseHandle(h);
    }
}

TEST(Handles, TypedLookupRefusesAnotherType)
{
    HANDLE h = RegisterHandle(std::make_shared<Other>());
    SetLastError(0);
    EXPECT_EQ(LookupHandleAs<OwnCloser>(h), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RemoveHandleAs<OwnCloser>(h), nullptr);
    EXPECT_NE(LookupHandleAs<Other>(h), nullptr) << "a refused removal leaves the handle open";
    EXPECT_NE(RemoveHandleAs<Other>(h), nullptr);
    EXPECT_EQ(LookupHandle(h), nullptr);
}

TEST(Handles, ObjectsWithTheirOwnCloserAreRefusedByCloseHandle)
{
    HANDLE h = RegisterHandle(std::make_shared<OwnCloser>());
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Succeeds only because the refused CloseHandle left the handle in the table.
    EXPECT_NE(RemoveHandleAs<OwnCloser>(h), nullptr);
}

TEST(Handles, ObjectOutlivesCloseWhileInUse)
{
    std::atomic<int> alive = 0;
    HANDLE h = RegisterHandle(std::make_shared<Counted>(alive));
    // This second reference keeps the object alive after the handle is gone, so one thread may
    // close what another is still using.
    auto inUse = LookupHandleAs<Counted>(h);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(alive, 1);
    inUse.reset();
    EXPECT_EQ(alive, 0);
}

TEST(Handles, ConcurrentOpenAndClose)
{
    // The final count is compared with this one, not with 0, because handles from elsewhere in the
    // process may be open.
    size_t before = OpenHandleCount();
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                HANDLE h = RegisterHandle(std::make_shared<Other>());
                // A failed lookup skips the close, so it shows up both as a failure and as a
                // leaked handle in the final count.
                if (!LookupHandleAs<Other>(h) || !CloseHandle(h))
                    ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(OpenHandleCount(), before);
}
