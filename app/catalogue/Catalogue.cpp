// Reading a day folder's XML summary catalogues into rows.
#include "catalogue/Catalogue.h"

#include "catalogue/CallText.h"
#include "catalogue/CatalogueText.h"
#include "catalogue/DiskFile.h"
#include "catalogue/NumberRules.h"
#include "catalogue/QelHeader.h"
#include "foundation/Krufileutils.h"
#include "foundation/kruCoreExceptions.h"

#include "rtl/SysUtils.h"
#include "win32/CodePages.h"
#include "win32/MessageBox.h"

#include <algorithm>
#include <charconv>
#include <new>

using namespace rtl;
using namespace memtable;

namespace {

constexpr std::int64_t kCatalogueMin = 800;
constexpr std::int64_t kCatalogueMax = std::int64_t(256) << 20;
constexpr double kProgressInterval = 500.0 / MSecsPerDay;
constexpr int kEntriesPerMessageCheck = 25;
// The data size a logger writes while it still records.
constexpr std::int64_t kStillRecordingSize = 0xFFFFFFFF;

constexpr TTextFinder kFileOpen("<file>");
constexpr TTextFinder kFileClose("</file>");
constexpr TTextFinder kExtendedHeader("<qel_ex_hdr");

// A name that stays inside its folder: no delimiter of either kind, no
// NUL, not "." or "..".
bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// 8-bit text of the catalogue as the fields keep it.
AnsiString bytes(std::string_view text)
{
    return AnsiString(text);
}

UnicodeString ansi(std::string_view text)
{
    return bytes(text);
}

AnsiString unescaped(std::string_view text)
{
    std::string out(text);
    UnescapeXmlEntities(out);
    return AnsiString(std::move(out));
}

// A size of the entry; 0 when it is not a number.
std::int64_t sizeValue(std::string_view text)
{
    std::int64_t value = 0;
    if (AllDigits(text) && std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc())
        return value;
    return text.empty() ? 0 : StrToInt64Def(ansi(text), 0);
}

// An item's type: a trailing time separator dropped and the rest trimmed.
std::string_view itemType(std::string_view item)
{
    const size_t start = item.find("<type>");
    if (start == std::string_view::npos)
        return {};
    const size_t end = item.find("</type>", start);
    std::string_view type =
        item.substr(start + 6, end == std::string_view::npos ? std::string_view::npos : end - start - 6);
    if (!type.empty() && IsTimeSeparator(type.back()))
        type = TrimBytes(type.substr(0, type.size() - 1));
    return type;
}

// The text between the data element's opening tag and "</data>", trimmed.
std::string_view itemData(std::string_view item)
{
    const size_t tag = item.find("<data encoding");
    if (tag == std::string_view::npos)
        return {};
    const size_t start = item.find('>', tag);
    const size_t end = item.find("</data>", tag);
    if (start == std::string_view::npos || end == std::string_view::npos || end < start)
        return {};
    return TrimBytes(item.substr(start + 1, end - start - 1));
}

// The date of an entry's "yyyymmdd"; false when it is no real date.
bool entryDate(std::string_view text, TDateTime& date)
{
    if (text.size() >= 8 && AllDigits(text.substr(0, 8)))
        return DayNameDate(text, date);
    const UnicodeString dateText = ansi(text);
    int year, month, day;
    return TryStrToInt(dateText.SubString(1, 4), year) && TryStrToInt(dateText.SubString(5, 2), month) &&
           TryStrToInt(dateText.SubString(7, 2), day) && TryEncodeDate(WORD(year), WORD(month), WORD(day), date);
}

// The time of day lies in the window from start to end ("hhnnss").
bool inWindow(TDateTime timeOfDay, const UnicodeString& start, const UnicodeString& end)
{
    const std::array<char16_t, 6> digits = TimeOfDayText(timeOfDay);
    const std::u16string_view text(digits.data(), digits.size());
    return text >= start.view() && text <= end.view();
}

// The recording's name as a catalogue entry gives it. Catalogues are
// 8-bit text in the loggers' code page, and a name with letters beyond
// ASCII is on disk either in UTF-8 (as most copies convert it) or in the
// very same bytes (a raw copy). Valid UTF-8 reads as UTF-8; other bytes
// read in the code page, unless only the raw bytes name a file there.
UnicodeString CatalogueFileName(std::string_view name, const UnicodeString& folder)
{
    const std::u16string raw = win32::PathFromNative(name);
    const bool undecodable = std::any_of(raw.begin(), raw.end(), [](char16_t c) {
        return c >= 0xDC80 && c <= 0xDCFF; // a byte that is not UTF-8
    });
    if (!undecodable)
        return UnicodeString(raw);
    std::u16string codePage(name.size(), u'\0');
    codePage.resize(size_t(win32::MultiByteToWideChar(1252, 0, name.data(), int(name.size()),
                                                      codePage.data(),
                                                      int(codePage.size()))));
    const UnicodeString decoded(codePage);
    if (!Nkruaf::FileExists(folder + decoded) && Nkruaf::FileExists(folder + UnicodeString(raw)))
        return UnicodeString(raw);
    return decoded;
}

} // namespace

TCatalogueReader::TCatalogueReader(const TCallFields& row, const TPhoneNumberFormatter& numbers,
                                   TQelHeaderDecoder& header, TSearchHost* const& host, const bool& stopRequested)
    : row_(row), numbers_(numbers), header_(header), host_(host), stopRequested_(stopRequested)
{
}

bool TCatalogueReader::LoadEntries(const UnicodeString& path, std::string& text,
                                   std::vector<std::string_view>& entries)
{
    {
        TDiskFile file(path);
        if (!file.IsOpen()) {
            host_->Trace("Catalogue skipped: " + path + ": it cannot be opened as a file");
            return false;
        }
        const std::int64_t size = file.Size();
        if (size < kCatalogueMin || size > kCatalogueMax) {
            host_->Trace("Catalogue skipped: " + path + ": its size " + IntToStr(size) + " is outside " +
                         IntToStr(kCatalogueMin) + ".." + IntToStr(kCatalogueMax) + " bytes");
            return false;
        }
        try {
            text.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            host_->MessageBox("Error allocating buffer.", "Memory error", win32::MB_OKCANCEL);
            return false;
        }
        size_t got = 0;
        while (got < text.size()) {
            const std::uint32_t n = file.Read(text.data() + got, std::uint32_t(std::min<size_t>(text.size() - got, ReadPart)));
            if (n == 0)
                break;
            got += n;
        }
        text.resize(got);
    }

    const UnicodeString panelText = StatusBar ? StatusBar->Text() : UnicodeString();
    TDateTime lastProgress = Now();
    // A NUL byte ends the text early.
    const std::string_view view = std::string_view(text).substr(0, text.find('\0'));
    const size_t size = text.size();
    for (size_t s = 0; s < size;) {
        if (double(Now()) - double(lastProgress) > kProgressInterval) {
            if (StatusBar)
                StatusBar->SetText("Loading XML into memory " + IntToStr(std::uint64_t(s) * 100 / size) + "%");
            processMessages();
            lastProgress = Now();
        }
        if (stopRequested_)
            break;
        // Each byte is looked at once: the opening tag first, then a closing
        // one before it, which is passed over, then the entry's closing tag.
        const size_t begin = kFileOpen.Find(view, s);
        if (begin == std::string_view::npos)
            break;
        const size_t stray = kFileClose.Find(view.substr(0, begin), s);
        if (stray != std::string_view::npos) {
            s = stray + 7;
            continue;
        }
        const size_t end = kFileClose.Find(view, begin);
        if (end == std::string_view::npos)
            break;
        entries.push_back(view.substr(begin, end + 7 - begin));
        s = end + 7;
    }
    if (StatusBar)
        StatusBar->SetText(panelText);
    processMessages();
    return true;
}

void TCatalogueReader::Read(const UnicodeString& path)
{
    std::string text;
    std::vector<std::string_view> entries;
    if (!LoadEntries(path, text, entries))
        return;
    const UnicodeString folderPath = ExtractFilePath(path);
    const Folder folder{folderPath, LineFolderOf(folderPath)};
    for (size_t i = 0; i < entries.size(); ++i) {
        if (stopRequested_)
            break;
        if (i % kEntriesPerMessageCheck == 0)
            processMessages();
        if (entries[i].rfind("<file>", 0) == 0)
            readEntry(entries[i], folder);
    }
}

void TCatalogueReader::readEntry(std::string_view entry, const Folder& folder)
{
    const TCallFields& row = row_;
    TkbmMemTable& cursor = row_.DataSet;

    // Where each tag stands in the list below.
    enum { kName, kDate, kTime, kModel, kDataOffset, kDataSize, kChannelName, kNumber, kDir };
    const TXmlTagValues tags(entry, {"name", "date", "time", "model", "data_offset", "data_size", "channel_name",
                                     "number", "dir"});
    // Without a plain name the entry has no recording to stand for (and a
    // second such row would clash with the first on the unique path).
    const std::string_view name = tags.ValueAt(kName);
    if (!isPlainFileName(name)) {
        host_->Trace(name.empty() ? "Catalogue entry skipped: it names no recording"
                                 : "Catalogue entry skipped: its name is not a plain file name");
        return;
    }
    // A dated entry mostly gives a readable time: outside the day's window,
    // it is passed over before a row is begun for it.
    const std::string_view dateBytes = tags.ValueAt(kDate);
    const std::string_view timeText = tags.ValueAt(kTime);
    TDateTime timeOfDay = 0;
    const bool timeKnown = !dateBytes.empty() && (timeText.empty() || TryTimeOfDay(timeText, timeOfDay));
    if (timeKnown && !inWindow(timeOfDay, DayStartTime, DayEndTime))
        return;
    cursor.Append();
    const UnicodeString fileName = CatalogueFileName(name, folder.Path);
    row.FileName->SetAsString(fileName);
    row.FullPath->SetAsString(folder.Path + fileName);

    TDateTime date = 0;
    if (!dateBytes.empty()) {
        // A date that is none (a 30th of February) gives way to the day
        // folder's, as in the header decoder; 0 when that is none either.
        if (!entryDate(dateBytes, date) && !DayFolderDate(ExtractFilePath(row.FullPath->AsString()), date))
            date = 0;
        if (!timeKnown && !TryTimeOfDay(row.FileName->AsString().SubString(1, 6), timeOfDay))
            timeOfDay = 0;
        row.TimeStamp->SetAsDateTime(date + timeOfDay);
    } else {
        try {
            header_.Read(row.FullPath->AsString());
        } catch (const Exception&) {
        }
    }

    if (!timeKnown && !inWindow(timeOfDay, DayStartTime, DayEndTime)) {
        cursor.Cancel();
        return;
    }

    const std::string_view model = TrimBytes(tags.ValueAt(kModel));
    if (!model.empty())
        row.LoggerModel->SetAsAnsiString(bytes(model));

    // A size still being written is no size: the file tells, as in File Mode.
    const std::int64_t dataSize = sizeValue(tags.ValueAt(kDataSize));
    setSize(sizeValue(tags.ValueAt(kDataOffset)), dataSize == kStillRecordingSize ? 0 : dataSize);

    // The line folder names the line even when the recording's header (read
    // for an entry without date) gave its channel label, as in File Mode.
    if (UseDirectoryForChannelName) {
        row.Line->SetAsString(folder.Line);
    } else {
        const std::string_view channel = TrimBytes(tags.ValueAt(kChannelName));
        if (!channel.empty())
            row.Line->SetAsAnsiString(bytes(channel));
    }

    const std::string_view numberText = tags.ValueAt(kNumber);
    if (!numberText.empty()) {
        const AnsiString number = unescaped(numberText);
        row.NumberRaw->SetAsAnsiString(AnsiString(TrimBytes(number.view())));
        row.Number->SetAsAnsiString(numbers_.Format(number, false, false));
    }

    const std::string_view direction = TrimBytes(tags.ValueAt(kDir));
    if (SameAsciiText(direction, "in"))
        row.Direction->SetAsAnsiString("IN");
    else if (SameAsciiText(direction, "out"))
        row.Direction->SetAsAnsiString("OUT");

    const size_t extended = kExtendedHeader.Find(entry);
    if (extended != std::string_view::npos)
        ReadExtendedHeader(entry.substr(extended, entry.size() - extended - 1));

    ApplyCatalogueNumberRule(row);
    if (Trim(row.Line->AsString()).IsEmpty())
        row.Line->SetAsString(folder.Line);
    try {
        cursor.Post();
    } catch (const EDatabaseError&) {
        cursor.Cancel();
    }
}

// Length and size from the entry's data size and offset; without them, the
// size from the recording itself, and the length from it too unless its
// header gave one.
void TCatalogueReader::setSize(std::int64_t dataOffset, std::int64_t dataSize)
{
    const TCallFields& row = row_;
    if (dataOffset > 0 && dataSize > 0) {
        row.Length->SetAsAnsiString(AnsiFormatDuration(std::uint64_t(dataSize / 8000)));
        row.FS_Size->SetAsLargeInt(dataSize + dataOffset);
        return;
    }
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
    if (row.Length->AsAnsiString().Length() >= 4)
        return; // "h:mm:ss" is never shorter than 4 characters
    const std::int64_t seconds = (size - 8000) / 8000;
    row.Length->SetAsAnsiString(AnsiFormatDuration(std::uint64_t(std::max<std::int64_t>(seconds, 0))));
}

void TCatalogueReader::ReadExtendedHeader(std::string_view text)
{
    const TCallFields& row = row_;
    for (size_t o = 0;;) {
        const size_t start = text.find("<ex_entry>", o);
        if (start == std::string_view::npos)
            break;
        const size_t end = text.find("</ex_entry>", start);
        if (end == std::string_view::npos)
            break;
        const std::string_view item = text.substr(start, end + 11 - start);
        o = end + 11;

        const std::string_view type = itemType(item);
        const std::string_view data = itemData(item);
        if (SameAsciiText(type, "CID_NAME") || SameAsciiText(type, "CIDNAME")) {
            if (!data.empty()) {
                row.CIDName->SetAsAnsiString(unescaped(data));
            } else {
                row.CIDName->Clear();
            }
        } else if (SameAsciiText(type, "OUTGOING_DTMF")) {
            if (!data.empty()) {
                const AnsiString digits = bytes(data);
                row.DTMFRaw->SetAsAnsiString(digits);
                row.DTMF->SetAsAnsiString(numbers_.Format(digits, false, false));
                row.DTMFRawModified->SetAsAnsiString(numbers_.Format(digits, true, true));
            } else {
                row.DTMF->Clear();
                row.DTMFRaw->Clear();
            }
        } else if (SameAsciiText(type, "INCOMING_CID")) {
            if (!data.empty()) {
                const AnsiString raw = unescaped(data);
                row.CallerIDRaw->SetAsAnsiString(raw);
                row.CallerID->SetAsAnsiString(numbers_.Format(raw, false, false));
            } else {
                row.CallerID->Clear();
            }
        } else if (SameAsciiText(type, "NOTES")) {
            if (!data.empty()) {
                header_.ParseNotes(data);
            } else if (row.Notes->AsAnsiString().IsEmpty()) {
                row.Notes->Clear();
                row.NotesMLine->Clear();
            }
        }
    }
}
