#pragma once

#include "recgen/Audio.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace recgen {

// Where the logger puts its fields in the first 1024 bytes of a recording.
// Sun header numbers are big-endian; the extended-header length is little-endian.
namespace offsets {
inline constexpr size_t kMagic = 0;
inline constexpr size_t kDataOffset = 4;
inline constexpr size_t kDataSize = 8;
inline constexpr size_t kEncoding = 12;
inline constexpr size_t kSampleRate = 16;
inline constexpr size_t kChannels = 20;
inline constexpr size_t kChannelLabel = 304; // "CHANNEL"
inline constexpr size_t kChannelName = 312;  // 31 bytes
inline constexpr size_t kDate = 352;         // "yyyymmdd", or at 353 behind a NUL
inline constexpr size_t kTime = 372;         // "hhnnss", or at 373 behind a NUL
inline constexpr size_t kDirection = 636;
inline constexpr size_t kNumber = 647;
inline constexpr size_t kModel = 700;        // 30 bytes
inline constexpr size_t kExtLength = 760;
inline constexpr size_t kHeaderSize = 1024;  // the extended header starts here
} // namespace offsets

// Extended-header entry labels: 16 characters, blank-padded, ending with ':'.
namespace labels {
inline constexpr const char* kCidName = "CID_NAME       :";
inline constexpr const char* kIncomingCid = "INCOMING_CID   :";
inline constexpr const char* kOutgoingDtmf = "OUTGOING_DTMF  :";
inline constexpr const char* kNotes = "NOTES          :";
inline constexpr const char* kEnd = "QELFID         :";
} // namespace labels

inline constexpr const char* kCurrentSignature = "QELEX2";
inline constexpr const char* kOlderSignature = "QELEX1";
inline constexpr uint32_t kInProgressSize = 0xFFFFFFFF;
inline constexpr uint32_t kEntryHeaderSize = 32;

enum class ExtLayout {
    Current, // entries walked by length; value at 760 = bytes of extended header
    Older,   // fixed-size records; value at 760 = offset where the records end
};

// The data room a label reserves (0 for the end marker and unknown labels).
uint32_t roomFor(ExtLayout layout, const std::string& label);

// One extended-header entry: a 32-byte entry header (length E, signature,
// label, data length n) and its data. Unset values take what a logger writes;
// setting them gives inconsistent or hostile entries.
struct ExtEntry {
    std::string label;
    std::string data;
    std::optional<std::string> signature;  // default: the layout's signature
    std::optional<uint32_t> dataLength;    // n; default data.size()
    std::optional<uint32_t> room;          // data bytes reserved; default roomFor(layout, label), at least data.size()
    std::optional<uint32_t> entryLength;   // E; default 28 + room (the next entry follows directly)

    static ExtEntry make(std::string label, std::string data)
    {
        ExtEntry entry;
        entry.label = std::move(label);
        entry.data = std::move(data);
        return entry;
    }
    static ExtEntry cidName(std::string text) { return make(labels::kCidName, std::move(text)); }
    static ExtEntry incomingCid(std::string text) { return make(labels::kIncomingCid, std::move(text)); }
    static ExtEntry outgoingDtmf(std::string text) { return make(labels::kOutgoingDtmf, std::move(text)); }
    static ExtEntry notes(std::string text) { return make(labels::kNotes, std::move(text)); }
    static ExtEntry end() { return make(labels::kEnd, {}); }
};

// Everything written into one recording. Texts are written as given and
// NUL-padded; an empty text leaves its bytes NUL. Unset numbers are
// derived from what is written.
struct RecordingPlan {
    std::string line; // line folder
    std::string day;  // day folder
    std::string name; // file name

    bool channelLabel = true; // write "CHANNEL" at 304
    std::string channel;      // up to 31 bytes at 312
    std::string date;         // up to 8 bytes at 352
    bool dateShifted = false; // NUL at 352, date at 353
    std::string time;         // up to 6 bytes at 372
    bool timeShifted = false; // NUL at 372, time at 373
    std::string direction;    // up to 11 bytes at 636 (the number follows)
    std::string numberPrefix = ":"; // bytes at 647 ahead of the number: "" puts it at 647
    std::string number;
    std::string model;        // up to 30 bytes at 700

    ExtLayout extLayout = ExtLayout::Current;
    std::vector<ExtEntry> ext;
    std::optional<std::string> extBytes; // replaces the encoded entries as written
    std::optional<uint32_t> extLength;   // value at 760

    AudioPlan audio;
    std::optional<uint32_t> dataOffset;  // default: where the audio begins
    std::optional<uint32_t> dataSize;    // default: audio bytes; kInProgressSize while recording
    std::optional<uint32_t> sampleRate;  // default 8000
    uint32_t encoding = 1;               // 8-bit mu-law
    std::optional<uint64_t> truncateTo;  // cut the finished file to this many bytes
    std::optional<int64_t> modified;     // last-write time, seconds since the epoch
};

// A logger's usual recording: the header repeats line, day and the time the
// name begins with ("hhnnss"), direction "in", model "VX-8", no extended header.
RecordingPlan recording(std::string line, std::string day, std::string name);

// The values actually written, with every default resolved.
struct EncodedRecording {
    std::vector<uint8_t> bytes;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    uint32_t sampleRate = 0;
    uint32_t extLength = 0;   // value at 760
    uint32_t extBytes = 0;    // bytes of extended header behind offset 1024
    uint32_t audioBytes = 0;
};

// Lays out a recording's bytes; throws std::invalid_argument when a text
// does not fit its field.
EncodedRecording encodeRecording(const RecordingPlan& plan, const std::vector<uint8_t>& audio);

// The bytes of the extended header alone.
std::string encodeExtended(ExtLayout layout, const std::vector<ExtEntry>& entries);

} // namespace recgen
