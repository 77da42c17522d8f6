/*
 * Sends configurations and single values to an INI file and back, and compares the file line by
 * line. Some tests drive the adaptor as a store that is opened, written and closed; others run an
 * export and an import over a whole TKRUManagedConfig. An import needs the same Nested and
 * Separator settings as the export, or it looks for other section names. The cases also pin down
 * quoting, the care taken of foreign keys and blank lines, and the refusal of names and values
 * that the format cannot hold.
 */
#include "config/kruIniFileConfig.h"
#include "config/kruManagedConfig.h"

#include "ConfigTesting.h"

#include "rtl/IniFiles.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Nkruaf;
using configtest::ListOf;
using configtest::MessageOf;
using rtl::UnicodeString;

namespace {

// No file exists until a test or a store writes one, and lines() returns an empty list until then.
class IniFileConfigTest : public testsupport::TempFolderTest {
protected:
    // The file's lines, without their line ends.
    std::vector<std::string> lines() const
    {
        std::ifstream in(path_);
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            result.push_back(line);
        }
        return result;
    }
    void write(const std::string& text) const { folder_.File("settings.ini", text); }

    // path_ serves the standard library and file_ the classes under test; both name the same file.
    // The inherited folder_ is constructed first, so these initialisers may use it.
    std::filesystem::path path_ = folder_.path("settings.ini");
    UnicodeString file_ = UnicodeString(Path("settings.ini").c_str());
};

TEST_F(IniFileConfigTest, AClosedStoreReadsDefaultsAndWritesNothing)
{
    write("[S]\nk=1\n");
    TKRUIniFileAdaptor store(file_, u"");
    configtest::ExpectDefaultsRead(store);

    TKRUStringList values = ListOf({u"x=1"});
    store.ReadSectionValues(u"S", ListOf({u"d=2"}), values);
    EXPECT_EQ(values, ListOf({u"x=1"})) << "a closed store leaves the list";

    store.WriteString(u"S", u"k", u"2");
    store.WriteSectionValues(u"S", ListOf({u"k=3"}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"[S]", "k=1"}));
    // Close returns true only for a store that was open, so the second of two calls in a row gives
    // false.
    EXPECT_FALSE(store.Close());
    EXPECT_TRUE(store.Open());
    EXPECT_TRUE(store.Close());
    EXPECT_FALSE(store.Close());
}

// Close waits until the values written are on the disk, and says when they
// cannot get there (here: the file was removed meanwhile).
TEST_F(IniFileConfigTest, CloseSaysWhenTheValuesCannotReachTheDisk)
{
    TKRUIniFileAdaptor store(file_, u"");
    store.Open();
    store.WriteString(u"S", u"k", u"1");
    // The value is readable in the file before Close is called. Close still raises once the file
    // is gone, and the store counts as closed afterwards.
    EXPECT_EQ(lines(), (std::vector<std::string>{"[S]", "k=1"}));
    std::filesystem::remove(path_);
    EXPECT_EQ(MessageOf<rtl::EIniFileException>([&] { store.Close(); }), u"Unable to write to " + file_);
    EXPECT_FALSE(store.IsOpen());
}

TEST_F(IniFileConfigTest, SectionValuesFallBackToTheDefaults)
{
    // The quotes protect the trailing blank of b; reading takes them off and keeps the blank.
    write("[Full]\na=1\nb=\"2 \"\n[Empty]\n");
    TKRUIniFileAdaptor store(file_, u"");
    store.Open();
    const TKRUStringList defaults = ListOf({u"d=0"});
    TKRUStringList values;
    store.ReadSectionValues(u"Full", defaults, values);
    EXPECT_EQ(values, ListOf({u"a=1", u"b=2 "}));
    // The list still holds the lines of Full here, so equality shows that it is replaced and not
    // added to.
    store.ReadSectionValues(u"Empty", defaults, values);
    EXPECT_EQ(values, defaults) << "a header without keys";
    store.ReadSectionValues(u"Missing", defaults, values);
    EXPECT_EQ(values, defaults);

    // Writing a section replaces it whole: a and b vanish and [Full] moves behind [Empty]. Of the
    // two n entries the first wins, and the text of q gets an outer pair of quotes.
    store.WriteSectionValues(u"Full", ListOf({u"n=1", u"q=say \"hi\"", u"n=2"}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"[Empty]", "[Full]", "n=1", "q=\"say \"hi\"\""}));
}

struct LayoutCase {
    const char* what;
    bool nested;
    const char16_t* separator;
    std::vector<std::string> expected;
};

TEST_F(IniFileConfigTest, SectionsNestOrStayFlat)
{
    // A nested header carries the whole path, as in Net/Proxy/Auth, while a flat one is the bare
    // name and ignores the separator.
    const LayoutCase cases[] = {
        {"nested", true, u"/", {"[Net]", "Timeout=30", "", "[Net/Proxy]", "Port=8080", "", "[Net/Proxy/Auth]", "User=guest"}},
        {"dotted", true, u".", {"[Net]", "Timeout=30", "", "[Net.Proxy]", "Port=8080", "", "[Net.Proxy.Auth]", "User=guest"}},
        {"flat", false, u"/", {"[Net]", "Timeout=30", "", "[Proxy]", "Port=8080", "", "[Auth]", "User=guest"}},
    };
    TKRUManagedConfig config;
    auto net = config.AddSection(u"Net", u"");
    net->DefineItem(u"Timeout", u"Timeout", new TKRUConfigInt(u"Net", u"Timeout", 30, u""));
    auto proxy = net->AddChildSection(u"Proxy", u"");
    proxy->DefineItem(u"Port", u"Port", new TKRUConfigInt(u"Proxy", u"Port", 8080, u""));
    proxy->AddChildSection(u"Auth", u"")
        ->DefineItem(u"User", u"User", new TKRUConfigString(u"Auth", u"User", u"guest", u""));
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An export keeps sections it does not know, so the headers of the previous layout would
        // otherwise remain.
        std::filesystem::remove(path_);
        TKRUConfigIniFileExport exporter(file_);
        exporter.Nested = c.nested;
        exporter.Separator = c.separator;
        exporter.Export(config);
        EXPECT_EQ(lines(), c.expected);

        // With 1 in place, the 8080 below must have been put there by Import. That also restores
        // the value the next layout expects to export.
        config.SetValue<int>(u"Port", 1);
        TKRUConfigIniFileImport importer(file_);
        importer.Nested = c.nested;
        importer.Separator = c.separator;
        importer.Import(&config, nullptr);
        EXPECT_EQ(config.GetValue<int>(u"Port"), 8080);
    }
}

TEST_F(IniFileConfigTest, ValuesReadBackAsWritten)
{
    // These texts have edges that reading could strip: blanks, a tab, and quotes alone or in
    // pairs. The empty one must not turn into the default, and the 3000 characters must not be
    // cut.
    const UnicodeString texts[] = {u" a ", u"'x'", u"\"q\"", u"\"", u"'", u"say \"hi\"", u"", u"\t tab",
                                   UnicodeString(std::u16string(3000, u'v'))};
    TKRUManagedConfig config;
    auto section = config.AddSection(u"S", u"");
    int n = 0;
    for (const UnicodeString& text : texts) {
        const UnicodeString key = u"s" + rtl::IntToStr(n++);
        section->DefineItem(key, key, new TKRUConfigString(u"S", key, u"default", u""));
        config.SetValue<UnicodeString>(key, text);
    }
    section->DefineItem(u"list", u"list", new TKRUConfigStringList(u"S", u"list", TKRUStringList(), u""));
    config.SetValue<TKRUStringList>(u"list", ListOf({u"a", u"b\"c", u"d e"}));
    section->DefineItem(u"real", u"real", new TKRUConfigDouble(u"S", u"real", 0, u""));
    config.SetValue<double>(u"real", 0.1);
    section->DefineItem(u"when", u"when", new TKRUConfigDateTime(u"S", u"when", rtl::TDateTime(0.0), u""));
    config.SetValue<rtl::TDateTime>(u"when", rtl::TDateTime(45000.5));
    section->DefineItem(u"flag", u"flag", new TKRUConfigBool(u"S", u"flag", false, u""));
    config.SetValue<bool>(u"flag", true);

    TKRUConfigIniFileExport(file_).Export(config);
    const std::vector<std::string> written = lines();
    // A value enclosed in quotes loses them on reading, so s1 gets an outer pair, while s5 starts
    // with a letter and goes in bare. The list is comma text, with the quote in b"c doubled and "d
    // e" quoted for its blank, and the whole is enclosed once more.
    for (const char* line : {"s1=\"'x'\"", "s5=say \"hi\"", "list=\"a,\"b\"\"c\",\"d e\"\"", "flag=1"})
        EXPECT_NE(std::find(written.begin(), written.end(), line), written.end()) << line;

    TKRUManagedConfig copy;
    copy.Assign(config);
    // The copy now holds only defaults, which differ from the exported values, so a match below
    // must come from the file.
    copy.ResetToDefaults();
    TKRUConfigIniFileImport(file_).Import(&copy, nullptr);
    n = 0;
    for (const UnicodeString& text : texts) {
        const UnicodeString key = u"s" + rtl::IntToStr(n++);
        EXPECT_EQ(copy.GetValue<UnicodeString>(key), text) << key;
    }
    EXPECT_EQ(copy.GetValue<TKRUStringList>(u"list"), ListOf({u"a", u"b\"c", u"d e"}));
    // The comparison is exact, so 0.1 has to be written with enough digits to give the same double
    // again.
    EXPECT_EQ(copy.GetValue<double>(u"real"), 0.1);
    EXPECT_EQ(copy.GetValue<rtl::TDateTime>(u"when").Val, 45000.5);
    EXPECT_TRUE(copy.GetValue<bool>(u"flag"));
}

TEST_F(IniFileConfigTest, TextOfTheWrongFormReadsTheDefault)
{
    // The word yes, the half-numeric 12abc and the empty real all read as the defaults; 12abc is
    // not cut to 12. The hexadecimal form is accepted: 1 * 16 + 15 = 31.
    write("[S]\nflag=yes\ncount=12abc\nhex=0x1F\nreal=\n");
    TKRUManagedConfig config;
    auto section = config.AddSection(u"S", u"");
    section->DefineItem(u"flag", u"flag", new TKRUConfigBool(u"S", u"flag", true, u""));
    section->DefineItem(u"count", u"count", new TKRUConfigInt(u"S", u"count", 4, u""));
    section->DefineItem(u"hex", u"hex", new TKRUConfigInt(u"S", u"hex", 0, u""));
    section->DefineItem(u"real", u"real", new TKRUConfigDouble(u"S", u"real", 1.5, u""));
    config.SetValue<bool>(u"flag", false);
    TKRUConfigIniFileImport(file_).Import(&config, nullptr);
    EXPECT_TRUE(config.GetValue<bool>(u"flag"));
    EXPECT_EQ(config.GetValue<int>(u"count"), 4);
    EXPECT_EQ(config.GetValue<int>(u"hex"), 31);
    EXPECT_EQ(config.GetValue<double>(u"real"), 1.5);
}

TEST_F(IniFileConfigTest, NothingToWriteLeavesNoFile)
{
    TKRUManagedConfig config;
    TKRUConfigIniFileExport(file_).Export(config);
    EXPECT_FALSE(std::filesystem::exists(path_));
    // Sections without items get no header in either layout, so neither export has a reason to
    // create the file.
    config.AddSection(u"Empty", u"")->AddChildSection(u"Child", u"");
    TKRUConfigIniFileExport flat(file_);
    flat.Nested = false;
    flat.Export(config);
    TKRUConfigIniFileExport(file_).Export(config);
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(IniFileConfigTest, ExportKeepsForeignKeysAndSpacesSections)
{
    // The run of blank lines shrinks to one, placed above the comment so that it stays with [S].
    // The foreign key old survives, k joins behind it, and [Last] gains a blank line in front.
    write("; settings\n[Other]\nkeep=1\n\n\n\n; about S\n[S]\nold=2\n[Last]\nz=3\n");
    TKRUManagedConfig config;
    config.AddSection(u"S", u"")->DefineItem(u"k", u"k", new TKRUConfigInt(u"S", u"k", 5, u""));
    TKRUConfigIniFileExport(file_).Export(config);
    EXPECT_EQ(lines(), (std::vector<std::string>{"; settings", "[Other]", "keep=1", "", "; about S", "[S]", "old=2",
                                                 "k=5", "", "[Last]", "z=3"}));
}

TEST_F(IniFileConfigTest, ANulByteInTheFileLosesNothingAfterIt)
{
    // The length is given because a plain literal would end at the NUL; 27 bytes stop just before
    // the last line break. Unlike in the test above, no blank line is added before the next
    // header.
    write(std::string("[S]\nnote=a\0b\n[Other]\nkeep=1\n", 27));
    TKRUManagedConfig config;
    config.AddSection(u"S", u"")->DefineItem(u"k", u"k", new TKRUConfigInt(u"S", u"k", 5, u""));
    TKRUConfigIniFileExport(file_).Export(config);
    EXPECT_EQ(lines(), (std::vector<std::string>{"[S]", std::string("note=a\0b", 8), "k=5", "[Other]", "keep=1"}));
}

TEST_F(IniFileConfigTest, ALineBreakIsRefusedAndTheFileStaysWhole)
{
    TKRUManagedConfig config;
    auto section = config.AddSection(u"S", u"");
    section->DefineItem(u"a", u"a", new TKRUConfigString(u"S", u"a", u"first", u""));
    // The refusal ends the export at this item: a is already in the file and c is not reached.
    section->DefineItem(u"b", u"b", new TKRUConfigString(u"S", u"b", u"two\r\nlines", u""));
    section->DefineItem(u"c", u"c", new TKRUConfigString(u"S", u"c", u"third", u""));
    const UnicodeString message =
        MessageOf<rtl::EIniFileException>([&] { TKRUConfigIniFileExport(file_).Export(config); });
    EXPECT_EQ(message, u"Unable to write to " + file_);
    EXPECT_EQ(lines(), (std::vector<std::string>{"[S]", "a=first"}));

    // With b removed, only the new section name can be refused. It stops the export before c is
    // written, so the file keeps its two lines.
    config.AddSection(u"Bad\nName", u"")->DefineItem(u"x", u"x", new TKRUConfigInt(u"Bad\nName", u"x", 1, u""));
    section->UndefineItem(u"b");
    EXPECT_THROW(TKRUConfigIniFileExport(file_).Export(config), rtl::EIniFileException);
    EXPECT_EQ(lines(), (std::vector<std::string>{"[S]", "a=first"}));
}

} // namespace

TEST_F(IniFileConfigTest, ANameTheFileCannotKeepIsRefused)
{
    // A refused key would read back as something else: the name ends at the first equals sign, a
    // leading semicolon makes a comment and a leading bracket a header, even behind a blank. In a
    // section name a closing bracket would end the header early. Elsewhere these characters are
    // kept, as in "k;" or "[S".
    const struct {
        const char16_t* section;
        const char16_t* key;
        bool kept;
    } cases[] = {
        {u"S", u"a=b", false},  {u"S", u";k", false}, {u"S", u"[k", false}, {u"S", u" ;k", false},
        {u"S]x", u"k", false},  {u"S", u"k;", true},  {u"S", u"k[]", true}, {u"[S", u"k", true},
        {u"S;x", u"k", true},   {u"S=x", u"k", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UnicodeString(c.section).ToUtf8() + " / " + UnicodeString(c.key).ToUtf8());
        std::filesystem::remove(path_);
        write("[Other]\nkeep=1\n");
        TKRUManagedConfig config;
        config.AddSection(c.section, u"")->DefineItem(u"id", c.key, new TKRUConfigString(c.section, c.key, u"", u""));
        config.SetValue<UnicodeString>(u"id", u"VALUE");
        if (!c.kept) {
            // The file must still hold exactly what it held before, so a refused name leaves no
            // empty header behind.
            EXPECT_EQ(MessageOf<rtl::EIniFileException>([&] { TKRUConfigIniFileExport(file_).Export(config); }),
                      u"Unable to write to " + file_);
            EXPECT_EQ(lines(), (std::vector<std::string>{"[Other]", "keep=1"}));
            continue;
        }
        TKRUConfigIniFileExport(file_).Export(config);
        config.SetValue<UnicodeString>(u"id", u"");
        TKRUConfigIniFileImport(file_).Import(&config, nullptr);
        EXPECT_EQ(config.GetValue<UnicodeString>(u"id"), u"VALUE");
    }
}

TEST_F(IniFileConfigTest, AnUnchangedReExportLeavesTheFileAlone)
{
    TKRUManagedConfig config;
    // Two sections are used so that the second export meets the blank line between them and must
    // not take it for a change.
    config.AddSection(u"A", u"")->DefineItem(u"a", u"k", new TKRUConfigInt(u"A", u"k", 1, u""));
    config.AddSection(u"B", u"")->DefineItem(u"b", u"k", new TKRUConfigString(u"B", u"k", u"x", u""));
    TKRUConfigIniFileExport(file_).Export(config);
    // A rewrite is a new file renamed over the old one: a new inode.
    struct stat before, after;
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    TKRUConfigIniFileExport(file_).Export(config);
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}
