/*
 * Checks how a configuration is kept in an XML file, where sections are nested Section elements
 * and items are Item elements below one Configuration root. Export and import open the document
 * once, pass it from section to section and, for an export, write it at the end; items that call
 * back while being loaded or saved make this visible. Other tests drive the adaptor directly,
 * where Open must come before reads and writes take effect and Close reports whether the store was
 * open. Expected text is matched as the serialised file, so attribute quotes and the order of
 * elements count.
 */
#include "config/kruManagedConfig.h"
#include "config/kruXMLConfig.h"

#include "ConfigTesting.h"

#include "com/ComBase.h"
#include "foundation/kruCoreExceptions.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace Nkruaf;
using configtest::ListOf;
using configtest::MessageOf;
using rtl::UnicodeString;

namespace {

class XMLConfigTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override { ASSERT_TRUE(win32::SUCCEEDED(com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED))); }
    void TearDown() override { com::CoUninitialize(); }

    // A missing file gives an empty string, so tests that care about its absence ask the file
    // system instead.
    std::string text() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void write(const std::string& content) const { folder_.File("settings.xml", content); }

    // An empty section A whose child B holds the integer k (default 5).
    static void defineNested(TKRUManagedConfig& config)
    {
        config.AddSection(u"A", u"")->AddChildSection(u"B", u"")->DefineItem(u"k", u"k",
                                                                            new TKRUConfigInt(u"B", u"k", 5, u""));
    }

    // An integer item that calls probe as it is loaded or saved, to see
    // what the file holds half-way through an import or export.
    class ProbedInt : public TKRUConfigInt {
    public:
        ProbedInt(const UnicodeString& section, std::function<void()> probe)
            : TKRUConfigInt(section, u"k", 0, u""), probe_(std::move(probe))
        {
        }
        void Load(TKRUBaseConfigAdaptor* store) override
        {
            // The probe runs before the item touches the store, so it sees, or changes, the file
            // as it is just before this item is read.
            probe_();
            TKRUConfigInt::Load(store);
        }
        void Save(TKRUBaseConfigAdaptor* store) const override
        {
            // Here too the probe comes first; what it sees can hold the results of earlier items
            // but not of this one.
            probe_();
            TKRUConfigInt::Save(store);
        }

    private:
        std::function<void()> probe_;
    };

    // Sections A and B holding the probed items a and b, A visited first.
    static void defineProbed(TKRUManagedConfig& config, const std::function<void()>& probe)
    {
        // Both items use the key k in their own sections, while the identifiers a and b keep them
        // apart in the configuration.
        config.AddSection(u"A", u"")->DefineItem(u"a", u"k", new ProbedInt(u"A", probe));
        config.AddSection(u"B", u"")->DefineItem(u"b", u"k", new ProbedInt(u"B", probe));
    }

    // One file under two types, for the standard library and for the configuration. The folder
    // belongs to the base class and so exists before these members are initialised.
    std::filesystem::path path_ = folder_.path("settings.xml");
    UnicodeString file_ = UnicodeString(Path("settings.xml").c_str());
};

TEST_F(XMLConfigTest, NestedSectionsExportAndImportBack)
{
    TKRUManagedConfig config;
    defineNested(config);
    // 9 is neither the default 5 nor the 1 set before the import, so the final check proves that
    // the value came from the file.
    config.SetValue<int>(u"k", 9);
    TKRUConfigXMLExport(file_).Export(config);
    EXPECT_NE(text().find("<Configuration><Section Name=\"A\"><Section Name=\"B\"><Item Name=\"k\">9</Item></Section>"
                          "</Section></Configuration>"),
              std::string::npos)
        << text();

    config.SetValue<int>(u"k", 1);
    TKRUConfigXMLImport(file_).Import(&config, nullptr);
    EXPECT_EQ(config.GetValue<int>(u"k"), 9);
}

TEST_F(XMLConfigTest, ExportKeepsWhatTheConfigurationDoesNotName)
{
    // Unknown to the configuration are the attribute Product, the section Other and the item old;
    // the export must merge into the document instead of building a new one. Just k changes, from
    // 3 to 4.
    write("<?xml version='1.0'?><Configuration Product='P'><Section Name='Other'><Item Name='x'>1</Item></Section>"
          "<Section Name='A'><Item Name='old'>2</Item><Section Name='B'><Item Name='k'>3</Item></Section></Section>"
          "</Configuration>");
    TKRUManagedConfig config;
    defineNested(config);
    config.SetValue<int>(u"k", 4);
    TKRUConfigXMLExport(file_).Export(config);
    // The input has single quotes around attributes and the output double ones, because the whole
    // document is serialised again. The pattern ends at k, so what follows is not compared.
    EXPECT_NE(text().find("<Configuration Product=\"P\"><Section Name=\"Other\"><Item Name=\"x\">1</Item></Section>"
                          "<Section Name=\"A\"><Item Name=\"old\">2</Item><Section Name=\"B\"><Item Name=\"k\">4</Item>"),
              std::string::npos)
        << text();
}

// The sections share one document, so a file of many sections is neither
// saved nor parsed again for each of them.
TEST_F(XMLConfigTest, AnExportWritesTheFileOnceAtItsEnd)
{
    write("<Configuration/>");
    std::vector<std::string> seen;
    TKRUManagedConfig config;
    defineProbed(config, [&] { seen.push_back(text()); });
    config.SetValue<int>(u"a", 1);
    config.SetValue<int>(u"b", 2);
    TKRUConfigXMLExport(file_).Export(config);
    // Two items are saved, so the probe runs twice, and both times the file must still be the
    // original. A file written after section A would make the second entry differ.
    EXPECT_EQ(seen, std::vector<std::string>(2, "<Configuration/>"));
    EXPECT_NE(text().find("<Section Name=\"A\"><Item Name=\"k\">1</Item></Section>"
                          "<Section Name=\"B\"><Item Name=\"k\">2</Item></Section>"),
              std::string::npos)
        << text();
}

TEST_F(XMLConfigTest, AnImportReadsTheFileAsItWasWhenItBegan)
{
    const std::string before = "<Configuration><Section Name='A'><Item Name='k'>1</Item></Section>"
                               "<Section Name='B'><Item Name='k'>2</Item></Section></Configuration>";
    const std::string after = "<Configuration><Section Name='A'><Item Name='k'>3</Item></Section>"
                              "<Section Name='B'><Item Name='k'>4</Item></Section></Configuration>";
    write(before);
    TKRUManagedConfig config;
    // The first item loaded replaces the file. Were the document read again for section B, b would
    // be 4 and not 2.
    defineProbed(config, [&] { write(after); });
    TKRUConfigXMLImport(file_).Import(&config, nullptr);
    EXPECT_EQ(config.GetValue<int>(u"a"), 1);
    EXPECT_EQ(config.GetValue<int>(u"b"), 2);
    EXPECT_EQ(text(), after); // read, never written back
}

TEST_F(XMLConfigTest, AConfigurationWithoutSectionsLeavesTheFileAlone)
{
    TKRUManagedConfig config;
    TKRUConfigXMLExport(file_).Export(config);
    TKRUConfigXMLImport(file_).Import(&config, nullptr);
    // Without sections neither direction opens the store, so not even an empty root is created.
    EXPECT_FALSE(std::filesystem::exists(path_));
    // A parser would reject this unclosed root, so the absence of an exception shows that the file
    // was not read.
    write("<Configuration>"); // damaged, yet never read
    TKRUConfigXMLExport(file_).Export(config);
    TKRUConfigXMLImport(file_).Import(&config, nullptr);
    EXPECT_EQ(text(), "<Configuration>");
}

TEST_F(XMLConfigTest, ImportFromAMissingFileCreatesAnEmptyRoot)
{
    TKRUManagedConfig config;
    config.AddSection(u"S", u"")->DefineItem(u"n", u"n", new TKRUConfigInt(u"S", u"n", 7, u""));
    // Moves the item off its default, so that the 7 expected below shows that the import put the
    // default back.
    config.SetValue<int>(u"n", 1);
    TKRUConfigXMLImport(file_).Import(&config, nullptr);
    EXPECT_EQ(config.GetValue<int>(u"n"), 7);
    const std::string xml = text();
    EXPECT_EQ(xml.find("<?xml version='1.0'?>"), 0u) << xml;
    EXPECT_NE(xml.find("<Configuration/>"), std::string::npos) << xml;
    // The import creates the file with its root, but adds no element for the section it did not
    // find.
    EXPECT_EQ(xml.find("Section"), std::string::npos) << xml;
}

TEST_F(XMLConfigTest, AMissingParentSectionRaisesForItsChildren)
{
    write("<Configuration><Section Name='Other'/></Configuration>");
    TKRUManagedConfig config;
    defineNested(config);
    // B cannot be reached because its parent A is missing, and this raises; a missing section at
    // the top level, as in the test before, just gives defaults. The literal's four backslashes
    // are two in the message.
    EXPECT_EQ(MessageOf<EKRUXMLException>([&] { TKRUConfigXMLImport(file_).Import(&config, nullptr); }),
              u"Invalid XML Section: '\\\\A'");
    // A damaged file raises and is not rewritten.
    write("<Configuration>");
    EXPECT_THROW(TKRUConfigXMLImport(file_).Import(&config, nullptr), EKRUXMLException);
    EXPECT_EQ(text(), "<Configuration>");
}

TEST_F(XMLConfigTest, SectionValues)
{
    write("<Configuration><Section Name='Empty'/><Section Name='Full'><Item Name='a'>1</Item></Section>"
          "</Configuration>");
    TKRUXMLAdaptor store(file_, u"\\");
    ASSERT_TRUE(store.Open());
    const TKRUStringList defaults = ListOf({u"d=0"});
    // Three outcomes for a list that holds x=1: a missing section replaces it with the defaults,
    // an empty one leaves it, and a filled one adds its items to it.
    const struct {
        const char16_t* section;
        TKRUStringList expected;
    } cases[] = {
        {u"Missing", defaults},
        {u"Empty", ListOf({u"x=1"})}, // an empty section leaves the list
        {u"Full", ListOf({u"x=1", u"a=1"})},
    };
    for (const auto& c : cases) {
        TKRUStringList values = ListOf({u"x=1"});
        store.ReadSectionValues(c.section, defaults, values);
        EXPECT_EQ(values, c.expected) << UnicodeString(c.section).ToUtf8();
    }

    // Replaces the content of Full, so the item a disappears. Of the two entries for n the first
    // wins, and "a,b c" is stored as it stands, without quotes.
    store.WriteSectionValues(u"Full", ListOf({u"n=1", u"list=a,b c", u"n=2"}));
    // A multi-string is joined into one item, and an element with a blank is quoted: x y and z
    // become "x y",z.
    store.WriteMultiString(u"Full", u"m", ListOf({u"x y", u"z"}));
    // The file is compared only after Close, by which time the changes must have been written.
    EXPECT_TRUE(store.Close());
    EXPECT_NE(text().find("<Section Name=\"Full\"><Item Name=\"n\">1</Item><Item Name=\"list\">a,b c</Item>"
                          "<Item Name=\"m\">\"x y\",z</Item></Section>"),
              std::string::npos)
        << text();
}

TEST_F(XMLConfigTest, AStoreNeverOpenedReadsDefaultsAndWritesNothing)
{
    TKRUXMLAdaptor store(file_, u"\\");
    configtest::ExpectDefaultsRead(store);
    TKRUStringList values = ListOf({u"x=1"});
    store.ReadSectionValues(u"S", ListOf({u"d=2"}), values);
    // The defaults are ignored here, unlike in the closed registry store, and the caller's list
    // stays as it was.
    EXPECT_EQ(values, ListOf({u"x=1"}));
    store.WriteString(u"S", u"k", u"v");
    store.WriteSectionValues(u"S", ListOf({u"k=3"}));
    store.CreateSection(u"S", u"");
    // The writes above must have been dropped, not queued: Close finds nothing open and no file
    // appears.
    EXPECT_FALSE(store.Close());
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(XMLConfigTest, TypedValuesRoundTrip)
{
    {
        // This store is never closed explicitly, so leaving the scope must write the file; the
        // second store then reads from disk and not from shared memory.
        TKRUXMLAdaptor store(file_, u"\\");
        store.Open();
        store.WriteInteger(u"S", u"i", -3);
        store.WriteDouble(u"S", u"d", 2.5);
        store.WriteDateTime(u"S", u"t", rtl::TDateTime(45000.5));
        store.WriteBool(u"S", u"b", true);
        // The outer blanks must survive parsing, and the < has to be escaped for the file to be
        // readable at all.
        store.WriteString(u"S", u"s", u" a<b ");
    }
    TKRUXMLAdaptor store(file_, u"\\");
    store.Open();
    int i = 0;
    double d = 0;
    rtl::TDateTime t;
    bool b = false;
    UnicodeString s;
    store.ReadInteger(u"S", u"i", 0, i);
    store.ReadDouble(u"S", u"d", 0, d);
    store.ReadDateTime(u"S", u"t", rtl::TDateTime(0.0), t);
    store.ReadBool(u"S", u"b", false, b);
    store.ReadString(u"S", u"s", u"", s);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(t.Val, 45000.5);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, u" a<b ");
    int fallback = 0;
    // s holds " a<b ", which is no integer, so the default 11 is given. The variable starts at 0
    // to show that it was assigned.
    store.ReadInteger(u"S", u"s", 11, fallback); // not a number
    EXPECT_EQ(fallback, 11);
}

} // namespace
