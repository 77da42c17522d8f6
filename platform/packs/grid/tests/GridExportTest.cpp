/*
 * Checks the text FormatRows produces and the files ExportRows writes, using a small in-memory
 * table. Each test starts from the fixture's three rows, with one hidden field and one label that
 * holds markup characters, then adjusts the shared options before exporting. The delimited format
 * is compared whole, HTML and SYLK by telling fragments. The file tests write into a temporary
 * folder and take what format() returns for the same table and options as the expected content.
 */
#include "packs/grid/GridExport.h"

#include "CallRows.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace grid {
namespace {

// Holds a semicolon, double quotes, a tag, text that already looks like an entity, and a line
// break, so one value exercises the escaping of all three formats.
const char* const kHostile = "a;b,\"c\" <i>&amp;\r\nnext";

class GridExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::defineFields(table);
        table.Open();
        // The hidden field must not be exported, which is why the expected headers begin with
        // "Line".
        table.FieldByName("Key")->SetVisible(false);
        table.FieldByName("Notes")->SetDisplayLabel("Notes & <more>");
        test::appendRow(table, "L1", "100", kHostile);
        test::appendRow(table, "L2", "200", "plain");
        test::appendRow(table, "L3", "300", "");
    }
    // The type stays set in options afterwards, so an ExportRows call that follows uses the type
    // formatted last. A null selected means all rows.
    std::string format(TExportType type, const std::vector<TBookmark>* selected = nullptr)
    {
        options.ExportType = type;
        return FormatRows(table, options, selected);
    }
    memtable::TkbmMemTable table;
    TExportOptions options;
};

TEST_F(GridExportTest, TextQuotesFieldsAndDoublesQuotes)
{
    EXPECT_EQ(format(TExportType::Text),
              "\"Line\",\"Number\",\"Notes & <more>\"\r\n"
              "\"L1\",\"100\",\"a;b,\"\"c\"\" <i>&amp;\r\nnext\"\r\n"
              "\"L2\",\"200\",\"plain\"\r\n"
              "\"L3\",\"300\",\"\"\r\n");
    // Without quoting, only the fields that need it are quoted.
    options.QuoteFields = false;
    options.ShowHeader = false;
    EXPECT_EQ(format(TExportType::Text),
              "L1,100,\"a;b,\"\"c\"\" <i>&amp;\r\nnext\"\r\n"
              "L2,200,plain\r\n"
              "L3,300,\r\n");
}

TEST_F(GridExportTest, HtmlEscapesTextsTitlesAndLabels)
{
    options.ShowTitle = true;
    options.TitleName = "Calls </title><b>";
    const std::string html = format(TExportType::HTML);
    EXPECT_NE(html.find("<title>Calls &lt;/title&gt;&lt;b&gt;</title>"), std::string::npos);
    EXPECT_NE(html.find("<th>Notes &amp; &lt;more&gt;</th>"), std::string::npos);
    // The "&amp;" of the value becomes "&amp;amp;", so that a browser shows the five characters as
    // they were stored.
    EXPECT_NE(html.find("<td>a;b,&quot;c&quot; &lt;i&gt;&amp;amp;\r\nnext</td>"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
}

TEST_F(GridExportTest, SylkKeepsOneRecordPerLine)
{
    const std::string sylk = format(TExportType::SYLK);
    // The semicolon is doubled, while CR and LF each turn into a space, hence the two spaces
    // before "next". It is Y2 because the header takes row 1.
    EXPECT_NE(sylk.find("C;Y2;X3;K\"a;;b,\"c\" <i>&amp;;  next\"\r\n"), std::string::npos);
    EXPECT_NE(sylk.find("C;Y1;X3;K\"Notes & <more>\"\r\n"), std::string::npos);
    // Every line is one whole record: nothing in a text starts a new one.
    std::istringstream lines(sylk);
    std::vector<std::string> kinds;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_FALSE(line.empty());
        // getline removes just the LF, so a CR left at the end proves the line was closed by CRLF.
        ASSERT_EQ(line.back(), '\r');
        kinds.push_back(line.substr(0, line.find(';')));
    }
    EXPECT_EQ(kinds.front(), "ID");
    // The closing record has no semicolon: find() gives npos and substr() keeps the whole line, CR
    // included.
    EXPECT_EQ(kinds.back(), "E\r");
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "C"), 12); // header and three rows of three
}

TEST_F(GridExportTest, SelectedRowsWithRecordNumbersKeepTheCurrentRow)
{
    table.First();
    const TBookmark first = table.GetBookmark();
    table.Last();
    const TBookmark last = table.GetBookmark();
    // Steps past the last row, so the export begins with the table at its end and still has to
    // come back to L3.
    table.Next();
    // Listed against the table's order, to show that rows are written and numbered in the order of
    // the list.
    const std::vector<TBookmark> selected{last, first};

    options.ShowRecordNo = true;
    options.ShowTitle = true;
    options.TitleName = "QEL Recordings";
    options.QuoteFields = false;
    EXPECT_EQ(format(TExportType::Text, &selected),
              "QEL Recordings\r\n"
              "#,Line,Number,Notes & <more>\r\n"
              "1,L3,300,\r\n"
              "2,L1,100,\"a;b,\"\"c\"\" <i>&amp;\r\nnext\"\r\n");
    EXPECT_EQ(table.GetBookmark(), last);

    // A selected row the table no longer shows is left out.
    table.SetFilter("Line = 'L3'");
    table.SetFiltered(true);
    options.ShowTitle = options.ShowHeader = false;
    EXPECT_EQ(format(TExportType::Text, &selected), "1,L3,300,\r\n");
}

TEST_F(GridExportTest, WritesThroughATemporaryFile)
{
    const testsupport::TempFolder temp("grid-export");
    const auto folder = temp.path();
    const auto target = folder / "calls.csv";
    // The unnamed stream closes at the end of this statement, so the old content is on disk before
    // the export replaces it.
    std::ofstream(target) << "old";
    ExportRows(table, options, target.string().c_str());
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), format(TExportType::Text));

    EXPECT_THROW(ExportRows(table, options, (folder / "missing" / "calls.csv").string().c_str()), rtl::Exception);
    // One entry means that neither the successful export nor the failed one left a temporary file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

// Any name a folder entry can hold (255 bytes) exports, however near the
// limit; a longer one is refused with the reason.
TEST_F(GridExportTest, NamesUpToTheLimitExport)
{
    const testsupport::TempFolder temp("grid-export");
    std::u16string cjk;
    for (int i = 0; i < 85; ++i)
        cjk += u'\u9332'; // three bytes in UTF-8
    // The last name has 85 characters but 85 * 3 = 255 bytes, so a limit counted in characters
    // would not be tested by it.
    const std::u16string names[] = {u"a", std::u16string(246, u'b'), std::u16string(255, u'c'), cjk};
    for (const std::u16string& name : names) {
        SCOPED_TRACE(name.size());
        const auto target = temp.path() / name;
        ExportRows(table, options, rtl::UnicodeString(target.u16string()));
        EXPECT_EQ(std::filesystem::file_size(target), format(TExportType::Text).size());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
        std::filesystem::remove(target);
    }
    const rtl::UnicodeString tooLong((temp.path() / std::u16string(256, u'd')).u16string());
    try {
        ExportRows(table, options, tooLong);
        ADD_FAILURE() << "a name of 256 bytes was written";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message, u"Cannot write the file \"" + tooLong + u"\": The filename or extension is too long");
    }
}

} // namespace
} // namespace grid
