// One search over a recordings folder.
//
// Layout: root / one folder per line / one folder per day ("yyyymmdd") /
// recordings (".au", named from their start time "hhnnss") and the day's
// XML summary catalogues (".xml"). A search reads the catalogues (the
// default), the header of every recording ("File Mode", DecodeHeaders), or
// the recordings a text file names (FileListPath), and writes one row per
// recording through the call table's search cursor.
//
// The caller builds one object per run, sets the options, calls
// SearchForCalls and destroys the object. Only one search runs at a time:
// while one object has a search under way (until it is destroyed), any
// other object's SearchForCalls returns at once.
//
// A probe (the second constructor) touches no table: it only counts the
// line folders that hold day folders.
//
// The recordings' headers are decoded by TQelHeaderDecoder (QelHeader.h),
// the catalogues read by TCatalogueReader (Catalogue.h); the search gives
// them its options before each use.
#pragma once

#include "catalogue/CallFields.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DiskFile.h"
#include "catalogue/PhoneNumber.h"
#include "catalogue/QelHeader.h"
#include "catalogue/SearchHost.h"

#include "rtl/Object.h"
#include "rtl/StringList.h"
#include "win32/WinTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TReadAhead;

// What every search object of the program shares, from one search to the next.
struct TSearchState {
    // Set while a search runs, cleared when its object goes: another
    // object's SearchForCalls returns at once meanwhile (a refresh fired by
    // the timer during a search does nothing).
    bool SearchRunning = false;
    // Numbers the rows the folder walk appends (their No), across searches.
    int RecordCounter = 0;
    // The line folder being searched: the Line of the rows the walk appends.
    rtl::UnicodeString CurrentLine;

    // As at the program's start (for tests).
    void Reset() { *this = TSearchState(); }
};

class TSearchDisk : public rtl::TObject {
public:
    using UnicodeString = rtl::UnicodeString;

    // The one state of the program's searches.
    static TSearchState& Shared();

    // Days are "yyyymmdd", times "hhnnss". Opens the cursor and gives it
    // the search indexes when it has none.
    TSearchDisk(const UnicodeString& rootPath, memtable::TkbmMemTable* searchTable, const UnicodeString& firstDate,
                const UnicodeString& lastDate, const UnicodeString& startTime, const UnicodeString& endTime,
                bool continuousRange, bool refreshOnly);
    // Probe: counts the line folders with recordings into *linesFoundCount.
    TSearchDisk(const UnicodeString& rootPath, int* linesFoundCount);
    ~TSearchDisk() override;
    // The decoders refer to this object's options.
    TSearchDisk(const TSearchDisk&) = delete;
    TSearchDisk& operator=(const TSearchDisk&) = delete;

    // Runs the search once. Errors the decoders do not handle (a missing
    // file list) end it with that error; rows posted so far stay.
    void SearchForCalls();

    // --- Header decoding (TQelHeaderDecoder) ------------------------------
    // Reads CurrentFile's header into the cursor's current row, which the
    // caller has put into append or edit state, and sets TraceEnabled.
    // False when the file could not be opened (the row keeps what the
    // caller set). listedSize: the file's size as its folder listing gave
    // it, -1 when unknown (see TQelHeaderDecoder::Read).
    bool ReadQELHeader(std::int64_t listedSize = -1);
    void ParseNotes(std::string_view text);

    // --- Catalogues (TCatalogueReader) --------------------------------------
    bool LoadCatalogueEntries(const UnicodeString& path, std::string& text, std::vector<std::string_view>& entries);
    // One row per entry inside the day's time window (DayStartTime, DayEndTime).
    void ReadCatalogue(const UnicodeString& path);
    void ReadCatalogueExtendedHeader(std::string_view text);

    // The number options applied to text (see PhoneNumber.h); the 8-bit
    // form gives the same text in the code page.
    UnicodeString FormatPhoneNumber(const UnicodeString& text, bool withAreaCode, bool unformatted) const;
    rtl::AnsiString FormatPhoneNumber(const rtl::AnsiString& text, bool withAreaCode, bool unformatted) const;

    // --- Options and state -------------------------------------------------
    UnicodeString RootPath;
    UnicodeString FirstDate;
    UnicodeString LastDate;  // "21000101" marks a probe
    UnicodeString StartTime;
    UnicodeString EndTime;
    bool RefreshOnly = false;        // today's folder only; rows present are updated
    int* LinesFoundCount = nullptr;  // probe result
    bool ContinuousRange = false;    // the window runs from the first day's start to the last day's end
    UnicodeString CurrentFile;       // the recording being decoded
    UnicodeString DayStartTime;      // the window of the day folder being read
    UnicodeString DayEndTime;
    TSearchText* LinesFoundLabel = nullptr;
    TSearchText* StatusBar = nullptr; // panel 0
    bool UseDirectoryForChannelName = true;
    bool StopRequested = false;      // the caller sets it through a pointer
    rtl::TStrings* LinesWithRecordings = nullptr; // probe: names of the line folders with recordings
    rtl::TStringList* SelectedLines = nullptr;    // sorted; only these lines are searched
    UnicodeString AreaCode;
    UnicodeString LocalOutsidePrefix;
    UnicodeString LongOutsidePrefix;
    bool PrependAreaCode = false;
    bool FileListMode = false;
    UnicodeString FileListPath;
    // File-list mode: gets each listed path that was read as a recording (a
    // regular ".au" file behind a sane Sun audio header) with the identity
    // of the file read, so that only those are ever deleted with the list.
    struct TListedRecording {
        UnicodeString Path;
        TFileIdentity Identity;
    };
    std::vector<TListedRecording>* ListedRecordings = nullptr;
    // File-list mode, after the search: the identity of the list file read.
    std::optional<TFileIdentity> FileListIdentity;
    // File-list mode, after the search: every line of the list that is not
    // blank was a full path, so the file was a list and not some other text.
    bool FileListHoldsOnlyPaths = false;
    // After the search: the folders it could not list (each traced by name).
    int UnreadableFolders = 0;
    bool DecodeHeaders = false;      // File Mode
    // The disk reads ahead the recordings (File Mode) or catalogues of the
    // day folders to come (ReadAhead.h); the rows are the same.
    bool ReadAhead = true;
    bool TraceEnabled = false;
    bool FormatNumbers = true;
    bool Demo = false;               // mask exchange digits ("demo" switch)
    TSearchHost* Host = &TSearchHost::Default();

private:
    bool probing() const;
    void processMessages() const { Host->ProcessMessages(); }
    TPhoneNumberOptions phoneNumberOptions() const;
    // Gives the decoders the options as the caller has left them.
    void prepareDecoders();

    // Folder walk.
    void searchFileList();
    // A line's day folders ("yyyymmdd"): whether it has any, and those the
    // search reads, as listed; why the line could not be listed (traced
    // once the search gets to the line).
    struct TLineDays {
        UnicodeString Folder;
        bool Any = false;
        std::vector<UnicodeString> Searched;
        win32::DWORD Error = 0;
    };
    TLineDays listDays(const UnicodeString& lineFolder);
    // Searches a line's days; nextLineFolder: the line searched after it,
    // if any. True when the line has day folders.
    bool getDays(const UnicodeString& lineFolder, const UnicodeString& nextLineFolder);
    void getCalls(const UnicodeString& folder, const UnicodeString& day);
    // The day's time window ("hhnnss" start and end).
    std::pair<UnicodeString, UnicodeString> dayWindow(const UnicodeString& day) const;
    void setDayWindow(const UnicodeString& day);
    // Has the disk read ahead what the search will read in these day folders.
    void queueReadAhead(const TLineDays& line);
    void readRecordings(const UnicodeString& folder, const UnicodeString& day);
    void postRow();
    // A folder that could not be listed (error: its listing's) is skipped;
    // the trace says why.
    void traceUnlisted(win32::DWORD error, const rtl::UnicodeString& folder);

    TSearchTrace trace_{Host, TraceEnabled};
    mutable TPhoneNumberFormatter numbers_;
    std::unique_ptr<TCallFields> fields_;
    memtable::TkbmMemTable* searchTable_ = nullptr;
    // Made with the fields: a probe has neither.
    std::unique_ptr<TQelHeaderDecoder> header_;
    std::unique_ptr<TCatalogueReader> catalogue_;
    // Made with the first day folder to read, while the search runs.
    std::unique_ptr<TReadAhead> readAhead_;
    // The line after the one searched, listed and read ahead already.
    TLineDays listedAhead_;
    bool setRunning_ = false; // this object set the shared running flag
};
