#include "rtl/IniFiles.h"

#include "rtl/StringList.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace rtl;
namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void put(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string content() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    UnicodeString name() const { return UnicodeString(path.string()); }

    testsupport::TempFolder temp{"inifile"};
    const fs::path folder = temp.path();
    const fs::path path = folder / "test.ini";
};

TEST_F(IniFileTest, ReadsFollowTheProfileRules)
{
    put("; about\r\n"
        "[Settings]\r\n"
        "  Name =  \"quoted value\"  \r\n"
        "Single='x'\r\n"
        "Mixed=\"a'\r\n"
        "Inner=a \"b\" c\r\n"
        "Hex=0x1F\r\n"
        "Yes=yes\r\n"
        ";Name=commented out\r\n"
        "[Header only]\r\n"
        "[settings]\r\n"
        "Late=second section of the same name\r\n");
    TIniFile ini(name());
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"Settings", u"Name", u"quoted value"},
        {u"SETTINGS", u" name ", u"quoted value"},
        {u"Settings", u"Single", u"x"},
        {u"Settings", u"Mixed", u"\"a'"},
        {u"Settings", u"Inner", u"a \"b\" c"},
        {u"Settings", u"Missing", u"default"},
        {u"Settings", u"Late", u"default"},
        {u"Nowhere", u"Name", u"default"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, u"default"), c.expected)
            << UnicodeString(c.key).ToUtf8();

    EXPECT_EQ(ini.ReadInteger(u"Settings", u"Hex", 0), 31);
    EXPECT_FALSE(ini.ReadBool(u"Settings", u"Yes", false));
    EXPECT_TRUE(ini.SectionExists(u"settings"));
    EXPECT_FALSE(ini.SectionExists(u"Header only"));
    EXPECT_TRUE(ini.ValueExists(u"Settings", u"HEX"));
    EXPECT_FALSE(ini.ValueExists(u"Settings", u";Name"));

    TStringList list;
    ini.ReadSections(&list);
    EXPECT_EQ(list.CommaText(), u"Settings,\"Header only\"");
    ini.ReadSectionValues(u"Settings", &list);
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(list[0], u"Name=quoted value");
}

TEST_F(IniFileTest, WritesKeepTheFileAndPlaceNewLines)
{
    put("[A]\r\n"
        "one=1\r\n"
        "; end of A\r\n"
        "\r\n"
        "[B]\r\n"
        "x=y\r\n");
    TIniFile ini(name());
    ini.WriteString(u"a", u"ONE", u"uno");     // replaced where it is, name kept
    ini.WriteString(u"A", u"two", u"2");       // after the last key of A
    ini.WriteString(u"C", u"new", u"section"); // appended
    ini.WriteInteger(u"B", u"n", -5);
    ini.DeleteKey(u"B", u"X");
    EXPECT_EQ(content(), "[A]\r\n"
                         "one=uno\r\n"
                         "two=2\r\n"
                         "; end of A\r\n"
                         "\r\n"
                         "[B]\r\n"
                         "n=-5\r\n"
                         "[C]\r\n"
                         "new=section\r\n");
    ini.EraseSection(u"b");
    EXPECT_EQ(content(), "[A]\r\none=uno\r\ntwo=2\r\n; end of A\r\n\r\n[C]\r\nnew=section\r\n");

    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A name given twice: the first section and the first key count, and the
// next takes over once it is gone.
TEST_F(IniFileTest, TheFirstOfTwoNamesakesCountsUntilItIsRemoved)
{
    put("[S]\nk=1\nk=2\n[T]\nk=t\n[s]\nk=3\n");
    TIniFile ini(name());
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"1");
    TStringList sections;
    ini.ReadSections(&sections);
    EXPECT_EQ(sections.CommaText(), u"S,T");
    ini.WriteString(u"S", u"n", u"new");
    ini.DeleteKey(u"S", u"K");
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"2");
    ini.EraseSection(u"S");
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"3");
    ini.WriteString(u"T", u"u", u"v");
    EXPECT_EQ(content(), "[T]\nk=t\nu=v\n[s]\nk=3\n");
}

TEST_F(IniFileTest, WhatTheFileCannotGiveBackIsRefused)
{
    put("[S]\nk=v\n");
    TIniFile ini(name());
    const std::u16string texts[][3] = {
        {u"S\r\n[Evil]", u"k", u"v"},
        {u"S", u"k\nx", u"v"},
        {u"S", u"k", u"v\r\n[Injected]\r\nk=v"},
        {u"S", u"k", u"v\r"},
        {u"S", u"k", std::u16string(u"a\0b", 3)},
        {u"S", std::u16string(u"k\0", 2), u"v"},
        {std::u16string(u"S\0", 2), u"k", u"v"},
        {u"S", u"a=b", u"v"},
        {u"S", u";k", u"v"},
        {u"S", u" [k", u"v"},
        {u"S]x", u"k", u"v"},
        // Unpaired surrogates, which no encoding of the file can hold.
        {u"S", u"k", u"a\xD800" u"b"},
        {u"S", u"k\xDC00", u"v"},
        {u"S\xD800", u"k", u"v"},
        {u"S", u"k", u"\xDC00\xD800"},
    };
    for (const auto& t : texts) {
        EXPECT_THROW(ini.WriteString(t[0], t[1], t[2]), EIniFileException);
        TMemIniFile memory(name());
        EXPECT_THROW(memory.WriteString(t[0], t[1], t[2]), EIniFileException);
    }
    try {
        ini.WriteString(u"S", u"k", u"a\nb");
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message, u"Unable to write to " + name());
    }
    EXPECT_EQ(content(), "[S]\nk=v\n");
}

TEST_F(IniFileTest, AValueWrittenBackUnchangedLeavesTheFileAlone)
{
    put("[S]\nk=v\n");
    // A rewrite is a new file renamed over the old one: a new inode.
    struct stat before, after;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    TIniFile ini(name());
    ini.WriteString(u"s", u"K", u"v");
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    ini.WriteString(u"S", u"k", u"w");
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(content(), "[S]\nk=w\n");
}

TEST_F(IniFileTest, AnotherWritersChangeIsSeenAtOnce)
{
    // The same size, in place, within the same tick of the file clock.
    put("[S]\nk=1\n");
    TIniFile ini(name());
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"1");
    put("[S]\nk=2\n");
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"2");
    // An old file, replaced by another.
    put("[S]\nk=3\n");
    const auto old = fs::last_write_time(path) - std::chrono::seconds(10);
    fs::last_write_time(path, old);
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"3");
    std::ofstream(folder / "other.ini", std::ios::binary) << "[S]\nk=4\n";
    fs::last_write_time(folder / "other.ini", old);
    fs::rename(folder / "other.ini", path);
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"4");
    // Right after a write of this object's own, in place and the same size
    // again: its own text is not taken for the file's.
    ini.WriteString(u"S", u"k", u"5");
    put("[S]\nk=6\n");
    EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"6");
    ini.WriteString(u"S", u"n", u"7");
    EXPECT_EQ(content(), "[S]\nk=6\nn=7\n");
}

// Each write reaches the file at once; UpdateFile then waits for the disk,
// and says so when the file cannot get there.
TEST_F(IniFileTest, UpdateFileReportsWhatCannotReachTheDisk)
{
    TIniFile ini(name());
    ini.WriteString(u"S", u"k", u"1");
    EXPECT_EQ(content(), "[S]\r\nk=1\r\n");
    ini.UpdateFile();
    ini.WriteString(u"S", u"k", u"2");
    fs::remove(path);
    try {
        ini.UpdateFile();
        ADD_FAILURE() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message, u"Unable to write to " + name());
    }
}

TEST_F(IniFileTest, LongValuesComeBackWhole)
{
    TIniFile ini(name());
    UnicodeString text = UnicodeString::StringOfChar(u'x', 3000) + u"\u00e9";
    ini.WriteString(u"S", u"Long", text);
    EXPECT_EQ(ini.ReadString(u"S", u"Long", u""), text);
}

TEST_F(IniFileTest, EncodingsAreKept)
{
    struct Case {
        const char* what;
        std::string before;
        std::u16string written;
        std::string after;
    };
    const Case cases[] = {
        {"Windows-1252 stays", "[S]\nk=caf\xE9\n", u"\u00e0", "[S]\nk=caf\xE9\nn=\xE0\n"},
        {"Windows-1252 without the character becomes UTF-8", "[S]\nk=caf\xE9\n", u"\u4e2d",
         "[S]\nk=caf\xC3\xA9\nn=\xE4\xB8\xAD\n"},
        {"UTF-8 keeps its mark", "\xEF\xBB\xBF[S]\nk=caf\xC3\xA9\n", u"x",
         "\xEF\xBB\xBF[S]\nk=caf\xC3\xA9\nn=x\n"},
        {"UTF-8 keeps a character beyond the plane", "[S]\nk=caf\xC3\xA9\n", u"\U0001F600",
         "[S]\nk=caf\xC3\xA9\nn=\xF0\x9F\x98\x80\n"},
        {"Windows-1252 keeps its mark", "\xEF\xBB\xBF[S]\nk=caf\xE9\n", u"x",
         "\xEF\xBB\xBF[S]\nk=caf\xE9\nn=x\n"},
        // Without the first mark the second would be taken for it on the
        // next read, and the first line would lose it.
        {"Windows-1252 keeps a second mark as text", "\xEF\xBB\xBF\xEF\xBB\xBF;\n[S]\nk=caf\xE9\n", u"x",
         "\xEF\xBB\xBF\xEF\xBB\xBF;\n[S]\nk=caf\xE9\nn=x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.before);
        TIniFile ini(name());
        EXPECT_EQ(ini.ReadString(u"S", u"k", u""), u"caf\u00e9");
        ini.WriteString(u"S", u"n", c.written);
        EXPECT_EQ(content(), c.after);
    }
}

// A Windows-1252 file made UTF-8 by a character it lacks goes back to
// Windows-1252 once that character is gone, however it goes.
TEST_F(IniFileTest, WindowsEncodingReturnsWithoutTheCharacterItLacks)
{
    struct Case {
        const char* what;
        std::function<void(TIniFile&)> remove;
        std::string after;
    };
    const Case cases[] = {
        {"value overwritten", [](TIniFile& ini) { ini.WriteString(u"T", u"n", u"\u00e0"); },
         "[S]\nk=caf\xE9\n[T]\nn=\xE0\n"},
        {"key deleted", [](TIniFile& ini) { ini.DeleteKey(u"T", u"n"); }, "[S]\nk=caf\xE9\n[T]\n"},
        {"section erased", [](TIniFile& ini) { ini.EraseSection(u"T"); }, "[S]\nk=caf\xE9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("[S]\nk=caf\xE9\n");
        TIniFile ini(name());
        ini.WriteString(u"T", u"n", u"\u4e2d");
        EXPECT_EQ(content(), "[S]\nk=caf\xC3\xA9\n[T]\nn=\xE4\xB8\xAD\n");
        c.remove(ini);
        EXPECT_EQ(content(), c.after);
    }
}

TEST_F(IniFileTest, FailuresAreClearAndMemoryFileWaitsForUpdate)
{
    TIniFile missingFolder(UnicodeString((folder / "no/such/folder.ini").string()));
    EXPECT_THROW(missingFolder.WriteBool(u"S", u"k", true), EIniFileException);
    EXPECT_EQ(missingFolder.ReadString(u"S", u"k", u"d"), u"d");

    TMemIniFile memory(name());
    memory.WriteFloat(u"S", u"f", 1.5);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(memory.ReadFloat(u"S", u"f", 0), 1.5);
    memory.UpdateFile();
    TIniFile ini(name());
    EXPECT_EQ(ini.ReadFloat(u"S", u"f", 0), 1.5);
}

// A FIFO at the file's place is no INI file: it is refused, not read (once
// a writer holds it open, a read would wait for good), and left there.
TEST_F(IniFileTest, AFifoIsRefusedUnread)
{
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_THROW(TMemIniFile ini(name()), EIniFileException);
    EXPECT_TRUE(fs::is_fifo(path));
}

// Saving what the file already says leaves it alone (each save is a synced
// rewrite); a change, or a file gone meanwhile, is written.
TEST_F(IniFileTest, MemoryFileWritesOnlyWhatChanged)
{
    put("[S]\r\nk=v\r\n");
    const auto stamp = [&] { return fs::last_write_time(path); };
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(path, old);
    {
        TMemIniFile ini(name());
        ini.WriteString(u"S", u"k", u"v");
        ini.DeleteKey(u"S", u"missing");
        ini.EraseSection(u"Missing");
        ini.UpdateFile();
        EXPECT_EQ(stamp(), old);
        ini.WriteString(u"S", u"k", u"w");
        ini.UpdateFile();
        EXPECT_NE(stamp(), old);
    }
    EXPECT_EQ(content(), "[S]\r\nk=w\r\n");
    struct Case {
        const char* what;
        void (*change)(TMemIniFile&);
        const char* expected;
    };
    const Case cases[] = {
        {"new key", [](TMemIniFile& ini) { ini.WriteString(u"S", u"n", u"1"); }, "[S]\r\nk=w\r\nn=1\r\n"},
        {"deleted key", [](TMemIniFile& ini) { ini.DeleteKey(u"S", u"n"); }, "[S]\r\nk=w\r\n"},
        {"erased section", [](TMemIniFile& ini) { ini.EraseSection(u"S"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::last_write_time(path, old);
        TMemIniFile ini(name());
        c.change(ini);
        ini.UpdateFile();
        EXPECT_NE(stamp(), old);
        EXPECT_EQ(content(), c.expected);
    }
    fs::remove(path);
    TMemIniFile unchanged(name());
    unchanged.UpdateFile();
    EXPECT_TRUE(fs::exists(path));
}

} // namespace
