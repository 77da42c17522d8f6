/*
 * Exercises the registry calls and the text hive files behind them. Fixture tests go through the
 * registry functions in a temporary folder, then look at the hive from outside: they compare its
 * bytes or inode, parse it again, or read it from a forked child. The RegistryHive tests use the
 * parser, writer and key tree directly, without files. Much of the checking is about failure: a
 * change that is refused must leave both the file and the values seen by this process as they
 * were.
 */
#include "win32/Registry.h"

#include "win32/CodePages.h"
#include "win32/DebugOutput.h"
#include "win32/Errors.h"
#include "win32/RegistryHive.h"
#include "ProcessHelpers.h"
#include "testsupport/FileOwner.h"
#include "testsupport/RegistrySandbox.h"
#include "testsupport/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <sstream>
#include <thread>

using namespace win32;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps each byte for exact comparison. A file that cannot be opened gives an empty
// string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives the text's UTF-16 bytes and adds no terminator, so "abc" becomes 6 bytes. Callers that
// want a NUL put it in the text.
std::vector<BYTE> bytesOf(std::u16string_view text)
{
    std::vector<BYTE> data(text.size() * 2);
    std::memcpy(data.data(), text.data(), data.size());
    return data;
}

// Every hive in a fresh temporary folder.
class RegistryTest : public ::testing::Test {
protected:
    // Opens the key if it exists and creates it otherwise. A failure is reported and returns
    // nullptr, and the test goes on.
    HKEY create(HKEY root, const char16_t* path, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, access, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    static LSTATUS setString(HKEY key, const char16_t* name, std::u16string_view text)
    {
        // A view need not end in a NUL, so the text is copied into a string that does. The
        // terminator is stored with it: "one" takes 8 bytes.
        std::u16string data(text);
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                              DWORD((data.size() + 1) * 2));
    }
    static std::optional<std::u16string> getString(HKEY key, const char16_t* name)
    {
        char16_t buffer[256];
        DWORD size = sizeof buffer;
        // Any error gives nullopt, including a value longer than the buffer, so nullopt alone does
        // not prove that the value is missing.
        if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size))
            return std::nullopt;
        // The size counts bytes with the terminator: "x" is stored as 4 bytes, and 4 / 2 - 1
        // leaves one character. It relies on the value having been stored with its NUL.
        return std::u16string(buffer, size / 2 - 1);
    }

    testsupport::RegistrySandbox registry;
    // Initialised from `registry`, so it must stay declared after it.
    const fs::path folder = registry.path();
};

TEST_F(RegistryTest, ValuesKeepTypeAndBytesThroughTheHiveFile)
{
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // Texts with inner NULs are given with a length, because a string built from the pointer alone
    // would stop at the first NUL. The list "a", "b c" is 7 units with its two closing NULs, 14
    // bytes in all.
    const std::vector<Case> cases = {
        {u"Text", REG_SZ, bytesOf(std::u16string(u"caf\u00e9 \"x\" \\ \U0001F600\0", 13))},
        {u"Expand", REG_EXPAND_SZ, bytesOf(std::u16string(u"%HOME%\\a\0", 9))},
        {u"Number", REG_DWORD, {0x0c, 0x03, 0, 0}},
        {u"Big", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 0x80}},
        {u"Blob", REG_BINARY, {0, 0xff, 0x10}},
        {u"Empty", REG_BINARY, {}},
        {u"List", REG_MULTI_SZ, bytesOf(std::u16string(u"a\0b c\0\0", 7))},
        // Data no typed form carries exactly stays as it was given.
        {u"NoNul", REG_SZ, bytesOf(u"abc")},
        {u"OddLength", REG_SZ, {'a', 0, 'b'}},
        {u"InnerNul", REG_SZ, bytesOf(std::u16string(u"a\0b\0", 4))},
        {u"ShortDword", REG_DWORD, {1, 2}},
        {u"EmptyItem", REG_MULTI_SZ, bytesOf(std::u16string(u"a\0\0b\0\0", 6))},
        {u"Custom", 0x12345, {7}},
    };
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Types");
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(), DWORD(c.data.size())),
                  ERROR_SUCCESS)
            << PathToNative(c.name);
    RegCloseKey(key);

    // Another process reads them from the file.
    pid_t child = test::StartChild([&] {
        HKEY read = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Types", 0, KEY_READ, &read))
            return 1;
        // A failed check in the child would not reach this process's test result, so mismatches
        // are counted and returned as the exit code. A failed close adds 10.
        int failures = 0;
        for (const Case& c : cases) {
            DWORD type = 0, size = 64;
            BYTE data[64];
            if (RegQueryValueExW(read, c.name, nullptr, &type, data, &size) || type != c.type
                || std::vector<BYTE>(data, data + size) != c.data)
                ++failures;
        }
        return failures + 10 * int(RegCloseKey(read) != ERROR_SUCCESS);
    });
    EXPECT_EQ(test::JoinChild(child), 0);
}

// Writing back the value already stored leaves the hive file alone (each
// write is a synced rewrite, and programs save mostly unchanged settings);
// other bytes or another type are written.
TEST_F(RegistryTest, WritingTheStoredValueAgainLeavesTheHiveAlone)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Same");
    const std::string hive = (registry.path() / "HKEY_CURRENT_USER.reg").string();
    // A rewrite of the hive gives the file a new inode, so an equal number means that nothing was
    // written.
    auto fileId = [&] {
        struct stat st {};
        ::stat(hive.c_str(), &st);
        return st.st_ino;
    };
    ASSERT_EQ(setString(key, u"Name", u"one"), ERROR_SUCCESS);
    const auto first = fileId();
    EXPECT_EQ(setString(key, u"Name", u"one"), ERROR_SUCCESS);
    EXPECT_EQ(fileId(), first);

    EXPECT_EQ(setString(key, u"Name", u"two"), ERROR_SUCCESS);
    const auto second = fileId();
    EXPECT_NE(second, first);
    const std::u16string two = u"two";
    // The same characters as the stored value but another type, which still counts as a change.
    EXPECT_EQ(RegSetValueExW(key, u"Name", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(two.c_str()),
                             DWORD((two.size() + 1) * 2)),
              ERROR_SUCCESS);
    EXPECT_NE(fileId(), second);
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_EXPAND_SZ));
    RegCloseKey(key);
}

// A settings save changes many values: in a batch the hive is written once,
// at the end, while this process reads the values from the start.
TEST_F(RegistryTest, ABatchWritesTheHiveOnceAtItsEnd)
{
    const fs::path hive = folder / "HKEY_CURRENT_USER.reg";
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Batch");
    ASSERT_EQ(setString(key, u"Before", u"0"), ERROR_SUCCESS);
    auto fileId = [&] {
        struct stat st {};
        ::stat(hive.c_str(), &st);
        return st.st_ino;
    };
    const auto before = fileId();
    const std::string text = readFile(hive);

    // Begun once through the root and once through a key below it: both refer to the same hive, so
    // two ends are needed.
    ASSERT_EQ(RegBeginHiveBatch(HKEY_CURRENT_USER), ERROR_SUCCESS);
    ASSERT_EQ(RegBeginHiveBatch(key), ERROR_SUCCESS) << "batches nest";
    for (int i = 0; i < 20; ++i) {
        const std::u16string name = u"Value" + PathFromNative(std::to_string(i));
        ASSERT_EQ(setString(key, name.c_str(), u"x"), ERROR_SUCCESS);
    }
    HKEY sub = create(key, u"Sub");
    EXPECT_EQ(RegDeleteValueW(key, u"Before"), ERROR_SUCCESS);
    // Another thread's change joins the batch instead of waiting for its lock.
    std::thread([&] { EXPECT_EQ(setString(sub, u"FromThread", u"t"), ERROR_SUCCESS); }).join();
    // Reads in this process already see the pending changes, the deletion included, while the file
    // is still the old one.
    EXPECT_EQ(getString(key, u"Value19"), u"x");
    EXPECT_EQ(getString(sub, u"FromThread"), u"t");
    EXPECT_EQ(getString(key, u"Before"), std::nullopt);
    // Closes only the inner batch, so nothing is written yet.
    EXPECT_EQ(RegEndHiveBatch(key), ERROR_SUCCESS);
    EXPECT_EQ(fileId(), before);
    EXPECT_EQ(readFile(hive), text) << "other processes see the batch at its end";

    EXPECT_EQ(RegEndHiveBatch(key), ERROR_SUCCESS);
    EXPECT_NE(fileId(), before);
    registry::Key loaded;
    // ReadHive gives a false result on success and an error otherwise. Parsing the file apart from
    // the registry calls shows what was really written.
    ASSERT_FALSE(registry::ReadHive(readFile(hive), loaded));
    const registry::Key* written = loaded.findSubKey(u"Software")->findSubKey(u"Batch");
    ASSERT_TRUE(written);
    // The 20 values of the loop: "Before" was deleted and the thread's value lies under Sub.
    EXPECT_EQ(written->values().size(), 20u);
    EXPECT_FALSE(written->findValue(u"Before"));
    EXPECT_TRUE(written->findSubKey(u"Sub")->findValue(u"FromThread"));
    EXPECT_EQ(RegEndHiveBatch(key), LSTATUS(ERROR_INVALID_PARAMETER)) << "no batch left";

    // Outside a batch each change is written at once again.
    const auto after = fileId();
    EXPECT_EQ(setString(key, u"Later", u"y"), ERROR_SUCCESS);
    EXPECT_NE(fileId(), after);
    RegCloseKey(sub);
    RegCloseKey(key);
}

// An end that cannot write leaves the file as it was, says why, and drops
// the batch's changes from this process too.
TEST_F(RegistryTest, ABatchThatCannotBeWrittenIsDropped)
{
    const fs::path hive = folder / "HKEY_CURRENT_USER.reg";
    // Three characters for each of 25,165,824 bytes make about 72 MiB of text, over the 64 MiB a
    // load accepts.
    const std::vector<BYTE> large(24 << 20, 0xab); // written as "ab," each
    const struct {
        const char* kind;
        // Runs inside the open batch and must itself succeed; `reason` is what the end of the
        // batch then returns.
        std::function<LSTATUS(HKEY)> change;
        LSTATUS reason;
    } cases[] = {
        {"too large for a load",
         [&](HKEY key) { return RegSetValueExW(key, u"Data", 0, REG_BINARY, large.data(), DWORD(large.size())); },
         ERROR_FILE_TOO_LARGE},
        {"read-only file",
         [&](HKEY) {
             fs::permissions(hive, fs::perms::owner_read);
             return LSTATUS(ERROR_SUCCESS);
         },
         ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        HKEY key = create(HKEY_CURRENT_USER, u"Software\\Batch");
        ASSERT_EQ(setString(key, u"Kept", u"yes"), ERROR_SUCCESS);
        // Taken before the batch, this is the content the file must still have after the failed
        // end.
        const std::string text = readFile(hive);
        ASSERT_EQ(RegBeginHiveBatch(key), ERROR_SUCCESS);
        EXPECT_EQ(setString(key, u"Kept", u"changed"), ERROR_SUCCESS);
        EXPECT_EQ(c.change(key), ERROR_SUCCESS);
        EXPECT_EQ(RegEndHiveBatch(key), c.reason);
        EXPECT_EQ(readFile(hive), text);
        // The value is back to its state before the batch, so later reads do not show a change
        // that no file holds.
        EXPECT_EQ(getString(key, u"Kept"), u"yes");
        EXPECT_EQ(RegQueryValueExW(key, u"Data", nullptr, nullptr, nullptr, nullptr), LSTATUS(ERROR_FILE_NOT_FOUND));
        // Gives the write permission back, so that a case run after the read-only one could create
        // and set its values.
        fs::permissions(hive, fs::perms::owner_read | fs::perms::owner_write);
        RegCloseKey(key);
    }
}

// 80,000 values took most of a minute to load when each was looked up by
// walking the ones before it; a lookup by name now costs the same at any size
// (bench/win32 compares the time per value across sizes).
TEST(RegistryHive, ManyValuesLoadQuicklyAndKeepTheirOrderAndCase)
{
    constexpr size_t kValues = 80'000;
    std::string text = "RINGSIFT REGISTRY HIVE 1\n[\"Big\"]\n";
    // The number in each name equals the value's position, which the checks below build on.
    for (size_t i = 0; i < kValues; ++i)
        text += "\"Value" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
    text += "\"VALUE7\"=sz:\"again\"\n"; // the same name in another case replaces it

    registry::Key root;
    ASSERT_FALSE(registry::ReadHive(text, root));

    registry::Key& big = *root.findSubKey(u"BIG");
    // The repeated name adds no value, so the count stays at 80,000.
    ASSERT_EQ(big.values().size(), kValues);
    const registry::Value* replaced = big.findValue(u"value7");
    ASSERT_NE(replaced, nullptr);
    // A replaced value keeps its first spelling and its position 7; only the type and data are
    // new.
    EXPECT_EQ(replaced->name, u"Value7");
    EXPECT_EQ(replaced->type, DWORD(REG_SZ));
    EXPECT_EQ(&big.values()[7], replaced);

    // Removing one keeps every later value found by name, in creation order.
    ASSERT_TRUE(big.removeValue(u"vAlUe3"));
    EXPECT_FALSE(big.removeValue(u"Value3"));
    EXPECT_EQ(big.findValue(u"Value3"), nullptr);
    EXPECT_EQ(big.values()[3].name, u"Value4");
    // With Value3 gone, every later value has moved up one place: Value4 is now at 3, Value5000 at
    // 4999 and Value79999 at 79998. A name index not adjusted after the removal would point one
    // place too far.
    for (size_t i : {size_t(4), size_t(5000), kValues - 1})
        EXPECT_EQ(big.findValue(u"VALUE" + PathFromNative(std::to_string(i))), &big.values()[i - 1]);
    // A name set again after removal counts as new and goes to the end, not back to position 3.
    big.setValue(u"Value3", REG_DWORD, std::vector<BYTE>(4));
    EXPECT_EQ(big.values().back().name, u"Value3");

    big.clearValues();
    EXPECT_TRUE(big.values().empty());
    // Clearing must empty the lookup by name as well as the list, or this would find a value that
    // no longer exists.
    EXPECT_EQ(big.findValue(u"Value4"), nullptr);
}

TEST(RegistryHive, HostileNamesSurviveWritingAndReading)
{
    // Characters that have a meaning in the hive's own syntax, control characters, the empty name
    // and half of a surrogate pair, which has no valid UTF-8 form. Each must come back unchanged.
    const std::u16string names[] = {
        u"quote\"d",   u"back\\slash", u"line\nfeed\rreturn\ttab", u"[bracket]=",
        u"\x01\x1f\x7f", u"\u00e9\u4e2d\U0001F600", std::u16string(1, char16_t(0xD800)) + u"lone",
        u"",           u"\"]",         u";comment",
    };
    registry::Key root;
    for (const auto& name : names) {
        // '\' separates key names, so no key has it.
        if (!name.empty() && name.find(u'\\') == std::u16string::npos)
            root.subKey(name).subKey(name).setValue(name, REG_SZ, bytesOf(name + u'\0'));
        // The name is also used inside the data, so the escaping of values is tested along with
        // that of names.
        root.setValue(name, REG_MULTI_SZ, bytesOf(u"v" + name + u'\0' + u'\0'));
    }
    std::string text = registry::WriteHive(root);

    registry::Key read;
    ASSERT_FALSE(registry::ReadHive(text, read));
    // Writing what was read gives the same text again, which covers the nested keys that the loop
    // below does not visit.
    EXPECT_EQ(registry::WriteHive(read), text);
    for (const auto& name : names) {
        const registry::Value* value = read.findValue(name);
        ASSERT_NE(value, nullptr) << PathToNative(name);
        EXPECT_EQ(value->name, name);
        EXPECT_EQ(value->data, bytesOf(u"v" + name + u'\0' + u'\0'));
    }
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirOwn)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\\u00c9cole");
    ASSERT_EQ(setString(key, u"Width", u"1"), ERROR_SUCCESS);
    // The second spelling replaces the data and adds no value: one value remains, named "Width"
    // and holding "2".
    ASSERT_EQ(setString(key, u"WIDTH", u"2"), ERROR_SUCCESS);
    RegCloseKey(key);

    HKEY again = nullptr;
    // The case rule goes beyond ASCII, as the two forms of the accented letter show, and one
    // trailing backslash is accepted.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\\u00e9COLE\\", 0, KEY_READ, &again),
              ERROR_SUCCESS);
    EXPECT_EQ(getString(again, u"width"), u"2");
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(again, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 1u);
    WCHAR name[16];
    // On input the length is the buffer's size in characters; on return it is the name's length
    // without the terminator, here 5. It is therefore set to 16 again before the next call.
    DWORD length = 16;
    ASSERT_EQ(RegEnumValueW(again, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, length), u"Width");
    RegCloseKey(again);

    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software", 0, KEY_READ, &software), ERROR_SUCCESS);
    length = 16;
    ASSERT_EQ(RegEnumKeyExW(software, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, length), u"\u00c9cole");
    RegCloseKey(software);
}

TEST_F(RegistryTest, CallsFollowTheWindowsContract)
{
    HKEY key = create(HKEY_LOCAL_MACHINE, u"A\\B");
    DWORD disposition = 0;
    HKEY same = nullptr;
    // A second handle to the same key, asked for with read access only. The access belongs to the
    // handle, so `key` can still write.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"a\\b", 0, nullptr, 0, KEY_READ, nullptr, &same,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    // A read-only key refuses every change.
    EXPECT_EQ(setString(same, u"v", u"x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(same, u"v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(same, nullptr), ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyExW(same, u"C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED);

    // Sizes and buffers.
    ASSERT_EQ(setString(key, u"v", u"hello"), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(same, u"v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // Five letters and the terminator, two bytes each.
    EXPECT_EQ(size, 12u);
    BYTE small[4];
    // The size is both the room offered and the room needed: 4 goes in and 12 comes back, so a
    // caller can retry with a larger buffer.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(same, u"v", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(RegQueryValueExW(same, u"missing", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    WCHAR name[2];
    // The name "v" needs 2 characters with its terminator, so 1 is too few.
    DWORD length = 1;
    EXPECT_EQ(RegEnumValueW(same, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    length = 2;
    // The key has one value, at index 0, so index 1 is past the end.
    EXPECT_EQ(RegEnumValueW(same, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    // Paths.
    HKEY other = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\Missing", 0, KEY_READ, &other),
              ERROR_FILE_NOT_FOUND);
    // A leading or doubled backslash makes an empty path element, which is a bad path and not a
    // missing key.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\A", 0, KEY_READ, &other), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A\\\\B", 0, KEY_READ, &other), ERROR_BAD_PATHNAME);
    // The key exists under the other root only; the roots share nothing.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);

    // Deleting: a key with sub-keys only as a tree; open handles then see it gone.
    HKEY a = create(HKEY_LOCAL_MACHINE, u"A");
    EXPECT_EQ(RegDeleteKeyW(a, u"Missing"), ERROR_FILE_NOT_FOUND);
    // A still contains B, so the plain delete refuses it and the tree delete below is needed.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"A"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"A"), ERROR_SUCCESS);
    // The handles outlive the key: calls through them report the deletion, and they must still be
    // closed, which succeeds.
    EXPECT_EQ(setString(key, u"v", u"x"), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryValueExW(same, u"v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);

    for (HKEY h : {key, same, a})
        EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    // A handle closed once is no longer valid, while closing a predefined root succeeds.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(RegistryTest, TwoProcessesSeeEachOthersWrites)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Shared");
    ASSERT_EQ(setString(key, u"FromParent", u"1"), ERROR_SUCCESS);

    // Both write at once; the hive's lock keeps every value.
    constexpr int kEach = 40;
    // Used by both processes, each opening a handle of its own. The result tells the step that
    // failed: 1 for the open, 2 for a write.
    auto writeMany = [](const char16_t* prefix) {
        HKEY own = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Shared", 0, KEY_ALL_ACCESS, &own))
            return 1;
        for (int i = 0; i < kEach; ++i) {
            std::u16string name = prefix + PathFromNative(std::to_string(i));
            if (setString(own, name.c_str(), u"x"))
                return 2;
        }
        RegCloseKey(own);
        return 0;
    };
    pid_t child = test::StartChild([&] {
        // The handle came along with the fork, and the 3 keeps a failure here apart from the
        // results of writeMany.
        if (getString(key, u"FromParent") != u"1")
            return 3;
        return writeMany(u"child");
    });
    EXPECT_EQ(writeMany(u"parent"), 0);
    ASSERT_EQ(test::JoinChild(child), 0);

    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // The parent's first value and 40 from each process make 81. A writer working from an old copy
    // of the hive would lose some of the other's.
    EXPECT_EQ(values, 1u + 2 * kEach);
    EXPECT_EQ(getString(key, u"child39"), u"x");
    RegCloseKey(key);
}

// A batch holds the hive's lock from its first change to its end: another
// process's change waits for the end and is written over the batch's, so
// neither is lost.
TEST_F(RegistryTest, AnotherProcessWaitsForABatchsEnd)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Shared");
    // Two signals between the processes: `go` tells the child to start its change, and `done`
    // tells the parent that the change went through.
    int go[2], done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = test::StartChild([&] {
        char byte;
        // The child waits here until the parent has made its first change in the batch, and so
        // until the lock is held.
        if (read(go[0], &byte, 1) != 1 || setString(key, u"FromChild", u"c"))
            return 1;
        return write(done[1], &byte, 1) == 1 ? 0 : 2;
    });
    close(go[0]);
    close(done[1]);
    ASSERT_EQ(RegBeginHiveBatch(key), ERROR_SUCCESS);
    EXPECT_EQ(setString(key, u"FromBatch", u"b"), ERROR_SUCCESS);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    pollfd childDone = {done[0], POLLIN, 0};
    // A result of 0 means that 300 ms passed without a byte, so the child is still waiting.
    EXPECT_EQ(poll(&childDone, 1, 300), 0) << "the child's change did not wait for the batch";
    EXPECT_EQ(RegEndHiveBatch(key), ERROR_SUCCESS);
    // Joining comes after the end of the batch: before it, the child would wait for the lock and
    // the parent for the child.
    ASSERT_EQ(test::JoinChild(child), 0);
    close(go[1]);
    close(done[0]);

    registry::Key loaded;
    // Read from the file, so the answer does not depend on what this process has in memory.
    ASSERT_FALSE(registry::ReadHive(readFile(folder / "HKEY_CURRENT_USER.reg"), loaded));
    const registry::Key* shared = loaded.findSubKey(u"Shared");
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->findValue(u"FromBatch"));
    EXPECT_TRUE(shared->findValue(u"FromChild"));
    RegCloseKey(key);
}

TEST_F(RegistryTest, DamagedHiveIsReportedAndLeftAlone)
{
    // Each text breaks one rule: the header, an unclosed string, an unknown type, a hex byte of
    // one digit, a number without digits, invalid UTF-8, an unknown escape, an empty element in a
    // key path, and a last line without its newline.
    const char* damaged[] = {
        "not a hive\n",
        "RINGSIFT REGISTRY HIVE 1\n\"a\"=sz:\"open\n",
        "RINGSIFT REGISTRY HIVE 1\n\"a\"=float:1\n",
        "RINGSIFT REGISTRY HIVE 1\n\"a\"=hex:1,02\n",
        "RINGSIFT REGISTRY HIVE 1\n\"a\"=dword:\n",
        "RINGSIFT REGISTRY HIVE 1\n\"a\"=sz:\"\xc3\x28\"\n",
        "RINGSIFT REGISTRY HIVE 1\n\"a\"=sz:\"\\q\"\n",
        "RINGSIFT REGISTRY HIVE 1\n[\"a\\\\\\\\b\"]\n",
        "RINGSIFT REGISTRY HIVE 1\n\"a\"=sz:\"cut\"",
    };
    // Well formed except for its depth: one key and 600 more below it. The reader must refuse such
    // nesting.
    std::string deep = "RINGSIFT REGISTRY HIVE 1\n[\"k";
    for (int i = 0; i < 600; ++i)
        deep += "\\\\k";
    deep += "\"]\n";
    std::u16string reported;
    // Captures the report instead of printing it. The sink refers to the local `reported`, so the
    // previous one has to be put back before the test ends.
    auto previous = SetDebugOutputSink([&](std::u16string_view text) { reported = text; });
    fs::path hive = folder / "HKEY_LOCAL_MACHINE.reg";
    std::vector<std::string> texts(std::begin(damaged), std::end(damaged));
    texts.push_back(deep);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        std::ofstream(hive, std::ios::binary | std::ios::trunc) << text;
        // Emptied for each text, so that the report of the one before cannot pass for this one's.
        reported.clear();
        HKEY key = nullptr;
        // Without a path the call opens the root itself, which is enough to make it load the hive.
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &key), ERROR_BADDB);
        EXPECT_NE(reported.find(u"is damaged at line"), std::u16string::npos);
        EXPECT_EQ(setString(HKEY_LOCAL_MACHINE, u"v", u"x"), ERROR_BADDB);
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_BADDB);
        // Neither the failed set nor the failed create may replace the damaged file, which may
        // still hold something worth saving.
        EXPECT_EQ(readFile(hive), text);
    }
    SetDebugOutputSink(previous);

    // Mended, the hive is used again.
    fs::remove(hive);
    // With the damaged file gone, the same call succeeds in the same process, so the earlier
    // failure is not remembered.
    EXPECT_EQ(setString(HKEY_LOCAL_MACHINE, u"v", u"x"), ERROR_SUCCESS);
}

// The program asks why a hive cannot be used, to tell its user and set the
// file aside.
TEST_F(RegistryTest, AHiveThatCannotBeReadSaysWhy)
{
    const fs::path hive = folder / "HKEY_CURRENT_USER.reg";
    ASSERT_EQ(setString(HKEY_CURRENT_USER, u"Path", u"/calls"), ERROR_SUCCESS);
    const std::string whole = readFile(hive);
    std::string random(4096, '\0');
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    unsigned seed = 47;
    for (char& c : random)
        c = char((seed = seed * 1103515245 + 12345) >> 16);
    const struct {
        const char* kind;
        std::function<void()> write;
        const char16_t* reason;
    } cases[] = {
        {"truncated", [&] { std::ofstream(hive, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() - 3); },
         u"damaged at line"},
        {"random bytes", [&] { std::ofstream(hive, std::ios::binary | std::ios::trunc) << random; }, u"damaged at line 1"},
        {"huge", [&] { fs::resize_file(hive, 65 << 20); }, u"the file is too large"},
    };
    auto previous = SetDebugOutputSink([](std::u16string_view) {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        c.write();
        std::u16string file, reason;
        EXPECT_EQ(RegQueryHiveDamage(HKEY_CURRENT_USER, file, reason), LSTATUS(ERROR_BADDB));
        EXPECT_EQ(file, PathFromNative(hive.string()));
        // Only part of the reason is compared, since the full text may go on after it.
        EXPECT_NE(reason.find(c.reason), std::u16string::npos) << PathToNative(reason);
    }
    SetDebugOutputSink(previous);

    // Set aside, the root starts empty and says nothing.
    fs::rename(hive, folder / "aside.reg");
    std::u16string file, reason;
    // A missing hive is not damage: the call succeeds and leaves both strings empty.
    EXPECT_EQ(RegQueryHiveDamage(HKEY_CURRENT_USER, file, reason), LSTATUS(ERROR_SUCCESS));
    EXPECT_TRUE(file.empty() && reason.empty());
    EXPECT_EQ(getString(HKEY_CURRENT_USER, u"Path"), std::nullopt);
    EXPECT_EQ(setString(HKEY_CURRENT_USER, u"Path", u"/calls"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryHiveDamage(HKEY_CURRENT_USER, file, reason), LSTATUS(ERROR_SUCCESS));
}

// A folder or a device at the hive's place is neither read nor replaced
// (nor is a FIFO, which the settings' start test meets with a bound): every
// call on the root says so, and the thing stays.
TEST_F(RegistryTest, AHivePlaceThatHoldsNoFileIsLeftAlone)
{
    const fs::path hive = folder / "HKEY_CURRENT_USER.reg";
    auto previous = SetDebugOutputSink([](std::u16string_view) {});
    const struct {
        const char* kind;
        std::function<void()> make;
        fs::file_type type;
    } cases[] = {
        {"folder", [&] { fs::create_directory(hive); }, fs::file_type::directory},
        {"link to a device", [&] { fs::create_symlink("/dev/zero", hive); }, fs::file_type::symlink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Clears what the case before put there. For a link it removes the link, not the device
        // behind it.
        fs::remove_all(hive);
        c.make();
        std::u16string file, reason;
        EXPECT_EQ(RegQueryHiveDamage(HKEY_CURRENT_USER, file, reason), LSTATUS(ERROR_BAD_FILE_TYPE));
        EXPECT_EQ(file, PathFromNative(hive.string()));
        EXPECT_EQ(reason, u"it is not a regular file");
        EXPECT_EQ(getString(HKEY_CURRENT_USER, u"Path"), std::nullopt);
        EXPECT_EQ(setString(HKEY_CURRENT_USER, u"Path", u"/calls"), LSTATUS(ERROR_BAD_FILE_TYPE));
        // symlink_status looks at the link itself. A status that followed it would see the device
        // and miss a link replaced by something else.
        EXPECT_EQ(fs::symlink_status(hive).type(), c.type);
    }
    SetDebugOutputSink(previous);
    fs::remove_all(hive);
    EXPECT_EQ(setString(HKEY_CURRENT_USER, u"Path", u"/calls"), ERROR_SUCCESS);
}

// A load takes a hive of at most 64 MiB: a change that would make the file
// larger is refused, so a save can never make the next start a first run.
TEST_F(RegistryTest, AChangeTheHiveCouldNotBeReadWithIsRefused)
{
    const fs::path hive = folder / "HKEY_CURRENT_USER.reg";
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Large");
    ASSERT_EQ(setString(key, u"Kept", u"yes"), ERROR_SUCCESS);
    const auto before = fs::file_size(hive);
    const std::vector<BYTE> data(24 << 20, 0xab); // written as "ab," each
    EXPECT_EQ(RegSetValueExW(key, u"Data", 0, REG_BINARY, data.data(), DWORD(data.size())),
              LSTATUS(ERROR_FILE_TOO_LARGE));
    EXPECT_EQ(fs::file_size(hive), before);
    // The refused value must not stay in memory either, or this process would show a setting that
    // the next start does not have.
    EXPECT_EQ(RegQueryValueExW(key, u"Data", nullptr, nullptr, nullptr, nullptr), LSTATUS(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(getString(key, u"Kept"), u"yes");

    // An eighth of the data is 3 MiB and about 9 MiB as text, well under the limit, so the same
    // value is now accepted.
    EXPECT_EQ(RegSetValueExW(key, u"Data", 0, REG_BINARY, data.data(), DWORD(data.size() / 8)), ERROR_SUCCESS);
    std::u16string file, reason;
    EXPECT_EQ(RegQueryHiveDamage(HKEY_CURRENT_USER, file, reason), LSTATUS(ERROR_SUCCESS));
    // Any key leads to the file of its root, here a key two levels below it.
    EXPECT_EQ(RegQueryHiveFile(key, file), ERROR_SUCCESS);
    EXPECT_EQ(file, PathFromNative(hive.string()));
    RegCloseKey(key);
}

// Writers killed halfway leave their temporaries, full copies of the hive:
// the next flush removes the stale ones, under the names writers gave them
// before and now, and leaves a writer at work alone.
TEST_F(RegistryTest, TemporariesOfKilledWritersGoAtTheNextFlush)
{
    // Leaves a file under the given name and sets its times back by `ageSeconds`, as if a writer
    // had stopped that long ago.
    auto plant = [&](const char* name, int ageSeconds) {
        std::ofstream(folder / name) << "copy";
        const timespec times[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
        ::utimensat(AT_FDCWD, (folder / name).c_str(), times, 0);
    };
    // Two stale names in the two forms, both two minutes old, and a new one that may belong to a
    // writer still at work. Age is what tells them apart.
    plant("HKEY_CURRENT_USER.reg.Ab3dE9", 120);
    plant(".HKEY_CURRENT_USER.reg.~Zz0yQ1", 120);
    plant("HKEY_CURRENT_USER.reg.Fresh1", 0);
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Flushed");
    ASSERT_EQ(setString(key, u"Name", u"one"), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS) << "nothing left to flush";
    RegCloseKey(key);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    // The lock file stays beside the hive; only the two old temporaries are gone.
    EXPECT_EQ(names, (std::set<std::string>{"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock",
                                            "HKEY_CURRENT_USER.reg.Fresh1"}));
    EXPECT_EQ(RegFlushKey(reinterpret_cast<HKEY>(uintptr_t(0x1234))), LSTATUS(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryTest, HivesLiveInTheUserAndSystemFolders)
{
    // Takes away the sandbox's own folder setting so that the default places apply, which the
    // variables below then point into the sandbox.
    testsupport::ScopedEnv hives("RINGSIFT_REGISTRY_DIR", nullptr);
    fs::create_directories(folder / "common");
    // No folder can be made below a plain file, whoever runs the test, whereas permission bits
    // would not stop root.
    std::ofstream(folder / "blocker") << "a file where a folder should be";
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", (folder / "config").string());
    testsupport::ScopedEnv data("XDG_DATA_HOME", (folder / "data").string());
    testsupport::ScopedEnv common("RINGSIFT_COMMON_APPDATA", (folder / "common").string());
    EXPECT_EQ(setString(HKEY_CURRENT_USER, u"v", u"user"), ERROR_SUCCESS);
    EXPECT_EQ(setString(HKEY_LOCAL_MACHINE, u"v", u"machine"), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(folder / "config/Ringsift/registry/HKEY_CURRENT_USER.reg"));
    EXPECT_TRUE(fs::exists(folder / "common/Ringsift/registry/HKEY_LOCAL_MACHINE.reg"));

    // A system folder that cannot be written falls back to the user's data folder.
    common.Set((folder / "blocker").c_str());
    // The value stored before is not seen, because the hive is now looked for in another place.
    // The change of the variable takes effect in the running process.
    EXPECT_EQ(getString(HKEY_LOCAL_MACHINE, u"v"), std::nullopt);
    EXPECT_EQ(setString(HKEY_LOCAL_MACHINE, u"v", u"fallback"), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(folder / "data/Ringsift/registry/HKEY_LOCAL_MACHINE.reg"));
}

// Under a umask of 0277 the hive's folders came out 0500 and its lock 0400:
// with the owner held to the bits as any user is, no setting could be
// stored, at this start or later ones.
TEST_F(RegistryTest, HiveFoldersAreTheOwnersWhateverTheUmask)
{
    testsupport::ScopedEnv hives("RINGSIFT_REGISTRY_DIR", nullptr);
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", (folder / "config").string());
    // The mask belongs to the whole process, so the old one is kept and set back before the
    // folders are checked.
    const mode_t umask = ::umask(0277);
    {
        const testsupport::PermissionBitsHold bits;
        EXPECT_EQ(setString(HKEY_CURRENT_USER, u"v", u"first"), ERROR_SUCCESS);
        // The second write finds the folders and the lock file already made, and would fail if
        // they had come out without write permission for the owner.
        EXPECT_EQ(setString(HKEY_CURRENT_USER, u"v", u"again"), ERROR_SUCCESS);
        EXPECT_EQ(getString(HKEY_CURRENT_USER, u"v"), u"again");
    }
    ::umask(umask);
    // Each level is checked, since one folder without the owner's write permission is enough to
    // block what has to be made below it.
    for (const fs::path made : {folder / "config", folder / "config/Ringsift", folder / "config/Ringsift/registry"}) {
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
    }
}

} // namespace

// Where programs live is named on first look; a value set there stays.
TEST_F(RegistryTest, TheMachineNamesWhereProgramsLive)
{
    const char16_t* key = u"Software\\Microsoft\\Windows\\CurrentVersion";
    HKEY opened = nullptr;
    // The sandbox is new and nothing has created this key, yet a plain open for reading finds it.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(getString(opened, u"ProgramFilesDir"), u"/usr/bin");
    RegCloseKey(opened);

    HKEY changed = create(HKEY_LOCAL_MACHINE, key);
    ASSERT_EQ(setString(changed, u"ProgramFilesDir", u"/opt"), ERROR_SUCCESS);
    RegCloseKey(changed);
    // Opened anew after the change, to show that another look does not put the default back over
    // the stored value.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(getString(opened, u"ProgramFilesDir"), u"/opt");
    RegCloseKey(opened);
}
