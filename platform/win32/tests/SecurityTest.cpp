/*
 * Checks that SIDs and LSA blocks are counted when allocated and released just once. Each test
 * takes the counters first and compares differences, since the totals may already hold other
 * allocations.
 */
#include "win32/Security.h"

#include "win32/Errors.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace win32;

TEST(SecurityTest, SidsComeAndGoOnce)
{
    const SecurityMemoryCounters before = GetSecurityMemoryCounters();
    PSID sid = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, 32, 544, 0, 0, 0, 0, 0, 0, &sid));
    const auto* record = static_cast<const SID*>(sid);
    EXPECT_EQ(record->Revision, SID_REVISION);
    EXPECT_EQ(record->SubAuthorityCount, 2);
    // The authority is stored highest byte first, so its value 5 sits in the last of six bytes.
    EXPECT_EQ(record->IdentifierAuthority.Value[5], 5);
    EXPECT_EQ(record->SubAuthority[0], 32u);
    DWORD second;
    // SID declares an array of one sub-authority, so the second is copied from the memory 4 bytes
    // after it.
    std::memcpy(&second, reinterpret_cast<const BYTE*>(record) + offsetof(SID, SubAuthority) + 4, 4);
    EXPECT_EQ(second, 544u);
    EXPECT_EQ(GetSecurityMemoryCounters().liveSids, before.liveSids + 1);

    EXPECT_EQ(FreeSid(sid), nullptr);
    // FreeSid returns null on success and the pointer itself on failure.
    EXPECT_EQ(FreeSid(sid), sid); // once only
    EXPECT_EQ(FreeSid(nullptr), nullptr);
    // Three calls but one counted: the repeated and the null one leave the counter alone.
    EXPECT_EQ(GetSecurityMemoryCounters().freeSidCalls, before.freeSidCalls + 1);
    EXPECT_EQ(GetSecurityMemoryCounters().liveSids, before.liveSids);

    // Eight sub-authorities are the most this call has parameters for.
    EXPECT_FALSE(AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 9, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(SecurityTest, LsaMemoryComesAndGoesOnce)
{
    const SecurityMemoryCounters before = GetSecurityMemoryCounters();
    void* block = AllocateLsaMemory(sizeof(LSA_UNICODE_STRING));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GetSecurityMemoryCounters().liveLsaBlocks, before.liveLsaBlocks + 1);
    EXPECT_EQ(LsaFreeMemory(block), STATUS_SUCCESS);
    EXPECT_EQ(LsaFreeMemory(block), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(LsaFreeMemory(nullptr), STATUS_SUCCESS);
    // An address that the allocator never gave out.
    int foreign = 0;
    EXPECT_EQ(LsaFreeMemory(&foreign), STATUS_INVALID_PARAMETER);
    // Of the four calls, just the one that released a block counts.
    EXPECT_EQ(GetSecurityMemoryCounters().lsaFreeCalls, before.lsaFreeCalls + 1);
    EXPECT_EQ(GetSecurityMemoryCounters().liveLsaBlocks, before.liveLsaBlocks);
}
