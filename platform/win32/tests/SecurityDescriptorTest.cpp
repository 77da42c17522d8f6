/*
 * Puts together an access list and an absolute security descriptor, which points to its parts, and
 * turns it into the self-relative form, where the parts follow the header as offsets in one block.
 * A second test feeds in damaged parts one at a time and expects the validity checks to refuse
 * them. The SIDs are given as raw bytes, so their sizes also fix the lengths the tests expect.
 */
#include "win32/SecurityDescriptor.h"

#include "win32/Errors.h"

#include <gtest/gtest.h>

#include <vector>

using namespace win32;

namespace {

// Revision, number of sub-authorities, six bytes of authority with the highest first, then 32-bit
// sub-authorities with the lowest byte first: 0x20, 2 is 544. The sizes are 8 + 4 = 12 and 8 + 8 =
// 16 bytes.
BYTE kEveryone[] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};  // S-1-1-0
BYTE kAdmins[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0}; // S-1-5-32-544

TEST(SecurityDescriptorTest, AbsoluteToSelfRelative)
{
    alignas(8) BYTE aclBytes[64];
    auto* acl = reinterpret_cast<ACL*>(aclBytes);
    ASSERT_TRUE(InitializeAcl(acl, sizeof aclBytes, ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, 0x10000000, kEveryone));
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, 0x1F01FF, kAdmins));
    // The header takes 8 bytes and the entries 8 + 12 = 20 and 8 + 16 = 24, so 52 of 64 are used;
    // another 24 do not fit in the remaining 12.
    EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, 1, kAdmins)); // full
    EXPECT_EQ(GetLastError(), ERROR_ALLOTTED_SPACE_EXCEEDED);

    SECURITY_DESCRIPTOR absolute;
    ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
    EXPECT_TRUE(IsValidSecurityDescriptor(&absolute));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&absolute, kAdmins, FALSE));
    EXPECT_TRUE(IsValidSecurityDescriptor(&absolute));

    DWORD length = 0;
    EXPECT_FALSE(MakeSelfRelativeSD(&absolute, nullptr, &length));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Header, owner SID and ACL. The ACL counts with its full 64 bytes, not the 52 in use.
    EXPECT_EQ(length, 20u + 16u + 64u);
    std::vector<BYTE> relative(length);
    ASSERT_TRUE(MakeSelfRelativeSD(&absolute, relative.data(), &length));
    EXPECT_TRUE(IsValidSecurityDescriptor(relative.data()));
    EXPECT_TRUE(IsValidRelativeSecurityDescriptor(relative.data(), length));
    EXPECT_EQ(GetSecurityDescriptorLength(relative.data()), length);
    // Cut short, the DACL no longer fits.
    EXPECT_FALSE(IsValidRelativeSecurityDescriptor(relative.data(), length - 4));
    // A self-relative descriptor cannot take a DACL pointer.
    EXPECT_FALSE(SetSecurityDescriptorDacl(relative.data(), TRUE, acl, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SECURITY_DESCR);
}

TEST(SecurityDescriptorTest, RefusesDamagedParts)
{
    SECURITY_DESCRIPTOR absolute;
    EXPECT_FALSE(InitializeSecurityDescriptor(&absolute, 2));
    ASSERT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));

    // 15 is the most a SID may have. The array ends after the authority, so the count must be
    // refused before sub-authorities are read.
    BYTE badSid[] = {1, 16, 0, 0, 0, 0, 0, 5}; // too many sub-authorities
    EXPECT_FALSE(IsValidSid(badSid));
    absolute.Owner = badSid;
    EXPECT_FALSE(IsValidSecurityDescriptor(&absolute));
    // Cleared so that the next refusal can come from the DACL alone.
    absolute.Owner = nullptr;

    alignas(8) BYTE aclBytes[16] = {ACL_REVISION, 0, 16, 0, 1, 0, 0, 0, // one ACE...
                                    0, 0, 40, 0, 0, 0, 0, 0};           // ...longer than the ACL
    // Setting the DACL succeeds with a damaged list; the validity check is what looks inside.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, reinterpret_cast<ACL*>(aclBytes), FALSE));
    EXPECT_FALSE(IsValidSecurityDescriptor(&absolute));
    EXPECT_FALSE(IsValidAcl(reinterpret_cast<ACL*>(aclBytes)));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, nullptr, FALSE)); // a null DACL
    EXPECT_TRUE(IsValidSecurityDescriptor(&absolute));

    // The last field puts the DACL at offset 400 of a 20-byte descriptor.
    SECURITY_DESCRIPTOR_RELATIVE relative{1, 0, SE_SELF_RELATIVE | SE_DACL_PRESENT, 0, 0, 0, 400};
    EXPECT_FALSE(IsValidRelativeSecurityDescriptor(&relative, sizeof relative));
    EXPECT_FALSE(IsValidSecurityDescriptor(nullptr));
    EXPECT_TRUE(EqualSid(kEveryone, kEveryone));
    EXPECT_FALSE(EqualSid(kEveryone, kAdmins));
}

} // namespace
