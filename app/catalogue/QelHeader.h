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
    //
    // listedSize is the file's size as its folder listing gave it, -1 when
    // unknown. The length shows no more audio than the file holds; a listed
    // size spares asking the file for its own, which is asked only when the
    // header claims more than the listed size leaves (the logger may have
    // written on since the listing).
    bool Read(const rtl::UnicodeString& path, std::int64_t listedSize = -1);
    // Notes with escaped line breaks ("\n", "\r\n" written out) into Notes
    // (on one line) and, when long, NotesMLine (with real line breaks).
    void ParseNotes(std::string_view text);

private:
    void decodeFixedHeader(const TDiskFile& file, std::int64_t listedSize);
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
