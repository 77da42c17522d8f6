/*
 * Turns the rows a table shows, or a chosen list of them, into one string and writes it to a file.
 * ExportRows calls FormatRows, which has collect copy titles and display texts into a Sheet and
 * then passes that Sheet to one of three formatters, so the table is walked once and the
 * formatters never touch it. The Sheet holds raw texts; escaping is left to the formatters,
 * because each format has its own special characters.
 */
#include "packs/grid/GridExport.h"

#include "packs/grid/CurrentRow.h"
#include "rtl/AtomicFile.h"
#include "rtl/SysUtils.h"
#include "win32/CodePages.h"
#include "win32/Errors.h"

namespace grid {

namespace {

using memtable::TField;

std::vector<TField*> visibleFields(TkbmMemTable& table)
{
    std::vector<TField*> fields;
    for (int i = 0; i < table.Fields()->Count(); ++i)
        if (TField* field = (*table.Fields())[i]; field->Visible())
            fields.push_back(field);
    return fields;
}

// Hands each exported row to `row`, the table standing on it.
template <typename RowFn>
void forEachRow(TkbmMemTable& table, const std::vector<TBookmark>* selected, RowFn row)
{
    CurrentRowGuard guard(table);
    // Null and an empty list differ: null walks the whole table, an empty list writes no data
    // rows.
    if (!selected) {
        for (table.First(); !table.Eof(); table.Next())
            row();
        return;
    }
    for (const TBookmark& bookmark : *selected) {
        if (!table.BookmarkValid(bookmark))
            continue;
        table.GotoBookmark(bookmark);
        row();
    }
}

// One table of texts: an optional title, then the header and the data rows.
struct Sheet {
    std::vector<UnicodeString> header;
    std::vector<std::vector<UnicodeString>> rows;
};

Sheet collect(TkbmMemTable& table, const TExportOptions& options, const std::vector<TBookmark>* selected)
{
    Sheet sheet;
    // Taken once before the walk, so the header and the rows below it have the same columns in the
    // same order.
    const std::vector<TField*> fields = visibleFields(table);
    if (options.ShowRecordNo)
        sheet.header.push_back("#");
    for (TField* field : fields)
        sheet.header.push_back(field->DisplayLabel());
    forEachRow(table, selected, [&] {
        std::vector<UnicodeString> cells;
        // Counted from the rows already collected: with two in the sheet, this one gets "3". A
        // skipped bookmark therefore leaves no gap in the numbers.
        if (options.ShowRecordNo)
            cells.push_back(rtl::IntToStr(int(sheet.rows.size()) + 1));
        for (TField* field : fields)
            cells.push_back(field->DisplayText());
        sheet.rows.push_back(std::move(cells));
    });
    return sheet;
}

// --- text

std::string csvField(const std::string& text, bool quote)
{
    // Unless quoting is forced, a text stays bare when it holds no comma, quote or line break.
    // Otherwise it is wrapped and its quotes are doubled: a "b" becomes "a ""b""".
    if (!quote && text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

std::string csvLine(const std::vector<UnicodeString>& cells, bool quote)
{
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            line += ',';
        line += csvField(cells[i].ToUtf8(), quote);
    }
    return line + "\r\n";
}

std::string formatText(const Sheet& sheet, const TExportOptions& options)
{
    std::string out;
    if (options.ShowTitle)
        out += csvLine({options.TitleName}, options.QuoteFields);
    if (options.ShowHeader)
        out += csvLine(sheet.header, options.QuoteFields);
    for (const auto& row : sheet.rows)
        out += csvLine(row, options.QuoteFields);
    return out;
}

// --- HTML

std::string htmlEscape(const UnicodeString& text)
{
    std::string out;
    // Going byte by byte is enough, as the bytes of a multi-byte UTF-8 character are 0x80 or above
    // and match no case. A single pass also keeps the '&' of an entity just written from being
    // escaped again.
    for (char c : text.ToUtf8()) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string htmlRow(const std::vector<UnicodeString>& cells, const char* tag)
{
    std::string row = "<tr>";
    for (const UnicodeString& cell : cells)
        row += std::string("<") + tag + ">" + htmlEscape(cell) + "</" + tag + ">";
    return row + "</tr>\r\n";
}

std::string formatHtml(const Sheet& sheet, const TExportOptions& options)
{
    // The declared charset has to match the UTF-8 that htmlEscape produces.
    std::string out = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n";
    if (options.ShowTitle)
        out += "<title>" + htmlEscape(options.TitleName) + "</title>\r\n";
    out += "</head>\r\n<body>\r\n";
    if (options.ShowTitle)
        out += "<h1>" + htmlEscape(options.TitleName) + "</h1>\r\n";
    out += "<table border=\"1\">\r\n";
    if (options.ShowHeader)
        out += htmlRow(sheet.header, "th");
    for (const auto& row : sheet.rows)
        out += htmlRow(row, "td");
    return out + "</table>\r\n</body>\r\n</html>\r\n";
}

// --- SYLK

// SYLK is read in the ANSI code page. Records are lines and fields end at
// ';', so a ';' is doubled and line breaks and other control characters
// become spaces.
std::string sylkText(const UnicodeString& text)
{
    const rtl::AnsiString ansi(text);
    std::string out;
    // The cast below matters where char is signed: an ANSI letter such as 0xE9 would compare as
    // negative, fall under 0x20 and turn into a space.
    for (char c : ansi.str()) {
        if (c == ';')
            out += ";;";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            out += ' ';
        else
            out += c;
    }
    return out;
}

// Rows and columns count from 1. Row 2 with the cells L1 and 100 gives C;Y2;X1;K"L1" and
// C;Y2;X2;K"100"; the quotes make the number a text as well.
void sylkRow(std::string& out, int y, const std::vector<UnicodeString>& cells)
{
    for (size_t x = 0; x < cells.size(); ++x)
        out += "C;Y" + std::to_string(y) + ";X" + std::to_string(x + 1) + ";K\"" + sylkText(cells[x]) + "\"\r\n";
}

std::string formatSylk(const Sheet& sheet, const TExportOptions& options)
{
    std::string out = "ID;PRINGSIFT\r\n";
    // Raised before each written row, so the first data row is Y1 without title and header and Y3
    // with both.
    int y = 0;
    if (options.ShowTitle)
        sylkRow(out, ++y, {options.TitleName});
    if (options.ShowHeader)
        sylkRow(out, ++y, sheet.header);
    for (const auto& row : sheet.rows)
        sylkRow(out, ++y, row);
    return out + "E\r\n";
}

// Writes through a temporary file in the target's folder renamed over it,
// keeping an existing file's permissions.
} // namespace

std::string FormatRows(TkbmMemTable& table, const TExportOptions& options, const std::vector<TBookmark>* selected)
{
    const Sheet sheet = collect(table, options, selected);
    switch (options.ExportType) {
    case TExportType::SYLK: return formatSylk(sheet, options);
    case TExportType::HTML: return formatHtml(sheet, options);
    case TExportType::Text: break;
    }
    return formatText(sheet, options);
}

void ExportRows(TkbmMemTable& table, const TExportOptions& options, const UnicodeString& fileName,
                const std::vector<TBookmark>* selected)
{
    // The whole content is built before the file is touched, so an exception while reading the
    // table leaves the target alone.
    const std::string bytes = FormatRows(table, options, selected);
    if (!rtl::WriteFileAtomically(fileName, bytes))
        throw rtl::Exception("Cannot write the file \"" + fileName + "\": " + rtl::SysErrorMessage(win32::GetLastError()));
}

} // namespace grid
