/*
 * Checks access to the process's own arguments, the splitting of a command line by the Windows
 * quoting rules, and the quoting that undoes it. Quoting is tested by splitting its result again,
 * so a change to one side needs a matching change to the other. CommandLineToArgvW is the C-style
 * form, whose result the caller frees with LocalFree.
 */
#include "win32/CommandLine.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/Heap.h"

#include <gtest/gtest.h>

TEST(CommandLine, TellsTheArgumentsAndTheProgramFile)
{
    const std::vector<std::string>& arguments = win32::CommandLineArguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_TRUE(arguments[0].ends_with("win32_tests"));
    EXPECT_EQ(&arguments, &win32::CommandLineArguments()) << "read once";
    EXPECT_TRUE(win32::ProgramPath().starts_with('/'));
    EXPECT_TRUE(win32::ProgramPath().ends_with("/win32_tests"));
}

TEST(CommandLine, SplitsByTheWindowsRules)
{
    struct Case {
        const char16_t* line;
        std::vector<std::u16string> items;
    };
    // Backslashes are special only before a quote: each pair gives one backslash, and an odd one
    // left over makes the quote literal. Three backslashes and a quote thus give one backslash and
    // a quote, while two and a quote give one backslash and open or close quoting. A doubled quote
    // inside quotes gives one quote.
    const Case cases[] = {
        {u"prog a b", {u"prog", u"a", u"b"}},
        {u"prog  \t a\t\tb  ", {u"prog", u"a", u"b"}},
        {u"\"C:\\Program Files\\x.exe\" a", {u"C:\\Program Files\\x.exe", u"a"}},
        {u"C:\\dir\\\"x a", {u"C:\\dir\\\"x", u"a"}}, // no escapes in the program
        {u"p \"a b\" c", {u"p", u"a b", u"c"}},
        {u"p \"\" x \"\"", {u"p", u"", u"x", u""}},
        {u"p a\\\\b c\\", {u"p", u"a\\\\b", u"c\\"}},
        {u"p a\\\"b", {u"p", u"a\"b"}},
        {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},
        {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},
        {u"p \"a\"\"b\"", {u"p", u"a\"b"}},
        {u"p \"a\tb\" c", {u"p", u"a\tb", u"c"}},
        {u"p \"unclosed arg", {u"p", u"unclosed arg"}},
        {u"p a\"b c\"d", {u"p", u"ab cd"}},
        {u"p a\nb", {u"p", u"a\nb"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32::SplitCommandLine(c.line), c.items)
            << std::string(std::u16string_view(c.line).begin(), std::u16string_view(c.line).end());
    }
    // An empty line still yields one item, the path of the running program.
    const auto programOnly = win32::SplitCommandLine(u"");
    ASSERT_EQ(programOnly.size(), 1u);
    EXPECT_EQ(win32::PathToNative(programOnly[0]), win32::ProgramPath());
}

TEST(CommandLine, QuotedArgumentsSplitBackUnchanged)
{
    // An empty argument must be quoted or it would vanish. In "C:\Program Files\" the final
    // backslash must be doubled, or it would escape the closing quote.
    const std::u16string hostile[] = {
        u"", u"plain", u"two words", u"tab\there", u"\"", u"\"\"", u"a\"b", u"\\",
        u"ends\\", u"ends\\\\", u"C:\\Program Files\\", u"\\\"", u"\\\\\"x\\\\",
        u"x=\"quoted value\"", u"\"\"\"", u" lead and trail ", u"line\nbreak",
    };
    std::u16string line = u"prog";
    std::vector<std::u16string> expected{u"prog"};
    // Each argument is tried alone and then with all the others on one line, where a quote left
    // open would swallow its neighbours.
    for (const std::u16string& arg : hostile) {
        line += u' ' + win32::QuoteCommandLineArgument(arg);
        expected.push_back(arg);
        EXPECT_EQ(win32::SplitCommandLine(u"p " + win32::QuoteCommandLineArgument(arg)),
                  (std::vector<std::u16string>{u"p", arg}));
    }
    EXPECT_EQ(win32::SplitCommandLine(line), expected);
}

TEST(CommandLine, ArgvBlockIsOneLocalBlock)
{
    int count = -1;
    win32::LPWSTR* argv = win32::CommandLineToArgvW(u"p \"a b\" c", &count);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::u16string_view(argv[1]), u"a b");
    EXPECT_EQ(std::u16string_view(argv[2]), u"c");
    EXPECT_EQ(argv[3], nullptr);
    // This one call releases the pointers and the texts together, so argv must not be read after
    // it.
    EXPECT_EQ(win32::LocalFree(argv), nullptr);

    EXPECT_EQ(win32::CommandLineToArgvW(u"p", nullptr), nullptr);
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_INVALID_PARAMETER);
}
