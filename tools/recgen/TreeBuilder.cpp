/*
 * Turns plans into files below one root and keeps a manifest record for each path written. A
 * request first has its names checked and its folders made, then its content is built in memory,
 * written out, and only then entered in the manifest, so a failed write adds no record. The index
 * maps hold positions in the manifest's lists, keyed by path, which is how a second write finds
 * the record of the first.
 */
#include "recgen/TreeBuilder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>

namespace recgen {

namespace {

// A relative path whose every component is a plain name.
void checkRelative(const std::string& relative)
{
    const std::filesystem::path path(relative);
    bool any = false;
    for (const auto& part : path) {
        const std::string name = part.string();
        // A trailing slash yields an empty last component, so "a/" is refused too. An absolute
        // path shows up as the component "/".
        if (name.empty() || name == "." || name == ".." || name == "/")
            throw std::invalid_argument("not a plain relative path: \"" + relative + "\"");
        any = true;
    }
    // An empty string yields no components, so the loop alone would let it through.
    if (!any || path.is_absolute())
        throw std::invalid_argument("not a plain relative path: \"" + relative + "\"");
}

void checkName(const std::string& name)
{
    // checkRelative accepts several components, so a slash has to be caught here. A NUL would end
    // the name early once it reaches the system as a C string.
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        throw std::invalid_argument("not a plain file name: \"" + name + "\"");
    checkRelative(name);
}

template <typename Bytes>
void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    // Truncating means a shorter second version leaves no tail of the longer first one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, and a failure there sets the same error state as a failed open
    // or write. Tested before the close, a full disk could go unnoticed.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Call this after the file is closed, since a later write would move the time again. Access and
// modification time get the same whole second.
void setModified(const std::filesystem::path& path, int64_t seconds)
{
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot set the time of " + path.string());
}

// The record written before under this path, or a new one.
template <typename Record>
Record& slotFor(std::deque<Record>& records, std::unordered_map<std::string, size_t>& index,
                const std::filesystem::path& path)
{
    // The position is stored only if the path is new. For a known path the old position stays, so
    // a rewritten file keeps its place in the list.
    const auto [it, added] = index.try_emplace(path.string(), records.size());
    if (added) {
        // Growing a deque at its end does not move its elements, so references returned by earlier
        // add calls stay valid.
        records.emplace_back();
        records.back().path = path;
    }
    return records[it->second];
}

} // namespace

TreeBuilder::TreeBuilder(std::filesystem::path root, bool useSpeech) : audio_(useSpeech)
{
    std::filesystem::create_directories(root);
    // Fixed once here, so a later change of the working directory does not move where files land.
    manifest_.root = std::filesystem::absolute(root).lexically_normal();
}

// Enters each leading part, parents first: "L/d" gives "L" and then "L/d". The set prevents
// duplicates, while the vector keeps the order of first use.
void TreeBuilder::noteFolder(const std::string& relative)
{
    std::string prefix;
    for (const auto& part : std::filesystem::path(relative)) {
        prefix = prefix.empty() ? part.string() : prefix + "/" + part.string();
        if (folderIndex_.insert(prefix).second)
            manifest_.folders.push_back(prefix);
    }
}

std::filesystem::path TreeBuilder::addFolder(const std::string& relative)
{
    // Must come before the join, because joining an absolute path with / would discard the root.
    checkRelative(relative);
    const std::filesystem::path path = manifest_.root / relative;
    std::filesystem::create_directories(path);
    noteFolder(relative);
    return path;
}

std::filesystem::path TreeBuilder::addDay(const std::string& line, const std::string& day)
{
    // Checked one by one, since the joined text would hide a slash inside either part.
    checkName(line);
    checkName(day);
    return addFolder(line + "/" + day);
}

std::filesystem::path TreeBuilder::place(const std::string& line, const std::string& day, const std::string& name)
{
    // Checked before addDay, so that a bad file name leaves no folders behind.
    checkName(name);
    return addDay(line, day) / name;
}

const RecordingRecord& TreeBuilder::addRecording(const RecordingPlan& plan)
{
    return addRecording(plan, audio_.render(plan.audio));
}

const RecordingRecord& TreeBuilder::addRecording(const RecordingPlan& plan, const std::vector<uint8_t>& audio)
{
    const std::filesystem::path path = place(plan.line, plan.day, plan.name);
    const EncodedRecording encoded = encodeRecording(plan, audio);
    writeFile(path, encoded.bytes);
    if (plan.modified)
        setModified(path, *plan.modified);

    // The fields below are assigned for new and reused records alike, so a rewrite leaves no
    // earlier value in them.
    RecordingRecord& record = slotFor(manifest_.recordings, recordingIndex_, path);
    record.plan = plan;
    record.dataOffset = encoded.dataOffset;
    record.dataSize = encoded.dataSize;
    record.sampleRate = encoded.sampleRate;
    record.extLength = encoded.extLength;
    record.extBytes = encoded.extBytes;
    record.audioBytes = encoded.audioBytes;
    record.fileSize = encoded.bytes.size();
    return record;
}

const CatalogueRecord& TreeBuilder::addCatalogue(const CataloguePlan& plan)
{
    const std::filesystem::path path = place(plan.line, plan.day, plan.name);
    const std::string text = renderCatalogue(plan);
    writeFile(path, text);

    CatalogueRecord& record = slotFor(manifest_.catalogues, catalogueIndex_, path);
    record.plan = plan;
    record.fileSize = text.size();
    return record;
}

const FileListRecord& TreeBuilder::addFileList(const std::string& relative, const std::vector<std::string>& lines,
                                               const std::string& lineEnd)
{
    checkRelative(relative);
    const std::filesystem::path path = manifest_.root / relative;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::string text;
    // The line end follows the last line too, and an empty list gives an empty file.
    for (const std::string& line : lines)
        text += line + lineEnd;
    writeFile(path, text);

    FileListRecord& record = slotFor(manifest_.fileLists, fileListIndex_, path);
    record.lines = lines;
    return record;
}

} // namespace recgen
