/*
 * Checks that one call fills a security descriptor with an access list and makes the security
 * attributes refer to it. It goes through a given list, a list marked as defaulted, and a null
 * list.
 */
#include "system/Krusecurityattributes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Nkruaf;
using namespace win32;

namespace {

TEST(KrusecurityattributesTest, InitSecurityDescriptorDaclPointsTheAttributesAtIt)
{
    BYTE aclBytes[64];
    auto* acl = reinterpret_cast<ACL*>(aclBytes);
    ASSERT_TRUE(InitializeAcl(acl, sizeof aclBytes, ACL_REVISION));
    struct Case {
        ACL* dacl;
        bool defaulted;
    } cases[] = {{acl, false}, {acl, true}, {nullptr, false}};
    for (const Case& c : cases) {
        SECURITY_DESCRIPTOR descriptor;
        // Descriptor and attributes start with wrong values, so the null owner, the length and the
        // cleared inherit flag must come from the call.
        std::memset(&descriptor, 0xAB, sizeof descriptor);
        SECURITY_ATTRIBUTES attributes {0, nullptr, TRUE};
        InitSecurityDescriptorDacl(&descriptor, &attributes, c.dacl, c.defaulted);
        EXPECT_TRUE(IsValidSecurityDescriptor(&descriptor));
        EXPECT_EQ(descriptor.Control, SE_DACL_PRESENT | (c.defaulted ? SE_DACL_DEFAULTED : 0));
        EXPECT_EQ(descriptor.Dacl, c.dacl); // null: a NULL DACL, present
        EXPECT_EQ(descriptor.Owner, nullptr);
        EXPECT_EQ(attributes.nLength, sizeof(SECURITY_ATTRIBUTES));
        EXPECT_EQ(attributes.bInheritHandle, FALSE);
        EXPECT_EQ(attributes.lpSecurityDescriptor, &descriptor);
    }
}

} // namespace
