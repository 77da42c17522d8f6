/*
 * Checks how a configuration is kept in the registry, from whole exports and imports down to
 * single values. An export turns sections into nested keys and items into values; the helpers then
 * read type and bytes directly through the Windows calls, so a mistake made alike in writing and
 * reading cannot cancel out. The adaptor is also driven by itself, closed and open, since it
 * behaves differently before Open. The remaining tests cover the translation of root keys and the
 * functions that keep semicolon-separated entries in one value. A registry sandbox surrounds the
 * tests that write.
 */
#include "config/kruRegistryConfig.h"
#include "config/kruManagedConfig.h"

#include "ConfigTesting.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/Registry.h"
#include "testsupport/RegistrySandbox.h"
#include "win32/Errors.h"
#include "win32/Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Nkruaf;
using configtest::ListOf;
using configtest::MessageOf;
using rtl::UnicodeString;

namespace {

// A value as the registry holds it.
struct RawValue {
    win32::DWORD type = 0;
    std::vector<win32::BYTE> data;

    // Valid for string types. The bytes are taken as UTF-16 units up to the first NUL, or to the
    // end if there is none: six bytes holding "-7" and a NUL make three units and give "-7".
    UnicodeString text() const
    {
        std::u16string units(data.size() / 2, u'\0');
        std::memcpy(units.data(), data.data(), units.size() * 2);
        return UnicodeString(units.substr(0, units.find(u'\0')));
    }
};

// Returns an empty value after recording a failure when the key is missing, because a function
// with a result cannot use the fatal assertions.
RawValue rawValue(win32::HKEY root, const UnicodeString& keyPath, const UnicodeString& name)
{
    RawValue value;
    win32::HKEY key = nullptr;
    if (win32::RegOpenKeyExW(root, keyPath.c_str(), 0, win32::KEY_READ, &key) != win32::ERROR_SUCCESS) {
        ADD_FAILURE() << "no key " << keyPath;
        return value;
    }
    // The first query passes no buffer and yields type and size; the second fills a buffer of that
    // size.
    win32::DWORD size = 0;
    EXPECT_EQ(win32::RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size), win32::ERROR_SUCCESS)
        << name;
    value.data.resize(size);
    win32::RegQueryValueExW(key, name.c_str(), nullptr, &value.type, value.data.data(), &size);
    win32::RegCloseKey(key);
    return value;
}

bool keyExists(win32::HKEY root, const UnicodeString& keyPath)
{
    rtl::TRegistry registry(win32::KEY_READ);
    registry.SetRootKey(root);
    // The leading backslash makes the path start at the root key and not at a key that is
    // currently open.
    return registry.KeyExists(u"\\" + keyPath);
}

class RegistryConfigTest : public ::testing::Test {
protected:
    // P (items of every type) > C (one int); items' sections are their
    // section's names.
    void SetUp() override
    {
        auto p = config_.AddSection(u"P", u"");
        p->DefineItem(u"int", u"int", new TKRUConfigInt(u"P", u"int", 0, u""));
        p->DefineItem(u"real", u"real", new TKRUConfigDouble(u"P", u"real", 0, u""));
        p->DefineItem(u"when", u"when", new TKRUConfigDateTime(u"P", u"when", rtl::TDateTime(0.0), u""));
        p->DefineItem(u"flag", u"flag", new TKRUConfigBool(u"P", u"flag", false, u""));
        p->DefineItem(u"text", u"text", new TKRUConfigString(u"P", u"text", u"", u""));
        p->DefineItem(u"list", u"list", new TKRUConfigStringList(u"P", u"list", TKRUStringList(), u""));
        p->AddChildSection(u"C", u"")->DefineItem(u"child", u"child", new TKRUConfigInt(u"C", u"child", 1, u""));
        // Each value set here differs from its default, so an import that finds nothing is
        // noticed. The text has outer blanks and quotes and the list a blank and a quote, the
        // characters that quoting rules are likely to damage.
        config_.SetValue<int>(u"int", -7);
        config_.SetValue<double>(u"real", 0.1);
        config_.SetValue<rtl::TDateTime>(u"when", rtl::TDateTime(45000.25));
        config_.SetValue<bool>(u"flag", true);
        config_.SetValue<UnicodeString>(u"text", u" spaced \"text\" ");
        config_.SetValue<TKRUStringList>(u"list", ListOf({u"a b", u"c\"d"}));
        config_.SetValue<int>(u"child", 2);
    }

    testsupport::RegistrySandbox sandbox_;
    TKRUManagedConfig config_;
};

TEST_F(RegistryConfigTest, AClosedStoreReadsDefaults)
{
    // Constructing the store does not open it; until Open is called, reads give defaults and
    // writes have no effect.
    TKRURegistryAdaptor store(win32::HKEY_CURRENT_USER, u"Software\\Test", win32::KEY_ALL_ACCESS);
    configtest::ExpectDefaultsRead(store);
    TKRUStringList values = ListOf({u"x=1"});
    // The list passed in held x=1 and comes back as just d=2. The XML store, when closed, leaves
    // such a list as it was.
    store.ReadSectionValues(u"S", ListOf({u"d=2"}), values);
    EXPECT_EQ(values, ListOf({u"d=2"})) << "a closed store gives the defaults";

    store.WriteInteger(u"S", u"k", 1);
    EXPECT_FALSE(keyExists(win32::HKEY_CURRENT_USER, u"Software\\Test"));
    // Close tells whether there was something to close: false before Open, true once after it,
    // then false again.
    EXPECT_FALSE(store.Close());
    EXPECT_TRUE(store.Open());
    EXPECT_TRUE(store.Close());
    EXPECT_FALSE(store.Close());
}

TEST_F(RegistryConfigTest, ValuesTakeTheirRegistryForms)
{
    {
        // An integer held as a string stays one.
        rtl::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(u"Software\\Test\\P", true));
        // The existing type decides how an integer is written. This value is a string beforehand,
        // so -7 is stored as REG_SZ, while child has no earlier value and becomes REG_DWORD.
        registry.WriteString(u"int", u"12");
    }
    TKRUConfigRegistryExport(u"Software\\Test").Export(config_);
    const UnicodeString key = u"Software\\Test\\P";
    const win32::HKEY user = win32::HKEY_CURRENT_USER;

    const RawValue integer = rawValue(user, key, u"int");
    EXPECT_EQ(integer.type, win32::REG_SZ);
    EXPECT_EQ(integer.text(), UnicodeString(u"-7"));
    const RawValue real = rawValue(user, key, u"real");
    EXPECT_EQ(real.type, win32::REG_BINARY);
    // The size is asserted before the copy of eight bytes below, which would otherwise read past a
    // shorter buffer.
    ASSERT_EQ(real.data.size(), 8u);
    double stored = 0;
    std::memcpy(&stored, real.data.data(), 8);
    // The double is stored as its bytes and not as text, so an exact comparison with 0.1 is right.
    EXPECT_EQ(stored, 0.1);
    EXPECT_EQ(rawValue(user, key, u"when").type, win32::REG_BINARY);
    const RawValue flag = rawValue(user, key, u"flag");
    EXPECT_EQ(flag.type, win32::REG_SZ);
    EXPECT_EQ(flag.text(), UnicodeString(u"1"));
    EXPECT_EQ(rawValue(user, key, u"text").text(), UnicodeString(u" spaced \"text\" "));
    // The list becomes a single string: elements are quoted and joined by commas, and the quote
    // within c"d is doubled.
    EXPECT_EQ(rawValue(user, key, u"list").text(), UnicodeString(u"\"a b\",\"c\"\"d\"")) << "not quoted again";
    // The child section C is a key below P, not a value in it.
    EXPECT_EQ(rawValue(user, key + u"\\C", u"child").type, win32::REG_DWORD);

    TKRUManagedConfig copy;
    copy.Assign(config_);
    // Back to the defaults first, so that the values checked below can come only from the
    // registry.
    copy.ResetToDefaults();
    TKRUConfigRegistryImport(u"Software\\Test").Import(&copy, nullptr);
    EXPECT_EQ(copy.GetValue<int>(u"int"), -7);
    EXPECT_EQ(copy.GetValue<double>(u"real"), 0.1);
    EXPECT_EQ(copy.GetValue<rtl::TDateTime>(u"when").Val, 45000.25);
    EXPECT_TRUE(copy.GetValue<bool>(u"flag"));
    EXPECT_EQ(copy.GetValue<UnicodeString>(u"text"), UnicodeString(u" spaced \"text\" "));
    EXPECT_EQ(copy.GetValue<TKRUStringList>(u"list"), ListOf({u"a b", u"c\"d"}));
    EXPECT_EQ(copy.GetValue<int>(u"child"), 2);
}

TEST_F(RegistryConfigTest, AnExportUnderTheMachineKeyStaysThere)
{
    TKRUConfigRegistryExport exporter(rkLocalMachine, u"Software\\Test");
    EXPECT_EQ(exporter.GetRootKey(), win32::HKEY_LOCAL_MACHINE);
    exporter.Export(config_);
    EXPECT_TRUE(keyExists(win32::HKEY_LOCAL_MACHINE, u"Software\\Test\\P"));
    EXPECT_TRUE(keyExists(win32::HKEY_LOCAL_MACHINE, u"Software\\Test\\P\\C"));
    EXPECT_FALSE(keyExists(win32::HKEY_CURRENT_USER, u"Software\\Test"));
    // Not even the parent key may appear under the current user, which also relies on the sandbox
    // starting without one.
    EXPECT_FALSE(keyExists(win32::HKEY_CURRENT_USER, u"Software"));
}

TEST_F(RegistryConfigTest, SectionValuesMergeByNameAndAMissingKeyLeavesThem)
{
    TKRURegistryAdaptor store(win32::HKEY_CURRENT_USER, u"Software\\Test", win32::KEY_ALL_ACCESS);
    store.Open();
    TKRUStringList values = ListOf({u"keep=1", u"a=old"});
    // A section without a key leaves the caller's list untouched.
    store.ReadSectionValues(u"Missing", TKRUStringList(), values);
    EXPECT_EQ(values, ListOf({u"keep=1", u"a=old"}));

    // This value is missing from the result below, because WriteSectionValues replaces the content
    // of the section.
    store.WriteString(u"S", u"gone", u"x");
    // The name a occurs twice and the first entry wins, so a=2 has no effect. When read back, a
    // takes the place of a=old, b is appended and keep stays.
    store.WriteSectionValues(u"S", ListOf({u"a=say \"hi\"", u"a=2", u"b=3"}));
    store.ReadSectionValues(u"S", TKRUStringList(), values);
    EXPECT_EQ(values, ListOf({u"keep=1", u"a=\"say \"hi\"\"", u"b=3"}));
}

TEST(RegistryRootKeyTest, MapsTheEnumerationOntoThePredefinedKeys)
{
    EXPECT_EQ(RootKeyAsHKEY(rkClassesRoot), win32::HKEY_CLASSES_ROOT);
    EXPECT_EQ(RootKeyAsHKEY(rkCurrentUser), win32::HKEY_CURRENT_USER);
    EXPECT_EQ(RootKeyAsHKEY(rkLocalMachine), win32::HKEY_LOCAL_MACHINE);
    EXPECT_EQ(RootKeyAsHKEY(rkUsers), win32::HKEY_USERS);
    // HKEY is a pointer type, so the predefined key is compared by its numeric value.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(RootKeyAsHKEY(rkDynData)), 0x80000006u);
    // A number outside the known roots raises and does not fall back to one of them. The import
    // translates its root in the constructor, so it raises there, before any Import call.
    EXPECT_EQ(MessageOf<EKRURegistryException>([] { RootKeyAsHKEY(TKRURegistryRootKey(5)); }),
              UnicodeString(u"Unknown RootKey type"));
    EXPECT_THROW(TKRUConfigRegistryImport(TKRURegistryRootKey(5), u"K"), EKRURegistryException);
}

struct SubValueCase {
    const char* what;
    const char16_t* current; // null: no value
    // Percent signs around the name ask for REG_EXPAND_SZ and are not part of the name stored.
    const char16_t* valueName;
    const char16_t* subValue;
    const char16_t* expected;
    win32::DWORD type;
};

TEST(RegistrySubValueTest, AddsWholeEntriesOnce)
{
    // Entries are compared whole and without regard to case: C:\BIN is found as c:\bin, but
    // C:\Tools is not found within C:\Tools\Bin and is appended. A trailing semicolon is not
    // doubled, so "a;" and "x" give "a;x".
    const SubValueCase cases[] = {
        {"other case is present", u"C:\\Tools;c:\\bin", u"Path", u"C:\\BIN", u"C:\\Tools;c:\\bin", win32::REG_SZ},
        {"appended", u"C:\\Tools", u"Path", u"D:\\x", u"C:\\Tools;D:\\x", win32::REG_SZ},
        {"a longer entry does not hold it", u"C:\\Tools\\Bin", u"Path", u"C:\\Tools", u"C:\\Tools\\Bin;C:\\Tools",
         win32::REG_SZ},
        {"empty value", u"", u"Path", u"x", u"x", win32::REG_SZ},
        {"trailing semicolon", u"a;", u"Path", u"x", u"a;x", win32::REG_SZ},
        {"no value yet", nullptr, u"Path", u"x", u"x", win32::REG_SZ},
        {"expandable", u"a", u"%Path%", u"x", u"a;x", win32::REG_EXPAND_SZ},
    };
    for (const SubValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::RegistrySandbox sandbox;
        // SubString counts from 1, so four characters from position 2 of %Path% give Path. The
        // length is fixed and fits names of four letters.
        const UnicodeString name =
            c.valueName[0] == u'%' ? UnicodeString(c.valueName).SubString(2, 4) : UnicodeString(c.valueName);
        {
            rtl::TRegistry registry;
            // The key is created even for the row without a value, since the call under test is
            // told not to create it.
            ASSERT_TRUE(registry.OpenKey(u"Env", true));
            if (c.current)
                registry.WriteString(name, c.current);
        }
        // When the expected text equals the current one there was nothing to add, so the entry
        // must have been present already. That is true of the first row alone.
        const bool held = c.current && UnicodeString(c.expected) == UnicodeString(c.current);
        EXPECT_EQ(RegistryKeySubValueExists(rkCurrentUser, u"Env", name, c.subValue), held);
        // The result is true as well when the entry was there before; it reports that the value
        // now holds it.
        EXPECT_TRUE(AddRegistryKeySubValue(rkCurrentUser, u"Env", c.valueName, c.subValue, false));
        const RawValue value = rawValue(win32::HKEY_CURRENT_USER, u"Env", name);
        EXPECT_EQ(value.text(), UnicodeString(c.expected));
        EXPECT_EQ(value.type, c.type);
        EXPECT_TRUE(RegistryKeySubValueExists(rkCurrentUser, u"Env", name, c.subValue));
    }
}

TEST(RegistrySubValueTest, RefusesHalfEnclosedNamesAndMissingKeys)
{
    testsupport::RegistrySandbox sandbox;
    // Creation of the key is allowed in this call, so the later check that Env does not exist
    // shows that the name is examined before anything is written.
    EXPECT_EQ(MessageOf<EKRURegistryException>(
                  [] { AddRegistryKeySubValue(rkCurrentUser, u"Env", u"%Path", u"x", true); }),
              UnicodeString(u"Invalid key name: '%Path'"));
    // A lone percent sign is both first and last character, yet it must not pass as an enclosed
    // name.
    EXPECT_THROW(AddRegistryKeySubValue(rkCurrentUser, u"Env", u"%", u"x", true), EKRURegistryException);
    EXPECT_FALSE(keyExists(win32::HKEY_CURRENT_USER, u"Env")) << "nothing written";

    EXPECT_FALSE(RegistryKeySubValueExists(rkCurrentUser, u"Env", u"Path", u"x"));
    // Without permission to create the key the function reports false and does not raise; with it,
    // as in the last call, Env is created and x becomes the whole value.
    EXPECT_FALSE(AddRegistryKeySubValue(rkCurrentUser, u"Env", u"Path", u"x", false));
    EXPECT_FALSE(keyExists(win32::HKEY_CURRENT_USER, u"Env"));

    EXPECT_TRUE(AddRegistryKeySubValue(rkCurrentUser, u"Env", u"Path", u"x", true));
    EXPECT_EQ(rawValue(win32::HKEY_CURRENT_USER, u"Env", u"Path").text(), UnicodeString(u"x"));
}

} // namespace
