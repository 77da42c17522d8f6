// Reads a day folder's XML summary catalogues into rows of the call table.
// A catalogue is read as plain text by looking for tags: one "<file>" entry
// per recording (name, date, time, model, sizes, channel, number,
// direction and a copy of the extended header); nothing is validated.
#pragma once

#include "catalogue/CallFields.h"
#include "catalogue/PhoneNumber.h"
#include "catalogue/SearchHost.h"

#include "rtl/UString.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TQelHeaderDecoder;

class TCatalogueReader {
public:
    // Appends rows through row's cursor. An entry without a date has its
    // recording's header read by header. host and stopRequested are the
    // running search's, read at every use.
    TCatalogueReader(const TCallFields& row, const TPhoneNumberFormatter& numbers, TQelHeaderDecoder& header,
                     TSearchHost* const& host, const bool& stopRequested);

    // A catalogue is read in parts of this size.
    static constexpr std::uint32_t ReadPart = 1 << 20;

    // The day's time window ("hhnnss", both ends included).
    rtl::UnicodeString DayStartTime;
    rtl::UnicodeString DayEndTime;
    // The line folder names the line; otherwise the entry's channel does.
    bool UseDirectoryForChannelName = true;
    // Shows the loading progress; may be null.
    TSearchText* StatusBar = nullptr;

    // Reads the file into text and appends its "<file>...</file>" entries
    // (8-bit text, views into text) to entries; false when the file cannot
    // be read, is shorter than 800 bytes or larger than 256 MiB.
    bool LoadEntries(const rtl::UnicodeString& path, std::string& text, std::vector<std::string_view>& entries);
    // One row per entry inside the day's time window.
    void Read(const rtl::UnicodeString& path);
    // The items of an entry's "<qel_ex_hdr" part into the current row.
    void ReadExtendedHeader(std::string_view text);

private:
    // What every entry of a catalogue takes from its folder.
    struct Folder {
        rtl::UnicodeString Path; // with its trailing delimiter
        rtl::UnicodeString Line; // the line folder's name
    };
    void readEntry(std::string_view entry, const Folder& folder);
    void setSize(std::int64_t dataOffset, std::int64_t dataSize);
    void processMessages() const { host_->ProcessMessages(); }

    const TCallFields& row_;
    const TPhoneNumberFormatter& numbers_;
    TQelHeaderDecoder& header_;
    TSearchHost* const& host_;
    const bool& stopRequested_;
};
