/*
 * Exercises an ini-style reader and writer whose storage is an XML document: sections are Section
 * elements, keys are Item elements, and both are told apart by a Name attribute. The tests put a
 * settings file into a temporary folder or start without a file, drive TKRUXMLIniFile, and then
 * check its answers, the document it holds or the bytes on disk. Pending changes reach the disk
 * through UpdateFile or the destructor, so a test that looks at the bytes after a change first
 * lets the object go out of scope. Some tests swap in a scripted document to count listings or to
 * make a save fail.
 */
#include "ScriptedDocument.h"
#include "XmlTestFixture.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/StringList.h"
#include "testsupport/TempFolder.h"
#include "xml/kruXMLIniFile.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

using namespace Nkruaf;
using rtl::UnicodeString;

namespace {

// The framework builds a new fixture object for each test, so a settings file left by one test is
// not seen by the next.
class XMLIniFile : public xmltest::ComTest {
protected:
    UnicodeString file() const { return UnicodeString(folder_.Wide(u"settings.xml")); }
    // Reads in binary mode so that line ends compare exactly. A missing file gives an empty
    // string, the same as an empty file, so tests that care about existence ask the file system
    // instead.
    std::string bytes() const
    {
        std::ifstream in(folder_.path("settings.xml"), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void write(const std::string& text) const { folder_.File("settings.xml", text); }

    testsupport::TempFolder folder_;
};

// The lines of a list, joined by '|'.
std::string Joined(const rtl::TStrings& list)
{
    // The separator goes before each line but the first, so the lines "a", "" and "b" give "a||b".
    // An empty list and a list of one empty line both give an empty string; where that matters,
    // check Count().
    std::string result;
    for (int i = 0; i < list.Count(); ++i)
        result += (i ? "|" : "") + list.Strings(i).ToUtf8();
    return result;
}

// Serializes the document held by the object, so unsaved changes show here while bytes() still
// gives the old file.
std::string Xml(const TKRUXMLIniFile& ini)
{
    return UnicodeString(ini.GetDocument().GetXML()).ToUtf8();
}

// E must be named by the caller, while F is deduced from the lambda. An exception of another type
// is not caught here and fails the test through the framework.
template <typename E, typename F>
std::string MessageOf(F call)
{
    try {
        call();
    } catch (const E& e) {
        return e.Message.ToUtf8();
    }
    // Records a failure without stopping the test; the empty result then normally fails the
    // caller's comparison as well.
    ADD_FAILURE() << "no exception";
    return {};
}

} // namespace

TEST_F(XMLIniFile, NewFileHoldsOneSectionAndItem)
{
    const struct {
        const char16_t* product;
        const char* root;
    } cases[] = {{u"Demo", "<Configuration Product=\"Demo\">"}, {u"", "<Configuration>"}};
    for (const auto& c : cases) {
        // Without this the second round would load the file saved by the first, and its root would
        // still carry the Product attribute.
        std::filesystem::remove(folder_.path("settings.xml"));
        {
            // The inner scope ends before bytes() is called, because it is the destructor that
            // writes the file in this test.
            TKRUXMLIniFile ini(file(), c.product);
            ini.WriteString(u"Main", u"Width", u"640");
            ini.WriteString(u"Main", u"Width", u"800"); // replaced in place
        }
        const std::string xml = bytes();
        EXPECT_EQ(xml.find("<?xml version='1.0'?>"), 0u) << xml;
        // The fragment runs from the root's start tag to its end tag, so a second Item left by the
        // second write, or any other extra element, would break the match.
        EXPECT_NE(xml.find(std::string(c.root) + "<Section Name=\"Main\"><Item Name=\"Width\">800</Item></Section>"
                           "</Configuration>"),
                  std::string::npos)
            << xml;
    }
}

// A default must come back untouched, with the blanks around " x " kept. It is used when the
// section or the key is absent, not when the item exists with empty text.
TEST_F(XMLIniFile, ReadsGiveTheDefaultExactly)
{
    TKRUXMLIniFile ini(UnicodeString(), u"");
    ini.WriteString(u"S", u"k", u"");
    const struct {
        const char16_t *section, *key, *fallback, *expected;
    } cases[] = {
        {u"S", u"missing", u" x ", u" x "}, {u"S", u"missing", u"", u""},
        {u"T", u"k", u"d", u"d"},           {u"S", u"k", u"d", u""}, // present but empty
        {u"s", u"k", u"d", u"d"},                                    // names are case-sensitive
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, c.fallback), UnicodeString(c.expected)) << rtl::UnicodeString(c.section).ToUtf8();
}

TEST_F(XMLIniFile, ListingsAppendAndSkipNamelessItems)
{
    write("<?xml version='1.0'?><Configuration><Section Name='S'><Item Name='a'>1</Item><Item>lost</Item>"
          "<Item Name=''>lost</Item><Item Name='b'>2</Item><Item Name='c'></Item></Section>"
          "<Section Name='T'/></Configuration>");
    TKRUXMLIniFile ini(file(), u"");
    rtl::TStringList keys;
    // A line that is there beforehand shows that ReadSection adds to the list and does not clear
    // it.
    keys.Add(u"kept");
    ini.ReadSection(u"S", &keys);
    EXPECT_EQ(Joined(keys), "kept|a|b|c");

    // Traced through the file: a=1 replaces a=old on its line, the first nameless item adds
    // "=lost" and the second sets that same line again, b=2 is added, and the empty c removes
    // c=gone. The line for z matches no item and stays.
    rtl::TStringList values;
    values.Add(u"a=old");
    values.Add(u"c=gone");
    values.Add(u"z=kept");
    ini.ReadSectionValues(u"S", &values);
    // Values rules: replaced in place, removed when empty, added at the end;
    // the nameless items share the one nameless line.
    EXPECT_EQ(Joined(values), "a=1|z=kept|=lost|b=2");

    rtl::TStringList sections;
    ini.ReadSections(&sections);
    EXPECT_EQ(Joined(sections), "S|T");

    // A missing section is no error: both calls return and leave the list as it was.
    rtl::TStringList none;
    ini.ReadSection(u"Missing", &none);
    ini.ReadSectionValues(u"Missing", &none);
    EXPECT_EQ(none.Count(), 0);
}

// Unlike a nameless item, which ReadSection skips, a nameless section is an error.
TEST_F(XMLIniFile, NamelessSectionStopsTheSectionListing)
{
    write("<Configuration><Section Name='A'/><Section/><Section Name='B'/></Configuration>");
    TKRUXMLIniFile ini(file(), u"");
    rtl::TStringList sections;
    EXPECT_EQ(MessageOf<EKRUXMLException>([&] { ini.ReadSections(&sections); }),
              "XML IniFile Section is missing the Name attribute");
    // Names are added while the sections are walked, so A is already in the list when the second
    // section raises, and B is not reached. Callers can be left with a partly filled list.
    EXPECT_EQ(Joined(sections), "A");
}

TEST_F(XMLIniFile, NamesAreMatchedLiterally)
{
    TKRUXMLIniFile ini(UnicodeString(), u"");
    // Quotes, brackets and the asterisk have a meaning in XPath, so a lookup that pasted names
    // into a query would fail or hit the wrong element. The backslash separates names in a path,
    // but here it is part of one name.
    const char16_t* names[] = {u"it's", u"a[1]", u"x\\y", u"\"q\"", u"*", u"Section[@Name='it''s']"};
    for (const char16_t* name : names)
        ini.WriteString(name, name, name);
    for (const char16_t* name : names) {
        EXPECT_EQ(ini.ReadString(name, name, u"?"), UnicodeString(name)) << UnicodeString(name).ToUtf8();
        EXPECT_TRUE(ini.SectionExists(name));
    }
    rtl::TStringList sections;
    ini.ReadSections(&sections);
    // One section for each name: "x\y" was not split into two, and "*" did not match a section
    // written earlier.
    EXPECT_EQ(sections.Count(), int(std::size(names)));
    // The start of "it's" is not enough; the whole name has to match.
    EXPECT_FALSE(ini.SectionExists(u"it"));
}

TEST_F(XMLIniFile, CurrentPathSelectsTheSection)
{
    TKRUXMLIniFile ini(UnicodeString(), u"");
    // Makes A and then B inside it, as neither exists yet.
    ini.CreateSection(u"\\A\\B", u"");
    ini.SetCurrentPath(u"\\A\\B");
    ini.WriteString(u"C", u"k", u"v");
    EXPECT_NE(Xml(ini).find("<Section Name=\"A\"><Section Name=\"B\"><Section Name=\"C\"><Item Name=\"k\">v</Item>"),
              std::string::npos)
        << Xml(ini);

    // A missing section changes neither the node nor the path.
    ini.SetCurrentPath(u"\\A");
    // The walk gets through A and B before it fails at Missing, so the new node may be taken over
    // only after the last name is found. The message quotes the whole path, not the name that
    // failed.
    EXPECT_EQ(MessageOf<EKRUXMLException>([&] { ini.SetCurrentPath(u"\\A\\B\\Missing\\D"); }),
              "Invalid XML Section: '\\A\\B\\Missing\\D'");
    EXPECT_EQ(ini.GetCurrentPath(), u"\\A");
    // B is a child of A, so finding it shows that the current node is still A and was not left at
    // B by the failed walk.
    EXPECT_TRUE(ini.SectionExists(u"B"));

    // Leading, doubled and trailing backslashes.
    const struct {
        const char16_t* path;
        bool inB; // whether C is then a section of the current node
    } cases[] = {{u"\\A\\B\\", true}, {u"\\X\\\\A\\B", true}, {u"\\A", false}, {u"", false}};
    for (const auto& c : cases) {
        // Pos counts from 1 and gives 0 when the text is absent, so this picks out the path that
        // goes through X.
        if (UnicodeString(c.path).Pos(u"X"))
            EXPECT_THROW(ini.SetCurrentPath(c.path), EKRUXMLException); // X is missing
        else {
            ini.SetCurrentPath(c.path);
            EXPECT_EQ(ini.SectionExists(u"C"), c.inB) << UnicodeString(c.path).ToUtf8();
            // The path is kept as it was given, including a trailing backslash; it is not brought
            // into a standard form.
            EXPECT_EQ(ini.GetCurrentPath(), UnicodeString(c.path));
        }
    }
}

// A path without a leading backslash is walked from the current node, so setting the same one
// twice would go one level deeper if it were not recognized as unchanged. That comparison has to
// respect case, because section names do.
TEST_F(XMLIniFile, SamePathWalksOnceAndCaseChangeWalksAgain)
{
    TKRUXMLIniFile ini(UnicodeString(), u"");
    ini.CreateSection(u"\\A\\a", u"");
    ini.SetCurrentPath(u"A"); // relative to the root
    // If it were walked, this would look for an A inside A, where there is only a, and raise.
    ini.SetCurrentPath(u"A"); // unchanged: not walked, so not A\A
    EXPECT_TRUE(ini.SectionExists(u"a"));
    ini.SetCurrentPath(u"a"); // differs in case: walked from A
    // The current node is now the inner section, which has no children, so the name is no longer
    // found.
    EXPECT_FALSE(ini.SectionExists(u"a"));
    // The path holds the text last set, relative as it was, and not the full place \A\a.
    EXPECT_EQ(ini.GetCurrentPath(), u"a");
}

TEST_F(XMLIniFile, CreateSectionKeepsTheCurrentPath)
{
    TKRUXMLIniFile ini(UnicodeString(), u"");
    ini.CreateSection(u"\\X", u"");
    ini.SetCurrentPath(u"\\X");
    const struct {
        const char16_t* path;
        const char* made;
    } cases[] = {
        {u"\\A\\B", "<Section Name=\"A\"><Section Name=\"B\" Description=\"d\"/></Section>"},
        // Empty segments are skipped; the description goes to the last name.
        {u"\\P\\\\Q\\", "<Section Name=\"P\"><Section Name=\"Q\" Description=\"d\"/></Section>"},
        // Relative to the current section.
        {u"R", "<Section Name=\"X\"><Section Name=\"R\" Description=\"d\"/></Section>"},
    };
    // The last case also checks the first two: R has to be the first child of X, so A and P must
    // have been made at the root although X was current.
    for (const auto& c : cases) {
        ini.CreateSection(c.path, u"d");
        EXPECT_NE(Xml(ini).find(c.made), std::string::npos) << Xml(ini);
        EXPECT_EQ(ini.GetCurrentPath(), u"\\X");
    }
    // An existing section keeps its description.
    ini.CreateSection(u"\\A\\B", u"other");
    // The text would appear only if the second call had changed the description of B.
    EXPECT_EQ(Xml(ini).find("other"), std::string::npos);
    ini.WriteString(u"S", u"k", u"v");
    // S is written right after R inside X, which shows that the node, and not just the path text,
    // stayed at X.
    EXPECT_NE(Xml(ini).find("<Section Name=\"R\" Description=\"d\"/><Section Name=\"S\">"), std::string::npos);
}

TEST_F(XMLIniFile, EraseAndDeleteWorkUnderTheCurrentNode)
{
    TKRUXMLIniFile ini(UnicodeString(), u"");
    // A namesake at the root, which must survive what is done to the B under A.
    ini.WriteString(u"B", u"top", u"1");
    ini.CreateSection(u"\\A\\B", u"");
    ini.SetCurrentPath(u"\\A");
    ini.WriteString(u"B", u"k", u"1");
    ini.WriteString(u"B", u"j", u"2");
    ini.DeleteKey(u"B", u"k");
    // Deleting a key that is missing, or one in a missing section, does nothing and does not
    // raise.
    ini.DeleteKey(u"B", u"missing");
    ini.DeleteKey(u"Missing", u"k");
    EXPECT_EQ(ini.ReadString(u"B", u"k", u"-"), u"-");
    EXPECT_EQ(ini.ReadString(u"B", u"j", u"-"), u"2");
    ini.EraseSection(u"B");
    ini.EraseSection(u"Missing");
    EXPECT_FALSE(ini.SectionExists(u"B"));
    // A lone backslash leads back to the root, where the first B still has its key.
    ini.SetCurrentPath(u"\\");
    EXPECT_EQ(ini.ReadString(u"B", u"top", u"-"), u"1");
}

// A file may name a section or key twice: the first is the one read and
// written, and the next takes its place once it is removed.
TEST_F(XMLIniFile, TheFirstOfTwoNamesakesCountsUntilItIsRemoved)
{
    write("<Configuration><Section Name='S'><Item Name='k'>1</Item><Item Name='k'>2</Item></Section>"
          "<Section Name='S'><Item Name='k'>3</Item></Section></Configuration>");
    TKRUXMLIniFile ini(file(), u"");
    EXPECT_EQ(ini.ReadString(u"S", u"k", u"-"), u"1");
    // Removes only the first k, so the second one, with the value 2, becomes the one that is
    // found.
    ini.DeleteKey(u"S", u"k");
    EXPECT_EQ(ini.ReadString(u"S", u"k", u"-"), u"2");
    // Takes the remaining k of the first section along with it; the next read comes from the
    // second S and gives 3.
    ini.EraseSection(u"S");
    EXPECT_EQ(ini.ReadString(u"S", u"k", u"-"), u"3");
    ini.EraseSection(u"S");
    // Both sections are gone by now, so this makes a new one; the exact document below shows that
    // nothing of the old ones is left.
    ini.WriteString(u"S", u"k", u"4");
    EXPECT_EQ(ini.ReadString(u"S", u"k", u"-"), u"4");
    EXPECT_EQ(Xml(ini), "<Configuration><Section Name=\"S\"><Item Name=\"k\">4</Item></Section></Configuration>\n");
}

// Lookups after erasing: what was removed is gone, what stays is found, a
// name added again is found where it now stands, and namesakes step up.
TEST_F(XMLIniFile, LookupsAfterErasing)
{
    // One call on the ini object. Erase needs only the section and Delete the section and key, so
    // the later members have defaults.
    struct Step {
        enum { Read, Write, Erase, Delete } what;
        const char16_t* section;
        const char16_t* key = u"";
        const char16_t* value = u""; // read: what is expected, "-" for nothing
    };
    // A starting document, the calls made on it in order, and the content expected at the end;
    // both XML texts leave out the Configuration element around them.
    struct Case {
        const char* name;
        const char* xml;
        std::vector<Step> steps;
        const char* after;
    };
    // In "namesakes", erasing the first S brings up the second, with k=2 and k=3. Deleting k
    // uncovers 3, deleting it again leaves only j, and 4 is then added. The next erase removes
    // that section too, so 5 goes into a new S after T. In "section", B is likewise made again
    // behind C, which is why the final order is C, B.
    const Case cases[] = {
        {"section", "<Section Name='A'><Item Name='k'>a</Item></Section><Section Name='B'><Item Name='k'>b</Item>"
                    "</Section><Section Name='C'><Item Name='k'>c</Item></Section>",
         {{Step::Read, u"B", u"k", u"b"}, {Step::Erase, u"B"}, {Step::Read, u"A", u"k", u"a"},
          {Step::Read, u"B", u"k", u"-"}, {Step::Read, u"C", u"k", u"c"}, {Step::Write, u"B", u"k", u"b2"},
          {Step::Read, u"B", u"k", u"b2"}, {Step::Erase, u"A"}, {Step::Read, u"C", u"k", u"c"},
          {Step::Read, u"B", u"k", u"b2"}},
         "<Section Name=\"C\"><Item Name=\"k\">c</Item></Section><Section Name=\"B\"><Item Name=\"k\">b2</Item>"
         "</Section>"},
        {"key", "<Section Name='S'><Item Name='a'>1</Item><Item Name='b'>2</Item><Item Name='c'>3</Item></Section>",
         {{Step::Read, u"S", u"b", u"2"}, {Step::Delete, u"S", u"b"}, {Step::Read, u"S", u"a", u"1"},
          {Step::Read, u"S", u"b", u"-"}, {Step::Read, u"S", u"c", u"3"}, {Step::Write, u"S", u"b", u"4"},
          {Step::Delete, u"S", u"a"}, {Step::Read, u"S", u"b", u"4"}, {Step::Read, u"S", u"a", u"-"}},
         "<Section Name=\"S\"><Item Name=\"c\">3</Item><Item Name=\"b\">4</Item></Section>"},
        {"namesakes", "<Section Name='S'><Item Name='k'>1</Item></Section><Section Name='T'/>"
                      "<Section Name='S'><Item Name='k'>2</Item><Item Name='j'>x</Item><Item Name='k'>3</Item>"
                      "</Section>",
         {{Step::Read, u"S", u"k", u"1"}, {Step::Erase, u"S"}, {Step::Read, u"S", u"k", u"2"},
          {Step::Delete, u"S", u"k"}, {Step::Read, u"S", u"k", u"3"}, {Step::Read, u"S", u"j", u"x"},
          {Step::Delete, u"S", u"k"}, {Step::Write, u"S", u"k", u"4"}, {Step::Erase, u"S"},
          {Step::Read, u"S", u"k", u"-"}, {Step::Write, u"S", u"k", u"5"}, {Step::Read, u"S", u"k", u"5"}},
         "<Section Name=\"T\"/><Section Name=\"S\"><Item Name=\"k\">5</Item></Section>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object of the round before was destroyed at the end of its loop body, so its save
        // comes before this write and cannot replace it.
        write(std::string("<Configuration>") + c.xml + "</Configuration>");
        TKRUXMLIniFile ini(file(), u"");
        for (const Step& step : c.steps) {
            switch (step.what) {
            case Step::Read:
                // The fallback is the same "-" that the steps use for an absent key, so one
                // comparison covers both found and missing.
                EXPECT_EQ(ini.ReadString(step.section, step.key, u"-"), UnicodeString(step.value))
                    << UnicodeString(step.section).ToUtf8() << "/" << UnicodeString(step.key).ToUtf8();
                break;
            case Step::Write:
                ini.WriteString(step.section, step.key, step.value);
                break;
            case Step::Erase:
                ini.EraseSection(step.section);
                break;
            case Step::Delete:
                ini.DeleteKey(step.section, step.key);
                break;
            }
        }
        EXPECT_EQ(Xml(ini), std::string("<Configuration>") + c.after + "</Configuration>\n");
    }
}

// A section erased with the sections in it: made again, it starts empty.
TEST_F(XMLIniFile, ErasedSectionMadeAgainIsEmpty)
{
    TKRUXMLIniFile ini(UnicodeString(), u"");
    ini.CreateSection(u"\\A\\B", u"");
    ini.SetCurrentPath(u"\\A");
    ini.WriteString(u"B", u"k", u"1");
    // EraseSection looks under the current node, so the path has to go back to the root before A
    // can be erased.
    ini.SetCurrentPath(u"\\");
    ini.EraseSection(u"A");
    ini.CreateSection(u"\\A\\B", u"");
    ini.SetCurrentPath(u"\\A");
    EXPECT_TRUE(ini.SectionExists(u"B"));
    // A lookup entry kept from the erased B would still answer "1" here.
    EXPECT_EQ(ini.ReadString(u"B", u"k", u"-"), u"-");
}

// Erasing a section or a key keeps the index of the others: the sections
// are not listed again for the lookups that follow.
TEST_F(XMLIniFile, ErasingListsTheOtherSectionsNoMore)
{
    std::string xml = "<Configuration>";
    for (int i = 0; i < 20; ++i)
        xml += "<Section Name='S" + std::to_string(i) + "'><Item Name='k'>" + std::to_string(i)
               + "</Item><Item Name='j'>j</Item></Section>";
    write(xml + "</Configuration>");
    const auto listings = std::make_shared<int>(0);
    // Set up before the ini object is built, so that its document gets the counter. The counter is
    // shared, which lets the test read it while the document is in use.
    xmltest::ScriptedDocuments scripted([&](xmltest::ScriptedDocument& doc) { doc.rootListings = listings; });
    TKRUXMLIniFile ini(file(), u"");
    EXPECT_EQ(ini.ReadString(u"S0", u"k", u"-"), u"0");
    // The first read may list the root's sections to build the index, so the count after it is the
    // baseline.
    const int first = *listings;
    // The first round deletes k in S10, erases S0, and then expects j in S10 to be found and k to
    // be gone. Changes and lookups alternate, so an index dropped by either kind of removal would
    // show up as a further listing.
    for (int i = 0; i < 10; ++i) {
        ini.DeleteKey(u"S" + rtl::IntToStr(i + 10), u"k");
        ini.EraseSection(u"S" + rtl::IntToStr(i));
        EXPECT_EQ(ini.ReadString(u"S" + rtl::IntToStr(i + 10), u"j", u"-"), u"j");
        EXPECT_EQ(ini.ReadString(u"S" + rtl::IntToStr(i + 10), u"k", u"-"), u"-");
    }
    EXPECT_EQ(*listings, first);
}

TEST_F(XMLIniFile, SectionExistsCountsEmptySections)
{
    TKRUXMLIniFile ini(UnicodeString(), u"");
    ini.CreateSection(u"Empty", u"");
    ini.WriteString(u"Full", u"k", u"v");
    // The same object seen through its base class. The answers for Empty differ, so the call
    // through the base runs a different SectionExists, and the type of the variable decides
    // whether an empty section counts.
    rtl::TCustomIniFile& base = ini;
    EXPECT_TRUE(ini.SectionExists(u"Empty"));
    EXPECT_FALSE(base.SectionExists(u"Empty"));
    EXPECT_TRUE(ini.SectionExists(u"Full"));
    EXPECT_TRUE(base.SectionExists(u"Full"));
    EXPECT_TRUE(base.ValueExists(u"Full", u"k"));
    // The typed accessors go through the strings.
    ini.WriteInteger(u"Full", u"n", 42);
    EXPECT_EQ(ini.ReadInteger(u"Full", u"n", 0), 42);
}

TEST_F(XMLIniFile, DamagedFileRaisesAndStaysAsItWas)
{
    const std::string damaged[] = {
        "<Configuration><Section Name='A'>",
        "<?xml version='1.0'?><!DOCTYPE Configuration [<!ENTITY e 'x'>]><Configuration>&e;</Configuration>",
        "",
    };
    for (const std::string& content : damaged) {
        write(content);
        // The constructor itself raises. The object then never comes to exist and its destructor
        // does not run, so no save can replace the damaged file.
        const std::string message =
            MessageOf<EKRUXMLException>([&] { TKRUXMLIniFile ini(file(), u"Demo"); });
        EXPECT_NE(message.find("settings.xml"), std::string::npos) << message;
        EXPECT_NE(message.find("line"), std::string::npos) << message;
        EXPECT_EQ(bytes(), content);
    }
}

// A FIFO or a device at the file's place is neither read (once a writer
// holds a FIFO open, a read would wait for good) nor replaced.
TEST_F(XMLIniFile, APathThatIsNoFileIsNotRead)
{
    const std::filesystem::path path = folder_.path("settings.xml");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The check has to come before a read, since opening a FIFO for reading normally waits until a
    // writer appears.
    std::string message = MessageOf<EKRUXMLException>([&] { TKRUXMLIniFile ini(file(), u"Demo"); });
    EXPECT_NE(message.find("Only regular files can be loaded"), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::is_fifo(path));

    // A symbolic link cannot be created while the FIFO still has that name.
    std::filesystem::remove(path);
    // Reading this device never reaches an end. The link has to be followed to see what it leads
    // to, while the check below looks at the link itself to show that it was not replaced.
    std::filesystem::create_symlink("/dev/zero", path);
    message = MessageOf<EKRUXMLException>([&] { TKRUXMLIniFile ini(file(), u"Demo"); });
    EXPECT_NE(message.find("Only regular files can be loaded"), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::is_symlink(path));
}

TEST_F(XMLIniFile, SavesOnlyChangesAndReportsFailure)
{
    // Single quotes and spaces would be rewritten by a save.
    const std::string original = "<?xml version='1.0'?>\n<Configuration Product='P'>\n  <Section Name='S'>"
                                 "<Item Name='k'>v</Item></Section>\n</Configuration>\n";
    write(original);
    {
        TKRUXMLIniFile ini(file(), u"Other");
        EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"v");
        // Writing the value that is already there must not count as a change; otherwise UpdateFile
        // or the destructor would rewrite the file.
        ini.WriteString(u"S", u"k", u"v");
        ini.UpdateFile();
    }
    EXPECT_EQ(bytes(), original);
    {
        TKRUXMLIniFile ini(file(), u"Other");
        ini.WriteString(u"S", u"k", u"w");
    }
    EXPECT_NE(bytes(), original);
    // A temporary object that only reads, so its destructor leaves the file alone for the check
    // that follows.
    EXPECT_EQ(TKRUXMLIniFile(file(), u"").ReadString(u"S", u"k", u""), u"w");
    EXPECT_EQ(bytes().find("Other"), std::string::npos); // the product is not written into a loaded root

    // Below a regular file no one can write, not even root.
    folder_.File("plain", "x");
    const UnicodeString below(folder_.Wide(u"plain/settings.xml"));
    // A file that cannot be reached does not stop construction; the error comes with the save. The
    // object is held by pointer so that its destruction can be run inside an expectation.
    auto ini = std::make_unique<TKRUXMLIniFile>(below, u"");
    ini->WriteString(u"S", u"k", u"v");
    EXPECT_EQ(MessageOf<rtl::EIniFileException>([&] { ini->UpdateFile(); }),
              "Unable to write to " + below.ToUtf8());
    EXPECT_NO_THROW(ini.reset()); // the destructor only traces
}

// S_FALSE is a success code in COM, so a test for failure codes alone would take this save as done
// and lose the change silently.
TEST_F(XMLIniFile, SaveThatWritesNothingRaises)
{
    // A platform document whose save answers S_FALSE has written nothing.
    xmltest::ScriptedDocuments scripted([](xmltest::ScriptedDocument& doc) { doc.saveResult = win32::S_FALSE; });
    TKRUXMLIniFile ini(file(), u"P");
    ini.WriteString(u"S", u"k", u"v");
    EXPECT_EQ(MessageOf<rtl::EIniFileException>([&] { ini.UpdateFile(); }), "Unable to write to " + file().ToUtf8());
    EXPECT_FALSE(std::filesystem::exists(folder_.path("settings.xml")));
}

TEST_F(XMLIniFile, NothingDeeperThanALoadAcceptsIsWritten)
{
    // The root is the first level and a load accepts 256 of them.
    const auto path = [](int levels) {
        // Each name goes one level down from the root at level 1, so path(254) ends at level 255.
        UnicodeString p;
        for (int i = 0; i < levels; ++i)
            p += u"\\S";
        return p;
    };
    const std::string refused = "Unable to write to " + file().ToUtf8();
    {
        TKRUXMLIniFile ini(file(), u"");
        ini.CreateSection(path(254), u""); // down to level 255
        // Level 254: the section S below it is at 255 and its item at 256, the deepest that is
        // allowed.
        ini.SetCurrentPath(path(253));
        ini.WriteString(u"S", u"k", u"v"); // the item at 256
        ini.SetCurrentPath(path(254));
        // From level 255 a new T would be at 256 and its item at 257, so the write is refused when
        // it is made, not at the save.
        EXPECT_EQ(MessageOf<rtl::EIniFileException>([&] { ini.WriteString(u"T", u"k", u"v"); }), refused);
        ini.CreateSection(u"T", u""); // level 256
        EXPECT_EQ(MessageOf<rtl::EIniFileException>([&] { ini.WriteString(u"T", u"k", u"v"); }), refused);
        // T exists at level 256, so U would be at 257.
        EXPECT_EQ(MessageOf<rtl::EIniFileException>([&] { ini.CreateSection(u"T\\U", u""); }), refused);
        EXPECT_EQ(ini.GetCurrentPath(), path(254));
    }
    // Loading the saved file shows that the deepest accepted item can be read back and that none
    // of the refused calls left the document too deep.
    TKRUXMLIniFile again(file(), u"");
    again.SetCurrentPath(path(253));
    EXPECT_EQ(again.ReadString(u"S", u"k", u""), u"v");
}
