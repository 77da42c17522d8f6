/*
 * Checks the pointer list and its owning variant by running edits in sequence and comparing the
 * resulting order, count or error text. Later expectations in a test build on the list state left
 * by earlier lines, so inserting or removing an edit shifts the indexes that follow. Plain lists
 * hold addresses of a static array, which are compared but not read through. The ownership test
 * instead counts destructions through a shared integer.
 */
#include "rtl/Lists.h"

#include "rtl/SysUtils.h"

#include "CountedObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace rtl;

namespace {

int item[8];

std::vector<void*> itemsOf(const TList& list)
{
    std::vector<void*> items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list[i]);
    return items;
}

} // namespace

TEST(Lists, EditingKeepsOrder)
{
    TList list;
    EXPECT_EQ(list.Add(&item[0]), 0);
    list.Add(&item[1]);
    list.Insert(0, &item[2]);
    list.Insert(3, &item[3]);
    EXPECT_EQ(itemsOf(list), (std::vector<void*>{&item[2], &item[0], &item[1], &item[3]}));

    // The swap gives 3, 0, 1, 2. Move then takes item 3 out and puts it back so that it ends at
    // index 2 of the finished list, giving 0, 1, 3, 2.
    list.Exchange(0, 3);
    list.Move(0, 2);
    EXPECT_EQ(itemsOf(list), (std::vector<void*>{&item[0], &item[1], &item[3], &item[2]}));
    EXPECT_EQ(list.Remove(&item[1]), 1);
    // Removing or extracting a pointer that is not in the list is no error: Remove answers -1 and
    // Extract answers null.
    EXPECT_EQ(list.Remove(&item[7]), -1);
    EXPECT_EQ(list.Extract(&item[3]), &item[3]);
    EXPECT_EQ(list.Extract(&item[3]), nullptr);
    EXPECT_EQ(list.IndexOf(&item[2]), 1);
    EXPECT_EQ(list.First(), &item[0]);
    EXPECT_EQ(list.Last(), &item[2]);

    // Growing the count from 2 to 4 fills the new slots with null, which Pack then drops, leaving
    // 2.
    list.SetCount(4);
    EXPECT_EQ(list[3], nullptr);
    list.Pack();
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(Lists, OutOfRangeRaisesListError)
{
    TList list;
    list.Add(&item[0]);
    const std::vector<std::pair<std::function<void()>, const char*>> cases = {
        {[&] { list.Items(1); }, "List index out of bounds (1)"},
        {[&] { list.Items(-1); }, "List index out of bounds (-1)"},
        {[&] { list.SetItems(5, nullptr); }, "List index out of bounds (5)"},
        {[&] { list.Delete(1); }, "List index out of bounds (1)"},
        {[&] { list.Insert(2, nullptr); }, "List index out of bounds (2)"},
        {[&] { list.Exchange(0, 1); }, "List index out of bounds (1)"},
        {[&] { list.Move(0, 1); }, "List index out of bounds (1)"},
        {[&] { list.SetCount(-1); }, "List count out of bounds (-1)"},
        {[&] { TList().Last(); }, "List index out of bounds (-1)"},
    };
    for (const auto& [call, message] : cases) {
        try {
            call();
            // ADD_FAILURE does not end the test, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << message;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message, UnicodeString(message));
        }
    }
    // The refused calls must leave the list as it was, with its single item.
    EXPECT_EQ(list.Count(), 1);
}

TEST(Lists, SortOrdersAndKeepsEqualItemsInPlace)
{
    struct Entry {
        int key;
        int tag;
    } entries[] = {{3, 0}, {1, 1}, {2, 2}, {1, 3}, {3, 4}};
    TList list;
    for (auto& e : entries)
        list.Add(&e);
    // Tags record the original positions. Keys 3,1,2,1,3 sort to 1,1,2,3,3, and equal keys keep
    // their input order, so the tags read 1,3,2,0,4.
    list.Sort([](void* a, void* b) { return static_cast<Entry*>(a)->key - static_cast<Entry*>(b)->key; });
    std::vector<int> tags;
    for (int i = 0; i < list.Count(); ++i)
        tags.push_back(static_cast<Entry*>(list[i])->tag);
    EXPECT_EQ(tags, (std::vector<int>{1, 3, 2, 0, 4}));

    // A comparison that contradicts itself scrambles the order, nothing more.
    for (int i = 0; i < 100; ++i)
        list.Add(&entries[i % 5]);
    list.Sort([](void*, void*) { return 1; });
    EXPECT_EQ(list.Count(), 105);
}

TEST(Lists, ObjectListFreesWhatItOwns)
{
    // Six objects are created in the block: four are gone before it ends, and the list's
    // destructor frees the last two and passes over the null entry.
    int destroyed = 0;
    {
        TObjectList list;
        for (int i = 0; i < 5; ++i)
            list.Add(new TCounted(destroyed));
        list.Delete(0);
        EXPECT_EQ(destroyed, 1);
        list.SetItems(0, new TCounted(destroyed));
        EXPECT_EQ(destroyed, 2);
        // Extract hands ownership back to the caller, so the count stays at 2 until the explicit
        // delete.
        TObject* kept = list.Extract(list[0]);
        EXPECT_EQ(destroyed, 2);
        delete kept;
        list.Remove(list[0]);
        EXPECT_EQ(destroyed, 4);
        list.Add(nullptr);
    }
    EXPECT_EQ(destroyed, 6);

    // Declared outside the block so that it outlives the borrowing list; its own destruction comes
    // after the last check.
    TCounted stays(destroyed);
    {
        TObjectList borrowed(false);
        borrowed.Add(&stays);
        EXPECT_FALSE(borrowed.OwnsObjects());
    }
    EXPECT_EQ(destroyed, 6);
}
