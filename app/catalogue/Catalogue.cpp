// Reading a day folder's XML summary catalogues into rows.
#include "catalogue/SearchDisk.h"

#include "catalogue/CallText.h"
#include "catalogue/CatalogueText.h"
#include "catalogue/DiskFile.h"
#include "catalogue/NumberRules.h"
#include "foundation/Krufileutils.h"
#include "foundation/kruCoreExceptions.h"

#include "rtl/FormatSettings.h"
#include "rtl/SysUtils.h"
#include "win32/MessageBox.h"

#include <new>

using namespace rtl;
using namespace memtable;

namespace {

constexpr std::int64_t kCatalogueMin = 800;
constexpr std::int64_t kCatalogueMax = std::int64_t(256) << 20;
constexpr double kProgressInterval = 500.0 / MSecsPerDay;
constexpr int kEntriesPerMessageCheck = 25;

// A name that stays inside its folder: no delimiter of either kind, no
// NUL, not "." or "..".
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

UnicodeString ansi(const std::string& text)
{
    return AnsiString(text);
}

// An item's type: a trailing time separator dropped and the rest trimmed.
UnicodeString itemType(const std::string& item)
{
    const size_t start = item.find("<type>");
    if (start == std::string::npos)
        return {};
    const size_t end = item.find("</type>", start);
    UnicodeString type = ansi(item.substr(start + 6, end == std::string::npos ? std::string::npos : end - start - 6));
    if (!type.IsEmpty() && type[type.Length()] == FormatSettings.TimeSeparator)
        type = Trim(type.SubString(1, type.Length() - 1));
    return type;
}

std::string trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::uint8_t(text[begin]) <= ' ')
        ++begin;
    while (end > begin && std::uint8_t(text[end - 1]) <= ' ')
        --end;
    return text.substr(begin, end - begin);
}

// The text between the data element's opening tag and "</data>", trimmed.
std::string itemData(const std::string& item)
{
    const size_t tag = item.find("<data encoding");
    if (tag == std::string::npos)
        return {};
    const size_t start = item.find('>', tag);
    const size_t end = item.find("</data>", tag);
    if (start == std::string::npos || end == std::string::npos || end < start)
        return {};
    return trimmed(item.substr(start + 1, end - start - 1));
}

} // namespace

bool TSearchDisk::LoadCatalogueEntries(const UnicodeString& path, std::vector<std::string>& entries)
{
    std::string text;
    {
        TDiskFile file(path);
        if (!file.IsOpen())
            return false;
        const std::int64_t size = file.Size();
        if (size < kCatalogueMin || size > kCatalogueMax)
            return false;
        try {
            text.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            Host->MessageBox("Error allocating buffer.", "Memory error", win32::MB_OKCANCEL);
            return false;
        }
        size_t got = 0;
        while (got < text.size()) {
            const std::uint32_t n = file.Read(text.data() + got, std::uint32_t(std::min<size_t>(text.size() - got, 1 << 20)));
            if (n == 0)
                break;
            got += n;
        }
        text.resize(got);
    }

    const UnicodeString panelText = StatusBar ? StatusBar->Text() : UnicodeString();
    TDateTime lastProgress = Host->Now();
    // A NUL byte ends the text early.
    const std::string_view view = std::string_view(text).substr(0, text.find('\0'));
    const size_t size = text.size();
    for (size_t s = 0; s < size;) {
        if (double(Host->Now()) - double(lastProgress) > kProgressInterval) {
            if (StatusBar)
                StatusBar->SetText("Loading XML into memory " + IntToStr(std::uint64_t(s) * 100 / size) + "%");
            processMessages();
            lastProgress = Host->Now();
        }
        if (StopRequested)
            break;
        const size_t end = view.find("</file>", s);
        const size_t begin = view.find("<file>", s);
        if (end == std::string_view::npos || begin == std::string_view::npos)
            break;
        // A closing tag without its opening one is passed over.
        if (end < begin) {
            s = end + 7;
            continue;
        }
        entries.emplace_back(view.substr(begin, end + 7 - begin));
        s = end + 7;
    }
    if (StatusBar)
        StatusBar->SetText(panelText);
    processMessages();
    return true;
}

void TSearchDisk::ReadCatalogue(const UnicodeString& path)
{
    std::vector<std::string> entries;
    if (!LoadCatalogueEntries(path, entries))
        return;
    const UnicodeString folder = ExtractFilePath(path);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (StopRequested)
            break;
        if (i % kEntriesPerMessageCheck == 0)
            processMessages();
        if (entries[i].rfind("<file>", 0) == 0)
            readCatalogueEntry(entries[i], folder);
    }
}

void TSearchDisk::readCatalogueEntry(const std::string& entry, const UnicodeString& folder)
{
    TCallFields& row = *fields_;
    TkbmMemTable& cursor = *searchTable_;

    const std::string name = GetXmlTagValue("name", entry);
    if (!name.empty() && !isPlainFileName(name)) {
        Host->Trace("Catalogue entry skipped: its name is not a plain file name");
        return;
    }
    cursor.Append();
    if (!name.empty()) {
        row.FileName->SetAsString(ansi(name));
        row.FullPath->SetAsString(folder + ansi(name));
    }

    TDateTime date = 0;
    TDateTime timeOfDay = 0;
    const UnicodeString dateText = ansi(GetXmlTagValue("date", entry));
    if (!dateText.IsEmpty()) {
        int year, month, day;
        if (TryStrToInt(dateText.SubString(1, 4), year) && TryStrToInt(dateText.SubString(5, 2), month) &&
            TryStrToInt(dateText.SubString(7, 2), day)) {
            if (!TryEncodeDate(WORD(year), WORD(month), WORD(day), date))
                date = 0;
        } else if (!DayFolderDate(ExtractFilePath(row.FullPath->AsString()), date)) {
            date = 0;
        }
        const UnicodeString timeText = ansi(GetXmlTagValue("time", entry));
        if (!timeText.IsEmpty() && !TryTimeOfDay(timeText, timeOfDay) &&
            !TryTimeOfDay(row.FileName->AsString().SubString(1, 6), timeOfDay))
            timeOfDay = 0;
        row.TimeStamp->SetAsDateTime(date + timeOfDay);
    } else {
        CurrentFile = row.FullPath->AsString();
        try {
            ReadQELHeader();
        } catch (const Exception&) {
        }
    }

    const UnicodeString windowTime = FormatDateTime("hhnnss", timeOfDay);
    if (windowTime < DayStartTime || windowTime > DayEndTime) {
        cursor.Cancel();
        return;
    }

    const std::string model = GetXmlTagValue("model", entry);
    if (!model.empty())
        row.LoggerModel->SetAsString(ansi(model));

    const std::string offsetText = GetXmlTagValue("data_offset", entry);
    const std::string sizeText = GetXmlTagValue("data_size", entry);
    setCatalogueSize(offsetText.empty() ? 0 : StrToInt64Def(ansi(offsetText), 0),
                     sizeText.empty() ? 0 : StrToInt64Def(ansi(sizeText), 0));

    const UnicodeString lineFolder = LineFolderOf(folder);
    if (UseDirectoryForChannelName) {
        if (Trim(row.Line->AsString()).IsEmpty())
            row.Line->SetAsString(lineFolder);
    } else {
        const std::string channel = GetXmlTagValue("channel_name", entry);
        if (!channel.empty())
            row.Line->SetAsString(ansi(channel));
    }

    std::string number = GetXmlTagValue("number", entry);
    if (!number.empty()) {
        UnescapeXmlEntities(number);
        row.NumberRaw->SetAsString(Trim(ansi(number)));
        row.Number->SetAsString(FormatPhoneNumber(ansi(number), false, false));
    }

    const UnicodeString direction = ansi(GetXmlTagValue("dir", entry));
    if (SameText(direction, "in"))
        row.Direction->SetAsString("IN");
    else if (SameText(direction, "out"))
        row.Direction->SetAsString("OUT");

    const size_t extended = entry.find("<qel_ex_hdr");
    if (extended != std::string::npos)
        ReadCatalogueExtendedHeader(entry.substr(extended, entry.size() - extended - 1));

    ApplyCatalogueNumberRule(row);
    if (Trim(row.Line->AsString()).IsEmpty())
        row.Line->SetAsString(lineFolder);
    try {
        cursor.Post();
    } catch (const EDatabaseError&) {
        cursor.Cancel();
    }
}

// Length and size from the entry's data size and offset; without them, from
// the recording itself.
void TSearchDisk::setCatalogueSize(std::int64_t dataOffset, std::int64_t dataSize)
{
    TCallFields& row = *fields_;
    if (dataOffset > 0 && dataSize > 0) {
        row.Length->SetAsString(FormatDuration(std::uint64_t(dataSize / 8000)));
        row.FS_Size->SetAsLargeInt(dataSize + dataOffset);
    }
    if (row.Length->AsString().Length() >= 4)
        return;
    std::int64_t size = dataSize + dataOffset;
    const UnicodeString path = row.FullPath->AsString();
    if (Nkruaf::FileExists(path)) {
        try {
            size = std::max<std::int64_t>(Nkruaf::FileSize(path), 0);
        } catch (const Nkruaf::EKRUException&) {
            size = 0; // gone or unreadable meanwhile: the search goes on
        }
    }
    row.FS_Size->SetAsLargeInt(size);
    const std::int64_t seconds = (size - 8000) / 8000;
    row.Length->SetAsString(FormatDuration(std::uint64_t(std::max<std::int64_t>(seconds, 0))));
}

void TSearchDisk::ReadCatalogueExtendedHeader(const std::string& text)
{
    TCallFields& row = *fields_;
    for (size_t o = 0;;) {
        const size_t start = text.find("<ex_entry>", o);
        if (start == std::string::npos)
            break;
        const size_t end = text.find("</ex_entry>", start);
        if (end == std::string::npos)
            break;
        const std::string item = text.substr(start, end + 11 - start);
        o = end + 11;

        const UnicodeString type = itemType(item);
        std::string data = itemData(item);
        if (SameText(type, "CID_NAME") || SameText(type, "CIDNAME")) {
            if (!data.empty()) {
                UnescapeXmlEntities(data);
                row.CIDName->SetAsString(ansi(data));
            } else {
                row.CIDName->Clear();
            }
        } else if (SameText(type, "OUTGOING_DTMF")) {
            if (!data.empty()) {
                row.DTMFRaw->SetAsString(ansi(data));
                row.DTMF->SetAsString(FormatPhoneNumber(ansi(data), false, false));
                row.DTMFRawModified->SetAsString(FormatPhoneNumber(ansi(data), true, true));
            } else {
                row.DTMF->Clear();
                row.DTMFRaw->Clear();
            }
        } else if (SameText(type, "INCOMING_CID")) {
            if (!data.empty()) {
                UnescapeXmlEntities(data);
                row.CallerIDRaw->SetAsString(ansi(data));
                row.CallerID->SetAsString(FormatPhoneNumber(ansi(data), false, false));
            } else {
                row.CallerID->Clear();
            }
        } else if (SameText(type, "NOTES")) {
            if (!data.empty()) {
                ParseNotes(data);
            } else if (row.Notes->AsString().IsEmpty()) {
                row.Notes->Clear();
                row.NotesMLine->Clear();
            }
        }
    }
}
