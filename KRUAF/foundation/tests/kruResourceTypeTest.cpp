/*
 * Checks a resource type that is either a number or a name, both passed as one pointer-sized
 * argument as Windows does. Names are copied, so they outlive the caller's buffer, and may have at
 * most MaxNameLength characters.
 */
#include "foundation/kruTypes.h"

#include "foundation/kruCoreExceptions.h"
#include "win32/Resources.h"

#include <gtest/gtest.h>

#include <string>

using namespace Nkruaf;

TEST(ResourceType, HoldsANumberOrACopiedName)
{
    const TKRUResourceType numeric(win32::MAKEINTRESOURCEW(10));
    EXPECT_FALSE(numeric.IsString);
    EXPECT_EQ(numeric.Number(), 10u);
    EXPECT_TRUE(numeric.Name().IsEmpty());
    EXPECT_EQ(numeric.Id, win32::RT_RCDATA);

    std::u16string name = u"CUSTOM";
    const TKRUResourceType named(name.c_str());
    // Changing the source buffer proves the copy: a stored pointer would now read "XUSTOM".
    name[0] = u'X'; // the enumeration's text is gone after the callback
    EXPECT_TRUE(named.IsString);
    EXPECT_EQ(named.Number(), 0u);
    EXPECT_EQ(named.Name(), rtl::UnicodeString(u"CUSTOM"));

    const TKRUResourceType copy = named;
    EXPECT_EQ(copy.Name(), rtl::UnicodeString(u"CUSTOM"));
}

TEST(ResourceType, NameOfEightyCharactersFitsALongerOneIsRefused)
{
    const std::u16string longest(TKRUResourceType::MaxNameLength, u'N');
    EXPECT_EQ(TKRUResourceType(longest.c_str()).Name(), rtl::UnicodeString(longest));

    const std::u16string tooLong(TKRUResourceType::MaxNameLength + 1, u'N');
    try {
        // One character over the limit must raise an exception; a silently shortened name would
        // identify a different type.
        TKRUResourceType type(tooLong.c_str());
        FAIL() << "an over-long name was accepted";
    } catch (const EKRUResourceException& e) {
        EXPECT_EQ(e.Message, rtl::UnicodeString(u"Resource type name exceeds 80 characters"));
    }
}
