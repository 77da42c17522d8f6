#include "system/Kruvclutils.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Nkruaf;

namespace {

using Lines = std::vector<std::string>;

std::string join(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class SpaceINISectionsTest : public testsupport::TempFolderTest {
protected:
    std::filesystem::path ini_ = folder_.path("settings.ini");
    rtl::UnicodeString name_ = rtl::UnicodeString(folder_.Wide("settings.ini").c_str());
};

struct SpacingCase {
    const char* what;
    Lines input;
    int minBlank;
    int maxBlank;
    Lines expected;
};

TEST_F(SpaceINISectionsTest, LaysOutBlankLinesAboveSections)
{
    const SpacingCase cases[] = {
        {"surplus blanks above a comment shrink to one",
         {"[A]", "k=1", "", "", "", ";about B", "[B]"}, 1, 1,
         {"[A]", "k=1", "", ";about B", "[B]"}},
        {"a missing blank is inserted, the top section stays first",
         {"[A]", "k=1", "[B]"}, 1, 1,
         {"[A]", "k=1", "", "[B]"}},
        {"a header with blanks inside the brackets is not found",
         {"[A]", "k=1", "[ B ]", "x=2"}, 1, 1,
         {"[A]", "k=1", "[ B ]", "x=2"}},
        {"an indented ';' is text: blanks are counted below it",
         {"[A]", "k=1", "", "", "  ;note", "[B]"}, 1, 1,
         {"[A]", "k=1", "", "", "  ;note", "", "[B]"}},
        {"a comment block at the top gets no blank lines",
         {";first", ";second", "[A]", "k=1", "", "", "[B]"}, 2, 2,
         {";first", ";second", "[A]", "k=1", "", "", "[B]"}},
        {"(0, 0) removes blanks, also whitespace-only lines",
         {"[A]", "k=1", "", "  \t", "[B]", "", "[C]"}, 0, 0,
         {"[A]", "k=1", "[B]", "[C]"}},
        {"the range is kept where the count fits it",
         {"[A]", "", "", "[B]", "[C]"}, 1, 3,
         {"[A]", "", "", "[B]", "", "[C]"}},
        {"a duplicated section header is laid out once",
         {"[A]", "[B]", "k=1", "[B]"}, 1, 1,
         {"[A]", "", "[B]", "k=1", "[B]"}},
    };
    for (const SpacingCase& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.File("settings.ini", join(c.input));
        ASSERT_TRUE(SpaceINISections(name_, c.minBlank, c.maxBlank));
        EXPECT_EQ(join(c.expected), readBytes(ini_));
    }
}

TEST_F(SpaceINISectionsTest, MissingFileIsFalseAndNotCreated)
{
    EXPECT_FALSE(SpaceINISections(name_, 1, 1));
    EXPECT_FALSE(std::filesystem::exists(ini_));
}

TEST_F(SpaceINISectionsTest, KeepsTheEncodingItRead)
{
    struct EncodingCase {
        const char* what;
        std::string prefix; // byte-order mark, if any
        std::string word;   // "café" in the file's encoding
    } cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF", "caf\xC3\xA9"},
        {"UTF-8 without one", "", "caf\xC3\xA9"},
        {"ANSI", "", "caf\xE9"},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.File("settings.ini", c.prefix + join({"[A]", "k=" + c.word, "[B]"}));
        ASSERT_TRUE(SpaceINISections(name_, 1, 1));
        EXPECT_EQ(c.prefix + join({"[A]", "k=" + c.word, "", "[B]"}), readBytes(ini_));
    }
}

TEST_F(SpaceINISectionsTest, ReplacesTheFileRatherThanOverwritingIt)
{
    // A hard link still names the old file once the new one is renamed over
    // the target; writing in place would change both.
    const std::string before = join({"[A]", "[B]"});
    folder_.File("settings.ini", before);
    std::filesystem::create_hard_link(ini_, folder_.path("old.ini"));
    ASSERT_TRUE(SpaceINISections(name_, 1, 1));
    EXPECT_EQ(before, readBytes(folder_.path("old.ini")));
    EXPECT_EQ(join({"[A]", "", "[B]"}), readBytes(ini_));
    EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(folder_.path()), {}));
}

} // namespace
