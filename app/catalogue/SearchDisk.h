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
#pragma once

#include "catalogue/CallFields.h"
#include "catalogue/PhoneNumber.h"
#include "catalogue/SearchHost.h"

#include "rtl/Object.h"
#include "rtl/StringList.h"
#include "win32/WinTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TDiskFile;

class TSearchDisk : public rtl::TObject {
public:
    using UnicodeString = rtl::UnicodeString;

    // Days are "yyyymmdd", times "hhnnss". Opens the cursor and gives it
    // the search indexes when it has none.
    TSearchDisk(const UnicodeString& rootPath, memtable::TkbmMemTable* searchTable, const UnicodeString& firstDate,
                const UnicodeString& lastDate, const UnicodeString& startTime, const UnicodeString& endTime,
                bool continuousRange, bool refreshOnly);
    // Probe: counts the line folders with recordings into *linesFoundCount.
    TSearchDisk(const UnicodeString& rootPath, int* linesFoundCount);
    ~TSearchDisk() override;

    // Runs the search once. Errors the decoders do not handle (a missing
    // file list) end it with that error; rows posted so far stay.
    void SearchForCalls();

    // --- Header decoding -------------------------------------------------
    // Reads CurrentFile's header into the cursor's current row, which the
    // caller has put into append or edit state. False when the file could
    // not be opened (the row keeps what the caller set).
    bool ReadQELHeader();
    // Notes with escaped line breaks ("\n", "\r\n" written out) into Notes
    // (on one line) and, when long, NotesMLine (with real line breaks).
    void ParseNotes(std::string_view text);

    // --- Catalogues --------------------------------------------------------
    // Reads the file into text and appends its "<file>...</file>" entries
    // (8-bit text, views into text) to entries; false when the file cannot
    // be read, is shorter than 800 bytes or larger than 256 MiB.
    bool LoadCatalogueEntries(const UnicodeString& path, std::string& text, std::vector<std::string_view>& entries);
    // One row per entry inside the day's time window.
    void ReadCatalogue(const UnicodeString& path);
    // The items of an entry's "<qel_ex_hdr" part into the current row.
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
    bool DecodeHeaders = false;      // File Mode
    bool TraceEnabled = false;
    bool FormatNumbers = true;
    bool Demo = false;               // mask exchange digits ("demo" switch)
    TSearchHost* Host = &TSearchHost::Default();

private:
    bool probing() const;
    void trace(const char* text) const;
    void processMessages() const { Host->ProcessMessages(); }
    TPhoneNumberOptions phoneNumberOptions() const;

    // Folder walk.
    void searchFileList();
    bool getDays(const UnicodeString& lineFolder);
    void getCalls(const UnicodeString& folder, const UnicodeString& day);
    void setDayWindow(const UnicodeString& day);
    void readRecordings(const UnicodeString& folder, const UnicodeString& day);
    void postRow();

    // Header decoding.
    void decodeFixedHeader();
    void decodeTimeStamp();
    void walkExtendedHeader(std::uint32_t length, std::uint32_t got);
    void walkOlderRecords(TDiskFile& file, std::uint32_t end);
    void readOlderRecord(const std::string& label, TDiskFile& file, std::uint64_t start);

    // Catalogues.
    // A catalogue's folder as the path and line fields keep it.
    struct CatalogueFolder {
        rtl::AnsiString PathBytes; // with its trailing delimiter
        rtl::AnsiString LineBytes; // the line folder's name
    };
    void readCatalogueEntry(std::string_view entry, const CatalogueFolder& folder);
    void setCatalogueSize(std::int64_t dataOffset, std::int64_t dataSize);

    // Trace texts are literals: each is converted once per search.
    mutable std::vector<std::pair<const char*, UnicodeString>> traceTexts_;
    mutable TAnsiPhoneNumberOptionsCache ansiNumberOptions_;

    std::unique_ptr<TCallFields> fields_;
    memtable::TkbmMemTable* searchTable_ = nullptr;
    bool setRunning_ = false; // this object set the module's running flag

    // Nothing of one recording reaches another's row.
    std::array<std::uint8_t, 1024> header_{};
    std::array<std::uint8_t, 20480> extended_{};
    std::uint32_t extendedUsed_ = 0; // bytes of extended_ that may not be zero
};
