// Process variables and the persistent variables kept in the hives.
#include "system/Kruenvironment.h"

#include "foundation/kruCoreExceptions.h"

#include "rtl/Registry.h"
#include "win32/Environment.h"
#include "win32/Registry.h"

#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <string>

using namespace Nkruaf;

namespace {

// Stored and Store go to the registry directly instead of through the functions under test, so a
// wrong write cannot be hidden by an equally wrong read.
class Environment : public ::testing::Test {
protected:
    // The stored value and whether it is expandable; "<none>" when missing.
    std::u16string Stored(TKRUEnvironmentType type, const char16_t* name, bool* expandable = nullptr)
    {
        rtl::TRegistry registry;
        registry.SetRootKey(type == etSystem ? win32::HKEY_LOCAL_MACHINE : win32::HKEY_CURRENT_USER);
        if (!registry.OpenKeyReadOnly(type == etSystem ? cSystemEnvironmentKey : cUserEnvironmentKey)
            || !registry.ValueExists(name))
            return u"<none>";
        // Left untouched when the value is missing, as the early return above skips it; callers
        // initialise their flag.
        if (expandable)
            *expandable = registry.GetDataType(name) == rtl::rdExpandString;
        return registry.ReadString(name).c_str();
    }

    // Writes to the user hive and creates the key if needed. The ASSERT needs a void function and
    // on failure leaves this helper, not the calling test.
    void Store(const char16_t* name, const char16_t* text, bool expandable = false)
    {
        rtl::TRegistry registry;
        registry.SetRootKey(win32::HKEY_CURRENT_USER);
        ASSERT_TRUE(registry.OpenKey(cUserEnvironmentKey, true));
        if (expandable)
            registry.WriteExpandString(name, text);
        else
            registry.WriteString(name, text);
    }

    // The fallback text equals no expected message, so a missing raise fails the comparison. An
    // exception of another type passes through and fails the test itself.
    static std::u16string MessageOf(TKRUEnvironmentType type, const char16_t* name, const char16_t* value,
                                    TKRUModifyEnvironmentVariable mode)
    {
        try {
            ModifyEnvironmentVariable(type, name, value, mode);
        } catch (const EKRUEnvironmentException& e) {
            return e.Message.c_str();
        }
        return u"<no exception>";
    }

    testsupport::RegistrySandbox sandbox_;
};

// Empty items are dropped when the list changes: adding b to "a;;B;" gives "a;B;b". Removing the
// absent z changes nothing, so ";x;;y" keeps its empty items. Replacing takes the new text whole,
// semicolons included.
TEST_F(Environment, ListEdits)
{
    struct Case {
        const char16_t* stored; // null: no such value
        const char16_t* item;
        TKRUModifyEnvironmentVariable mode;
        const char16_t* result;
    } const cases[] = {
        {u"a;;B;", u"B", mevAdd, u"a;;B;"},       // present: written back as read
        {u"a;;B;", u"b", mevAdd, u"a;B;b"},       // case counts
        {u"a;;b;", u"b", mevRemove, u"a"},
        {u";x;;y", u"z", mevRemove, u";x;;y"},
        {nullptr, u"new", mevAdd, u"new"},
        {nullptr, u"gone", mevRemove, u""},
        {u"old", u"", mevReplace, u""},
        {u"a;b", u"c;d", mevReplace, u"c;d"},
    };
    for (const Case& c : cases) {
        rtl::TRegistry registry;
        registry.SetRootKey(win32::HKEY_CURRENT_USER);
        ASSERT_TRUE(registry.OpenKey(cUserEnvironmentKey, true));
        // Each row must start without the previous row's result; otherwise the rows with a null
        // stored text would find a value and test an ordinary edit.
        registry.DeleteValue(u"LIST");
        registry.CloseKey();
        if (c.stored)
            Store(u"LIST", c.stored);
        EXPECT_TRUE(ModifyEnvironmentVariable(etUser, u"LIST", c.item, c.mode));
        // The number printed on failure is the length of the stored text, 0 for null. It is a hint
        // at the row, not a key: the first four rows all have length 5.
        EXPECT_EQ(Stored(etUser, u"LIST"), c.result) << (c.stored ? std::u16string(c.stored).size() : 0);
    }
}

// The percent signs around a name ask for an expandable value and are not part of the name:
// %PLAIN% edits PLAIN.
TEST_F(Environment, PercentNamesAreExpandable)
{
    // Stored as a plain string, so the add below has to change the value's type as well as its
    // text.
    Store(u"PLAIN", u"one");
    EXPECT_TRUE(ModifyEnvironmentVariable(etUser, u"%PLAIN%", u"%HOME%", mevAdd));
    bool expandable = false;
    EXPECT_EQ(Stored(etUser, u"PLAIN", &expandable), u"one;%HOME%");
    EXPECT_TRUE(expandable) << "converted first";

    // Relies on the conversion above: PLAIN is expandable by now, and a name without percent signs
    // no longer fits it.
    EXPECT_EQ(MessageOf(etUser, u"PLAIN", u"x", mevAdd), u"Environment variable type mismatch for key: 'PLAIN'");
    EXPECT_EQ(MessageOf(etUser, u"%HALF", u"x", mevAdd), u"Environment variable name invalid: '%HALF'");
    EXPECT_EQ(MessageOf(etUser, u"", u"x", mevReplace), u"Environment variable name required");
    // Blank values are refused for adding; replacing accepts them, as the EMPTY variable in the
    // next test shows.
    EXPECT_EQ(MessageOf(etUser, u"X", u"", mevAdd), u"Environment variable value cannot be blank");
}

TEST_F(Environment, ScopesAndDeletion)
{
    // For the process scope this call reports false and creates nothing, although replacing
    // creates a missing value in the two persistent scopes below.
    EXPECT_FALSE(ModifyEnvironmentVariable(etProcess, u"RINGSIFT_NOT_SET", u"x", mevReplace));
    EXPECT_FALSE(ProcessEnvironmentVariableExists(u"RINGSIFT_NOT_SET"));

    EXPECT_TRUE(ModifyEnvironmentVariable(etSystem, u"MACHINE", u"m", mevReplace));
    EXPECT_TRUE(ModifyEnvironmentVariable(etUser, u"EMPTY", u"", mevReplace));
    EXPECT_EQ(Stored(etSystem, u"MACHINE"), u"m");
    EXPECT_EQ(Stored(etUser, u"MACHINE"), u"<none>");

    rtl::TStringList list;
    GetEnvironmentVariables(etSystem, &list);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], rtl::UnicodeString(u"MACHINE=m"));
    // The list still holds MACHINE=m from the call before, so a count of 0 also shows that it is
    // cleared first.
    GetEnvironmentVariables(etUser, &list);
    EXPECT_EQ(list.Count(), 0) << "an empty text adds no line";

    EXPECT_TRUE(DeleteEnvironmentVariable(etSystem, u"MACHINE"));
    EXPECT_FALSE(DeleteEnvironmentVariable(etSystem, u"MACHINE"));
    // A null list is accepted; returning without a crash is the whole check.
    GetEnvironmentVariables(etUser, nullptr);
}

TEST_F(Environment, ProcessVariables)
{
    ASSERT_TRUE(SetProcessEnvironmentVariable(u"RINGSIFT_ENV_MODULE", u"value"));
    EXPECT_TRUE(ProcessEnvironmentVariableExists(u"RINGSIFT_ENV_MODULE"));
    EXPECT_EQ(GetProcessEnvironmentVariable(u"RINGSIFT_ENV_MODULE"), rtl::UnicodeString(u"value"));
    EXPECT_EQ(ExpandProcessEnvironmentVariable(u"[%RINGSIFT_ENV_MODULE%]"), rtl::UnicodeString(u"[value]"));

    rtl::TStringList list;
    GetEnvironmentVariables(etProcess, &list);
    EXPECT_EQ(list.Values(u"RINGSIFT_ENV_MODULE"), rtl::UnicodeString(u"value"));
    EXPECT_GE(list.Count(), 1) << "the block's first line is a real variable here";
    // RTL strings count characters from 1, so [1] is the first character. Windows keeps per-drive
    // folders in lines that begin with '=', and those must not be listed.
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_NE(list[i][1], u'=');

    EXPECT_TRUE(DeleteEnvironmentVariable(etProcess, u"RINGSIFT_ENV_MODULE"));
    EXPECT_FALSE(ProcessEnvironmentVariableExists(u"RINGSIFT_ENV_MODULE")) << "left empty";
    EXPECT_THROW(GetProcessEnvironmentVariable(u"RINGSIFT_ENV_MODULE"), EKRUEnvironmentException);
    // The deletion above leaves an empty variable in the process; a null value takes it out, so
    // later tests in this process do not inherit it.
    win32::SetEnvironmentVariableW(u"RINGSIFT_ENV_MODULE", nullptr);
}

} // namespace
