// Reads a recording's header into a row of the call table: the logger's
// fixed fields in the first 1024 bytes (length, direction, model, number,
// date and time, channel) and the extended header of tagged entries behind
// them (caller ID and name, dialled digits, notes), in the current layout
// or the older one of fixed-size records. The audio is never read.
#pragma once

#include "catalogue/CallFields.h"
#include "catalogue/PhoneNumber.h"
#include "catalogue/SearchHost.h"

#include "rtl/UString.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TDiskFile;

class TQelHeaderDecoder {
public:
    // Writes into the current row of row's cursor, which the caller has put
    // into append or edit state; numbers are formatted by numbers.
    TQelHeaderDecoder(const TCallFields& row, const TPhoneNumberFormatter& numbers, TSearchTrace& trace);

    // What the first read of a recording takes: the header and, in most
    // recordings, the whole extended header behind it.
    static constexpr std::uint32_t FirstRead = 4096;
    // The most it reads of a recording in the current layout: the header
    // and the largest extended header it decodes.
    static constexpr std::uint32_t MostRead = 1024 + 20480;

    // A line name the caller has set stays; otherwise the header's channel
    // label or, without one, the line folder names the line.
    bool UseDirectoryForChannelName = true;

    // Decodes the file at path (opened sharing read, write and delete) and
    // switches the traces on. False when it could not be opened: the row
    // then keeps what the caller set.
    bool Read(const rtl::UnicodeString& path);
    // Notes with escaped line breaks ("\n", "\r\n" written out) into Notes
    // (on one line) and, when long, NotesMLine (with real line breaks).
    void ParseNotes(std::string_view text);

private:
    // fileSize is -1 when unknown.
    void decodeFixedHeader(std::int64_t fileSize);
    void decodeTimeStamp();
    void walkExtendedHeader(std::uint32_t length, std::uint32_t got);
    void walkOlderRecords(TDiskFile& file, std::uint32_t end);
    void readOlderRecord(const std::string& label, TDiskFile& file, std::uint64_t start);

    const TCallFields& row_;
    const TPhoneNumberFormatter& numbers_;
    TSearchTrace& trace_;
    rtl::UnicodeString path_; // the recording being decoded

    // Nothing of one recording reaches another's row.
    std::array<std::uint8_t, 1024> header_{};
    std::array<std::uint8_t, 20480> extended_{};
    std::uint32_t extendedUsed_ = 0; // bytes of extended_ that may not be zero
};
