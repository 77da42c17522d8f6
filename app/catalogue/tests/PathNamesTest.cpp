// Folders and recordings whose names the ANSI code page cannot hold, that
// are not UTF-8, hold a line break or make a path longer than 256
// characters: both search modes list every recording with a path that
// opens it, and show its line as the folder names it.
#include "SearchFixture.h"

#include "catalogue/DiskFile.h"
#include "recgen/Manifest.h"
#include "win32/CodePages.h"

#include <gtest/gtest.h>

#include <map>

using namespace testing_support;
using namespace recgen;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDay = "20090301";

class PathNames : public SearchFixture, public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const std::string longLine(250, 'L');
        const std::string longName = "100500" + std::string(60, 'n') + ".au";
        const struct {
            std::string line;
            std::string name;
            std::string catalogued = {}; // the catalogue's spelling, when not the name's bytes
        } recordings[] = {
            {"\xD0\x9B\xD0\xB8\xD0\xBD\xD0\xB8\xD1\x8F", "100000.au"},         // Cyrillic
            {"\xD0\x9B\xD0\xB8\xD0\xBD\xD0\xB8\xD1\x8F", "100100\xD0\xB6.au"}, // and in the name
            {"L\xE9\xFF", "100200.au"},                                        // not UTF-8
            {"L\xE9\xFF", "100300\xE9.au"},
            {"L1\nL2", "100400.au"}, // a line break
            // The logger wrote its code page; the copy on disk is in UTF-8.
            {"Latin", "100600\xC3\xA9.au", "100600\xE9.au"},
            {longLine, longName},
        };
        for (const auto& r : recordings) {
            RecordingPlan plan = recording(r.line, kDay, r.name);
            plan.channel = "CH"; // the header's field is short
            plan.audio = AudioPlan::silence(8000);
            const RecordingRecord& written = tree.addRecording(plan);
            expected[written.path.string()] = r.line;
            CataloguePlan& catalogue = catalogues[r.line];
            catalogue.line = r.line;
            catalogue.day = kDay;
            catalogue.name = "calls.xml";
            catalogue.lead = std::string(800, ' ');
            catalogue.entries.push_back(catalogueEntryFor(written));
            if (!r.catalogued.empty())
                catalogue.entries.back().name = r.catalogued;
        }
        for (const auto& [line, catalogue] : catalogues)
            tree.addCatalogue(catalogue);
        ASSERT_GT((tree.root() / longLine / kDay / longName).string().size(), 300u);
    }

    std::map<std::string, std::string> expected; // recording path -> line folder, as bytes
    std::map<std::string, CataloguePlan> catalogues;
};

TEST_P(PathNames, EveryRowsPathOpensItsRecording)
{
    auto search = makeSearch();
    search->DecodeHeaders = GetParam();
    search->SearchForCalls();

    memtable::TkbmMemTable& t = calls.MTblCall;
    std::map<std::string, std::string> listed;
    for (t.First(); !t.Eof(); t.Next()) {
        const rtl::UnicodeString path = t.FieldByName("FullPath")->AsString();
        EXPECT_TRUE(TDiskFile(path).IsOpen()) << path.ToUtf8();
        const std::string native = win32::PathToNative(path.view());
        const rtl::UnicodeString line = t.FieldByName("Line")->AsString();
        listed[native] = win32::PathToNative(line.view());
        EXPECT_EQ(t.FieldByName("FileName")->AsString(), rtl::ExtractFileName(path));
    }
    // A line longer than the field's 40 characters is cut; paths never are.
    for (auto& [path, line] : expected)
        line = line.substr(0, 40);
    EXPECT_EQ(listed, expected);
}

INSTANTIATE_TEST_SUITE_P(BothModes, PathNames, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "FileMode" : "CatalogueMode"; });

} // namespace
