// The layer check on small planted trees: each case adds one file to a tree
// of a few headers per layer and names the finding it must give, or none.
#include "layercheck/LayerCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace fs = std::filesystem;
using layercheck::CheckTree;
using layercheck::Finding;
using layercheck::IsQtInclude;

namespace {

// Gives each test a tree of its own on disk and the rules that go with it. Tests add files with
// Plant and then call Check, which reads the tree anew each time, so a file planted earlier in the
// same test still counts unless it is removed.
class PlantedTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random number keeps test processes that run at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() / ("layercheck-" + std::to_string(std::random_device()()));
        fs::create_directories(root_);
        // Bottom first: with tools lowest, any layer may include recgen/Gen.h, while a file in
        // tools that includes win32/Api.h reaches upward.
        rules_.layers = {"tools", "platform/win32", "platform/rtl", "platform/vcl", "platform/packs",
                         "app/catalogue", "app/shell", "bench"};
        // Grid is the one visual pack; memtable and localizer stay plain, so the cases can compare
        // packs above and below platform/vcl.
        rules_.visualPacks = {"grid"};
        for (const char* header : {"tools/recgen/Gen.h", "platform/win32/Api.h", "platform/rtl/Str.h",
                                   "platform/vcl/Forms.h", "platform/packs/memtable/Table.h",
                                   "platform/packs/localizer/Words.h", "platform/packs/grid/Grid.h",
                                   "app/catalogue/Search.h", "app/shell/Main.h"})
            Plant(header, "#pragma once\n");
        // The higher of the two included layers is platform/win32, which is why a test in
        // platform/rtl may use this header.
        Plant("testsupport/Folder.h", "#pragma once\n#include \"win32/Api.h\"\n#include \"recgen/Gen.h\"\n");
        Plant("testsupport/Tree.h", "#pragma once\n#include \"catalogue/Search.h\"\n");
        // Names no layer itself. Its rank of app/catalogue comes by way of Tree.h, so the check
        // has to follow helpers through other helpers, here once by a path from the root and once
        // by a name in the same folder.
        Plant("testsupport/All.h", "#pragma once\n#include \"testsupport/Folder.h\"\n#include \"Tree.h\"\n");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Replaces a file that is already there. The unnamed stream closes at the end of its
    // statement, so the text is on disk before Check reads it.
    void Plant(const std::string& file, const std::string& text)
    {
        fs::create_directories((root_ / file).parent_path());
        std::ofstream(root_ / file) << text;
    }

    std::vector<Finding> Check() { return CheckTree(root_, rules_); }

    fs::path root_;
    layercheck::Rules rules_;
};

struct Case {
    const char* file;
    const char* text;
    const char* finding; // a part of the message, or null for none
};

// Each case runs alone against the fixture's headers and may give at most one finding, since the
// test expects exactly one wherever a message is named. Several rows reuse a file name, which
// works because the tree is restored between cases.
const Case kCases[] = {
    // Downward and sideways within a layer.
    {"platform/rtl/Str.cpp", "#include \"rtl/Str.h\"\n#include \"win32/Api.h\"\n", nullptr},
    {"platform/rtl/tests/Helper.h", "#include \"Str.h\"\n", nullptr},
    // Upward, from code and from its tests and fuzz targets.
    {"platform/win32/Api.cpp", "#include \"rtl/Str.h\"\n", "\"rtl/Str.h\" is of platform/rtl, a layer above platform/win32"},
    {"platform/rtl/tests/StrTest.cpp", "#include <vcl/Forms.h>\n", "is of platform/vcl"},
    {"app/catalogue/fuzz/Fuzz.cpp", "#include \"shell/Main.h\"\n", "is of app/shell"},
    // A stand-alone tool uses no layer; every layer's tests may use it.
    {"app/catalogue/tests/SearchTest.cpp", "#include \"recgen/Gen.h\"\n", nullptr},
    {"tools/recgen/Gen.cpp", "#include \"win32/Api.h\"\n", "is of platform/win32"},
    // Qt only in the visual classes and the visual packs.
    {"platform/vcl/Forms.cpp", "#include <QWidget>\n#include <QtCore/qglobal.h>\n", nullptr},
    {"platform/packs/grid/Grid.cpp", "#include <QAbstractTableModel>\n", nullptr},
    {"app/shell/Main.cpp", "#include <QPixmap>\n", "Qt header <QPixmap> outside platform/vcl"},
    {"app/shell/Link.cpp", "#include \"Link.moc\"\n", "Qt header <Link.moc>"},
    {"platform/packs/memtable/Table.cpp", "#include <QString>\n", "Qt header <QString>"},
    {"app/catalogue/Search.cpp", "#include \"catalogue/QelHeader.h\"\n#include \"QelHeader.h\"\n", nullptr},
    // Packs: the plain ones rank below the visual classes, the visual ones above.
    {"platform/packs/grid/Grid.cpp", "#include \"vcl/Forms.h\"\n#include \"packs/memtable/Table.h\"\n", nullptr},
    {"platform/packs/localizer/Words.cpp", "#include \"packs/memtable/Table.h\"\n", nullptr},
    {"platform/packs/memtable/Table.cpp", "#include \"vcl/Forms.h\"\n", "is of platform/vcl, a layer above platform/packs/memtable"},
    {"platform/packs/memtable/tests/T.cpp", "#include \"packs/grid/Grid.h\"\n", "is of platform/packs/grid"},
    {"platform/vcl/Forms.cpp", "#include \"packs/localizer/Words.h\"\n", nullptr},
    // Test-support headers take the highest layer they include.
    {"platform/rtl/tests/T.cpp", "#include \"testsupport/Folder.h\"\n", nullptr},
    {"platform/rtl/tests/T.cpp", "#include \"testsupport/Tree.h\"\n", "\"testsupport/Tree.h\" reaches app/catalogue, a layer above platform/rtl"},
    {"platform/rtl/tests/T.cpp", "#include \"testsupport/All.h\"\n", "reaches app/catalogue"},
    {"app/catalogue/tests/T.cpp", "#include \"testsupport/All.h\"\n", nullptr},
    {"testsupport/Window.h", "#include <QWidget>\n", "Qt header <QWidget>"},
    // A benchmark group follows the library of its name.
    {"bench/grid/GridBench.cpp", "#include <QCoreApplication>\n#include \"packs/grid/Grid.h\"\n", nullptr},
    {"bench/win32/Bench.cpp", "#include \"rtl/Str.h\"\n", "a layer above platform/win32"},
    {"bench/catalogue/Bench.cpp", "#include <QTableView>\n", "Qt header"},
    // Includes that are not code.
    {"platform/win32/Api.cpp", "// #include \"rtl/Str.h\"\n/* a comment\n#include \"rtl/Str.h\"\n*/\n", nullptr},
    {"platform/win32/Api.cpp", "const char* glob = \"dir/*\";\n#include \"rtl/Str.h\"\n", "is of platform/rtl"},
    {"platform/win32/Api.cpp", "#include \"rtl/Missing.h\"\n#include <vector>\n", nullptr},
};

} // namespace

// The baseline for the other tests: a finding among the fixture's own headers would be added to
// their counts.
TEST_F(PlantedTree, TheFullTreeIsClean)
{
    EXPECT_TRUE(Check().empty());
}

TEST_F(PlantedTree, EachPlantedIncludeGivesItsFinding)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.text);
        // Has to be asked before planting, as afterwards the file exists in either case.
        const bool existed = fs::exists(root_ / c.file);
        Plant(c.file, c.text);
        const std::vector<Finding> findings = Check();
        if (!c.finding) {
            // The streamed message is evaluated only when the expectation fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(findings.empty()) << findings.front().file << ':' << findings.front().line << ": "
                                          << findings.front().message;
        } else {
            // An assertion rather than an expectation, because findings[0] is read next. A failure
            // leaves the whole test, later cases included, and TearDown still removes the tree.
            ASSERT_EQ(findings.size(), 1u);
            EXPECT_EQ(findings[0].file, c.file);
            EXPECT_NE(findings[0].message.find(c.finding), std::string::npos) << findings[0].message;
        }
        // Puts the tree back for the next case: a header of the fixture gets its plain text again,
        // a new file goes away.
        if (existed)
            Plant(c.file, "#pragma once\n");
        else
            fs::remove(root_ / c.file);
    }
}

TEST_F(PlantedTree, FindingsNameFileAndLine)
{
    Plant("platform/win32/Api.cpp", "#include \"win32/Api.h\"\n\n  #  include \"vcl/Forms.h\"\n#include <QObject>\n");
    const std::vector<Finding> findings = Check();
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].line, 3);
    EXPECT_EQ(findings[1].line, 4);
}

TEST_F(PlantedTree, BuildFoldersAndHiddenFoldersAreNotChecked)
{
    // The same include is a finding when the file sits directly in platform/win32, as the table of
    // cases shows.
    Plant("build/platform/win32/Api.cpp", "#include \"rtl/Str.h\"\n");
    Plant(".git/platform/win32/Api.cpp", "#include \"rtl/Str.h\"\n");
    EXPECT_TRUE(Check().empty());
}

TEST(QtInclude, IsToldFromOtherHeaders)
{
    // Class headers with and without their module folder, a lower-case header told by its folder,
    // and both forms of meta-object compiler output.
    for (const char* name : {"QWidget", "QtWidgets/QWidget", "QtCore/qglobal.h", "UrlOpener.moc", "moc_Grid.cpp"})
        EXPECT_TRUE(IsQtInclude(name)) << name;
    // Near misses: a capital Q followed by a small letter, a Q alone, and a standard header with a
    // small q.
    for (const char* name : {"QelHeader.h", "catalogue/QelHeader.h", "queue", "Q", "vector"})
        EXPECT_FALSE(IsQtInclude(name)) << name;
}
