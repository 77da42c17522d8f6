// The names of copies: the three rules, and line and file names that must
// not steer the path.
#include "shell/CopyNames.h"

#include "rtl/DateTime.h"

#include <gtest/gtest.h>

using rtl::UnicodeString;

TEST(CopyNames, TheThreeRules)
{
    // The day and time are fixed, so each expected name can be written out in full: the source's
    // 093000 and the date 20111201 are told apart at a glance.
    const rtl::TDateTime firstOfDecember = rtl::EncodeDate(2011, 12, 1) + rtl::EncodeTime(9, 30, 0, 0);
    // A folder with a trailing slash and one without give the same single separator. The value 7
    // names none of the three rules and is expected to give the same name as cnAppendDateAndLine.
    const struct {
        TCopyNaming naming;
        const char16_t* folder;
        const char16_t* target;
    } cases[] = {
        {cnNoChange, u"/copies", u"/copies/093000.au"},
        {cnAppendDateAndLine, u"/copies/", u"/copies/093000_20111201_Reception.au"},
        {cnPrependDateAppendLine, u"/copies", u"/copies/20111201_093000_Reception.au"},
        {TCopyNaming(7), u"/copies", u"/copies/093000_20111201_Reception.au"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyTargetPath(c.folder, u"/rec/Reception/20111201/093000.au", firstOfDecember, u"Reception",
                                 c.naming),
                  c.target)
            << int(c.naming);
}

TEST(CopyNames, LineAndFileNamesCannotLeaveTheFolder)
{
    const rtl::TDateTime day = rtl::EncodeDate(2026, 12, 16);
    // Slash, backslash, CR and LF each become one underscore, so "../x" ends as ".._x", a plain
    // part of a name. For Mail the apostrophe and the comma are replaced too, while the space
    // stays. An empty line name leaves its underscore behind, and a file without an extension gets
    // .au.
    const struct {
        const char16_t* line;
        const char16_t* file;
        TCopyPurpose purpose;
        const char16_t* target;
    } cases[] = {
        {u"../x", u"/r/a.au", TCopyPurpose::Copy, u"/c/a_20261216_.._x.au"},
        {u"a/b\\c", u"/r/a.au", TCopyPurpose::Copy, u"/c/a_20261216_a_b_c.au"},
        {u"CR\rLF\n", u"/r/a.au", TCopyPurpose::Copy, u"/c/a_20261216_CR_LF_.au"},
        {u"O'Brien, desk", u"/r/it's,1.au", TCopyPurpose::Copy, u"/c/it's,1_20261216_O'Brien, desk.au"},
        {u"O'Brien, desk", u"/r/it's,1.au", TCopyPurpose::Mail, u"/c/it_s_1_20261216_O_Brien_ desk.au"},
        {u"", u"/r/noext", TCopyPurpose::Copy, u"/c/noext_20261216_.au"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyTargetPath(u"/c", c.file, day, c.line, cnAppendDateAndLine, c.purpose), c.target)
            << UnicodeString(c.line).ToUtf8();

    // The NUL is appended as a character of its own, because a literal would be taken to end
    // there. It and 0x7F must each turn into one underscore.
    UnicodeString withNul(u"a");
    withNul += char16_t(0);
    withNul += u"b\x7f";
    EXPECT_EQ(SafeNamePart(withNul), u"a_b_");
}
