/*
 * Exercises the registry classes against a sandbox whose hives are text files in a folder, so
 * tests can check both what the API returns and what reaches disk. One object often writes while a
 * second reads the same key, which shows that they share one store. Failures are provoked by
 * changing permissions on the hive file or deleting it, and the expected messages carry the file's
 * path. Because of this, permissions have to be restored before a later step that must write.
 */
#include "rtl/Registry.h"

#include "rtl/StringList.h"

#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace rtl;
using namespace win32;
namespace fs = std::filesystem;

namespace {

// The sandbox member must stay declared before the folder member, since members are initialised in
// declaration order and the folder path is taken from the sandbox.
class RegistryClassTest : public ::testing::Test {
protected:
    // The message of the ERegistryException `action` raises, or "" when none.
    static UnicodeString raised(const std::function<void()>& action)
    {
        // Only ERegistryException is turned into text. Another exception type passes through and
        // fails the test.
        try {
            action();
        } catch (const ERegistryException& e) {
            return e.Message;
        }
        return u"";
    }

    // Builds the path in UTF-16, the form in which it is joined into the expected error messages.
    UnicodeString hive() const { return UnicodeString((folder / "HKEY_CURRENT_USER.reg").u16string()); }

    testsupport::RegistrySandbox registry;
    const fs::path folder = registry.path();
};

TEST_F(RegistryClassTest, IniFileValueForms)
{
    // The ini-style object writes and the plain one inspects the raw value, so the stored type is
    // checked apart from the ini reader's own conversions.
    TRegistryIniFile ini(u"Software\\Test");
    TRegistry reg;
    struct Case {
        const char* what;
        std::function<void()> write;
        const char16_t* ident;
        TRegDataType stored;
        int size;
        std::function<bool()> readsBack;
    };
    // String sizes are bytes of UTF-16 with the terminator: "1234" is (4 + 1) * 2 = 10, "abc" is
    // 8, and the boolean, stored as a single character, is 4. Floats and date-times are raw 8-byte
    // doubles.
    const Case cases[] = {
        {"bool", [&] { ini.WriteBool(u"S", u"B", true); }, u"B", rdString, 4,
         [&] { return ini.ReadBool(u"S", u"B", false); }},
        {"double", [&] { ini.WriteFloat(u"S", u"D", 2.5); }, u"D", rdBinary, 8,
         [&] { return ini.ReadFloat(u"S", u"D", 0) == 2.5; }},
        {"date-time", [&] { ini.WriteDateTime(u"S", u"T", TDateTime(45000.25)); }, u"T", rdBinary,
         8, [&] { return ini.ReadDateTime(u"S", u"T", 0).Val == 45000.25; }},
        {"int", [&] { ini.WriteInteger(u"S", u"I", -42); }, u"I", rdInteger, 4,
         [&] { return ini.ReadInteger(u"S", u"I", 0) == -42; }},
        {"int over an existing string",
         [&] {
             // An integer written over an existing string keeps the string type, so the value can
             // still be read as text. Without the first write it would be stored as rdInteger,
             // like the case above.
             ini.WriteString(u"S", u"N", u"7");
             ini.WriteInteger(u"S", u"N", 1234);
         },
         u"N", rdString, 10, [&] { return ini.ReadString(u"S", u"N", u"") == u"1234"; }},
        {"string that is no number", [&] { ini.WriteString(u"S", u"X", u"abc"); }, u"X", rdString,
         8, [&] { return ini.ReadInteger(u"S", u"X", 5) == 5; }},
        {"missing", [] {}, u"Missing", rdUnknown, 0,
         [&] { return ini.ReadFloat(u"S", u"Missing", 1.5) == 1.5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        // Opened after the write because the key does not exist until the first case creates it.
        // The leading backslash starts from the root, so repeating the call does not nest below
        // the key already open.
        ASSERT_TRUE(reg.OpenKey(u"\\Software\\Test\\S", false));
        EXPECT_EQ(reg.GetDataType(c.ident), c.stored);
        // A missing value has size -1, not 0, which sets it apart from one that exists but is
        // empty.
        EXPECT_EQ(reg.GetDataSize(c.ident), c.ident == std::u16string_view(u"Missing") ? -1 : c.size);
        EXPECT_TRUE(c.readsBack());
    }

    // Reading a value stored in another form raises.
    EXPECT_EQ(raised([&] { ini.ReadString(u"S", u"I", u""); }), u"Invalid data type for 'I'");
    // Contrast this with the text "abc" above: a string that does not parse falls back to the
    // default, while a value of the wrong stored type raises.
    EXPECT_EQ(raised([&] { ini.ReadFloat(u"S", u"I", 0); }), u"Invalid data type for 'I'");
    EXPECT_EQ(raised([&] { ini.ReadInteger(u"S", u"D", 0); }), u"Invalid data type for 'D'");
}

TEST_F(RegistryClassTest, KeysValuesAndErrors)
{
    TRegistry reg;
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    // With false as the second argument a missing key is only reported; with true it is created,
    // along with the parents in its path.
    EXPECT_FALSE(reg.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", false));
    ASSERT_TRUE(reg.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", true));
    ASSERT_TRUE(reg.OpenKey(u"MainForm\\", true)); // relative to the open key
    // The trailing backslash given to OpenKey does not show up in the current path.
    EXPECT_EQ(reg.CurrentPath(), u"Software\\Vornak, Inc.\\Ringsift\\MainForm");
    reg.WriteInteger(u"Width", 780);
    reg.WriteBool(u"Max", true);
    reg.WriteExpandString(u"Path", u"%HOME%");
    EXPECT_EQ(reg.GetDataType(u"Max"), rdInteger);
    EXPECT_EQ(reg.GetDataType(u"Path"), rdExpandString);
    // The text comes back unexpanded, with the variable reference intact.
    EXPECT_EQ(reg.ReadString(u"Path"), u"%HOME%");
    EXPECT_EQ(reg.ReadString(u"Missing"), u"");
    // The explicit length 3 keeps the character after the zero. Reading must likewise go by the
    // stored size and not stop at the first zero.
    const UnicodeString withNul(std::u16string(u"a\0b", 3));
    reg.WriteString(u"Nul", withNul);
    EXPECT_EQ(reg.ReadString(u"Nul"), withNul);
    // Removed so that it does not appear in the list of value names checked further down.
    reg.DeleteValue(u"Nul");
    EXPECT_EQ(raised([&] { reg.ReadInteger(u"Missing"); }), u"Failed to get data for 'Missing'");

    // Binary data: a missing value gives 0, a larger one raises.
    BYTE tzi[44] = {};
    EXPECT_EQ(reg.ReadBinaryData(u"TZI", tzi, sizeof tzi), 0);
    BYTE big[45] = {1};
    reg.WriteBinaryData(u"TZI", big, sizeof big);
    EXPECT_EQ(raised([&] { reg.ReadBinaryData(u"TZI", tzi, sizeof tzi); }),
              u"Invalid data type for 'TZI'");
    // Writes only the first 44 of the 45 bytes, so the value now exactly fits the buffer and the
    // read returns 44.
    reg.WriteBinaryData(u"TZI", big, sizeof tzi);
    EXPECT_EQ(reg.ReadBinaryData(u"TZI", tzi, sizeof tzi), 44);
    EXPECT_EQ(tzi[0], 1);

    TStringList names;
    reg.GetValueNames(&names);
    // Names come in the order they were first written. Writing TZI twice gives one entry.
    EXPECT_EQ(names.CommaText(), u"Width,Max,Path,TZI");

    // A key opened read-only refuses writes.
    TRegistry readOnly;
    ASSERT_TRUE(readOnly.OpenKeyReadOnly(u"\\Software\\Vornak, Inc.\\Ringsift\\MainForm"));
    // Value names match without regard to case.
    EXPECT_EQ(readOnly.ReadInteger(u"WIDTH"), 780);
    EXPECT_EQ(raised([&] { readOnly.WriteInteger(u"Width", 1); }),
              u"Failed to set data for 'Width' in " + hive() + u": Access is denied");
    // Deleting through a read-only key answers false, whereas writing through it raises.
    EXPECT_FALSE(readOnly.DeleteValue(u"Width"));

    // DeleteKey takes everything below.
    reg.CloseKey();
    // With no key open, a path without a leading backslash is taken from the root again.
    ASSERT_TRUE(reg.OpenKey(u"Software\\Vornak, Inc.", false));
    reg.GetKeyNames(&names);
    // The value names put in this list earlier are gone, so GetKeyNames replaces the list's
    // contents.
    EXPECT_EQ(names.CommaText(), u"Ringsift");
    EXPECT_TRUE(reg.KeyExists(u"Ringsift\\MainForm"));
    EXPECT_TRUE(reg.DeleteKey(u"Ringsift"));
    EXPECT_FALSE(reg.KeyExists(u"\\Software\\Vornak, Inc.\\Ringsift"));
    // The key is already gone, and a second delete reports that as false without raising.
    EXPECT_FALSE(reg.DeleteKey(u"Ringsift"));
}

// A failed write or flush says which file it could not write, and why.
TEST_F(RegistryClassTest, FailuresNameTheHiveAndTheReason)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", true));
    reg.WriteString(u"TimeFormat", u"hh:nn:ss");
    // Puts the hive file on disk before its permissions are changed.
    reg.Flush();

    fs::permissions(folder / "HKEY_CURRENT_USER.reg", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(raised([&] { reg.WriteString(u"TimeFormat", u"hh:nn:ss AM/PM"); }),
              u"Failed to set data for 'TimeFormat' in " + hive() + u": Access is denied");
    // The refused text must not linger in memory: reads still give the last value that was saved.
    EXPECT_EQ(reg.ReadString(u"TimeFormat"), u"hh:nn:ss");

    fs::permissions(folder / "HKEY_CURRENT_USER.reg", fs::perms::owner_read | fs::perms::owner_write);
    // Once the file is writable the same write succeeds, so the earlier failure leaves no lasting
    // error state.
    reg.WriteString(u"TimeFormat", u"hh:nn:ss AM/PM");
    fs::remove(folder / "HKEY_CURRENT_USER.reg");
    // Flush reports the vanished file as an error and does not quietly create a new one.
    EXPECT_EQ(raised([&] { reg.Flush(); }),
              u"Failed to save the registry to " + hive() + u": The system cannot find the file specified");
}

// A batch writes the hive at its commit, which says why when it cannot; left
// by an exception, it still writes what was changed.
TEST_F(RegistryClassTest, ABatchWritesTheHiveAtItsCommit)
{
    const fs::path file = folder / "HKEY_CURRENT_USER.reg";
    // Reopens the file on each call, so the text is what is on disk at that moment and not an
    // earlier copy.
    auto text = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    TRegistry reg;
    {
        TRegistryBatch batch;
        ASSERT_TRUE(reg.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", true));
        reg.WriteString(u"TimeFormat", u"hh:nn:ss");
        reg.WriteInteger(u"Width", 780);
        // The key and both values are already set in memory, yet no file exists until Commit.
        EXPECT_FALSE(fs::exists(file));
        batch.Commit();
    }
    // 780 is 0x30c, written as eight hexadecimal digits.
    EXPECT_NE(text().find("\"Width\"=dword:0000030c"), std::string::npos);

    const std::string committed = text();
    fs::permissions(file, fs::perms::owner_read);
    {
        TRegistryBatch batch;
        reg.WriteString(u"TimeFormat", u"hh:nn:ss AM/PM");
        // The failed commit raises, and leaving the scope afterwards must neither raise again nor
        // change the file.
        EXPECT_EQ(raised([&] { batch.Commit(); }),
                  u"Failed to save the registry to " + hive() + u": Access is denied");
    }
    EXPECT_EQ(text(), committed);
    // Memory goes back to the committed value too, so readers do not see a change that was not
    // saved.
    EXPECT_EQ(reg.ReadString(u"TimeFormat"), u"hh:nn:ss");

    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    try {
        TRegistryBatch batch;
        reg.WriteInteger(u"Width", 800);
        // Unwinding destroys the batch before the handler runs, and that destruction writes the
        // pending 800 (0x320) although Commit was not called.
        throw ERegistryException(u"a later value failed");
    } catch (const ERegistryException&) {
    }
    EXPECT_NE(text().find("\"Width\"=dword:00000320"), std::string::npos);
}

TEST_F(RegistryClassTest, IniFileSectionsAreSubKeys)
{
    {
        // Scoped so that the second object further down starts fresh and finds the values through
        // the store.
        TRegistryIniFile ini(u"Software\\Store", KEY_ALL_ACCESS, HKEY_LOCAL_MACHINE);
        ini.WriteString(u"Net", u"Host", u"example");
        ini.WriteString(u"Net\\Proxy", u"Port", u"8080");
    }
    TRegistry user;
    // A plain TRegistry starts at HKEY_CURRENT_USER, so a key written under HKEY_LOCAL_MACHINE
    // must not be visible there.
    EXPECT_FALSE(user.KeyExists(u"Software\\Store"));

    TRegistryIniFile ini(u"Software\\Store", KEY_ALL_ACCESS, HKEY_LOCAL_MACHINE);
    TStringList list;
    ini.ReadSections(&list);
    // Only direct subkeys count as sections here; the nested Proxy key is left out, though it can
    // be reached by its path.
    EXPECT_EQ(list.CommaText(), u"Net");
    EXPECT_TRUE(ini.SectionExists(u"net\\proxy"));
    EXPECT_TRUE(ini.ValueExists(u"Net", u"HOST"));

    // Values go into the list by name; other lines stay; a missing section
    // leaves the list alone.
    list.SetCommaText(u"Host=old,Other=kept");
    ini.ReadSectionValues(u"Net", &list);
    EXPECT_EQ(list.CommaText(), u"Host=example,Other=kept");
    ini.ReadSectionValues(u"Missing", &list);
    EXPECT_EQ(list.CommaText(), u"Host=example,Other=kept");

    ini.DeleteKey(u"Net", u"Host");
    EXPECT_FALSE(ini.ValueExists(u"Net", u"Host"));
    // Erasing a section also removes the keys below it, so the port under Net\Proxy then reads as
    // the default.
    ini.EraseSection(u"Net");
    EXPECT_FALSE(ini.RegIniFile().KeyExists(u"Net"));
    EXPECT_EQ(ini.ReadString(u"Net\\Proxy", u"Port", u"none"), u"none");
}

} // namespace
