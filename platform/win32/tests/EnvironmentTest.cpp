/*
 * Checks the environment, computer name and user name calls of the Win32 layer by their return
 * values, the sizes they write back and the last error. Much of it turns on whether a count
 * includes the terminating null, which differs between success and failure and from one call to
 * another. The tests set variables in the real process environment, so each uses names of its own.
 * Expansion is checked through a helper that asks for the size before it fills a buffer.
 */
#include "win32/Environment.h"

#include "win32/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace win32;

namespace {

// Calls the function twice: without a buffer it returns the size needed with the terminating null,
// and the filling call must return the same number. For "%RS_ONE%" set to "1", n is 2 and the
// resize to 1 drops the null.
std::u16string expand(const char16_t* text)
{
    DWORD n = ExpandEnvironmentStringsW(text, nullptr, 0);
    std::u16string out(n, u'\0');
    EXPECT_EQ(ExpandEnvironmentStringsW(text, out.data(), n), n);
    out.resize(n - 1);
    return out;
}

} // namespace

TEST(Environment, GetAndSet)
{
    ASSERT_TRUE(SetEnvironmentVariableW(u"RINGSIFT_ENV_TEST", u"wert ä"));
    WCHAR buffer[32];
    // The text is six UTF-16 units: success counts them without the null, while a buffer of 6 is
    // too small and gets 7, the size with it.
    EXPECT_EQ(GetEnvironmentVariableW(u"RINGSIFT_ENV_TEST", buffer, 32), 6u);
    EXPECT_EQ(std::u16string(buffer), u"wert ä");
    EXPECT_EQ(GetEnvironmentVariableW(u"RINGSIFT_ENV_TEST", buffer, 6), 7u); // too small: size needed
    EXPECT_EQ(GetEnvironmentVariableW(u"RINGSIFT_ENV_TEST", nullptr, 0), 7u);

    // An empty value still counts as set. The result is 0 as for a missing variable, so only the
    // last error tells the two apart.
    ASSERT_TRUE(SetEnvironmentVariableW(u"RINGSIFT_ENV_TEST", u""));
    EXPECT_EQ(GetEnvironmentVariableW(u"RINGSIFT_ENV_TEST", buffer, 32), 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    ASSERT_TRUE(SetEnvironmentVariableW(u"RINGSIFT_ENV_TEST", nullptr));
    EXPECT_EQ(GetEnvironmentVariableW(u"RINGSIFT_ENV_TEST", buffer, 32), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);

    EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Environment, BlockOfAllVariables)
{
    ASSERT_TRUE(SetEnvironmentVariableW(u"RINGSIFT_BLOCK_TEST", u"a=b ä"));
    LPWSTR block = GetEnvironmentStringsW();
    ASSERT_NE(block, nullptr);
    int found = 0;
    const WCHAR* item = block;
    // The block is a row of null-terminated strings ended by an empty one, so each step is the
    // length plus one.
    for (; *item; item += std::u16string_view(item).size() + 1)
        found += std::u16string_view(item) == u"RINGSIFT_BLOCK_TEST=a=b ä";
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(FreeEnvironmentStringsW(block));
    SetEnvironmentVariableW(u"RINGSIFT_BLOCK_TEST", nullptr);
}

TEST(Environment, ExpansionTable)
{
    SetEnvironmentVariableW(u"RS_ONE", u"1");
    SetEnvironmentVariableW(u"RS_TWO", u"two");
    SetEnvironmentVariableW(u"RS_UNSET", nullptr);
    struct Case { const char16_t* text; const char16_t* expected; };
    // An unknown name stays as written, and its closing percent sign may open the next name:
    // "%RS_UNSET%RS_ONE%" keeps "%RS_UNSET" and then expands "%RS_ONE%" to 1.
    const Case cases[] = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"%RS_ONE%", u"1"},
        {u"a%RS_ONE%b%RS_TWO%c", u"a1btwoc"},
        {u"%RS_UNSET%", u"%RS_UNSET%"},
        {u"%RS_UNSET%RS_ONE%", u"%RS_UNSET1"},
        {u"100%", u"100%"},
        {u"%%", u"%%"},
        {u"50% of %RS_TWO%", u"50% of two"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand(c.text), std::u16string(c.expected));
}

TEST(Environment, ComputerAndUserNames)
{
    WCHAR name[16];
    DWORD size = 16;
    ASSERT_TRUE(GetComputerNameW(name, &size));
    const std::u16string computer(name);
    EXPECT_EQ(size, computer.size());
    EXPECT_LE(computer.size(), MAX_COMPUTERNAME_LENGTH);
    EXPECT_EQ(computer.find(u'.'), std::u16string::npos);
    for (char16_t c : computer)
        EXPECT_FALSE(c >= u'a' && c <= u'z');

    size = 1;
    EXPECT_FALSE(GetComputerNameW(name, &size));
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(size, computer.size() + 1);

    // The DNS host name: the same label, in its own case and length.
    WCHAR dns[256];
    size = 256;
    ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsHostname, dns, &size));
    std::u16string label(dns, size);
    EXPECT_EQ(label.find(u'.'), std::u16string::npos);
    for (char16_t& c : label)
        c = c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
    // The NetBIOS name is the host label in ASCII upper case, cut to MAX_COMPUTERNAME_LENGTH.
    EXPECT_EQ(label.substr(0, MAX_COMPUTERNAME_LENGTH), computer);
    size = 256;
    ASSERT_TRUE(GetComputerNameExW(ComputerNamePhysicalNetBIOS, dns, &size));
    EXPECT_EQ(std::u16string(dns, size), computer);
    size = 1;
    EXPECT_FALSE(GetComputerNameExW(ComputerNameDnsHostname, dns, &size));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(size, label.size() + 1);
    size = 256;
    EXPECT_FALSE(GetComputerNameExW(ComputerNameDnsDomain, dns, &size));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    WCHAR user[UNLEN + 1];
    size = UNLEN + 1;
    ASSERT_TRUE(GetUserNameW(user, &size));
    // Unlike the computer name calls, this one counts the null on success too.
    EXPECT_EQ(size, std::u16string(user).size() + 1);
    size = 1;
    EXPECT_FALSE(GetUserNameW(user, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}
