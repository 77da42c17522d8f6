// Decoding a recording's header: the logger's fixed fields in the first 1024
// bytes and the extended header of tagged entries behind them.
#include "catalogue/QelHeader.h"

#include "catalogue/CallText.h"
#include "catalogue/DiskFile.h"
#include "catalogue/NumberRules.h"
#include "catalogue/QelLayout.h"

#include "rtl/SysUtils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

using namespace rtl;
using namespace qel;

namespace {

// Room each entry's data may take in the current layout.
constexpr std::uint32_t kCidNameRoom = 128;
constexpr std::uint32_t kNumberRoom = 256;
constexpr std::uint32_t kNotesRoom = 8192;

// Longest multi-line note kept in NotesMLine.
constexpr int kMultiLineNoteMax = 999;

// A still-recording logger writes this data size.
constexpr std::uint32_t kInProgressSize = 0xFFFFFFFF;

// Notes with the escaped line breaks replaced by lineBreak: "\r\n" written
// out, and "\n" written out, which also takes a real CR standing before it.
std::string expandBreaks(std::string_view text, std::string_view lineBreak)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Tested before the shorter form: otherwise the written-out "\r" would be copied as two
        // plain characters and only the "\n" behind it replaced.
        if (text.compare(i, 4, "\\r\\n") == 0) {
            out += lineBreak;
            i += 4;
        } else if (text.compare(i, 2, "\\n") == 0) {
            if (!out.empty() && out.back() == '\r')
                out.pop_back();
            out += lineBreak;
            i += 2;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Whether the text at `at` (to a NUL, at most `max` bytes) is `expected`,
// ignoring ASCII case as SameText does.
bool sameTextAt(const std::uint8_t* bytes, size_t size, size_t at, size_t max, std::string_view expected)
{
    return SameAsciiText(textAt(bytes, size, at, max), expected);
}

} // namespace

// Keeps references to all three, so the row, the formatter and the trace must outlive the decoder.
TQelHeaderDecoder::TQelHeaderDecoder(const TCallFields& row, const TPhoneNumberFormatter& numbers, TSearchTrace& trace)
    : row_(row), numbers_(numbers), trace_(trace)
{
}

// The class header writes these sizes as plain numbers; the build stops when the layout's own sum,
// 1024 + 20480 = 21504, no longer agrees.
static_assert(TQelHeaderDecoder::MostRead == kHeaderSize + kExtendedMax);

// Takes the fixed header and the start of the extended header from one read, and reads again only
// for a longer extended header. True means no more than that the file was opened: when the first
// read yields no bytes, the row's fields stay untouched and the result is still true.
bool TQelHeaderDecoder::Read(const UnicodeString& path, std::int64_t listedSize)
{
    trace_.Enable();
    trace_("Entering ReadQELHeader()");
    path_ = path;
    TDiskFile file(path);
    if (!file.IsOpen()) {
        // Gone since it was listed, not a regular file, or no access: the row stays without header data.
        trace_("Recording header not read: " + path + ": it cannot be opened as a file");
        trace_("Exiting ReadQELHeader() - did not open");
        return false;
    }
    std::array<std::uint8_t, FirstRead> first;
    const std::uint32_t read = file.Read(first.data(), FirstRead);
    if (read > 0) {
        // Cleared first, so that a file shorter than 1024 bytes decodes as zeros behind its end
        // and not as the recording before it.
        header_.fill(0);
        std::memcpy(header_.data(), first.data(), std::min<size_t>(read, kHeaderSize));
        decodeFixedHeader(file, listedSize);
        const std::uint32_t length = littleEndian32(header_.data(), kHeaderSize, kExtLength);
        if (length != 0) {
            // With a length of 10000, the first read already holds 4096 - 1024 = 3072 of the bytes
            // wanted and the second fetches the other 6928. The limit keeps both copies inside
            // extended_.
            const std::uint32_t wanted = std::min(length, kExtendedMax);
            std::uint32_t got = read > kHeaderSize ? std::min<std::uint32_t>(read - kHeaderSize, wanted) : 0;
            std::memcpy(extended_.data(), first.data() + kHeaderSize, got);
            // A first read that came back short has met the end of the file, so more is asked for
            // only after a full one. It continues from the file position the first read left;
            // nothing in between may move it.
            if (got < wanted && read == FirstRead)
                got += file.Read(extended_.data() + got, wanted - got);
            // Nothing of an earlier recording stays behind what was read.
            if (got < extendedUsed_)
                std::fill(extended_.begin() + got, extended_.begin() + extendedUsed_, 0);
            // The next call clears no further than this count. After a recording of 9000 bytes,
            // one of 5000 has just had bytes 5000 to 8999 zeroed, and what lies behind them was
            // zero already.
            extendedUsed_ = got;
            // The first entry's signature, behind its four length bytes, tells the two layouts
            // apart. The same header field then means a length to one walk and an end offset to
            // the other.
            if (sameTextAt(extended_.data(), got, 4, 8, kCurrentSignature))
                walkExtendedHeader(length, got);
            else
                walkOlderRecords(file, length);
        }
    }
    trace_("Exiting ReadQELHeader()");
    return true;
}

// Works from header_ and asks the file for nothing but its size. The row must already hold what
// the caller knows: Line is tested here, and decodeTimeStamp falls back on FullPath and FileName.
void TQelHeaderDecoder::decodeFixedHeader(const TDiskFile& file, std::int64_t listedSize)
{
    const std::uint8_t* h = header_.data();
    const TCallFields& row = row_;

    const std::uint32_t rate = bigEndian32(h, kHeaderSize, kSampleRate);
    const std::uint32_t size = bigEndian32(h, kHeaderSize, kDataSize);
    // Must be tested before the size is used as a number: it would be cut to the file's present
    // size and shown as a finished length.
    if (size == kInProgressSize) {
        row.Length->SetAsAnsiString("In progress");
    } else {
        // A damaged or hostile header may claim more audio than there is.
        const std::uint64_t dataOffset = bigEndian32(h, kHeaderSize, kDataOffset);
        // Bytes of the file behind the audio's start. The inner minimum stops the unsigned
        // subtraction from wrapping: a file of 500 bytes with an offset of 1024 holds 0. Callers
        // rule out a negative size first.
        const auto held = [dataOffset](std::int64_t fileSize) {
            return std::uint64_t(fileSize) - std::min(std::uint64_t(fileSize), dataOffset);
        };
        // The listed size saves a status call, unless the header claims
        // more than it leaves: the logger may have written on since.
        std::uint64_t audio = size;
        // With audio starting at 1024, a listed size of 9024 leaves 8000 bytes: a claim of 8000 is
        // accepted as it is, a claim of 16000 has the file asked for its size.
        std::int64_t fileSize = listedSize;
        if (fileSize < 0 || audio > held(fileSize))
            fileSize = file.Size();
        // A size still negative here is unknown, and the header's claim then stands unchecked.
        if (fileSize >= 0)
            audio = std::min(audio, held(fileSize));
        // Counts one byte for each sample: 80000 bytes at a rate of 8000 last 10 seconds. A rate
        // of 0 gives a length of 0 instead of a division by zero.
        row.Length->SetAsAnsiString(AnsiFormatDuration(rate > 0 ? audio / rate : 0));
    }

    // Loggers pad some texts with blanks: trimmed, they compare and sort as
    // the catalogue's do.
    const std::string_view direction = TrimBytes(textAt(h, kHeaderSize, kDirection, 30));
    // Any other text leaves Direction as the caller set it.
    if (SameAsciiText(direction, "in"))
        row.Direction->SetAsAnsiString("IN");
    else if (SameAsciiText(direction, "out"))
        row.Direction->SetAsAnsiString("OUT");

    row.LoggerModel->SetAsAnsiString(AnsiString(TrimBytes(textAt(h, kHeaderSize, kModel, 30))));

    // The number follows the direction behind up to three colons, or at 647
    // itself when a digit is there.
    size_t numberAt = kNumber + 1;
    // The tests are independent and the last that holds wins. Without a colon the number starts at
    // 648; colons at 648 and 649 move it to 650, and one at 650 alone moves it to 651.
    if (h[kNumber + 1] == ':')
        numberAt = kNumber + 2;
    if (h[kNumber + 2] == ':')
        numberAt = kNumber + 3;
    if (h[kNumber + 3] == ':')
        numberAt = kNumber + 4;
    // Comes last so that a digit at 647 overrules the colons found behind it.
    if (h[kNumber] >= '0' && h[kNumber] <= '9')
        numberAt = kNumber;
    const std::string_view number = TrimBytes(textAt(h, kHeaderSize, numberAt, 30));
    // A time separator alone is no number.
    if (!number.empty() && !(number.size() == 1 && IsTimeSeparator(number[0]))) {
        const AnsiString raw(number);
        row.NumberRaw->SetAsAnsiString(raw);
        row.Number->SetAsAnsiString(numbers_.Format(raw, false, false));
    } else {
        // Cleared rather than skipped, since a row in edit state may still carry an earlier
        // number.
        row.Number->Clear();
        row.NumberRaw->Clear();
    }

    decodeTimeStamp();

    // A name already in the row is kept only while the flag is set. The second blank test below
    // also catches a channel label followed by a blank name, which then falls back to the line
    // folder.
    if (!(UseDirectoryForChannelName && !Trim(row.Line->AsString()).IsEmpty())) {
        if (std::memcmp(h + kChannelLabel, "CHANNEL", 7) == 0)
            row.Line->SetAsAnsiString(AnsiString(TrimBytes(textAt(h, kHeaderSize, kChannelName, 31))));
        if (Trim(row.Line->AsString()).IsEmpty())
            row.Line->SetAsString(LineFolderOf(ExtractFilePath(path_)));
    }
}

// Date and time fall back separately: the date to the day folder in FullPath, the time to the
// first six characters of FileName, and either one to 0. A recording can so take its date from the
// header and its time from its name.
void TQelHeaderDecoder::decodeTimeStamp()
{
    const std::uint8_t* h = header_.data();
    const TCallFields& row = row_;
    auto shiftedText = [h](size_t at, size_t width) {
        // Steps over a single leading byte of zero, so the date is read from 352 or 353. A text
        // that does not begin with a digit comes back empty, which leads to the fallbacks.
        const size_t start = h[at] != 0 ? at : at + 1;
        return h[start] >= '0' && h[start] <= '9' ? textAt(h, kHeaderSize, start, width) : std::string_view();
    };
    const std::string_view dateText = shiftedText(kDate, 8);
    const std::string_view timeText = shiftedText(kTime, 6);

    TDateTime date;
    bool haveDate = false;
    if (dateText.size() == 8) {
        if (AllDigits(dateText)) {
            haveDate = DayNameDate(dateText, date);
        } else {
            const UnicodeString text = AnsiString(dateText);
            // The default of 50 is neither a month nor a day, so an unreadable part makes the
            // encoding fail instead of giving a wrong date: "2024ab15" yields month 50 and is
            // refused.
            haveDate = TryEncodeDate(WORD(StrToIntDef(text.SubString(1, 4), 0)),
                                     WORD(StrToIntDef(text.SubString(5, 2), 50)),
                                     WORD(StrToIntDef(text.SubString(7, 2), 50)), date);
        }
    }
    if (!haveDate && !DayFolderDate(ExtractFilePath(row.FullPath->AsString()), date)) {
        date = 0;
        trace_(dateText.size() == 8 ? "Encoding date failed 1" : "Encoding date failed 2");
    }

    TDateTime time;
    if (!TryTimeOfDay(timeText, time) && !TryTimeOfDay(row.FileName->AsString().SubString(1, 6), time))
        time = 0;
    // A TDateTime counts days, with the time of day as the fraction, so the two halves simply add
    // up.
    row.TimeStamp->SetAsDateTime(date + time);
}

// Decodes the entries held in extended_, bounded both by the length the header claims and by the
// bytes really read. An entry whose 32-byte header is not wholly there ends the walk.
void TQelHeaderDecoder::walkExtendedHeader(std::uint32_t length, std::uint32_t got)
{
    const TCallFields& row = row_;
    // 64-bit offsets: entry lengths near 4 GiB must not wrap the walk back.
    for (std::uint64_t d = 0; d < length && d + kEntryHeaderSize <= got;) {
        const std::uint8_t* entry = extended_.data() + d;
        const std::uint32_t entryLength = littleEndian32(entry, kEntryHeaderSize, 0);
        // Cannot wrap: the loop condition has made sure that the entry header ends within got.
        const std::uint32_t remaining = std::uint32_t(got - d - kEntryHeaderSize);
        const std::uint8_t* data = entry + kEntryHeaderSize;
        // The entry's own data length is not relied on alone. If it says 500 where the room is 128
        // and 100 bytes remain, 100 are looked at, and the text ends sooner at a NUL.
        auto dataText = [&](std::uint32_t room) {
            const std::uint32_t n = std::min({littleEndian32(entry, kEntryHeaderSize, 28), room, remaining});
            return textAt(data, n, 0, n);
        };
        // An entry without the signature is stepped over by its length; it does not end the walk.
        if (sameTextAt(entry, kEntryHeaderSize, 4, 8, kCurrentSignature)) {
            const std::string_view label(reinterpret_cast<const char*>(entry) + 12, kLabelSize);
            if (label == kEndLabel)
                break;
            if (label == kCidNameLabel) {
                const std::string_view text = dataText(kCidNameRoom);
                // Here an empty text leaves the field alone, whereas the older layout clears it.
                if (!text.empty())
                    row.CIDName->SetAsAnsiString(AnsiString(TrimBytes(text)));
            } else if (label == kIncomingCidLabel) {
                const std::string_view text = dataText(kNumberRoom);
                if (!text.empty()) {
                    const AnsiString raw(text);
                    row.CallerIDRaw->SetAsAnsiString(raw);
                    row.CallerID->SetAsAnsiString(numbers_.Format(raw, false, false));
                }
            } else if (label == kOutgoingDtmfLabel) {
                // The digits run to their first NUL within their room.
                const std::string_view text = textAt(data, remaining, 0, kNumberRoom);
                if (!text.empty()) {
                    const AnsiString digits(text);
                    row.DTMFRaw->SetAsAnsiString(digits);
                    row.DTMF->SetAsAnsiString(numbers_.Format(digits, false, false));
                    row.DTMFRawModified->SetAsAnsiString(numbers_.Format(digits, true, true));
                }
            } else if (label == kNotesLabel) {
                const std::string_view text = dataText(kNotesRoom);
                if (!text.empty())
                    ParseNotes(text);
                trace_("Exiting Extended Notes");
            }
            trace_("Exiting Extended Notes");
        }
        trace_("Exiting Extended Signature");
        // The length does not count its own four bytes: 156 leads to the entry 160 bytes on. Even
        // a length of 0 moves ahead by 4, so the walk ends.
        d += std::uint64_t(entryLength) + 4;
    }
    trace_("Exiting Extended Header");
}

// Older layout: fixed-size records from offset 1024 up to the end offset
// that the header gives in place of a length.
void TQelHeaderDecoder::walkOlderRecords(TDiskFile& file, std::uint32_t end)
{
    // Bounds the file reads: a length of 0 advances only 4 bytes, and the end offset may lie far
    // beyond the real records.
    constexpr int kMaxRecords = 70;
    std::uint64_t p = kHeaderSize;
    for (int records = 0; records < kMaxRecords && p < end; ++records) {
        std::uint8_t entry[kEntryHeaderSize] = {};
        // The second seek returns to the record's start, because readOlderRecord reads the entry
        // header again together with the text. A failed seek or a short read ends the walk.
        if (!file.Seek(std::int64_t(p)) || file.Read(entry, kEntryHeaderSize) < kEntryHeaderSize ||
            !file.Seek(std::int64_t(p)))
            break;
        const std::string label(textAt(entry, kEntryHeaderSize, 12, kLabelSize));
        if (!label.empty())
            readOlderRecord(label, file, p);
        p += std::uint64_t(littleEndian32(entry, kEntryHeaderSize, 0)) + 4;
    }
}

// Expects the file positioned at start. A record of an unknown label still has the number rule
// applied and marks the row as processed.
void TQelHeaderDecoder::readOlderRecord(const std::string& label, TDiskFile& file, std::uint64_t start)
{
    // Record sizes with their entry header, and the characters of text used.
    constexpr std::uint32_t kCidNameRecord = 160;
    // Also the size of the record buffer, so no larger size may be passed to readText. It is the
    // 32-byte entry header and 256 bytes of data.
    constexpr std::uint32_t kNumberRecord = 288;
    constexpr size_t kTextUsed = 30;
    constexpr std::uint32_t kNotesWindow = 4096;
    constexpr size_t kNotesLabelSearch = 50;
    constexpr size_t kNotesMax = 255;

    trace_("Entering ReadExtendedHeader()");
    const TCallFields& row = row_;
    std::uint8_t record[kNumberRecord] = {};
    // The record's text, or nothing when its data length is 0.
    auto readText = [&](std::uint32_t size) {
        const std::uint32_t got = file.Read(record, size);
        if (got < kEntryHeaderSize || littleEndian32(record, got, 28) == 0)
            return UnicodeString();
        return UnicodeString(AnsiString(textAt(record, got, kEntryHeaderSize, kTextUsed)));
    };
    if (label == kCidNameLabel) {
        // A blank text clears the field, so among several records with this label the last one
        // decides.
        const UnicodeString text = Trim(readText(kCidNameRecord));
        if (!text.IsEmpty())
            row.CIDName->SetAsString(text);
        else
            row.CIDName->Clear();
    } else if (Trim(AnsiString(label)) == Trim(AnsiString(kOutgoingDtmfLabel))) {
        const UnicodeString text = readText(kNumberRecord);
        if (!Trim(text).IsEmpty()) {
            row.DTMFRaw->SetAsString(Trim(text));
            row.DTMFRawModified->SetAsString(numbers_.Format(text, true, true));
            row.DTMF->SetAsString(numbers_.Format(text, true, false));
        } else {
            row.DTMFRaw->Clear();
            row.DTMF->Clear();
        }
    } else if (label == kIncomingCidLabel) {
        const UnicodeString text = readText(kNumberRecord);
        if (!Trim(text).IsEmpty()) {
            row.CallerIDRaw->SetAsString(Trim(text));
            row.CallerID->SetAsString(numbers_.Format(text, false, false));
        } else {
            row.CallerIDRaw->Clear();
            row.CallerID->Clear();
        }
    }
    // Runs after each labelled record, whatever its kind, and so sees the row as filled up to
    // then.
    ApplyOlderRecordNumberRule(row);
    if (label == kNotesLabel) {
        std::uint8_t window[kNotesWindow] = {};
        // The window starts 4 bytes into the record, which puts a label at its usual offset of 12
        // at i = 8. The text then begins at 8 + 16 + 4 = 28 of the window, offset 32 of the
        // record, just behind the entry header.
        const std::uint32_t got = file.Seek(std::int64_t(start) + 4) ? file.Read(window, kNotesWindow) : 0;
        for (size_t i = 0; i < kNotesLabelSearch && i + kLabelSize <= got; ++i)
            if (std::memcmp(window + i, kNotesLabel, kLabelSize) == 0) {
                ParseNotes(textAt(window, got, i + kLabelSize + 4, kNotesMax));
                break;
            }
    }
    row.HeaderProcessed->SetAsBoolean(true);
    trace_("Exiting ReadExtendedHeader()");
}

void TQelHeaderDecoder::ParseNotes(std::string_view text)
{
    trace_("Entering ParseNotes()");
    const std::string_view note = text.substr(0, text.find('\0'));
    const std::string multiLine = expandBreaks(note, "\r\n");
    // Measured after the breaks are replaced. A text of up to 999 bytes leaves NotesMLine
    // untouched; one of 1000 is stored without its last byte, and the cut may fall between a CR
    // and its LF.
    if (multiLine.size() > size_t(kMultiLineNoteMax))
        row_.NotesMLine->SetAsAnsiString(AnsiString(multiLine.substr(0, kMultiLineNoteMax)));
    // Set on each call, so an empty note empties the field.
    row_.Notes->SetAsAnsiString(AnsiString(expandBreaks(note, " ")));
    trace_("Exiting ParseNotes()");
}
