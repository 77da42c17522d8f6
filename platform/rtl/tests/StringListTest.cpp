/*
 * Checks the string list from its text forms through sorting, notifications and object ownership
 * to loading and saving. The text tests are tables: items are turned into text or text into items,
 * and the results are compared exactly, blanks and quotes included. Settings such as the
 * delimiter, separator, sort order and encoding stay with the list, so later lines in a test
 * depend on those set earlier. Loading records the encoding it found and whether there was a byte
 * order mark, and a later save uses both.
 */
#include "rtl/StringList.h"

#include "rtl/Encoding.h"
#include "rtl/Streams.h"

#include "CountedObject.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace rtl;

namespace {

using Items = std::vector<UnicodeString>;

Items itemsOf(const TStrings& list)
{
    // Copies the strings in index order, so a whole list can be compared at once with order and
    // count included.
    Items items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list[i]);
    return items;
}

void fill(TStrings& list, const Items& items)
{
    // Adds strings one by one without parsing, so blanks, quotes and empty strings enter as they
    // stand. Only on an unsorted list is the given order kept.
    list.Clear();
    for (const UnicodeString& s : items)
        list.Add(s);
}

// Counts the notices only; the sender is ignored.
struct ChangeCounter {
    int changes = 0;
    void Changed(TObject*) { ++changes; }
};

} // namespace

TEST(StringList, CommaTextIsExact)
{
    struct Case {
        Items items;
        UnicodeString text;
    };
    // An empty list and a list holding one empty string must stay distinct, so the latter is
    // written as a pair of quotes. With two empty items the comma alone is enough. Blanks, control
    // characters, commas and quotes force quoting, and quotes inside are doubled.
    const Case cases[] = {
        {{}, u""},
        {{u""}, u"\"\""},
        {{u"", u""}, u","},
        {{u"a", u"b"}, u"a,b"},
        {{u"a", u""}, u"a,"},
        {{u"", u"a"}, u",a"},
        {{u"a b"}, u"\"a b\""},
        {{u"a,b"}, u"\"a,b\""},
        {{u"say \"hi\""}, u"\"say \"\"hi\"\"\""},
        {{u"tab\there", u"x\x01"}, u"\"tab\there\",\"x\x01\""},
        {{u"a=b", u"é€"}, u"a=b,é€"},
        {{u"\""}, u"\"\"\"\""},
    };
    for (const Case& c : cases) {
        TStringList list;
        fill(list, c.items);
        EXPECT_EQ(list.CommaText(), c.text) << c.text.ToUtf8();
        // Parsing the text must give the same items back, which fails if any case is ambiguous.
        TStringList back;
        back.SetCommaText(c.text);
        EXPECT_EQ(itemsOf(back), c.items) << c.text.ToUtf8();
    }
}

TEST(StringList, CommaTextParsing)
{
    struct Case {
        UnicodeString text;
        Items items;
    };
    // Outside quotes a blank separates items just as a comma does, and blanks around a comma are
    // skipped: "a, ,b" has an empty item in the middle, while blanks alone give no items. A
    // closing quote ends its item even with text right behind it, and a quote left open runs to
    // the end of the text.
    const Case cases[] = {
        {u"a b,c", {u"a", u"b", u"c"}},
        {u"  a ,  b  ", {u"a", u"b"}},
        {u"a,,b", {u"a", u"", u"b"}},
        {u"a, ,b", {u"a", u"", u"b"}},
        {u"\"a b\" , c", {u"a b", u"c"}},
        {u"\"ab\"cd", {u"ab", u"cd"}},
        {u"\"open end", {u"open end"}},
        {u"\"a\"\"b\"", {u"a\"b"}},
        {u"\"\",x", {u"", u"x"}},
        {u"   ", {}},
        {u"\r\na\r\nb", {u"a", u"b"}},
    };
    for (const Case& c : cases) {
        TStringList list;
        // Present beforehand to show that setting the text replaces the contents and does not
        // append.
        list.Add(u"old");
        list.SetCommaText(c.text);
        EXPECT_EQ(itemsOf(list), c.items) << c.text.ToUtf8();
    }
}

TEST(StringList, DelimitedTextFollowsItsSettings)
{
    TStringList list;
    list.SetDelimiter(u';');
    list.SetQuoteChar(u'\'');
    fill(list, {u"a b", u"c;d", u"e'f", u"g,h", u""});
    // The item with the quote character is quoted and the character doubled. The comma is ordinary
    // here because the delimiter is a semicolon, and the trailing semicolon stands for the empty
    // last item.
    EXPECT_EQ(list.DelimitedText(), u"'a b';'c;d';'e''f';g,h;");
    list.SetStrictDelimiter(true);
    // In strict mode blanks no longer separate items, so the item with a blank needs no quotes.
    EXPECT_EQ(list.DelimitedText(), u"a b;'c;d';'e''f';g,h;");
    // CommaText uses commas and double quotes whatever the list's own settings are, and quotes
    // blanks even while strict mode is on.
    EXPECT_EQ(list.CommaText(), u"\"a b\",c;d,e'f,\"g,h\",");

    // The last item comes from '''q;': the outer quotes enclose it, the doubled one inside becomes
    // a single quote, and the semicolon is protected. Strict parsing also keeps the blanks around
    // the first item.
    const Items strictItems = {u" a ", u"b c", u"", u"'q;"};
    list.SetDelimitedText(u" a ;b c;;'''q;'");
    EXPECT_EQ(itemsOf(list), strictItems);
    list.SetStrictDelimiter(false);
    list.SetDelimitedText(u" a ;b c;;'''q;'");
    // Without strict mode the same text loses its outer blanks, and "b c" splits into two items.
    EXPECT_EQ(itemsOf(list), (Items{u"a", u"b", u"c", u"", u"'q;"}));
}

TEST(StringList, TextSplitsAtAnyLineBreak)
{
    struct Case {
        UnicodeString text;
        Items items;
    };
    // CR followed by LF is one break, but LF followed by CR is two, which leaves an empty item
    // between them. A break at the very end closes the last item and does not start another.
    const Case cases[] = {
        {u"", {}},
        {u"a\r\nb\nc\rd", {u"a", u"b", u"c", u"d"}},
        {u"a\r\n", {u"a"}},
        {u"a\n\rb", {u"a", u"", u"b"}},
        {u"\r\n\r\n", {u"", u""}},
        {u"last", {u"last"}},
    };
    for (const Case& c : cases) {
        TStringList list;
        list.SetText(c.text);
        EXPECT_EQ(itemsOf(list), c.items) << c.text.ToUtf8();
    }
    TStringList list;
    fill(list, {u"a", u"", u"b"});
    // Writing ends every item with CR LF, the last one too, which is why reading must not count a
    // final break as an extra item.
    EXPECT_EQ(list.Text(), u"a\r\n\r\nb\r\n");
}

TEST(StringList, NamesAndValues)
{
    TStringList list;
    fill(list, {u"a=1", u"B=2", u"c", u"=x", u"d=e=f"});
    // "c" has no separator and "=x" has nothing before it, so both give an empty name although
    // they are different cases.
    const Items names = {u"a", u"B", u"", u"", u"d"};
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.Names(i), names[size_t(i)]);
    EXPECT_EQ(list.Values(u"b"), u"2");
    EXPECT_EQ(list.Values(u"c"), u"");
    // The first separator splits the string; later ones belong to the value.
    EXPECT_EQ(list.Values(u"d"), u"e=f");
    EXPECT_EQ(list.ValueFromIndex(2), u"");
    EXPECT_EQ(list.ValueFromIndex(3), u"x");
    EXPECT_EQ(list.IndexOfName(u"D"), 4);
    EXPECT_EQ(list.IndexOfName(u"c"), -1);
    // Searching for the empty name skips "c" at index 2, which has no separator, and finds "=x" at
    // 3.
    EXPECT_EQ(list.IndexOfName(u""), 3);

    // The match ignores case, and the item is rewritten with the name as given here: "B=2" becomes
    // "b=3".
    list.SetValues(u"b", u"3");
    list.SetValues(u"new", u"v");
    // Setting an empty value deletes the item. For a name that does not exist it does nothing, as
    // the count of 5 below confirms.
    list.SetValues(u"a", u"");
    EXPECT_EQ(itemsOf(list), (Items{u"b=3", u"c", u"=x", u"d=e=f", u"new=v"}));
    list.SetValues(u"missing", u"");
    EXPECT_EQ(list.Count(), 5);

    // The separator is applied when an item is read, not when it is stored, so "b=3" now has no
    // name while "k:v=w" splits at the colon.
    list.SetNameValueSeparator(u':');
    list.Add(u"k:v=w");
    EXPECT_EQ(list.Values(u"K"), u"v=w");
    EXPECT_EQ(list.Names(0), u"");
}

TEST(StringList, SortedFindAndDuplicates)
{
    TStringList list;
    fill(list, {u"pear", u"Apple", u"fig"});
    // Turning sorting on reorders the items already present, without regard to case.
    list.SetSorted(true);
    EXPECT_EQ(itemsOf(list), (Items{u"Apple", u"fig", u"pear"}));

    int index = -1;
    EXPECT_TRUE(list.Find(u"FIG", index));
    EXPECT_EQ(index, 1);
    // When the search fails, the index is where the string would have to be inserted: "grape"
    // belongs after "fig", at 2.
    EXPECT_FALSE(list.Find(u"grape", index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list.IndexOf(u"PEAR"), 2);
    EXPECT_EQ(list.Add(u"banana"), 1);

    // dupIgnore (the default) answers the index of the one already there.
    EXPECT_EQ(list.Add(u"apple"), 0);
    EXPECT_EQ(list.Count(), 4);
    // From here a duplicate raises. Items already in the list are unaffected.
    list.SetDuplicates(dupError);
    try {
        list.Add(u"APPLE");
        FAIL() << "duplicate accepted";
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message, u"String list does not allow duplicates");
    }
    list.SetDuplicates(dupAccept);
    list.Add(u"apple");
    EXPECT_EQ(list.Count(), 5);
    EXPECT_TRUE(list.Find(u"Apple", index));
    // The two equal items sit at 0 and 1, and the search may land on either one.
    EXPECT_LE(index, 1);

    // The unary plus turns each lambda into a plain function pointer; without it the two have
    // different types and cannot share one list. Both edits are refused because a chosen position
    // could break the sort order.
    for (auto edit : {+[](TStringList& l) { l.Insert(0, u"x"); }, +[](TStringList& l) { l.SetStrings(0, u"x"); }}) {
        try {
            edit(list);
            ADD_FAILURE() << "sorted list edited in place";
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message, u"Operation not allowed on sorted list");
        }
    }

    TStringList exact;
    exact.SetSorted(true);
    exact.SetCaseSensitive(true);
    exact.Add(u"a");
    exact.Add(u"A");
    EXPECT_EQ(exact.Count(), 2);
    // The order of "a" and "A" is left open, but they must be found at different places.
    EXPECT_EQ(exact.IndexOf(u"A"), exact.IndexOf(u"a") == 0 ? 1 : 0);
    exact.SetCaseSensitive(false);
    // Once case is ignored, the two compare equal, so both spellings must lead to the same index.
    EXPECT_EQ(exact.IndexOf(u"A"), exact.IndexOf(u"a"));
}

TEST(StringList, UnsortedListIgnoresCaseUnlessAsked)
{
    TStringList list;
    fill(list, {u"One", u"two"});
    EXPECT_EQ(list.IndexOf(u"ONE"), 0);
    list.SetCaseSensitive(true);
    // The stored "One" no longer matches once case counts, so the search fails with -1.
    EXPECT_EQ(list.IndexOf(u"ONE"), -1);
    EXPECT_EQ(list.IndexOf(u"two"), 1);
}

TEST(StringList, IndexErrors)
{
    TStringList list;
    list.Add(u"only");
    // The list holds one item, so 0 is the only index that can be read. The second member is the
    // number expected in the message.
    const std::vector<std::pair<std::function<void()>, int>> cases = {
        {[&] { list.Strings(1); }, 1},
        {[&] { list.Strings(-1); }, -1},
        {[&] { list.Objects(2); }, 2},
        {[&] { list.SetStrings(1, u"x"); }, 1},
        {[&] { list.Delete(1); }, 1},
        {[&] { list.Insert(2, u"x"); }, 2},
        {[&] { list.Names(3); }, 3},
    };
    for (const auto& [call, index] : cases) {
        try {
            call();
            ADD_FAILURE() << "no error for " << index;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message, Format(u"List index out of bounds (%d)", {index}));
        }
    }
}

TEST(StringList, ChangeNoticesAndUpdates)
{
    ChangeCounter counter;
    TStringList list;
    // The counter is declared before the list and so outlives it; the closure holds its address.
    list.OnChange = MakeClosure<&ChangeCounter::Changed>(&counter);
    list.Add(u"a");
    list.SetStrings(0, u"b");
    list.Delete(0);
    EXPECT_EQ(counter.changes, 3);

    counter.changes = 0;
    list.BeginUpdate();
    // Updates nest: the inner EndUpdate sends nothing, and the outer one sends a single notice for
    // both additions.
    list.BeginUpdate();
    list.Add(u"a");
    list.Add(u"b");
    list.EndUpdate();
    EXPECT_EQ(counter.changes, 0);
    list.EndUpdate();
    EXPECT_EQ(counter.changes, 1);

    counter.changes = 0;
    list.SetText(u"x\r\ny\r\nz");
    list.SetCommaText(u"p,q");
    // Replacing the whole contents counts as one change for each call, not one for each line or
    // item.
    EXPECT_EQ(counter.changes, 2);
}

TEST(StringList, ObjectsOwnedAndAssigned)
{
    int destroyed = 0;
    {
        // Created with true, this list owns the objects attached to its strings and frees them
        // when items go.
        TStringList list(true);
        list.AddObject(u"a", new TCounted(destroyed));
        list.AddObject(u"b", new TCounted(destroyed));
        list.AddObject(u"c", new TCounted(destroyed));
        list.Add(u"no object");

        TStringList copy;
        // Set to a value the source does not have, to show that Assign overwrites the settings
        // too: the copy ends with the source's comma and its colon.
        copy.SetDelimiter(u'|');
        list.SetNameValueSeparator(u':');
        copy.Assign(&list);
        EXPECT_EQ(itemsOf(copy), itemsOf(list));
        // Only the pointers are copied, so both lists refer to the same objects and just one of
        // them may own them.
        EXPECT_EQ(copy.Objects(1), list.Objects(1));
        EXPECT_EQ(copy.Delimiter(), u',');
        EXPECT_EQ(copy.NameValueSeparator(), u':');
        copy.Clear(); // does not own them
        EXPECT_EQ(destroyed, 0);

        list.Delete(0);
        EXPECT_EQ(destroyed, 1);
        list.Clear();
        // Frees the two objects that remained; the item without an object adds nothing to the
        // count.
        EXPECT_EQ(destroyed, 3);
        list.AddObject(u"d", new TCounted(destroyed));
    }
    // The fourth object, added after Clear, is freed by the list's destructor.
    EXPECT_EQ(destroyed, 4);

    TStringList list;
    EXPECT_THROW(list.Assign(nullptr), EConvertError);
    TStringList target;
    fill(target, {u"x"});
    TStringList source;
    fill(source, {u"1", u"2"});
    target.AddStrings(&source);
    EXPECT_EQ(itemsOf(target), (Items{u"x", u"1", u"2"}));
}

namespace {

// Takes the length from the stream because UTF-16 text contains zero bytes.
std::string bytesOf(TMemoryStream& s) { return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size())); }

} // namespace

TEST(StringList, LoadingFindsAndKeepsTheEncoding)
{
    struct Case {
        const char* name;
        std::string bytes;
        Items items;
        TEncoding* encoding;
    };
    // The mark and the letters after it are separate literals because \xBF followed by "caf" would
    // be read as one longer hexadecimal escape. UTF-16 texts pass their length, 10, since they
    // contain zeros. Without a mark, bytes that are valid UTF-8 count as UTF-8, plain ASCII
    // included; E9 followed by a blank is not valid, so that text falls back to the default
    // encoding.
    const Case cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBF" "caf\xC3\xA9\r\nx\r\n", {u"café", u"x"}, TEncoding::UTF8},
        {"UTF-8 without mark", "caf\xC3\xA9\r\n", {u"café"}, TEncoding::UTF8},
        {"UTF-16 LE", std::string("\xFF\xFE" "a\0\xE9\0\r\0\n\0", 10), {u"aé"}, TEncoding::Unicode},
        {"UTF-16 BE", std::string("\xFE\xFF\0a\0\xE9\0\r\0\n", 10), {u"aé"}, TEncoding::BigEndianUnicode},
        {"ANSI", "caf\xE9 \x80\r\n", {u"café €"}, TEncoding::Default},
        {"ASCII", "plain\r\n", {u"plain"}, TEncoding::UTF8},
        {"empty", "", {}, TEncoding::Default},
    };
    for (const Case& c : cases) {
        TMemoryStream in;
        in.WriteBuffer(c.bytes.data(), int(c.bytes.size()));
        // Writing left the position at the end, and loading starts at the current position, so
        // without this there would be nothing to read.
        in.SetPosition(0);
        TStringList list;
        list.LoadFromStream(&in);
        EXPECT_EQ(itemsOf(list), c.items) << c.name;
        EXPECT_EQ(list.Encoding(), c.encoding) << c.name;

        // Saving writes the same bytes back: same encoding, mark or none.
        TMemoryStream out;
        list.SaveToStream(&out);
        EXPECT_EQ(bytesOf(out), c.bytes) << c.name;
    }
}

TEST(StringList, LoadingReadsFromThePositionWithAGivenEncoding)
{
    const std::string bytes("skip" "h\0i\0", 8);
    TMemoryStream in;
    in.WriteBuffer(bytes.data(), int(bytes.size()));
    // Skips the four leading bytes, which are not part of the text. The remaining four are two
    // UTF-16 units.
    in.SetPosition(4);
    TStringList list;
    list.LoadFromStream(&in, TEncoding::Unicode);
    EXPECT_EQ(itemsOf(list), Items{u"hi"});
    EXPECT_EQ(list.Encoding(), TEncoding::Unicode);
    // The bytes read had no mark, so a later save will not add one, even though the encoding was
    // given by the caller.
    EXPECT_FALSE(list.WriteBOM());
}

TEST(StringList, FilesRoundTrip)
{
    namespace fs = std::filesystem;
    const testsupport::TempFolder folder("stringlist");
    const fs::path dir = folder.path();
    const UnicodeString name((dir / "list.txt").string());

    TStringList list;
    fill(list, {u"café", u"x"});
    list.SaveToFile(name); // a new list: ANSI, no mark
    // In the single-byte encoding "café" takes 4 bytes and "x" takes 1, and the two line breaks
    // add 4, which makes 9.
    EXPECT_EQ(fs::file_size(dir / "list.txt"), 9u);
    list.SaveToFile(name, TEncoding::UTF8); // a new list writes the mark
    TStringList back;
    back.LoadFromFile(name);
    EXPECT_EQ(itemsOf(back), itemsOf(list));
    // Loading found the mark in the file and remembers it for the next save.
    EXPECT_TRUE(back.WriteBOM());
    // Three bytes are the mark. The text grows from 9 to 10 because é takes two bytes in UTF-8.
    EXPECT_EQ(fs::file_size(dir / "list.txt"), 3u + 10u);
    EXPECT_THROW(back.LoadFromFile(UnicodeString((dir / "missing.txt").string())), EFOpenError);
}
