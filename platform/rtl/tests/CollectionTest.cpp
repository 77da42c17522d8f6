/*
 * Checks how a collection creates, orders, frees and copies its items, using a small item class
 * whose only data is a title. The titles helper joins the titles in index order, so one string
 * comparison covers count, order and content. Items belong to their collection, and the tests keep
 * raw pointers to them only while they exist.
 */
#include "rtl/Collection.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

using namespace rtl;

namespace {

class TColumn : public TCollectionItem {
    RTL_CLASS(TColumn, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    UnicodeString Title;
    void Assign(TPersistent* Source) override
    {
        // Null or a source of another class fails the cast and is left to the base class.
        if (auto* c = dynamic_cast<TColumn*>(Source)) {
            Title = c->Title;
            return;
        }
        inherited::Assign(Source);
    }
    TPersistent* Owner() { return GetOwner(); }
};
RTL_IMPLEMENT_CLASS(TColumn, "Tests")

TColumn* at(TCollection& c, int i)
{
    // The unchecked cast holds because each collection here is built with
    // CollectionItemClass<TColumn>().
    return static_cast<TColumn*>(c.Items(i));
}

UnicodeString titles(TCollection& c)
{
    UnicodeString s;
    for (int i = 0; i < c.Count(); ++i)
        s += at(c, i)->Title + u";";
    return s;
}

} // namespace

TEST(Collection, AddInsertMoveAndDelete)
{
    TPersistent owner;
    TOwnedCollection columns(&owner, CollectionItemClass<TColumn>());
    EXPECT_EQ(columns.ItemClass(), TColumn::StaticClass());
    EXPECT_EQ(columns.Owner(), &owner);

    auto* a = static_cast<TColumn*>(columns.Add());
    a->Title = u"a";
    static_cast<TColumn*>(columns.Add())->Title = u"c";
    // Index 1 puts the new item between a and c.
    static_cast<TColumn*>(columns.Insert(1))->Title = u"b";
    EXPECT_EQ(a->ClassType(), TColumn::StaticClass());
    EXPECT_EQ(a->Owner(), &columns);
    EXPECT_EQ(titles(columns), u"a;b;c;");

    // An index past the end is clamped to the last place: 99 becomes 2, and b and c move up.
    a->SetIndex(99);
    EXPECT_EQ(titles(columns), u"b;c;a;");
    EXPECT_EQ(a->Index(), 2);

    columns.Delete(0);
    EXPECT_EQ(titles(columns), u"c;a;");
    delete a; // an item freed directly leaves the collection
    EXPECT_EQ(titles(columns), u"c;");
    // One item is left, so 1 is the first index out of range.
    EXPECT_THROW(columns.Items(1), EListError);
    EXPECT_THROW(columns.Delete(-1), EListError);
}

TEST(Collection, AssignCopiesItemByItem)
{
    TCollection source(CollectionItemClass<TColumn>());
    static_cast<TColumn*>(source.Add())->Title = u"x";
    static_cast<TColumn*>(source.Add())->Title = u"y";
    TCollection target(CollectionItemClass<TColumn>());
    static_cast<TColumn*>(target.Add())->Title = u"old";

    target.Assign(&source);
    EXPECT_EQ(titles(target), u"x;y;");
    // The target holds items of its own; the titles reach them through TColumn::Assign, and "old"
    // is gone.
    EXPECT_NE(target.Items(0), source.Items(0));

    target.Assign(&target); // assigning to itself keeps the items
    EXPECT_EQ(titles(target), u"x;y;");

    // A plain TPersistent is no collection, so there is nothing to copy items from.
    TPersistent other;
    EXPECT_THROW(target.Assign(&other), EConvertError);
    target.Clear();
    EXPECT_EQ(target.Count(), 0);
}
