/*
 * Turns a RecordingPlan into the byte image of one recording: a 1024-byte header, then the
 * extended header, then the audio. encodeRecording first builds the extended bytes, because the
 * default data offset and the length at 760 depend on their size, and then fills a zeroed header
 * and appends both parts. A plan's optional values override only the number written and leave the
 * layout alone, which is how headers that contradict their content are made.
 */
#include "recgen/Recording.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace recgen {

namespace {

// Most significant byte first: 1024 becomes 00 00 04 00.
void putBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void appendLittleEndian(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

void putText(std::vector<uint8_t>& bytes, size_t at, size_t room, const std::string& text, const char* field)
{
    if (text.size() > room)
        throw std::invalid_argument(std::string("recording ") + field + " longer than " + std::to_string(room) +
                                    " bytes: " + text);
    std::memcpy(bytes.data() + at, text.data(), text.size());
}

// Cuts as well as fills, so the result has exactly size bytes.
std::string padded(const std::string& text, size_t size, char fill)
{
    std::string out = text.substr(0, size);
    out.resize(size, fill);
    return out;
}

} // namespace

uint32_t roomFor(ExtLayout layout, const std::string& label)
{
    if (label == labels::kCidName)
        return 128;
    if (label == labels::kIncomingCid || label == labels::kOutgoingDtmf)
        return 256;
    if (label == labels::kNotes)
        return layout == ExtLayout::Current ? 8192 : 256;
    return 0;
}

// Copies line and day before moving them and takes the time from name first; moving earlier would
// leave those header texts unspecified.
RecordingPlan recording(std::string line, std::string day, std::string name)
{
    RecordingPlan plan;
    plan.channel = line;
    plan.date = day;
    plan.time = name.substr(0, 6);
    plan.direction = "in";
    plan.model = "VX-8";
    plan.line = std::move(line);
    plan.day = std::move(day);
    plan.name = std::move(name);
    return plan;
}

std::string encodeExtended(ExtLayout layout, const std::vector<ExtEntry>& entries)
{
    const char* defaultSignature = layout == ExtLayout::Current ? kCurrentSignature : kOlderSignature;
    std::string out;
    for (const ExtEntry& entry : entries) {
        // An explicit room may be smaller than the data, which is then cut while the default data
        // length still counts all of it.
        const uint32_t room = entry.room.value_or(
            std::max(roomFor(layout, entry.label), static_cast<uint32_t>(entry.data.size())));
        // The length leaves out its own four bytes: a 5-byte CID_NAME gets room 128, so 28 + 128 =
        // 156 is written and the entry fills 160 bytes.
        appendLittleEndian(out, entry.entryLength.value_or(kEntryHeaderSize - 4 + room));
        out += padded(entry.signature.value_or(defaultSignature), 8, '\0');
        out += padded(entry.label, 16, ' ');
        appendLittleEndian(out, entry.dataLength.value_or(static_cast<uint32_t>(entry.data.size())));
        out += padded(entry.data, room, '\0');
    }
    return out;
}

EncodedRecording encodeRecording(const RecordingPlan& plan, const std::vector<uint8_t>& audio)
{
    using namespace offsets;
    const std::string ext = plan.extBytes.value_or(encodeExtended(plan.extLayout, plan.ext));

    EncodedRecording out;
    out.extBytes = static_cast<uint32_t>(ext.size());
    out.audioBytes = static_cast<uint32_t>(audio.size());
    out.dataOffset = plan.dataOffset.value_or(static_cast<uint32_t>(kHeaderSize + ext.size()));
    out.dataSize = plan.dataSize.value_or(out.audioBytes);
    out.sampleRate = plan.sampleRate.value_or(recgen::kSampleRate);
    // With one 160-byte entry, Current stores 160 and Older stores 1024 + 160 = 1184.
    out.extLength = plan.extLength.value_or(plan.extLayout == ExtLayout::Current
                                                ? out.extBytes
                                                : static_cast<uint32_t>(kHeaderSize) + out.extBytes);

    std::vector<uint8_t>& bytes = out.bytes;
    // Zeroing first is what makes unset fields and the tail of short texts read as NUL.
    bytes.assign(kHeaderSize, 0);
    std::memcpy(bytes.data() + kMagic, ".snd", 4);
    putBigEndian(bytes, kDataOffset, out.dataOffset);
    putBigEndian(bytes, kDataSize, out.dataSize);
    putBigEndian(bytes, kEncoding, plan.encoding);
    // Qualified because recgen::kSampleRate, the default rate, is visible here too.
    putBigEndian(bytes, offsets::kSampleRate, out.sampleRate);
    putBigEndian(bytes, kChannels, 1);

    if (plan.channelLabel)
        putText(bytes, kChannelLabel, 7, "CHANNEL", "label");
    putText(bytes, kChannelName, 31, plan.channel, "channel");
    putText(bytes, kDate + (plan.dateShifted ? 1 : 0), 8, plan.date, "date");
    putText(bytes, kTime + (plan.timeShifted ? 1 : 0), 6, plan.time, "time");
    putText(bytes, kDirection, kNumber - kDirection, plan.direction, "direction");
    // The prefix shares the number's 53 bytes, so a longer prefix leaves fewer digits.
    putText(bytes, kNumber, kModel - kNumber, plan.numberPrefix + plan.number, "number");
    putText(bytes, kModel, 30, plan.model, "model");
    for (int i = 0; i < 4; ++i)
        bytes[kExtLength + i] = static_cast<uint8_t>(out.extLength >> (8 * i));

    bytes.insert(bytes.end(), ext.begin(), ext.end());
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    // Runs last, so header fields and the returned counts still describe the uncut file; a limit
    // beyond the end changes nothing.
    if (plan.truncateTo && *plan.truncateTo < bytes.size())
        bytes.resize(static_cast<size_t>(*plan.truncateTo));
    return out;
}

} // namespace recgen
