/*
 * Drives TreeBuilder in a temporary folder and compares the records it returns with the files on
 * disk. The tests cover a recording written twice, names that would lead out of the root, and a
 * catalogue entry and file list made from a written recording. Where sizes matter the audio is
 * silence of a known length, one byte a sample, so the expected numbers can be worked out by hand.
 */
#include "recgen/TreeBuilder.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

using namespace recgen;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path)
{
    // Binary mode keeps CR LF as it is on disk.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(TreeBuilder, WritesFilesWhereTheManifestSays)
{
    const testsupport::TempFolder dir("recgen");
    // This folder does not exist yet, so the constructor has to create it.
    TreeBuilder tree(dir.path() / "root");
    RecordingPlan plan = recording("Line 1", "20261216", "101500.au");
    plan.audio = AudioPlan::silence(800);
    plan.modified = 1700000000;
    const RecordingRecord& record = tree.addRecording(plan);

    EXPECT_EQ(record.path, dir.path() / "root" / "Line 1" / "20261216" / "101500.au");
    EXPECT_EQ(fs::file_size(record.path), record.fileSize);
    // The plan has no extension entries, so the file is the 1024-byte header and 800 samples.
    EXPECT_EQ(record.fileSize, 1024u + 800);
    EXPECT_EQ(record.dataSize, 800u);
    struct stat st {};
    // stat gives seconds since 1970, the same scale as plan.modified, with no clock conversion.
    ASSERT_EQ(::stat(record.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1700000000);

    // The logger finishing the call: same path, one record, new size.
    plan.audio.samples = 1600;
    const RecordingRecord& again = tree.addRecording(plan);
    // The same address shows that the record was reused, so the reference from the first call now
    // describes the second version.
    EXPECT_EQ(&again, &record);
    EXPECT_EQ(tree.manifest().recordings.size(), 1u);
    EXPECT_EQ(fs::file_size(record.path), 1024u + 1600);

    tree.addFolder("Line 1/20261216/120000.au");
    EXPECT_TRUE(fs::is_directory(dir.path() / "root" / "Line 1" / "20261216" / "120000.au"));
    // The two parents were noted while writing the recording, so addFolder adds only the last one,
    // and none is listed twice.
    EXPECT_EQ(tree.manifest().folders,
              (std::vector<std::string>{"Line 1", "Line 1/20261216", "Line 1/20261216/120000.au"}));
}

TEST(TreeBuilder, NamesMustStayInsideTheRoot)
{
    const testsupport::TempFolder dir("recgen");
    TreeBuilder tree(dir.path() / "root");
    // The names are checked before anything is created, which is why the last two checks find
    // nothing beside the root.
    EXPECT_THROW(tree.addFolder("../outside"), std::invalid_argument);
    EXPECT_THROW(tree.addFolder("/etc"), std::invalid_argument);
    EXPECT_THROW(tree.addRecording(recording("L", "20261216", "../x.au")), std::invalid_argument);
    // As a path this would be valid, but a day must be a single name.
    EXPECT_THROW(tree.addRecording(recording("L", "2026/1216", "x.au")), std::invalid_argument);
    CataloguePlan catalogue;
    catalogue.line = "L";
    // There is no slash to find here, so it is the component check that refuses it.
    catalogue.day = "..";
    catalogue.name = "calls.xml";
    EXPECT_THROW(tree.addCatalogue(catalogue), std::invalid_argument);
    EXPECT_THROW(tree.addFileList("../list.txt", {}), std::invalid_argument);
    EXPECT_FALSE(fs::exists(dir.path() / "outside"));
    EXPECT_FALSE(fs::exists(dir.path() / "list.txt"));
}

TEST(TreeBuilder, CatalogueAndFileListOfRecordings)
{
    const testsupport::TempFolder dir("recgen");
    // The root exists already, which the constructor accepts.
    TreeBuilder tree(dir.path());
    RecordingPlan plan = recording("L", "20261216", "090000.au");
    plan.direction = "out";
    plan.number = "95550142";
    plan.ext = {ExtEntry::outgoingDtmf("95550142"), ExtEntry::end()};
    plan.audio = AudioPlan::silence(8000);
    const RecordingRecord& record = tree.addRecording(plan);

    // Made from the record and not from the plan, since the data offset is known only after
    // encoding.
    const CatalogueEntry entry = catalogueEntryFor(record);
    EXPECT_EQ(entry.name, "090000.au");
    EXPECT_EQ(entry.date, "20261216");
    EXPECT_EQ(entry.time, "090000");
    // The header, the DTMF entry with 256 bytes of room and the end marker without room: 1344.
    EXPECT_EQ(entry.dataOffset, std::to_string(1024 + 32 + 256 + 32));
    EXPECT_EQ(entry.dataSize, "8000");
    EXPECT_EQ(entry.channelName, "L");
    EXPECT_EQ(entry.number, "95550142");
    EXPECT_EQ(entry.dir, "out");
    ASSERT_EQ(entry.items.size(), 1u); // the end marker is no item
    EXPECT_EQ(entry.items[0].type, "OUTGOING_DTMF  :");
    EXPECT_EQ(entry.items[0].data, "95550142");

    // The folder "lists" is created on the way. The lines are not checked, so a path with no file
    // behind it is written like the others.
    const FileListRecord& list = tree.addFileList("lists/calls.txt", {record.path.string(), "missing.au"});
    EXPECT_EQ(readFile(list.path), record.path.string() + "\r\nmissing.au\r\n");
}
