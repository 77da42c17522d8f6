/*
 * Builds a report of a configuration as an HTML document in memory and writes it to its file on
 * Close. The export walks the tree depth first: CreateSection starts a key table, CreateKey adds a
 * row for each item with its current value blank, and the section then saves itself into the
 * adaptor, whose Write methods all end in SetCurrentValue, which fills that blank. KeyTable and
 * KeyRows describe just the section created last, so a section's keys and values must be complete
 * before its first child is created.
 */
#include "config/kruHTMLConfig.h"

#include "config/kruManagedConfig.h"
#include "foundation/Krutypeconversions.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/DateTime.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <initializer_list>

namespace Nkruaf {

namespace {

// Already markup, so it goes into a cell as it stands; passed through EscapeString, its ampersand
// would be escaped and the entity would show as text.
const rtl::UnicodeString NonBreakingSpace(u"&nbsp;");

// The characters Windows-1252 has in 0x80-0x9F.
constexpr char16_t Cp1252Upper[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                    0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};

// True for a character Windows-1252 can hold; EscapeString keeps those and turns the rest into
// numeric references. U+0080 to U+009F fail, because the code page uses that range of bytes for
// other characters, such as the euro sign, U+20AC, which passes.
bool inCp1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    // The range test must come before the cast, which drops the high bits: U+120AC would be cut to
    // 0x20AC and pass as the euro sign.
    return c <= 0xFFFF && std::find(std::begin(Cp1252Upper), std::end(Cp1252Upper), char16_t(c)) != std::end(Cp1252Upper);
}

// Appends and does not replace, so a second call for the same attribute adds to its values;
// CreateSection relies on this to add a width to a style already begun.
void addValues(TKRUHTMLElement& element, const rtl::UnicodeString& name, std::initializer_list<const char16_t*> values)
{
    for (const char16_t* value : values)
        element.TagAttributes[name].push_back(value);
}

// Stores the text as given: escaping is the caller's work, normally done with CheckString.
void addText(TKRUHTMLBaseBody& element, const rtl::UnicodeString& text)
{
    element.AddText()->Text = text;
}

// A cell spanning columns, with text.
TKRUProtectedCell addSpanningCell(TKRUHTMLRow& row, const char16_t* columns, const rtl::UnicodeString& text)
{
    TKRUProtectedCell cell = row.AddCell();
    addValues(*cell, u"colspan", {columns});
    addValues(*cell, u"rowspan", {u"1"});
    addText(*cell, text);
    return cell;
}

void setTableLayout(TKRUHTMLTable& table)
{
    addValues(table, u"style", {u"width: 100%", u"text-align: left"});
    addValues(table, u"border", {u"1"});
    addValues(table, u"cellpadding", {u"1"});
    addValues(table, u"cellspacing", {u"0"});
}

void addHeaderRow(TKRUHTMLTable& table, const char16_t* label, const rtl::UnicodeString& text)
{
    TKRUProtectedRow row = table.AddRow();
    TKRUProtectedCell name = row->AddCell();
    addValues(*name, u"style", {u"font-weight: bold"});
    addText(*name, label);
    TKRUProtectedCell value = addSpanningCell(*row, u"2", text);
    addValues(*value, u"style", {u"font-weight: bold", u"color: rgb(51, 51, 255)"});
}

void addMeta(TKRUHTMLHeader& header, std::initializer_list<std::pair<const char16_t*, rtl::UnicodeString>> attributes)
{
    TKRUProtectedMeta meta = header.AddMeta();
    for (const auto& [name, value] : attributes)
        meta->TagAttributes[name].push_back(value);
}

} // namespace

// ------------------------------------------------------------------ adaptor

TKRUConfigHTMLAdaptor::TKRUConfigHTMLAdaptor(const rtl::UnicodeString& fileName, const rtl::UnicodeString& title,
                                             const rtl::UnicodeString& description, const rtl::UnicodeString& author)
    : HTMLFileName(fileName), ReportTitle(title), ReportDescription(description), ReportAuthor(author)
{
}

TKRUConfigHTMLAdaptor::~TKRUConfigHTMLAdaptor() = default;

bool TKRUConfigHTMLAdaptor::Open()
{
    ReportDocument = std::make_unique<TKRUHTMLDoc>();
    ParentSection = rtl::UnicodeString();
    // A table left from an earlier report would let CreateKey add rows before the new report has a
    // section.
    KeyTable = {};
    KeyRows.clear();

    TKRUHTMLHeader& header = ReportDocument->Header;
    // EscapeString and not CheckString here and in the meta attributes: an empty text stays empty,
    // and a line break does not become a tag, which neither a title nor an attribute can hold.
    header.Title.Text = EscapeString(ReportTitle);
    TKRUProtectedMeta type = header.AddMeta();
    addValues(*type, u"content", {u"text/html", u"charset=ISO-8859-1"});
    addValues(*type, u"http-equiv", {u"content-type"});
    addMeta(header, {{u"content", EscapeString(ReportDescription)}, {u"name", u"description"}});
    addMeta(header, {{u"content", EscapeString(ReportAuthor)}, {u"name", u"author"}});

    // The main table is three columns wide, and each row must add up to that: a header row is a
    // label and a cell over two, a spacer is one cell over three, and a section's heading has
    // three single cells.
    MainTable = ReportDocument->Body.AddTable();
    setTableLayout(*MainTable);
    addHeaderRow(*MainTable, u"Title", CheckString(ReportTitle));
    addHeaderRow(*MainTable, u"Description", CheckString(ReportDescription));
    addHeaderRow(*MainTable, u"Author", CheckString(ReportAuthor));
    addHeaderRow(*MainTable, u"Date", rtl::DateTimeToStr(rtl::Now()));
    addSpanningCell(*MainTable->AddRow(), u"3", NonBreakingSpace);
    return true;
}

bool TKRUConfigHTMLAdaptor::Close()
{
    if (!ReportDocument)
        return false;
    // The document is released only after the save, so if saving throws, the report is still held
    // and Close can be called again.
    rtl::TMemoryStream stream;
    ReportDocument->ToStream(&stream);
    stream.SaveToFile(HTMLFileName);
    ReportDocument.reset();
    ParentSection = rtl::UnicodeString();
    MainTable = {};
    KeyTable = {};
    KeyRows.clear();
    return true;
}

void TKRUConfigHTMLAdaptor::CreateSection(const rtl::UnicodeString& name, const rtl::UnicodeString& description)
{
    if (!ReportDocument)
        return;
    // KeyTable is set once a section exists, so this blank row separates two sections; the first
    // one already follows the blank row that Open adds.
    if (KeyTable)
        addSpanningCell(*MainTable->AddRow(), u"3", NonBreakingSpace);

    TKRUProtectedRow heading = MainTable->AddRow();
    for (const char16_t* label : {u"Parent Section", u"Section", u"Description"}) {
        TKRUProtectedCell cell = heading->AddCell();
        addValues(*cell, u"style",
                  {u"font-weight: bold", u"color: rgb(255, 255, 255)", u"background-color: rgb(0, 0, 0)"});
        // The label is wrapped in a string because comparing two literals would compare their
        // addresses. Description gets no width and takes what the two 12% columns leave.
        if (rtl::UnicodeString(label) != u"Description")
            addValues(*cell, u"style", {u"width: 12%"});
        addText(*cell, label);
    }

    TKRUProtectedRow values = MainTable->AddRow();
    for (const rtl::UnicodeString& text : {ParentSection, name, description}) {
        TKRUProtectedCell cell = values->AddCell();
        addValues(*cell, u"style",
                  {u"background-color: rgb(255, 255, 153)", u"font-weight: bold", u"color: rgb(0, 0, 153)",
                   u"vertical-align: top"});
        addText(*cell, CheckString(text));
    }

    // The third row of a section indents by one blank cell and holds the nested key table in the
    // other two columns.
    TKRUProtectedRow keys = MainTable->AddRow();
    addText(*keys->AddCell(), NonBreakingSpace);
    TKRUProtectedCell holder = addSpanningCell(*keys, u"2", rtl::UnicodeString());
    KeyTable = holder->AddTable();
    setTableLayout(*KeyTable);
    // The rows of the previous section are forgotten here, so a later value for one of its keys is
    // refused with EKRUConfigKeyNotExistException.
    KeyRows.clear();
    TKRUProtectedRow keyHeading = KeyTable->AddRow();
    // CreateKey fills its cells in this same order and SetCurrentValue writes to index 2, Current,
    // so moving a column means changing all three places. The null width leaves Description the
    // half that 10%, 20% and 20% do not claim.
    const struct {
        const char16_t* label;
        const char16_t* width;
    } columns[] = {{u"Key", u"width: 10%"}, {u"Default", u"width: 20%"}, {u"Current", u"width: 20%"},
                   {u"Description", nullptr}};
    for (const auto& column : columns) {
        TKRUProtectedCell cell = keyHeading->AddCell();
        addValues(*cell, u"style", {u"background-color: rgb(204, 255, 255)", u"font-weight: bold"});
        if (column.width)
            addValues(*cell, u"style", {column.width});
        addText(*cell, column.label);
    }
}

// Guards the row map for CreateKey and SetCurrentValue: it throws when the report is closed or has
// no section yet. The name passed in serves only the error; it is not compared with the section
// created last.
TKRUConfigHTMLAdaptor::TKRUKeyRows& TKRUConfigHTMLAdaptor::currentKeyRows(const rtl::UnicodeString& section)
{
    if (!ReportDocument || !KeyTable)
        throw EKRUConfigSectionNotExistException(section);
    return KeyRows;
}

void TKRUConfigHTMLAdaptor::CreateKey(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                      const rtl::UnicodeString& defaultText, const rtl::UnicodeString& description)
{
    TKRUKeyRows& rows = currentKeyRows(section);
    // Checked before the row is added, so a refused duplicate leaves the table as it was. The same
    // key under another section name is a different entry.
    if (rows.count({section, key}))
        throw EKRUConfigKeyExistsException(key);
    TKRUProtectedRow row = KeyTable->AddRow();
    // The third cell is the placeholder for the current value; it stays blank if none is written.
    for (const rtl::UnicodeString& text : {CheckString(key), CheckString(defaultText), NonBreakingSpace,
                                           CheckString(description)}) {
        TKRUProtectedCell cell = row->AddCell();
        addValues(*cell, u"style", {u"vertical-align: top"});
        addText(*cell, text);
    }
    rows[{section, key}] = row;
}

void TKRUConfigHTMLAdaptor::SetCurrentValue(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                            const rtl::UnicodeString& value)
{
    TKRUKeyRows& rows = currentKeyRows(section);
    const auto it = rows.find({section, key});
    if (it == rows.end())
        throw EKRUConfigKeyNotExistException(key);
    // Replaces the placeholder text that CreateKey put in the Current cell, so a second write for
    // the same key overwrites the first.
    it->second->GetCell(2)->GetText(0)->Text = CheckString(value);
}

void TKRUConfigHTMLAdaptor::WriteSectionValues(const rtl::UnicodeString& section, const TKRUStringList& values)
{
    // The whole list goes into one cell, in the row of a key named Items; CreateKey must have made
    // that row in this section, or this throws.
    SetCurrentValue(section, u"Items", values->CommaText());
}

void TKRUConfigHTMLAdaptor::WriteInteger(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                         const int& value)
{
    SetCurrentValue(section, key, rtl::IntToStr(value));
}

void TKRUConfigHTMLAdaptor::WriteDouble(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                        const double& value)
{
    // DefaultAsString uses the same conversion, so an unchanged value reads alike in the Default
    // and Current columns.
    SetCurrentValue(section, key, ConvertToString(value));
}

void TKRUConfigHTMLAdaptor::WriteDateTime(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                          const rtl::TDateTime& value)
{
    SetCurrentValue(section, key, rtl::DateTimeToStr(value));
}

void TKRUConfigHTMLAdaptor::WriteBool(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                      const bool& value)
{
    SetCurrentValue(section, key, ConvertToString(value));
}

void TKRUConfigHTMLAdaptor::WriteString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                        const rtl::UnicodeString& value)
{
    // Passed on raw, since SetCurrentValue does the escaping; doing it here too would escape it
    // twice.
    SetCurrentValue(section, key, value);
}

void TKRUConfigHTMLAdaptor::WriteMultiString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                             const TKRUStringList& value)
{
    SetCurrentValue(section, key, value->CommaText());
}

rtl::UnicodeString TKRUConfigHTMLAdaptor::EscapeString(const rtl::UnicodeString& s)
{
    rtl::UnicodeString result;
    for (int i = 1; i <= s.Length(); ++i) {
        char32_t c = s[i];
        // Joins a surrogate pair into one code point, and the increment skips its second half:
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as reference 128512. The
        // length test keeps the look ahead inside the string, whose indexes start at 1. A lone
        // half is written as a reference to its own number.
        if (c >= 0xD800 && c <= 0xDBFF && i < s.Length() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        switch (c) {
        case u'&': result += u"&amp;"; break;
        case u'<': result += u"&lt;"; break;
        case u'>': result += u"&gt;"; break;
        case u'"': result += u"&quot;"; break;
        default:
            if (inCp1252(c))
                result += rtl::UnicodeString(std::u16string(1, char16_t(c)));
            else
                result += u"&#" + rtl::IntToStr(unsigned(c)) + u";";
        }
    }
    return result;
}

rtl::UnicodeString TKRUConfigHTMLAdaptor::CheckString(const rtl::UnicodeString& s)
{
    if (s.IsEmpty())
        return NonBreakingSpace;
    // Escaping must come first: the other way round, the brackets of the inserted break tags would
    // be escaped and show as text.
    return rtl::StringReplace(EscapeString(s), u"\n", u"<br>", rtl::TReplaceFlags() << rtl::rfReplaceAll);
}

// ------------------------------------------------------------------ export

TKRUConfigHTMLExport::TKRUConfigHTMLExport(const rtl::UnicodeString& fileName, const rtl::UnicodeString& title,
                                           const rtl::UnicodeString& description, const rtl::UnicodeString& author)
    : HTMLAdaptor(std::make_unique<TKRUConfigHTMLAdaptor>(fileName, title, description, author))
{
}

TKRUConfigHTMLExport::~TKRUConfigHTMLExport() = default;

void TKRUConfigHTMLExport::DoExport(const TKRUManagedConfig& config) const
{
    // Open discards what an earlier export left, so one exporter can run repeatedly. This const
    // method still changes the adaptor, because unique_ptr does not pass constness on.
    HTMLAdaptor->Open();
    TKRUConfigSectionIterator position;
    for (bool more = config.GetFirstSection(&position); more; more = config.GetNextSection(&position))
        ExportSection(*position->second, rtl::UnicodeString());
    // The file is written only here: if a section throws, it is left untouched, and the unfinished
    // document stays in the adaptor until the next Open replaces it.
    HTMLAdaptor->Close();
}

void TKRUConfigHTMLExport::ExportSection(const TKRUConfigSection& section, const rtl::UnicodeString& parent) const
{
    HTMLAdaptor->SetParentSection(parent);
    HTMLAdaptor->CreateSection(section.GetName(), section.GetDescription());
    TKRUConfigDataIterator item, end;
    // The rows must exist before the section is saved, as writing a value to a key without a row
    // throws.
    for (section.GetDataIterators(item, end); item != end; ++item)
        HTMLAdaptor->CreateKey(item->second->Section, item->second->Key, item->second->DefaultAsString(),
                               item->second->Description);
    section.SaveSection(HTMLAdaptor.get(), false);
    TKRUConfigSectionIterator child, last;
    // Children come last because creating one clears this section's rows. The parent text grows by
    // one name a level with nothing between: below Net it is Net, below its child Proxy it is
    // NetProxy.
    for (section.GetChildIterators(child, last); child != last; ++child)
        ExportSection(*child->second, parent + section.GetName());
    HTMLAdaptor->SetParentSection(parent);
}

} // namespace Nkruaf
