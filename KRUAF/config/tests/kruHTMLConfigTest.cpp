/*
 * Exports managed configurations as an HTML page and searches the page's bytes for exact pieces of
 * markup, so even a changed style string breaks these tests. Most cases build sections and items,
 * call report() and look at the text it returns. The clock is held still because the page prints
 * the date. One case uses the adaptor directly as a store, which needs Open, CreateSection and
 * CreateKey in that order before a value can be written.
 */
#include "config/kruConfigTypes.h"
#include "config/kruHTMLConfig.h"
#include "config/kruManagedConfig.h"

#include "ConfigTesting.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/DateTime.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace Nkruaf;
using configtest::MessageOf;
using rtl::UnicodeString;

namespace {

class HTMLConfigTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        // EncodeDate gives midnight and the added 0.5 of a day makes it noon, so the page and the
        // expected text see the same moment.
        rtl::SetDateTimeClock([] { return rtl::TDateTime(rtl::EncodeDate(2024, 3, 5).Val + 0.5); });
    }
    // The clock is set for the whole process, so without this the fixed time would leak into later
    // tests.
    void TearDown() override { rtl::SetDateTimeClock({}); }

    std::string report(const TKRUManagedConfig& config, const UnicodeString& title = u"T")
    {
        TKRUConfigHTMLExport(file_, title, u"D", u"A").Export(config);
        std::ifstream in(Native("report.html"), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    UnicodeString file_ = UnicodeString(Path("report.html").c_str());
};

// Overlapping matches count too, because each search restarts one character after the last hit:
// "aaa" holds "aa" twice.
int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Begins with a tr tag of its own, so counts of table rows include it.
const std::string Spacer = "<tr><td colspan=\"3\" rowspan=\"1\">&nbsp;</td></tr>";

} // namespace

TEST_F(HTMLConfigTest, SmallReportAsAWhole)
{
    TKRUManagedConfig config;
    config.AddSection(u"S", u"Line 1\nLine 2")->DefineItem(u"n", u"n", new TKRUConfigInt(u"S", u"n", 3, u""));
    // 3 stays the default and 4 becomes the current value, so the two columns can be told apart.
    config.SetValue<int>(u"n", 4);
    const std::string cell = "<td colspan=\"2\" rowspan=\"1\" style=\"font-weight: bold; color: rgb(51, 51, 255)\">";
    // This string and key stop inside the style attribute, so that a width can be added before the
    // closing quote; the last column of each table gets none.
    const std::string head = "<td style=\"font-weight: bold; color: rgb(255, 255, 255); background-color: rgb(0, 0, 0)";
    const std::string value =
        "<td style=\"background-color: rgb(255, 255, 153); font-weight: bold; color: rgb(0, 0, 153); vertical-align: top\">";
    const std::string key = "<td style=\"background-color: rgb(204, 255, 255); font-weight: bold";
    const std::string table =
        "<table border=\"1\" cellpadding=\"1\" cellspacing=\"0\" style=\"width: 100%; text-align: left\">";
    // The top-level section's missing parent and the item's empty description both show a
    // non-breaking space, and the line feed in the section's text becomes a br tag.
    EXPECT_EQ(report(config),
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head>"
              "<meta content=\"text/html; charset=ISO-8859-1\" http-equiv=\"content-type\">"
              "<meta content=\"D\" name=\"description\"><meta content=\"A\" name=\"author\"><title>T</title></head>"
              "<body>" + table +
                  "<tr><td style=\"font-weight: bold\">Title</td>" + cell + "T</td></tr>"
                  "<tr><td style=\"font-weight: bold\">Description</td>" + cell + "D</td></tr>"
                  "<tr><td style=\"font-weight: bold\">Author</td>" + cell + "A</td></tr>"
                  "<tr><td style=\"font-weight: bold\">Date</td>" + cell + rtl::DateTimeToStr(rtl::Now()).ToUtf8() +
                  "</td></tr>" + Spacer +
                  "<tr>" + head + "; width: 12%\">Parent Section</td>" + head + "; width: 12%\">Section</td>" + head +
                  "\">Description</td></tr>"
                  "<tr>" + value + "&nbsp;</td>" + value + "S</td>" + value + "Line 1<br>Line 2</td></tr>"
                  "<tr><td>&nbsp;</td><td colspan=\"2\" rowspan=\"1\">" + table +
                  "<tr>" + key + "; width: 10%\">Key</td>" + key + "; width: 20%\">Default</td>" + key +
                  "; width: 20%\">Current</td>" + key + "\">Description</td></tr>"
                  "<tr><td style=\"vertical-align: top\">n</td><td style=\"vertical-align: top\">3</td>"
                  "<td style=\"vertical-align: top\">4</td><td style=\"vertical-align: top\">&nbsp;</td></tr>"
                  "</table></td></tr></table></body></html>");
}

TEST_F(HTMLConfigTest, SpacersOnlyBetweenSections)
{
    TKRUManagedConfig config;
    // Without sections there are four rows for title, description, author and date plus the
    // spacer, 4 + 1 = 5; the column headings are absent.
    EXPECT_EQ(Count(report(config), "<tr>"), 5);
    EXPECT_EQ(Count(report(config), Spacer), 1);
    config.AddSection(u"A", u"");
    EXPECT_EQ(Count(report(config), Spacer), 1);
    config.AddSection(u"B", u"")->AddChildSection(u"C", u"");
    // One spacer follows the title rows and one stands between neighbours, 1 + 2 = 3 for A, B and
    // C, so a child section is spaced like a top-level one.
    EXPECT_EQ(Count(report(config), Spacer), 3);
}

TEST_F(HTMLConfigTest, TextsAreEscaped)
{
    // Characters outside Windows-1252 become decimal references to the whole code point: U+0100
    // gives 256, and the surrogate pair of U+1F600 gives the single number 128512. Only the line
    // feed turns into a break; the carriage return stays.
    const struct {
        const char16_t* text;
        const char* shown;
    } cases[] = {
        {u"a & b", "a &amp; b"},
        {u"<i>\"x\"</i>", "&lt;i&gt;&quot;x&quot;&lt;/i&gt;"},
        {u"caf\u00e9 \u20ac", "caf\xe9 \x80"}, // in Windows-1252
        {u"\u0100 \U0001F600", "&#256; &#128512;"},
        {u"a\r\nb", "a\r<br>b"},
        {u"", "&nbsp;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TKRUConfigHTMLAdaptor::CheckString(c.text).ToUtf8(),
                  UnicodeString(rtl::AnsiString(c.shown)).ToUtf8());

    TKRUManagedConfig config;
    config.AddSection(u"S", u"")->DefineItem(u"s", u"s", new TKRUConfigString(u"S", u"s", u"", u""));
    config.SetValue<UnicodeString>(u"s", u"<script>&\u0100");
    const std::string html = report(config, u"</title><script>");
    EXPECT_NE(html.find("<title>&lt;/title&gt;&lt;script&gt;</title>"), std::string::npos) << html;
    EXPECT_NE(html.find(">&lt;script&gt;&amp;&#256;</td>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    // A question mark would mean that U+0100, which has no byte in Windows-1252, was replaced
    // instead of escaped.
    EXPECT_EQ(html.find('?'), std::string::npos);
}

TEST_F(HTMLConfigTest, CurrentCellsShowTheValues)
{
    TKRUManagedConfig config;
    auto section = config.AddSection(u"S", u"");
    section->DefineItem(u"d", u"d", new TKRUConfigDouble(u"S", u"d", 1.25, u""));
    section->DefineItem(u"b", u"b", new TKRUConfigBool(u"S", u"b", false, u""));
    config.SetValue<double>(u"d", 2.5);
    config.SetValue<bool>(u"b", true);
    const std::string html = report(config);
    const std::string top = "<td style=\"vertical-align: top\">";
    // The pattern joins the key, default and current cells, so it checks their order as well.
    // Booleans print as 0 and 1.
    EXPECT_NE(html.find(top + "d</td>" + top + "1.25</td>" + top + "2.5</td>"), std::string::npos) << html;
    EXPECT_NE(html.find(top + "b</td>" + top + "0</td>" + top + "1</td>"), std::string::npos) << html;
}

TEST_F(HTMLConfigTest, ItemsGoToTheirOwnSectionTable)
{
    TKRUManagedConfig config;
    // An item whose Section is not its section's name, and two paths that
    // join to the same text.
    config.AddSection(u"Net", u"")->DefineItem(u"p", u"p", new TKRUConfigInt(u"Other", u"p", 1, u""));
    // A with BC and AB with C both join to "ABC", so a lookup by joined text would mix the two
    // tables. The values 1 and 2 tell the k rows apart.
    config.AddSection(u"A", u"")->AddChildSection(u"BC", u"")->DefineItem(u"k", u"k",
                                                                          new TKRUConfigInt(u"BC", u"k", 1, u""));
    config.AddSection(u"AB", u"")->AddChildSection(u"C", u"")->DefineItem(u"k", u"k",
                                                                          new TKRUConfigInt(u"C", u"k", 2, u""));
    const std::string html = report(config);
    const std::string top = "<td style=\"vertical-align: top\">";
    EXPECT_NE(html.find(top + "p</td>" + top + "1</td>" + top + "1</td>"), std::string::npos) << html;
    EXPECT_NE(html.find(top + "k</td>" + top + "1</td>" + top + "1</td>"), std::string::npos) << html;
    EXPECT_NE(html.find(top + "k</td>" + top + "2</td>" + top + "2</td>"), std::string::npos) << html;
    EXPECT_EQ(Count(html, ">AB</td>"), 2); // the section, and the parent of C
}

TEST_F(HTMLConfigTest, StoreStates)
{
    TKRUConfigHTMLAdaptor store(file_, u"", u"", u"");
    EXPECT_EQ(MessageOf<EKRUConfigSectionNotExistException>([&] { store.WriteInteger(u"S", u"k", 1); }),
              u"Section does not exist: 'S'");
    // On a closed store this leaves nothing behind, which is why CreateKey still finds no section.
    store.CreateSection(u"S", u"");
    EXPECT_THROW(store.CreateKey(u"S", u"k", u"", u""), EKRUConfigSectionNotExistException);
    EXPECT_FALSE(store.Close());

    store.Open();
    store.CreateSection(u"S", u"");
    store.CreateKey(u"S", u"k", u"", u"");
    EXPECT_THROW(store.CreateKey(u"S", u"k", u"", u""), EKRUConfigKeyExistsException);
    EXPECT_THROW(store.WriteString(u"S", u"missing", u""), EKRUConfigKeyNotExistException);
    store.Open(); // afresh: no section
    EXPECT_THROW(store.WriteString(u"S", u"k", u""), EKRUConfigSectionNotExistException);

    int i = 5;
    // Reading assigns nothing, not even the default 1, so the caller's 5 stays.
    store.ReadInteger(u"S", u"k", 1, i);
    EXPECT_EQ(i, 5);

    TKRUConfigHTMLAdaptor below(UnicodeString(Path("plain/report.html").c_str()), u"", u"", u"");
    // With a plain file where the folder should be, the report cannot be created. Open does not
    // notice; Close raises and leaves the store open.
    folder_.File("plain", "x");
    below.Open();
    EXPECT_ANY_THROW(below.Close());
    EXPECT_TRUE(below.IsOpen());
}

TEST_F(HTMLConfigTest, EmptyTitle)
{
    TKRUManagedConfig config;
    const std::string html = report(config, u"");
    // The title element stays empty, while the table cell for the same text gets a non-breaking
    // space.
    EXPECT_NE(html.find("<title></title>"), std::string::npos);
    EXPECT_NE(html.find("Title</td><td colspan=\"2\" rowspan=\"1\" style=\"font-weight: bold; color: rgb(51, 51, "
                        "255)\">&nbsp;</td>"),
              std::string::npos);
}
