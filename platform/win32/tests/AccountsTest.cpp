// Account names to SIDs: this computer's users and groups from the account
// database, the well-known names, and model servers' accounts.
#include "win32/Accounts.h"

#include "win32/Environment.h"
#include "win32/Errors.h"
#include "win32/Heap.h"
#include "win32/NetworkModel.h"
#include "win32/SecurityDescriptor.h"
#include "win32/Sids.h"
#include "win32/Tokens.h"

#include <gtest/gtest.h>

#include <string>

using namespace win32;

namespace {

// Checks LookupAccountNameW against fixed data: a small account database that installs itself for
// its own lifetime, and a model network holding one domain and one server. The fixture owns the
// first and refills the second before each test. The table test sends its rows through a helper
// that makes the usual two calls, sizes then data, and compares the flattened result; the last
// test calls the function directly to look at the sizes it reports.
class FixedAccounts : public AccountDatabase {
public:
    // The registration is global and holds this object's address, so the destructor must withdraw
    // it; a second instance alive at once would displace the first.
    FixedAccounts() { SetAccountDatabase(this); }
    ~FixedAccounts() override { SetAccountDatabase(nullptr); }
    std::optional<AccountFacts> byName(std::string_view name) override
    {
        // The comparison is exact, which is why the BOB row expects no mapping. The uid 1001 comes
        // back as the last part of S-1-22-1-1001.
        if (name == "bob")
            return AccountFacts {"bob", 1001, 1001, {{1001, "bob"}}};
        return std::nullopt;
    }
    std::optional<AccountFacts> byUid(uint32_t) override { return std::nullopt; }
    std::optional<uint32_t> groupByName(std::string_view name) override
    {
        return name == "staff" ? std::optional<uint32_t>(50) : std::nullopt;
    }
};

struct Found {
    // Zero means success. The other defaults are what a failed lookup returns, so a failure row
    // need give only its error.
    DWORD error = 0;
    std::u16string sid{};
    std::u16string domain{};
    SID_NAME_USE use = SidTypeInvalid;
};

// Asks for the sizes first, then looks up with buffers of those sizes.
Found Lookup(const std::u16string& system, const std::u16string& name)
{
    DWORD sidSize = 0;
    DWORD domainSize = 0;
    SID_NAME_USE use = SidTypeInvalid;
    // With no buffers the call has to fail; success is turned into an error value that no row
    // expects.
    if (LookupAccountNameW(system.c_str(), name.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use))
        return {0xFFFFFFFF};
    // An unknown name or unreachable server ends here, before any buffer is allocated.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return {GetLastError()};
    std::vector<BYTE> sid(sidSize);
    // The size asked for counts the terminator, while a successful call returns the length without
    // it: 4 becomes 3 for FS1. The filler is not zero, so a terminator missing inside the buffer
    // shows.
    std::u16string domain(domainSize, u'#');
    if (!LookupAccountNameW(system.c_str(), name.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use))
        return {GetLastError()};
    EXPECT_EQ(sidSize, GetLengthSid(sid.data()));
    EXPECT_EQ(domain[domainSize], u'\0');
    LPWSTR text = nullptr;
    EXPECT_TRUE(ConvertSidToStringSidW(sid.data(), &text));
    // The text is copied into the result before LocalFree releases it.
    Found found {0, text, domain.substr(0, domainSize), use};
    LocalFree(text);
    return found;
}

std::u16string Computer()
{
    WCHAR name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    EXPECT_TRUE(GetComputerNameW(name, &size));
    return std::u16string(name, size);
}

std::u16string Lower(std::u16string text)
{
    for (char16_t& c : text)
        c = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return text;
}

class AccountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetNetworkModel();
        AddModelDomain(u"ENGINEERING-LABORATORY");
        AddModelServer(u"ENGINEERING-LABORATORY", u"FS1");
        AddModelAccount(u"FS1", {u"carol", u"ENGINEERING-LABORATORY", u"S-1-5-21-7-8-9-1104"});
        // With an empty domain the account is reported under its server's name, FS1.
        AddModelAccount(u"FS1", {u"backup", u"", u"S-1-5-21-7-8-9-1105", SidTypeAlias});
    }
    void TearDown() override { ResetNetworkModel(); }

    // As a member it is built before SetUp and destroyed after TearDown, so every test body finds
    // it installed.
    FixedAccounts accounts;
};

TEST_F(AccountsTest, NamesMapToSids)
{
    const std::u16string computer = Computer();
    const struct {
        std::u16string system;
        std::u16string name;
        Found expected;
    } cases[] = {
        {u"", u"bob", {0, u"S-1-22-1-1001", computer, SidTypeUser}},
        {u"", u"staff", {0, u"S-1-22-2-50", computer, SidTypeAlias}},
        {u"\\\\" + Lower(computer), Lower(computer) + u"\\bob", {0, u"S-1-22-1-1001", computer, SidTypeUser}},
        // Linux account names have case.
        {u"", u"BOB", {ERROR_NONE_MAPPED}},
        {u"", u"Everyone", {0, u"S-1-1-0", u"", SidTypeWellKnownGroup}},
        {u"", u"builtin\\administrators", {0, u"S-1-5-32-544", u"BUILTIN", SidTypeAlias}},
        {u"", u"Users", {0, u"S-1-5-32-545", u"BUILTIN", SidTypeAlias}},
        {u"", u"NT AUTHORITY\\SYSTEM", {0, u"S-1-5-18", u"NT AUTHORITY", SidTypeWellKnownGroup}},
        {u"fs1", u"carol", {0, u"S-1-5-21-7-8-9-1104", u"ENGINEERING-LABORATORY", SidTypeUser}},
        {u"\\\\FS1", u"backup", {0, u"S-1-5-21-7-8-9-1105", u"FS1", SidTypeAlias}},
        {u"FS1", u"Everyone", {0, u"S-1-1-0", u"", SidTypeWellKnownGroup}},
        // Each system knows only its own accounts.
        {u"FS1", u"bob", {ERROR_NONE_MAPPED}},
        {u"", u"carol", {ERROR_NONE_MAPPED}},
        {u"", u"OTHER\\bob", {ERROR_NONE_MAPPED}},
        {u"", u"", {ERROR_NONE_MAPPED}},
        {u"\\\\NOWHERE", u"bob", {RPC_S_SERVER_UNAVAILABLE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system.begin(), c.system.end()) + " / " +
                     std::string(c.name.begin(), c.name.end()));
        const Found found = Lookup(c.system, c.name);
        EXPECT_EQ(found.error, c.expected.error);
        EXPECT_EQ(found.sid, c.expected.sid);
        EXPECT_EQ(found.domain, c.expected.domain);
        EXPECT_EQ(found.use, c.expected.use);
    }
}

TEST_F(AccountsTest, ShortBuffersReportBothSizes)
{
    // 68 bytes hold the longest SID: 8 and 15 subauthorities of 4 each.
    BYTE sid[68] = {};
    WCHAR domain[8] = {};
    DWORD sidSize = sizeof sid;
    DWORD domainSize = 8;
    SID_NAME_USE use = SidTypeInvalid;
    // The SID fits, the 22-character domain does not.
    EXPECT_FALSE(LookupAccountNameW(u"FS1", u"carol", sid, &sidSize, domain, &domainSize, &use));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Five subauthorities follow S-1-5, so 8 + 5 * 4 = 28. This size is reported although the SID
    // would fit.
    EXPECT_EQ(sidSize, 28u);
    // 22 characters and the terminator.
    EXPECT_EQ(domainSize, 23u);
    EXPECT_EQ(use, SidTypeInvalid);

    // A null name is an invalid parameter, whereas the empty name in the table is merely unmapped.
    EXPECT_FALSE(LookupAccountNameW(nullptr, nullptr, sid, &sidSize, domain, &domainSize, &use));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
