// The folder walk: lines, days, and the recordings or catalogues of a day.
#include "catalogue/SearchDisk.h"

#include "catalogue/CallTable.h"
#include "catalogue/CallText.h"
#include "catalogue/DiskFile.h"
#include "catalogue/NumberRules.h"
#include "catalogue/Prjconst.h"
#include "catalogue/ReadAhead.h"

#include "packs/audio/SunAudio.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"
#include "win32/Errors.h"
#include "win32/MessageBox.h"

#include <algorithm>
#include <array>
#include <span>
#include <tuple>
#include <utility>

using namespace rtl;
using namespace memtable;

namespace {

// Doubles as a marker: any search whose LastDate equals this counts as a probe, whichever
// constructor made it. getDays then stops at the first proof of a day folder, and SearchForCalls
// leaves the table alone.
const UnicodeString kProbeLastDate = "21000101";
// A TDateTime counts in days, so both intervals are fractions of a day: 120 seconds is 120 /
// 86400, about 0.0014.
constexpr double kStatusInterval = 500.0 / MSecsPerDay;
constexpr double kStillRecordingAfter = 120.0 / SecsPerDay;
constexpr const char* kInProgress = "In progress";

// How far the disk may work ahead of the search: the recordings' headers
// are small, so many can be asked for at once (a disk serves many requests
// together); catalogues are larger.
constexpr std::size_t kRecordingsAhead = 1024;
constexpr std::size_t kCataloguesAhead = 4;
// Requests in flight: one at a time leaves the disk idle between them, and
// more than two readers only take processor time from the search.
constexpr std::size_t kReaders = 2;

// A path inside folder; no second delimiter when folder ends with one.
UnicodeString inFolder(const UnicodeString& folder, const UnicodeString& name)
{
    return IncludeTrailingPathDelimiter(folder) + name;
}

bool isFolder(const UnicodeString& path)
{
    TDiskEntry entry;
    return GetDiskEntry(path, entry) && entry.IsFolder;
}

// The identity of a regular file behind a Sun audio header that fits it;
// none for a text or a damaged file that merely ends in ".au", which is no
// recording.
std::optional<TFileIdentity> sunRecordingIdentity(const UnicodeString& path)
{
    TDiskFile file(path);
    std::array<std::uint8_t, audio::SunHeaderSize> header{};
    const std::uint32_t read = file.Read(header.data(), std::uint32_t(header.size()));
    try {
        // Only the bytes really read are passed on, so a file shorter than a header is parsed as
        // short instead of as zeros. A negative size is clamped to 0, since the cast to unsigned
        // would make it huge.
        audio::ParseSunHeader(std::span(header.data(), read), std::uint64_t(std::max<std::int64_t>(file.Size(), 0)));
        return file.Identity();
    } catch (const audio::EAudioFileError&) {
        return std::nullopt;
    }
}

// "/calls/a.au", "\\server\calls\a.au" or "C:\calls\a.au".
bool isFullPath(const UnicodeString& line)
{
    if (line.IsEmpty())
        return false;
    // Control characters rule a line out, so binary data that happens to start with a slash does
    // not pass for a path.
    for (int i = 1; i <= line.Length(); ++i)
        if (line[i] < u' ')
            return false;
    const auto delimiter = [](char16_t c) { return c == u'/' || c == u'\\'; };
    // Strings are indexed from 1, hence the empty check above. Setting bit 0x20 folds capitals to
    // small letters ('C' 0x43 becomes 'c' 0x63); the range test below then rejects whatever is not
    // a letter, such as '[' which becomes 0x7B, just past 'z'.
    const char16_t drive = char16_t(line[1] | 0x20);
    return delimiter(line[1])
        || (line.Length() >= 3 && drive >= u'a' && drive <= u'z' && line[2] == u':' && delimiter(line[3]));
}

} // namespace

TSearchState& TSearchDisk::Shared()
{
    static TSearchState state;
    return state;
}

TSearchDisk::TSearchDisk(const UnicodeString& rootPath, TkbmMemTable* searchTable, const UnicodeString& firstDate,
                         const UnicodeString& lastDate, const UnicodeString& startTime, const UnicodeString& endTime,
                         bool continuousRange, bool refreshOnly)
    : RootPath(rootPath),
      FirstDate(firstDate),
      LastDate(lastDate),
      StartTime(startTime),
      EndTime(endTime),
      RefreshOnly(refreshOnly),
      ContinuousRange(continuousRange),
      searchTable_(searchTable)
{
    // The order matters: indexes and fields are taken from the open table, the header decoder is
    // built on the fields, and the catalogue reader on both. The members are declared in the same
    // order, so they are destroyed in reverse and no decoder outlives what it was given.
    searchTable_->Open();
    AddSearchIndexes(*searchTable_);
    fields_ = std::make_unique<TCallFields>(*searchTable_);
    header_ = std::make_unique<TQelHeaderDecoder>(*fields_, numbers_, trace_);
    catalogue_ = std::make_unique<TCatalogueReader>(*fields_, numbers_, *header_, Host, StopRequested);
}

// Leaves the table, fields and decoders null. That holds because getDays returns for a probe as
// soon as a line has day folders, and a line without them has no days to pass to getCalls.
TSearchDisk::TSearchDisk(const UnicodeString& rootPath, int* linesFoundCount)
    : RootPath(rootPath), FirstDate("20000101"), LastDate(kProbeLastDate), LinesFoundCount(linesFoundCount),
      UseDirectoryForChannelName(false)
{
}

TSearchDisk::~TSearchDisk()
{
    // An object whose search was turned away must not clear the flag of the one still running, so
    // only the object that set it does.
    if (setRunning_)
        Shared().SearchRunning = false;
}

bool TSearchDisk::probing() const
{
    return LastDate == kProbeLastDate;
}

TPhoneNumberOptions TSearchDisk::phoneNumberOptions() const
{
    TPhoneNumberOptions options;
    options.FormatNumbers = FormatNumbers;
    options.LocalOutsidePrefix = LocalOutsidePrefix;
    options.LongOutsidePrefix = LongOutsidePrefix;
    options.AreaCode = AreaCode;
    options.PrependAreaCode = PrependAreaCode;
    options.Demo = Demo;
    return options;
}

UnicodeString TSearchDisk::FormatPhoneNumber(const UnicodeString& text, bool withAreaCode, bool unformatted) const
{
    numbers_.SetOptions(phoneNumberOptions());
    return numbers_.Format(text, withAreaCode, unformatted);
}

AnsiString TSearchDisk::FormatPhoneNumber(const AnsiString& text, bool withAreaCode, bool unformatted) const
{
    numbers_.SetOptions(phoneNumberOptions());
    return numbers_.Format(text, withAreaCode, unformatted);
}

void TSearchDisk::prepareDecoders()
{
    // Runs before each decoder call because the options are public and may change at any time,
    // even while messages are pumped. It also hands over the day's window, so setDayWindow has to
    // come before ReadCatalogue.
    numbers_.SetOptions(phoneNumberOptions());
    header_->UseDirectoryForChannelName = UseDirectoryForChannelName;
    catalogue_->UseDirectoryForChannelName = UseDirectoryForChannelName;
    catalogue_->StatusBar = StatusBar;
    catalogue_->DayStartTime = DayStartTime;
    catalogue_->DayEndTime = DayEndTime;
}

bool TSearchDisk::ReadQELHeader(std::int64_t listedSize)
{
    prepareDecoders();
    return header_->Read(CurrentFile, listedSize);
}

void TSearchDisk::ParseNotes(std::string_view text)
{
    prepareDecoders();
    header_->ParseNotes(text);
}

bool TSearchDisk::LoadCatalogueEntries(const UnicodeString& path, std::string& text,
                                       std::vector<std::string_view>& entries)
{
    prepareDecoders();
    return catalogue_->LoadEntries(path, text, entries);
}

void TSearchDisk::ReadCatalogue(const UnicodeString& path)
{
    prepareDecoders();
    catalogue_->Read(path);
}

void TSearchDisk::ReadCatalogueExtendedHeader(std::string_view text)
{
    prepareDecoders();
    catalogue_->ReadExtendedHeader(text);
}

void TSearchDisk::SearchForCalls()
{
    // The flag stays set after this method returns, on the early exits too, until the destructor
    // clears it. A second call on the same object therefore ends here as well.
    if (Shared().SearchRunning)
        return;
    trace_("Entering SearchForCalls()");
    Shared().SearchRunning = true;
    setRunning_ = true;
    FileListMode = !FileListPath.IsEmpty();

    if (RefreshOnly && searchTable_) {
        AddSearchIndexes(*searchTable_);
        // Rows already present are found by their path (unique, any case).
        searchTable_->SetIndexName("FullPath");
    }
    // The strings compare in date order; a probe's LastDate equals the marker and so skips this. A
    // refresh keeps its rows, because it updates them in place.
    if (LastDate < kProbeLastDate && searchTable_) {
        searchTable_->SetFiltered(false);
        if (!RefreshOnly)
            searchTable_->EmptyTable();
    }
    if (FileListMode) {
        searchFileList();
        return;
    }
    if (!isFolder(RootPath))
        return;
    trace_("Directory Confirmed");
    int linesFound = 0;
    // All names are gathered before any line is searched, so the loop below can look past the
    // current line for the next one to read ahead.
    std::vector<UnicodeString> lines; // the line folders, as listed
    {
        TFolderListing listing(inFolder(RootPath, "*"));
        traceUnlisted(listing.Error(), RootPath);
        for (TDiskEntry entry; listing.Next(entry);)
            if (entry.IsFolder)
                lines.push_back(entry.Name);
    }
    const auto selected = [this](const UnicodeString& line) {
        // No list means every line is searched; a list that is present but empty selects none.
        return !SelectedLines || SelectedLines->IndexOf(line) >= 0;
    };
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        Shared().CurrentLine = *line;
        if (!selected(*line))
            continue;
        // Unselected lines are passed over, so nothing is read ahead in vain. With 01, 02 and 03
        // listed and only 01 and 03 selected, the search of 01 gets 03 as its next line; the last
        // line gets an empty path.
        const auto next = std::find_if(line + 1, lines.end(), selected);
        if (getDays(inFolder(RootPath, *line), next == lines.end() ? UnicodeString() : inFolder(RootPath, *next))) {
            ++linesFound;
            if (LinesFoundCount)
                *LinesFoundCount = linesFound;
            if (LinesWithRecordings && probing())
                LinesWithRecordings->Add(*line);
        }
        if (LinesFoundLabel)
            LinesFoundLabel->SetText(IntToStr(linesFound) + LoadResString(Prjconst::_SLinesWithRecordingsFound));
        if (StopRequested)
            break;
    }
    readAhead_.reset();
    listedAhead_ = {};
    trace_("Exiting SearchForCalls()");
}

void TSearchDisk::searchFileList()
{
    // The window is opened to the whole day so that the range asked for does not drop listed
    // recordings. The line is blanked because a listed path belongs to no line folder.
    StartTime = "000000";
    EndTime = "235959";
    Shared().CurrentLine = UnicodeString();
    TStringList list;
    {
        TFileStream file(FileListPath, fmOpenRead | fmShareDenyWrite);
        // Taken from the open handle, so the identity is that of the very file whose lines are
        // loaded, even if the path is later given to another file.
        FileListIdentity = IdentityOfHandle(file.Handle());
        list.LoadFromStream(&file);
    }
    FileListHoldsOnlyPaths = true;
    // Trimming serves only the blank test. The path test sees the line as written, so a leading
    // space before "/calls/a.au" makes the whole list fail. A list of blank lines leaves the flag
    // true.
    for (int i = 0; i < list.Count(); ++i)
        if (!list[i].Trim().IsEmpty() && !isFullPath(list[i]))
            FileListHoldsOnlyPaths = false;
    for (int i = 0; i < list.Count() && !StopRequested; ++i)
        getCalls(list[i], "00000000");
}

TSearchDisk::TLineDays TSearchDisk::listDays(const UnicodeString& lineFolder)
{
    TLineDays line;
    line.Folder = lineFolder;
    const UnicodeString today = RefreshOnly ? FormatDateTime("yyyymmdd", Now()) : UnicodeString();
    TFolderListing listing(inFolder(lineFolder, "*"));
    line.Error = listing.Error();
    for (TDiskEntry entry; listing.Next(entry);) {
        int value;
        // Day folders are told by their numeric value: "20240305" passes, while "backup" and
        // "19941231" are ignored.
        if (!entry.IsFolder || !TryStrToInt(entry.Name, value) || value <= 19950000)
            continue;
        // Set before the date filter, so a line counts as having recordings even when none of its
        // days lies in the range searched. Names of eight digits sort as text in date order, which
        // the comparisons below rely on.
        line.Any = true;
        if ((!RefreshOnly || entry.Name == today) && entry.Name >= FirstDate && entry.Name <= LastDate)
            line.Searched.push_back(entry.Name);
    }
    return line;
}

bool TSearchDisk::getDays(const UnicodeString& lineFolder, const UnicodeString& nextLineFolder)
{
    trace_("Entering GetDays()");
    processMessages();
    const bool listedAhead = !listedAhead_.Folder.IsEmpty() && listedAhead_.Folder == lineFolder;
    // The exchange empties the slot for the line after this one. An error met while listing ahead
    // travels with the result and is traced only now, so each folder is counted once.
    const TLineDays line = listedAhead ? std::exchange(listedAhead_, {}) : listDays(lineFolder);
    traceUnlisted(line.Error, lineFolder);
    if (probing() && line.Any)
        return true;
    // A line listed ahead was queued at that time; queueing it again would have its files read
    // twice. This line goes in before the next, which keeps the queue in the order getCalls enters
    // the folders.
    if (!listedAhead)
        queueReadAhead(line);
    // The disk reads the next line's first recordings while the search
    // finishes this one, instead of the search waiting for them there.
    if (ReadAhead && !probing() && !nextLineFolder.IsEmpty()) {
        listedAhead_ = listDays(nextLineFolder);
        queueReadAhead(listedAhead_);
    }
    for (const UnicodeString& day : line.Searched) {
        getCalls(inFolder(lineFolder, day), day);
        if (StopRequested)
            break;
        processMessages();
    }
    trace_("Exiting GetDays()");
    return line.Any;
}

void TSearchDisk::queueReadAhead(const TLineDays& line)
{
    if (!ReadAhead || line.Searched.empty())
        return;
    std::vector<TReadAhead::TFolder> folders;
    for (const UnicodeString& day : line.Searched) {
        if (!DecodeHeaders) {
            folders.push_back({inFolder(line.Folder, day), "*.xml", nullptr});
            continue;
        }
        // Only the recordings inside the day's window are read.
        folders.push_back({inFolder(line.Folder, day), "*.au", [window = dayWindow(day)](const UnicodeString& name) {
                               // Keep this the same as the window test in readRecordings, or the
                               // wrong files are read ahead. The window is worked out for the
                               // folder's own day, as DayStartTime and DayEndTime still belong to
                               // the day being searched.
                               return name >= window.first && name.SubString(1, 6) <= window.second;
                           }});
    }
    if (!readAhead_)
        readAhead_ = DecodeHeaders ? std::make_unique<TReadAhead>(TQelHeaderDecoder::MostRead, kRecordingsAhead,
                                                                  TReadAhead::TStart::OnDiskReads, kReaders)
                                   : std::make_unique<TReadAhead>(TCatalogueReader::ReadPart, kCataloguesAhead,
                                                                  TReadAhead::TStart::OnDiskReads, kReaders);
    readAhead_->Add(std::move(folders));
}

std::pair<UnicodeString, UnicodeString> TSearchDisk::dayWindow(const UnicodeString& day) const
{
    std::pair<UnicodeString, UnicodeString> window(StartTime, EndTime);
    if (!ContinuousRange)
        return window;
    // For 20240301 to 20240303 with times 090000 to 170000, the first day runs 090000 to 235959,
    // the second 000000 to 235959 and the third 000000 to 170000. A range of one day keeps both
    // times as given.
    if (day > FirstDate && day < LastDate) {
        window = {"000000", "235959"};
    } else if (FirstDate != LastDate) {
        if (day == FirstDate)
            window.second = "235959";
        if (day == LastDate)
            window.first = "000000";
    }
    return window;
}

void TSearchDisk::setDayWindow(const UnicodeString& day)
{
    std::tie(DayStartTime, DayEndTime) = dayWindow(day);
}

void TSearchDisk::getCalls(const UnicodeString& folder, const UnicodeString& day)
{
    trace_("Entering GetCalls()");
    // Must come first: the catalogue reader and readRecordings both take their window from these
    // fields.
    setDayWindow(day);
    if (readAhead_)
        readAhead_->EnterFolder();
    if (!DecodeHeaders && !FileListMode) {
        TFolderListing catalogues(inFolder(folder, "*.xml"));
        traceUnlisted(catalogues.Error(), folder);
        for (TDiskEntry catalogue; catalogues.Next(catalogue) && !StopRequested;) {
            if (readAhead_)
                readAhead_->NextEntry();
            ReadCatalogue(inFolder(folder, catalogue.Name));
        }
        return;
    }
    readRecordings(folder, day);
    trace_("Exiting GetCalls()");
}

void TSearchDisk::readRecordings(const UnicodeString& folder, const UnicodeString& day)
{
    TCallFields& row = *fields_;
    TkbmMemTable& cursor = *searchTable_;
    TDateTime lastStatus = Now();
    TDateTime dayDate = 0;
    const bool dayIsDate = FileListMode || DayNameDate(day, dayDate);

    // A listed path is taken as it is written: no wildcards.
    std::unique_ptr<TFolderListing> listing;
    TDiskEntry listed;
    bool listedPending = false;
    if (FileListMode)
        listedPending = GetDiskEntry(folder, listed);
    else {
        listing = std::make_unique<TFolderListing>(inFolder(folder, "*.au"));
        traceUnlisted(listing->Error(), folder);
    }
    auto next = [&](TDiskEntry& entry) {
        if (listing)
            return listing->Next(entry);
        entry = listed;
        // Yields the one listed entry once, then false. A path that was not found leaves
        // listedPending false, so the loop never starts.
        return std::exchange(listedPending, false);
    };

    for (TDiskEntry file; next(file);) {
        if (readAhead_)
            readAhead_->NextEntry();
        // Only the end is compared on six characters: "170000.au" as a whole sorts after "170000"
        // and would fall out of a window ending there, while a longer name still passes the start
        // test.
        if (file.Name >= DayStartTime && file.Name.SubString(1, 6) <= DayEndTime) {
            const UnicodeString fullPath = FileListMode ? folder : inFolder(folder, file.Name);
            TDateTime timeOfDay;
            if (!TryTimeOfDay(file.Name, timeOfDay))
                timeOfDay = 0;

            bool found = false;
            if (RefreshOnly) {
                found = cursor.FindKey({fullPath});
                if (found)
                    cursor.Edit();
            }
            if (!found) {
                try {
                    // Outside a refresh, a failed append is cancelled and tried once more after
                    // pending messages are handled; a second failure ends the search.
                    cursor.Append();
                } catch (const EDatabaseError&) {
                    if (RefreshOnly)
                        throw;
                    cursor.Cancel();
                    processMessages();
                    cursor.Append();
                }
                ++Shared().RecordCounter;
                row.Line->SetAsString(Shared().CurrentLine);
                row.FullPath->SetAsString(fullPath);
                row.FileName->SetAsString(file.Name);
                if (!dayIsDate) {
                    Host->MessageBox(LoadResString(RefreshOnly ? Prjconst::_SInvalidDateEncoding
                                                               : Prjconst::_SInvalidDateEncoding1),
                                     UnicodeString(), win32::MB_OK);
                    // Drops the half-made row and leaves this folder; the search goes on with the
                    // next day.
                    cursor.Cancel();
                    return;
                }
                row.TimeStamp->SetAsDateTime(dayDate + timeOfDay);
            }

            CurrentFile = fullPath;
            row.No->SetAsInteger(Shared().RecordCounter);
            row.FS_Size->SetAsLargeInt(file.Size);
            row.FS_LastModified->SetAsDateTime(file.LastWrite);
            // ReadQELHeader must stay first in this condition, since it fills the row for every
            // recording; the other tests only decide whether the path is reported. The row is
            // posted even when the read fails.
            if (ReadQELHeader(file.Size) && FileListMode && ListedRecordings
                && SameText(ExtractFileExt(file.Name), ".au"))
                if (const std::optional<TFileIdentity> read = sunRecordingIdentity(fullPath))
                    ListedRecordings->push_back({fullPath, *read});

            // A recording left "In progress" that has not grown for two
            // minutes will not grow further: estimate from its size.
            if (row.Length->AsAnsiString() == kInProgress &&
                double(file.LastWrite) < double(Now()) - kStillRecordingAfter) {
                // Counts 8000 bytes as a second, less one: 480000 bytes give 59 seconds. Below
                // 8000 bytes the result is -1, which is raised to 0 before the unsigned cast.
                const std::int64_t seconds = file.Size / 8000 - 1;
                const UnicodeString length = FormatDuration(std::uint64_t(std::max<std::int64_t>(seconds, 0)));
                if (row.Length->AsString() != length)
                    row.Length->SetAsString(length);
            }

            ApplyHeaderNumberRule(row);
            processMessages();
            postRow();
        }
        // Stands outside the window test, so a long run of skipped files still pumps messages and
        // lets a stop through.
        if (double(Now()) - double(lastStatus) > kStatusInterval) {
            if (StatusBar)
                StatusBar->SetText(LoadResString(Prjconst::_SFound) + row.FullPath->AsString());
            lastStatus = Now();
            processMessages();
        }
        if (StopRequested)
            break;
    }
}

void TSearchDisk::traceUnlisted(win32::DWORD error, const UnicodeString& folder)
{
    if (error == 0)
        return;
    ++UnreadableFolders;
    const char* reason = error == win32::ERROR_PATH_NOT_FOUND ? "it is gone or is no folder"
                         : error == win32::ERROR_ACCESS_DENIED ? "access is denied"
                                                               : "it cannot be read";
    // Goes straight to the host, so a skipped folder is reported even while TraceEnabled is off.
    Host->Trace("Folder skipped: " + folder + ": " + reason + " (error " + IntToStr(int(error)) + ")");
}

void TSearchDisk::postRow()
{
    try {
        searchTable_->Post();
    } catch (const EDatabaseError&) {
        // Takes the cursor out of its edit state so the next recording can start a row; only this
        // row's changes are lost.
        searchTable_->Cancel();
        Host->Trace("Unable to post changes.");
    }
}
