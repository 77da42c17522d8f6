/*
 * Checks that buffers come zeroed and are tracked by address, so that sizing or freeing a pointer
 * that is not a live buffer is refused.
 */
#include "win32/NetApiBuffer.h"

#include "win32/Errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace win32;

TEST(NetApiBuffers, AllocatedZeroedAndFreedOnce)
{
    // The counters cover the whole process, so the test compares differences and not absolute
    // values.
    const NetApiBufferCounters before = GetNetApiBufferCounters();
    LPVOID buffer = nullptr;
    ASSERT_EQ(NetApiBufferAllocate(64, &buffer), NERR_Success);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::memcmp(buffer, std::string(64, '\0').data(), 64), 0);
    DWORD size = 0;
    EXPECT_EQ(NetApiBufferSize(buffer, &size), NERR_Success);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(GetNetApiBufferCounters().liveBuffers, before.liveBuffers + 1);

    EXPECT_EQ(NetApiBufferFree(buffer), NERR_Success);
    // A second free of the same buffer is refused, not a double free.
    EXPECT_EQ(NetApiBufferFree(buffer), ERROR_INVALID_PARAMETER);
    const NetApiBufferCounters after = GetNetApiBufferCounters();
    // Two frees were tried but only the accepted one counts.
    EXPECT_EQ(after.freeCalls, before.freeCalls + 1);
    EXPECT_EQ(after.liveBuffers, before.liveBuffers);
}

TEST(NetApiBuffers, RefusesForeignPointersAndMissingArguments)
{
    int local = 0;
    EXPECT_EQ(NetApiBufferFree(&local), ERROR_INVALID_PARAMETER);
    // Null is accepted as nothing to free, unlike a foreign address.
    EXPECT_EQ(NetApiBufferFree(nullptr), NERR_Success);
    DWORD size = 0;
    EXPECT_EQ(NetApiBufferSize(&local, &size), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(NetApiBufferAllocate(8, nullptr), ERROR_INVALID_PARAMETER);
}
