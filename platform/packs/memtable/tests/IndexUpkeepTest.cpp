// Index upkeep over many records: the byte keys the indexes order by, and
// the orders after posts, edits and lookups in every pattern the indexes
// handle differently (unread while posting, read after each post, edited).
#include "CallTable.h"

#include "packs/memtable/ValueCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>

namespace memtable {
namespace {

using detail::appendKey;
using detail::compareValues;

int sign(int c)
{
    return (c > 0) - (c < 0);
}

TEST(IndexKeyTest, KeysOrderAsTheValuesCompare)
{
    using namespace std::string_literals;
    const std::vector<FieldValue> numbers = {
        std::monostate(), false, true, std::int64_t(-5), std::int64_t(0), std::int64_t(7),
        std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
    };
    const std::vector<FieldValue> floats = {std::monostate(), -1e300, -1.5, -0.0, 0.0, 2.5, 45000.5, 1e300};
    // Windows-1252: e/E acute, oe/OE, y/Y diaeresis; '[' lies between the capitals and the small letters.
    const std::vector<FieldValue> texts = {
        std::monostate(), ""s, "a"s, "A"s, "ab"s, "a\0"s, "a\0b"s, "a\x01"s, "\xE9"s, "\xC9"s,
        "\x9C"s, "\x8C"s, "\xFF"s, "\x9F"s, "Z"s, "z"s, "["s, "Line 10"s, "LINE 1"s,
    };
    // UTF-16: Cyrillic and Latin-1 pairs, units with a NUL byte, a
    // surrogate pair, the lone surrogates that stand for undecodable bytes
    // and the units where a key's form of them changes length.
    const std::vector<FieldValue> wideTexts = {
        std::monostate(), u""s, u"a"s, u"A"s, u"a\0"s, u"a\0b"s, u"a\x01"s, u"a\u0100"s, u"\u0100"s,
        u"\u043A"s, u"\u041A"s, u"\u00E9"s, u"\u00C9"s, u"\u00FF"s, u"\u0178"s, u"\U0001F600"s, u"\xDC80"s,
        u"\xDCFFz"s, u"Line 10"s, u"LINE 1"s, u"\x7F"s, u"\x80"s, u"\x80\x01"s, u"\x3FFF"s, u"\x4000"s, u"\xFFFF"s,
    };
    // A second column shows that a key's first column ends where its value does.
    const std::vector<FieldValue> seconds = {std::monostate(), ""s, "b"s, std::int64_t(1)};

    for (const auto* column : {&numbers, &floats, &texts, &wideTexts}) {
        for (bool caseInsensitive : {false, true}) {
            for (const FieldValue& a : *column)
                for (const FieldValue& b : *column)
                    for (const FieldValue& x : seconds)
                        for (const FieldValue& y : seconds) {
                            std::string keyA, keyB;
                            appendKey(keyA, a, caseInsensitive);
                            appendKey(keyA, x, caseInsensitive);
                            appendKey(keyB, b, caseInsensitive);
                            appendKey(keyB, y, caseInsensitive);
                            int expected = compareValues(a, b, caseInsensitive);
                            if (expected == 0)
                                expected = compareValues(x, y, caseInsensitive);
                            ASSERT_EQ(sign(keyA.compare(keyB)), sign(expected))
                                << "values " << a.index() << "/" << b.index() << " case-insensitive " << caseInsensitive;
                        }
        }
    }
}

// One row as the test knows it, to sort independently of the table.
const std::vector<std::string> kColumns = {"Key", "Check", "TimeStamp", "Line", "FileName", "FullPath", "Number"};

struct Row {
    std::int64_t key = 0;
    std::vector<FieldValue> values = std::vector<FieldValue>(kColumns.size());
    TBookmark bookmark;
};

std::size_t columnOf(const std::string& field)
{
    return std::size_t(std::find(kColumns.begin(), kColumns.end(), field) - kColumns.begin());
}

struct IndexSpec {
    const char* name;
    std::vector<std::string> fields;
    TIndexOptions options;
};

class IndexUpkeepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::defineCallFields(table);
        table.Open();
        const TIndexOptions ci = TIndexOptions() << ixCaseInsensitive;
        specs = {
            {"Line", {"Line", "TimeStamp"}, ci},
            {"dLine", {"Line", "TimeStamp"}, TIndexOptions(ci) << ixDescending},
            {"Number", {"Number", "FileName"}, {}},
            {"dTime", {"TimeStamp"}, TIndexOptions() << ixDescending},
            {"Check", {"Check", "Line"}, ci},
            {"Key", {"Key"}, TIndexOptions() << ixPrimary},
            {"FullPath", {"FullPath"}, TIndexOptions(ci) << ixUnique},
        };
        for (const IndexSpec& spec : specs) {
            UnicodeString fields;
            for (const std::string& f : spec.fields)
                fields += (fields.IsEmpty() ? "" : ";") + UnicodeString(f);
            table.IndexDefs()->Add(spec.name, fields, spec.options);
        }
    }

    // Values drawn from small sets, so that keys tie often.
    void setRandomValues(std::vector<FieldValue>& values)
    {
        static const char* const lines[] = {"Line 1", "line 1", "LINE 2", "Ligne \xC3\xA9", "LIGNE \xC3\x89",
                                            "\xC5\x93uvre", "\xC5\x92uvre", ""};
        const std::string line = lines[random() % std::size(lines)];
        set("Line", values, random() % 10 == 0 ? rtl::Variant(rtl::Null()) : rtl::Variant(UnicodeString(line)));
        set("TimeStamp", values, rtl::Variant(rtl::TDateTime(double(random() % 40) * 0.25 - 3)));
        set("Number", values, random() % 8 == 0 ? rtl::Variant(rtl::Null())
                                                : rtl::Variant(UnicodeString(std::to_string(random() % 50))));
        if (random() % 5)
            set("Check", values, rtl::Variant(random() % 2 == 0));
    }

    void set(const char* field, std::vector<FieldValue>& values, const rtl::Variant& value)
    {
        table.FieldByName(field)->SetAsVariant(value);
        values[columnOf(field)] = detail::storedValue(value, table.FieldByName(field)->DataType());
    }

    // Insert places the row before the current one in insertion order.
    void append(bool insert = false, const std::function<void(std::vector<FieldValue>&)>& setValues = {})
    {
        const int n = int(rows.size());
        Row row;
        insert ? table.Insert() : table.Append();
        setValues ? setValues(row.values) : setRandomValues(row.values);
        set("FileName", row.values, rtl::Variant(UnicodeString("f" + std::to_string(n) + ".au")));
        set("FullPath", row.values, rtl::Variant(UnicodeString("/rec/F" + std::to_string(n) + ".AU")));
        table.Post();
        row.key = table.FieldByName("Key")->AsLargeInt();
        row.values[columnOf("Key")] = row.key;
        row.bookmark = table.GetBookmark();
        rows.push_back(row);
    }

    void edit(std::size_t n)
    {
        table.GotoBookmark(rows[n].bookmark);
        table.Edit();
        setRandomValues(rows[n].values);
        table.Post();
    }

    std::vector<std::int64_t> expectedOrder(const IndexSpec& spec) const
    {
        std::vector<std::size_t> columns;
        for (const std::string& f : spec.fields)
            columns.push_back(columnOf(f));
        const bool ci = spec.options.Contains(ixCaseInsensitive);
        const bool descending = spec.options.Contains(ixDescending);
        std::vector<const Row*> sorted;
        for (const Row& r : rows)
            sorted.push_back(&r);
        std::stable_sort(sorted.begin(), sorted.end(), [&](const Row* a, const Row* b) {
            for (std::size_t c : columns)
                if (int d = compareValues(a->values[c], b->values[c], ci))
                    return descending ? d > 0 : d < 0;
            return false;
        });
        std::vector<std::int64_t> keys;
        for (const Row* r : sorted)
            keys.push_back(r->key);
        return keys;
    }

    std::vector<std::int64_t> shownOrder(const char* index)
    {
        table.SetIndexName(index);
        std::vector<std::int64_t> keys;
        for (table.First(); !table.Eof(); table.Next())
            keys.push_back(table.FieldByName("Key")->AsLargeInt());
        return keys;
    }

    void expectEveryOrder(const char* when)
    {
        for (const IndexSpec& spec : specs)
            ASSERT_EQ(shownOrder(spec.name), expectedOrder(spec)) << spec.name << " " << when;
    }

    TkbmMemTable table;
    std::vector<IndexSpec> specs;
    std::vector<Row> rows;
    std::mt19937 random{20261216};
};

TEST_F(IndexUpkeepTest, ManyPostsAndEditsKeepEveryOrder)
{
    // Nobody reads the indexes while these arrive.
    for (int i = 0; i < 1200; ++i)
        append();
    expectEveryOrder("after unread posts");

    // One index read after every post, the others left to catch up at once.
    table.SetIndexName("Line");
    for (int i = 0; i < 1200; ++i) {
        append();
        table.First();
        ASSERT_FALSE(table.Eof());
    }
    expectEveryOrder("after read posts");

    // Edits move rows in the indexes whose key they change.
    table.SetIndexName("");
    int n = 0;
    for (table.First(); !table.Eof(); table.Next(), ++n) {
        if (n % 7)
            continue;
        table.Edit();
        setRandomValues(rows[size_t(n)].values);
        table.Post();
    }
    expectEveryOrder("after edits");

    // A path that differs only in case is refused and changes no order.
    table.Append();
    table.FieldByName("FullPath")->SetAsString("/rec/f7.au");
    EXPECT_THROW(table.Post(), EDatabaseError);
    table.Cancel();
    expectEveryOrder("after a refused post");

    table.EmptyTable();
    rows.clear();
    for (int i = 0; i < 3; ++i)
        append();
    expectEveryOrder("after emptying");
}

// Indexes take in new rows only when next read; edits and inserts before
// other rows meet both rows already placed and rows still waiting, some
// edited more than once. One index is read now and then, so that it places
// a few changes at a time; the others place them all at once.
TEST_F(IndexUpkeepTest, EditsAndInsertsAmongWaitingPostsKeepEveryOrder)
{
    for (int i = 0; i < 200; ++i)
        append();
    expectEveryOrder("after the first posts");

    for (int i = 0; i < 600; ++i) {
        table.SetIndexName("");
        const auto kind = random() % 10;
        if (kind < 5) {
            append();
        } else if (kind < 7) {
            table.GotoBookmark(rows[random() % rows.size()].bookmark);
            append(true);
        } else {
            edit(random() % rows.size());
        }
        if (i % 5 == 0) {
            ASSERT_EQ(shownOrder("Line"), expectedOrder(specs[0])) << "after change " << i;
        }
    }
    expectEveryOrder("after mixed changes");
}

// Rows as a search adds them: folder by folder, each folder's rows in time
// order, so that the indexes take them in as a few ascending runs. Times
// repeat within a folder and lines across folders, so equal keys meet both
// within a run and across runs.
TEST_F(IndexUpkeepTest, PostsInAscendingRunsKeepEveryOrder)
{
    static const char* const lines[] = {"Line 1", "line 1", "LINE 2", "Line 3"};
    auto inFolder = [&](int folder, int i) {
        return [&, folder, i](std::vector<FieldValue>& values) {
            set("Line", values, rtl::Variant(UnicodeString(lines[folder % 4])));
            set("TimeStamp", values, rtl::Variant(rtl::TDateTime(46000 + double(i / 3) * 0.25)));
            set("Number", values, rtl::Variant(UnicodeString(std::to_string(folder % 2))));
            set("Check", values, rtl::Variant(folder % 3 == 0));
        };
    };
    for (int folder = 0; folder < 12; ++folder)
        for (int i = 0; i < 100; ++i)
            append(false, inFolder(folder, i));
    expectEveryOrder("after posts in runs");

    // Edited rows wait among the runs and join them when next read.
    for (std::size_t n = 0; n < rows.size(); n += 50)
        edit(n);
    for (int folder = 12; folder < 16; ++folder)
        for (int i = 0; i < 100; ++i)
            append(false, inFolder(folder, i));
    expectEveryOrder("after edits and more runs");
}

// A post whose given key is free but whose path is taken is refused after
// the key passed its check; that key must not go to the next row posted.
TEST_F(IndexUpkeepTest, ARefusedPostLeavesNoKeyForTheNextRow)
{
    for (int i = 0; i < 20; ++i)
        append();
    table.Append();
    table.FieldByName("Key")->SetAsLargeInt(rows.back().key + 100);
    table.FieldByName("FullPath")->SetAsString("/rec/f3.au");
    EXPECT_THROW(table.Post(), EDatabaseError);
    table.Cancel();
    for (int i = 0; i < 5; ++i)
        append();
    expectEveryOrder("after a refused post with a given key");
}

TEST_F(IndexUpkeepTest, FindKeyLandsOnTheFirstRowOfItsKeyInManyRows)
{
    for (int i = 0; i < 1200; ++i)
        append();
    table.SetIndexName("Line");
    const IndexSpec& spec = specs[0];
    const std::vector<std::int64_t> order = expectedOrder(spec);
    for (const char* line : {"LINE 1", "line 2", "ligne \xC3\xA9", "\xC5\x92UVRE", ""}) {
        const std::string wanted = AnsiString(UnicodeString(line)).str();
        auto first = std::find_if(order.begin(), order.end(), [&](std::int64_t key) {
            const FieldValue& value = rows[size_t(key - rows.front().key)].values[columnOf("Line")];
            return compareValues(value, FieldValue(wanted), true) == 0;
        });
        ASSERT_NE(first, order.end()) << line;
        ASSERT_TRUE(table.FindKey({UnicodeString(line)})) << line;
        EXPECT_EQ(table.FieldByName("Key")->AsLargeInt(), *first) << line;
    }
    EXPECT_FALSE(table.FindKey({"Line 3"}));
}

} // namespace
} // namespace memtable
