#include "recgen/Manifest.h"

namespace recgen {

const RecordingRecord* Manifest::findRecording(const std::string& line, const std::string& day,
                                               const std::string& name) const
{
    for (const RecordingRecord& record : recordings)
        if (record.spec.line == line && record.spec.day == day && record.spec.name == name)
            return &record;
    return nullptr;
}

CatalogueEntry catalogueEntryFor(const RecordingRecord& record)
{
    const RecordingSpec& spec = record.spec;
    CatalogueEntry entry;
    entry.name = spec.name;
    entry.date = spec.date;
    entry.time = spec.time;
    entry.model = spec.model;
    entry.dataOffset = std::to_string(record.dataOffset);
    entry.dataSize = std::to_string(record.dataSize);
    entry.channelName = spec.channel;
    entry.number = spec.number;
    entry.dir = spec.direction;
    if (spec.extLayout == ExtLayout::Current && !spec.extBytes) {
        for (const ExtEntry& ext : spec.ext) {
            if (ext.label == labels::kEnd)
                continue;
            const std::string data = ext.data.substr(0, ext.dataLength.value_or(ext.data.size()));
            entry.items.push_back({ext.label, data.substr(0, data.find('\0'))});
        }
        entry.extPart = !entry.items.empty();
    }
    return entry;
}

} // namespace recgen
