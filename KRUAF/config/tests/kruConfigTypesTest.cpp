/*
 * Tests the typed configuration items on their own: loading and saving through a store, cloning,
 * and conversion to and from text. An item holds a current value beside its default, and the tests
 * set the two apart so that a result shows which one was used. The in-memory store stands behind
 * the load and save tests, while the clone and text tests need no store.
 */
#include "config/kruConfigTypes.h"

#include "ConfigTesting.h"

#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Nkruaf;
using configtest::MemoryStore;
using configtest::ListOf;
using configtest::MessageOf;
using rtl::UnicodeString;

namespace {

TEST(ConfigTypeTest, ALoadFallsBackToTheDefault)
{
    MemoryStore store;
    TKRUConfigInt item(u"S", u"K", 5, u"");
    // The value 9 is neither the default 5 nor the stored 7, so a load that does nothing would be
    // noticed.
    item.Value = 9;
    item.Load(&store);
    EXPECT_EQ(item.Value, 5) << "closed store";

    item.Value = 9;
    store.Open();
    item.Load(&store);
    EXPECT_EQ(item.Value, 5) << "key missing";

    store.WriteInteger(u"S", u"K", 7);
    item.Load(&store);
    EXPECT_EQ(item.Value, 7);
}

// Handles the items through their base class, so each type has to pick the store operation that
// fits its own value.
TEST(ConfigTypeTest, EveryTypeSavesAndLoadsThroughItsStoreOperation)
{
    MemoryStore store;
    store.Open();
    TKRUConfigInt i(u"S", u"i", 0, u"");
    TKRUConfigDouble d(u"S", u"d", 0, u"");
    TKRUConfigBool b(u"S", u"b", false, u"");
    TKRUConfigString s(u"S", u"s", u"", u"");
    TKRUConfigStringList l(u"S", u"l", TKRUStringList(), u"");
    i.Value = -3;
    d.Value = 2.5;
    b.Value = true;
    s.Value = u"text";
    l.Value = ListOf({u"x y", u"z"});
    for (TKRUBaseConfigType* item : std::initializer_list<TKRUBaseConfigType*>{&i, &d, &b, &s, &l}) {
        item->Save(&store);
        // Resetting between Save and Load wipes the value, so the checks below pass only if Load
        // brings it back from the store.
        item->ResetToDefault();
        item->Load(&store);
    }
    EXPECT_EQ(i.Value, -3);
    EXPECT_EQ(d.Value, 2.5);
    EXPECT_TRUE(b.Value);
    EXPECT_EQ(s.Value, UnicodeString(u"text"));
    EXPECT_EQ(l.Value, ListOf({u"x y", u"z"}));
}

TEST(ConfigTypeTest, ACloneIsIndependent)
{
    TKRUConfigStringList item(u"S", u"K", ListOf({u"d"}), u"about");
    item.Value = ListOf({u"v1", u"v2"});
    // Clone returns a raw pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<TKRUBaseConfigType> clone(item.Clone());
    auto* copy = dynamic_cast<TKRUConfigStringList*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Section, UnicodeString(u"S"));
    EXPECT_EQ(copy->Key, UnicodeString(u"K"));
    EXPECT_EQ(copy->Description, UnicodeString(u"about"));
    EXPECT_EQ(copy->Default, ListOf({u"d"}));
    EXPECT_EQ(copy->Value, item.Value);

    // Changes both lists after cloning: if they shared one list, both would end up as "v2", "v3".
    copy->Value->Add(u"v3");
    item.Value->Delete(0);
    EXPECT_EQ(copy->Value, ListOf({u"v1", u"v2", u"v3"}));
    EXPECT_EQ(item.Value, ListOf({u"v2"}));

    TKRUConfigInt number(u"S", u"N", 1, u"");
    number.Value = 4;
    std::unique_ptr<TKRUBaseConfigType> numberClone(number.Clone());
    // The clone was taken at 4, so this later change to 6 must not show in it.
    number.Value = 6;
    EXPECT_EQ(numberClone->ValueAsString(), UnicodeString(u"4"));
    EXPECT_EQ(numberClone->DefaultAsString(), UnicodeString(u"1"));
}

TEST(ConfigTypeTest, TextForms)
{
    TKRUConfigBool flag(u"S", u"K", false, u"");
    // A number other than zero reads as true, so "12" is accepted; a sign is refused, as the "-1"
    // below shows.
    flag.SetValueFromString(u"12");
    EXPECT_TRUE(flag.Value);
    flag.SetValueFromString(u"0");
    EXPECT_FALSE(flag.Value);
    flag.Value = true;
    EXPECT_EQ(MessageOf<rtl::EConvertError>([&] { flag.SetValueFromString(u"-1"); }),
              UnicodeString(u"Cannot convert a signed value"));
    EXPECT_TRUE(flag.Value) << "a refused text leaves the value";

    TKRUConfigInt number(u"S", u"K", 0, u"");
    // A value other than 0 makes it visible that the refused "3.5" neither clears the item nor
    // stores a truncated 3.
    number.Value = 8;
    EXPECT_EQ(MessageOf<rtl::EConvertError>([&] { number.SetValueFromString(u"3.5"); }),
              UnicodeString(u"Cannot convert a decimal value"));
    EXPECT_EQ(number.Value, 8);
    // Empty text is not an error for an integer: it sets 0.
    number.SetValueFromString(u"");
    EXPECT_EQ(number.Value, 0);

    TKRUConfigDouble real(u"S", u"K", 0, u"");
    real.Value = 1e20;
    EXPECT_EQ(real.ValueAsString(), UnicodeString(u"1e+20"));
    // Set to 0 first, so the following check can't succeed on the value left from before.
    real.Value = 0;
    real.SetValueFromString(u"1e+20");
    EXPECT_EQ(real.Value, 1e20) << "the exponent form reads back";
    EXPECT_EQ(MessageOf<rtl::EConvertError>([&] { real.SetValueFromString(u"1x"); }),
              UnicodeString(u"Cannot convert value: '1x'"));
    // 0.1 has no exact binary form, yet its text must stay as short as "0.1" and still read back
    // as the same double.
    real.Value = 0.1;
    EXPECT_EQ(real.ValueAsString(), UnicodeString(u"0.1"));
    real.Value = 0;
    real.SetValueFromString(u"0.1");
    EXPECT_EQ(real.Value, 0.1);

    TKRUConfigStringList list(u"S", u"K", TKRUStringList(), u"");
    // One entry has a blank and one has none: the text must quote the first, so that reading it
    // gives two entries again and not three.
    list.Value = ListOf({u"with blank", u"plain"});
    const UnicodeString text = list.ValueAsString();
    EXPECT_EQ(text, UnicodeString(u"\"with blank\",plain"));
    list.Value = TKRUStringList();
    list.SetValueFromString(text);
    EXPECT_EQ(list.Value, ListOf({u"with blank", u"plain"}));
}

} // namespace
