/*
 * Finds a written recording by its plan's line, day and name, and derives the catalogue entry that
 * describes it.
 */
#include "recgen/Manifest.h"

namespace recgen {

// Searches in writing order and returns the first match, or null; the pointer is into this
// manifest and lasts no longer than it.
const RecordingRecord* Manifest::findRecording(const std::string& line, const std::string& day,
                                               const std::string& name) const
{
    for (const RecordingRecord& record : recordings)
        if (record.plan.line == line && record.plan.day == day && record.plan.name == name)
            return &record;
    return nullptr;
}

CatalogueEntry catalogueEntryFor(const RecordingRecord& record)
{
    const RecordingPlan& plan = record.plan;
    CatalogueEntry entry;
    entry.name = plan.name;
    entry.date = plan.date;
    entry.time = plan.time;
    entry.model = plan.model;
    entry.dataOffset = std::to_string(record.dataOffset);
    entry.dataSize = std::to_string(record.dataSize);
    entry.channelName = plan.channel;
    entry.number = plan.number;
    entry.dir = plan.direction;
    if (plan.extLayout == ExtLayout::Current && !plan.extBytes) {
        for (const ExtEntry& ext : plan.ext) {
            if (ext.label == labels::kEnd)
                continue;
            // Cut twice, to the stated length and then at the first NUL. A stated length beyond
            // the data is harmless, as substr stops at the end.
            const std::string data = ext.data.substr(0, ext.dataLength.value_or(ext.data.size()));
            entry.items.push_back({ext.label, data.substr(0, data.find('\0'))});
        }
        entry.extPart = !entry.items.empty();
    }
    return entry;
}

} // namespace recgen
