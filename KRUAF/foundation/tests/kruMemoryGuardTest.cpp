/*
 * Checks guards that own one buffer and give it back through the release function that matches its
 * allocator. A counting policy first tests the shared behaviour of construction, Reset and the
 * address operator. The named guards are then run against process-wide release counters, where
 * each drop must raise exactly its own counter. Taking a guard's address is how an output
 * parameter fills it, and that step also releases what it held.
 */
#include "foundation/kruMemoryGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace Nkrugenerics;

namespace {
// Shared by the static Free function and the test, which resets it before use.
int frees = 0;
struct CountingPolicy {
    static void Free(int* p)
    {
        ++frees;
        delete p;
    }
};
} // namespace

TEST(KRUMemoryGuard, ReleasesEachBufferOnce)
{
    frees = 0;
    {
        TKRUBaseMemoryGuard<int, CountingPolicy> empty;
    }
    EXPECT_EQ(frees, 0);
    {
        int* first = new int(1);
        TKRUBaseMemoryGuard<int, CountingPolicy> guard(first);
        // Resetting to the pointer already held must not free it, or the guard would be left with
        // a dangling pointer.
        guard.Reset(first);
        EXPECT_EQ(frees, 0);
        guard.Reset(new int(2));
        EXPECT_EQ(frees, 1);
        // Resetting to null frees the second buffer and leaves the guard empty, ready to be filled
        // through its address.
        guard.Reset(nullptr);
        EXPECT_EQ(frees, 2);
        *&guard = new int(3); // filled by a "system call"
        EXPECT_EQ(*guard.Get(), 3);
    }
    EXPECT_EQ(frees, 3);

    // The COM allocator's buffers go back through it (ASan checks the pair).
    TKRUCoTaskMemoryGuard<char> text(static_cast<char*>(com::CoTaskMemAlloc(6)));
    // Six bytes are the five letters and the terminating zero, which the string comparison needs.
    std::memcpy(text.Get(), "hello", 6);
    EXPECT_STREQ(text.Get(), "hello");
}

namespace {

// Release calls seen so far, one per release function.
std::array<size_t, 4> releases()
{
    // The order must match the enum below, whose values index this array.
    return {win32::GetSecurityMemoryCounters().freeSidCalls, win32::GetSecurityMemoryCounters().lsaFreeCalls,
            win32::GetMemoryCounters().globalFreeCalls, win32::GetNetApiBufferCounters().freeCalls};
}

// Takes the counts by value, so the caller's snapshot stays unchanged.
std::array<size_t, 4> plusOne(std::array<size_t, 4> counts, size_t which)
{
    ++counts[which];
    return counts;
}

enum { kFreeSid, kLsaFree, kGlobalFree, kNetApiFree };

win32::SID* newSid()
{
    win32::PSID sid = nullptr;
    EXPECT_TRUE(win32::AllocateAndInitializeSid(&win32::SECURITY_NT_AUTHORITY, 1, 18, 0, 0, 0, 0, 0, 0, 0, &sid));
    return static_cast<win32::SID*>(sid);
}

template <typename T>
T* netApiBuffer()
{
    void* buffer = nullptr;
    EXPECT_EQ(win32::NetApiBufferAllocate(sizeof(T), &buffer), win32::NERR_Success);
    return static_cast<T*>(buffer);
}

} // namespace

TEST(KRUMemoryGuard, NamedGuardsReleaseThroughTheirOwnFunction)
{
    const auto before = releases();
    {
        TKRUSIDMemoryGuard sid(nullptr);
        TKRUHeapMemoryGuard<win32::SID> heapSid;
        TKRULSAMemoryGuard<win32::LSA_UNICODE_STRING> rights(nullptr);
        TKRUGlobalMemoryGuard<win32::NETRESOURCEW> resource(nullptr);
        TKRUNetApiBufferGuard<win32::CONNECTION_INFO_1> connections;
        TKRUNetApiBufferGuard<win32::FILE_INFO_3> files;
        TKRUNetApiBufferGuard<win32::SESSION_INFO_502> sessions;
        TKRUMallocMemoryGuard<unsigned char> adapters(nullptr);
    }
    EXPECT_EQ(releases(), before); // never filled: nothing to release

    auto expectReleasedBy = [](size_t which, auto fillAndDrop) {
        // The guard lives inside the callable, so its destructor has run before the second
        // snapshot. Comparing the whole array also proves that none of the other three functions
        // was called.
        const auto start = releases();
        fillAndDrop();
        EXPECT_EQ(releases(), plusOne(start, which)) << "release function " << which;
    };
    expectReleasedBy(kFreeSid, [] {
        TKRUSIDMemoryGuard guard(nullptr);
        *&guard = newSid();
    });
    expectReleasedBy(kLsaFree, [] {
        TKRULSAMemoryGuard<win32::LSA_UNICODE_STRING> guard;
        *&guard = static_cast<win32::LSA_UNICODE_STRING*>(win32::AllocateLsaMemory(sizeof(win32::LSA_UNICODE_STRING)));
    });
    expectReleasedBy(kGlobalFree, [] {
        // Here the guard takes the buffer through its constructor; the other cases fill it through
        // its address.
        TKRUGlobalMemoryGuard<win32::NETRESOURCEW> guard(
            static_cast<win32::NETRESOURCEW*>(win32::GlobalAlloc(win32::GPTR, sizeof(win32::NETRESOURCEW))));
    });
    expectReleasedBy(kNetApiFree, [] {
        TKRUNetApiBufferGuard<win32::CONNECTION_INFO_1> guard;
        *&guard = netApiBuffer<win32::CONNECTION_INFO_1>();
    });
    expectReleasedBy(kNetApiFree, [] {
        TKRUNetApiBufferGuard<win32::FILE_INFO_3> guard;
        *&guard = netApiBuffer<win32::FILE_INFO_3>();
    });
    expectReleasedBy(kNetApiFree, [] {
        TKRUNetApiBufferGuard<win32::SESSION_INFO_502> guard;
        *&guard = netApiBuffer<win32::SESSION_INFO_502>();
    });

    // The heap and malloc guards touch none of the counted functions; ASan
    // checks that their blocks go back to where they came from.
    const auto start = releases();
    {
        TKRUHeapMemoryGuard<win32::SID> heapSid;
        *&heapSid = static_cast<win32::SID*>(win32::HeapAlloc(win32::GetProcessHeap(), 0, sizeof(win32::SID)));
        TKRUMallocMemoryGuard<unsigned char> adapters(static_cast<unsigned char*>(std::malloc(640)));
    }
    EXPECT_EQ(releases(), start);
}

TEST(KRUMemoryGuard, RefillingThroughTheAddressReleasesTheHeldBuffer)
{
    const auto before = releases();
    // Taken before the guard is filled, so the final check shows that the buffer came and went.
    const size_t live = win32::GetNetApiBufferCounters().liveBuffers;
    TKRUNetApiBufferGuard<win32::FILE_INFO_3> guard;
    *&guard = netApiBuffer<win32::FILE_INFO_3>();
    // Taking the address releases the held buffer and clears the pointer first. Without that, a
    // call writing a new buffer into the slot would leak the old one.
    win32::FILE_INFO_3** slot = &guard;
    EXPECT_EQ(*slot, nullptr);
    EXPECT_EQ(releases(), plusOne(before, kNetApiFree));
    EXPECT_EQ(win32::GetNetApiBufferCounters().liveBuffers, live);
}
