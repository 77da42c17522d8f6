/*
 * Grants, lists and removes account rights through LSA policy handles and checks where they are
 * kept: in the registry for the local machine, apart from it for a model server. The fixture's
 * tests install an Accounts object that decides who the process is, open a policy with Open, and
 * then work through Add, Remove and Rights. The access granted when a policy is opened limits what
 * its handle can do later. A last test checks only how statuses translate to Win32 errors.
 */
#include "win32/Lsa.h"

#include "testsupport/RegistrySandbox.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Heap.h"
#include "win32/NetworkModel.h"
#include "win32/Registry.h"
#include "win32/Sids.h"
#include "win32/Tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace win32;

namespace {

// The process runs as the account given: root is an administrator, a sudo
// member holds Administrators for deny only.
class Accounts : public AccountDatabase {
public:
    // Installs this object for as long as it lives. Only one may exist at a time, since the
    // destructor sets the database back to null and not to an earlier one.
    explicit Accounts(AccountFacts self) : self(std::move(self)) { SetAccountDatabase(this); }
    ~Accounts() override { SetAccountDatabase(nullptr); }
    std::optional<AccountFacts> byName(std::string_view) override { return std::nullopt; }
    // Answers for each uid, so the account under test applies whatever uid really runs the tests.
    std::optional<AccountFacts> byUid(uint32_t) override { return self; }
    // Knows no group by name.
    std::optional<uint32_t> groupByName(std::string_view) { return std::nullopt; }

    AccountFacts self;
};

const AccountFacts kRoot {"root", 0, 0, {{0, "root"}}};
const AccountFacts kSudoMember {"ann", 1000, 1000, {{1000, "ann"}, {27, "sudo"}}};
const AccountFacts kPlainUser {"bob", 1001, 1001, {{1001, "bob"}}};

// Owns the SID that ConvertStringSidToSidW allocates, which has to be released with LocalFree.
struct Sid {
    explicit Sid(const char16_t* text) { ConvertStringSidToSidW(text, &sid); }
    ~Sid() { LocalFree(sid); }
    PSID sid = nullptr;
};

// Lengths count bytes, Length without the NUL and MaximumLength with it: the 17 characters of
// SeBatchLogonRight give 34 and 36. The result points into the text and owns nothing.
LSA_UNICODE_STRING Lsa(const std::u16string& text)
{
    return {uint16_t(text.size() * 2), uint16_t(text.size() * 2 + 2), const_cast<WCHAR*>(text.c_str())};
}

// Returns null when the open fails, with the reason in status if the caller passes one. Without a
// system name the local machine's policy is opened.
LSA_HANDLE Open(ACCESS_MASK access, const char16_t* system = nullptr, NTSTATUS* status = nullptr)
{
    LSA_OBJECT_ATTRIBUTES attributes {};
    std::u16string name = system ? system : u"";
    LSA_UNICODE_STRING systemName = Lsa(name);
    LSA_HANDLE policy = nullptr;
    const NTSTATUS result = LsaOpenPolicy(system ? &systemName : nullptr, &attributes, access, &policy);
    if (status)
        *status = result;
    return policy;
}

NTSTATUS Add(LSA_HANDLE policy, PSID sid, std::vector<std::u16string> names)
{
    std::vector<LSA_UNICODE_STRING> rights;
    // names, taken by value, outlives the call below, and the reference makes Lsa point into it
    // and not into a copy that ends with each pass.
    for (const auto& name : names)
        rights.push_back(Lsa(name));
    return LsaAddAccountRights(policy, sid, rights.data(), ULONG(rights.size()));
}

NTSTATUS Remove(LSA_HANDLE policy, PSID sid, std::vector<std::u16string> names)
{
    std::vector<LSA_UNICODE_STRING> rights;
    for (const auto& name : names)
        rights.push_back(Lsa(name));
    return LsaRemoveAccountRights(policy, sid, FALSE, rights.data(), ULONG(rights.size()));
}

// The account's rights, or the status as the one element.
std::vector<std::u16string> Rights(LSA_HANDLE policy, PSID sid)
{
    LSA_UNICODE_STRING* rights = nullptr;
    // The 99 shows that a failed call really sets the count to 0.
    ULONG count = 99;
    const NTSTATUS status = LsaEnumerateAccountRights(policy, sid, &rights, &count);
    if (status != STATUS_SUCCESS) {
        EXPECT_EQ(rights, nullptr);
        EXPECT_EQ(count, 0u);
        // Only the last decimal digit of the Win32 error is kept, so 2 reads as "status 2" and 5
        // as "status 5"; a code like 1313 would read as 3.
        return {u"status " + std::u16string(1, char16_t(u'0' + LsaNtStatusToWinError(status) % 10))};
    }
    std::vector<std::u16string> names;
    for (ULONG i = 0; i < count; ++i) {
        EXPECT_EQ(rights[i].MaximumLength, rights[i].Length + 2);
        EXPECT_EQ(rights[i].Buffer[rights[i].Length / 2], u'\0');
        names.emplace_back(rights[i].Buffer, rights[i].Length / 2);
    }
    EXPECT_EQ(LsaFreeMemory(rights), STATUS_SUCCESS);
    return names;
}

using Names = std::vector<std::u16string>;
// ERROR_FILE_NOT_FOUND (2): the account holds no right.
const Names kNoRights {u"status 2"};

// Members are built from top to bottom and destroyed in reverse, so before has to stay above
// registry, and the SIDs are freed while the sandbox still stands.
class LsaTest : public ::testing::Test {
protected:
    // The heaps of LSA results live as long as the process: made before the
    // sandbox's leak check starts.
    const SecurityMemoryCounters before = GetSecurityMemoryCounters();
    testsupport::RegistrySandbox registry;
    Sid everyone {u"S-1-1-0"};
    Sid user {u"S-1-22-1-1001"};
};

TEST_F(LsaTest, AdministratorGrantsAndRemovesRightsKeptInTheMachineHive)
{
    Accounts accounts(kRoot);
    LSA_HANDLE policy = Open(POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES);
    ASSERT_NE(policy, nullptr);
    EXPECT_EQ(Rights(policy, user.sid), kNoRights);
    // An account without rights has nothing to remove from and gives an error, unlike an account
    // that holds other rights, where a missing one is ignored further below.
    EXPECT_EQ(Remove(policy, user.sid, {u"SeBatchLogonRight"}), STATUS_OBJECT_NAME_NOT_FOUND);

    // Names match without regard to case and come back in their usual spelling; a right granted
    // twice is kept once, and new ones go to the end.
    EXPECT_EQ(Add(policy, user.sid, {u"SeServiceLogonRight", u"sebackupprivilege"}), STATUS_SUCCESS);
    EXPECT_EQ(Add(policy, user.sid, {u"SeBatchLogonRight", u"SeServiceLogonRight"}), STATUS_SUCCESS);
    EXPECT_EQ(Rights(policy, user.sid), (Names {u"SeServiceLogonRight", u"SeBackupPrivilege", u"SeBatchLogonRight"}));
    EXPECT_EQ(Rights(policy, everyone.sid), kNoRights);
    ASSERT_EQ(LsaClose(policy), STATUS_SUCCESS);
    EXPECT_EQ(LsaClose(policy), STATUS_INVALID_HANDLE);

    // A new policy, as another process would open it, reads the hive.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SECURITY\\Policy\\Accounts\\S-1-22-1-1001", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0;
    char16_t data[200] = {};
    DWORD size = sizeof data;
    EXPECT_EQ(RegQueryValueExW(key, u"Rights", nullptr, &type, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, REG_MULTI_SZ);
    // The explicit count keeps the embedded NULs: 19 + 1 + 17 + 1 + 17 + 1, and 1 for the closing
    // NUL, is 57. size is in bytes and is halved.
    EXPECT_EQ(std::u16string(data, size / 2),
              std::u16string(u"SeServiceLogonRight\0SeBackupPrivilege\0SeBatchLogonRight\0\0", 57));

    policy = Open(POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES);
    EXPECT_EQ(Rights(policy, user.sid), (Names {u"SeServiceLogonRight", u"SeBackupPrivilege", u"SeBatchLogonRight"}));
    EXPECT_EQ(Remove(policy, user.sid, {u"SeBackupPrivilege", u"SeDebugPrivilege"}), STATUS_SUCCESS);
    EXPECT_EQ(Rights(policy, user.sid), (Names {u"SeServiceLogonRight", u"SeBatchLogonRight"}));
    // TRUE removes all rights, so no list is needed; with the last right the account's key goes
    // too.
    EXPECT_EQ(LsaRemoveAccountRights(policy, user.sid, TRUE, nullptr, 0), STATUS_SUCCESS);
    EXPECT_EQ(Rights(policy, user.sid), kNoRights);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SECURITY\\Policy\\Accounts\\S-1-22-1-1001", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    LsaClose(policy);
}

// The access mask is checked against the account at the open. Generic rights follow what they
// stand for: GENERIC_WRITE is refused like POLICY_CREATE_ACCOUNT, while MAXIMUM_ALLOWED succeeds
// because it asks only for what the account may have.
TEST_F(LsaTest, ChangingAccessNeedsAnEnabledAdministrators)
{
    struct Case {
        const char* name;
        const AccountFacts* account;
        ACCESS_MASK access;
        NTSTATUS expected;
    } cases[] = {
        {"plain user, create account", &kPlainUser, POLICY_CREATE_ACCOUNT, STATUS_ACCESS_DENIED},
        {"plain user, generic write", &kPlainUser, GENERIC_WRITE, STATUS_ACCESS_DENIED},
        {"plain user, all access", &kPlainUser, POLICY_ALL_ACCESS, STATUS_ACCESS_DENIED},
        {"sudo member (deny only)", &kSudoMember, POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES, STATUS_ACCESS_DENIED},
        {"plain user, read and execute", &kPlainUser, GENERIC_READ | GENERIC_EXECUTE, STATUS_SUCCESS},
        {"plain user, maximum allowed", &kPlainUser, MAXIMUM_ALLOWED, STATUS_SUCCESS},
        {"root, generic all", &kRoot, GENERIC_ALL, STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Accounts accounts(*c.account);
        NTSTATUS status = 0;
        LSA_HANDLE policy = Open(c.access, nullptr, &status);
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(policy != nullptr, c.expected == STATUS_SUCCESS);
        LsaClose(policy);
    }

    // A handle without the right to change cannot change, even an
    // administrator's.
    Accounts accounts(kRoot);
    LSA_HANDLE reader = Open(GENERIC_READ | GENERIC_EXECUTE);
    EXPECT_EQ(Add(reader, user.sid, {u"SeBatchLogonRight"}), STATUS_ACCESS_DENIED);
    EXPECT_EQ(Remove(reader, user.sid, {u"SeBatchLogonRight"}), STATUS_ACCESS_DENIED);
    // Reading is allowed with this handle, and shows that the refused Add stored nothing.
    EXPECT_EQ(Rights(reader, user.sid), kNoRights);
    LsaClose(reader);
    LSA_HANDLE creator = Open(POLICY_CREATE_ACCOUNT);
    EXPECT_EQ(Rights(creator, user.sid), (Names {u"status 5"})); // no POLICY_LOOKUP_NAMES
    LsaClose(creator);
}

// The one right granted first is the witness: after all the refused calls it must still be there
// and alone.
TEST_F(LsaTest, BadArgumentsChangeNothing)
{
    Accounts accounts(kRoot);
    LSA_HANDLE policy = Open(POLICY_ALL_ACCESS);
    ASSERT_EQ(Add(policy, user.sid, {u"SeBatchLogonRight"}), STATUS_SUCCESS);

    // One unknown name refuses the whole list: the valid first name is not granted either.
    EXPECT_EQ(Add(policy, user.sid, {u"SeNetworkLogonRight", u"SeFlyingPrivilege"}), STATUS_NO_SUCH_PRIVILEGE);
    // SeUnsolicitedInputPrivilege is named in old headers but no system knows it.
    EXPECT_EQ(Add(policy, user.sid, {u"SeUnsolicitedInputPrivilege"}), STATUS_NO_SUCH_PRIVILEGE);
    EXPECT_EQ(Remove(policy, user.sid, {u"SeBatchLogonRight", u""}), STATUS_NO_SUCH_PRIVILEGE);
    LSA_UNICODE_STRING odd = Lsa(u"SeBatchLogonRight");
    odd.Length = 3;
    EXPECT_EQ(LsaAddAccountRights(policy, user.sid, &odd, 1), STATUS_INVALID_PARAMETER);
    LSA_UNICODE_STRING longer = Lsa(u"SeBatchLogonRight");
    longer.MaximumLength = 2;
    EXPECT_EQ(LsaAddAccountRights(policy, user.sid, &longer, 1), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(LsaAddAccountRights(policy, user.sid, nullptr, 1), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Add(policy, user.sid, {}), STATUS_INVALID_PARAMETER);
    // A SID must begin with revision 1; this one says 2.
    const BYTE badSid[] = {2, 1, 0, 0, 0, 0, 0, 5, 1, 0, 0, 0};
    EXPECT_EQ(Add(policy, const_cast<BYTE*>(badSid), {u"SeBatchLogonRight"}), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Add(policy, nullptr, {u"SeBatchLogonRight"}), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Add(reinterpret_cast<LSA_HANDLE>(0x1234), user.sid, {u"SeBatchLogonRight"}), STATUS_INVALID_HANDLE);
    EXPECT_EQ(Rights(policy, user.sid), (Names {u"SeBatchLogonRight"}));

    LSA_OBJECT_ATTRIBUTES attributes {};
    LSA_HANDLE other = nullptr;
    EXPECT_EQ(LsaOpenPolicy(nullptr, nullptr, POLICY_LOOKUP_NAMES, &other), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(LsaOpenPolicy(nullptr, &attributes, POLICY_LOOKUP_NAMES, nullptr), STATUS_INVALID_PARAMETER);
    LsaClose(policy);
}

TEST_F(LsaTest, AHiveValueWrittenByHandIsReadWithinItsLength)
{
    Accounts accounts(kRoot);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SECURITY\\Policy\\Accounts\\S-1-1-0", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // No terminating NULs, an unknown name, a repeat, an odd byte count.
    const std::u16string value(u"SeBatchLogonRight\0Bogus\0\0sebatchlogonright\0SeDebugPrivilege", 59);
    // 59 characters make 118 bytes, and the 1 added gives the odd count of 119. The reader has to
    // stop there by itself, skip the empty and unknown entries and match the repeat without regard
    // to case.
    ASSERT_EQ(RegSetValueExW(key, u"Rights", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(value.data()),
                             DWORD(value.size() * 2 + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);

    LSA_HANDLE policy = Open(POLICY_ALL_ACCESS);
    EXPECT_EQ(Rights(policy, everyone.sid), (Names {u"SeBatchLogonRight", u"SeDebugPrivilege"}));
    LsaClose(policy);
}

TEST_F(LsaTest, AModelServerKeepsItsOwnRights)
{
    ResetNetworkModel();
    AddModelServer(u"CALLS", u"LOGGER1");
    Accounts accounts(kRoot);
    // The server is found with leading backslashes and in another letter case than it was added
    // with.
    LSA_HANDLE remote = Open(POLICY_ALL_ACCESS, u"\\\\logger1");
    ASSERT_NE(remote, nullptr);
    LSA_HANDLE local = Open(POLICY_ALL_ACCESS);
    EXPECT_EQ(Add(remote, everyone.sid, {u"SeNetworkLogonRight"}), STATUS_SUCCESS);
    EXPECT_EQ(Rights(remote, everyone.sid), (Names {u"SeNetworkLogonRight"}));
    EXPECT_EQ(Rights(local, everyone.sid), kNoRights);
    EXPECT_EQ(LsaRemoveAccountRights(remote, everyone.sid, TRUE, nullptr, 0), STATUS_SUCCESS);
    LsaClose(remote);
    LsaClose(local);

    NTSTATUS status = 0;
    EXPECT_EQ(Open(GENERIC_READ, u"NOSUCHHOST", &status), nullptr);
    EXPECT_EQ(status, RPC_NT_SERVER_UNAVAILABLE);
    ResetNetworkModel();
}

// Checks the mapping row by row; the last status has no Win32 error of its own and gives
// ERROR_MR_MID_NOT_FOUND.
TEST(LsaStatusTest, StatusesMapToWin32Errors)
{
    struct Case {
        NTSTATUS status;
        ULONG error;
    } cases[] = {
        {STATUS_SUCCESS, ERROR_SUCCESS},
        {STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {STATUS_OBJECT_NAME_NOT_FOUND, ERROR_FILE_NOT_FOUND},
        {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
        {STATUS_INVALID_HANDLE, ERROR_INVALID_HANDLE},
        {STATUS_NO_SUCH_PRIVILEGE, 1313},
        {NTSTATUS(STATUS_NO_MEMORY), ERROR_NOT_ENOUGH_MEMORY},
        {RPC_NT_SERVER_UNAVAILABLE, kRpcServerUnavailable},
        {NTSTATUS(0xC0DEC0DE), ERROR_MR_MID_NOT_FOUND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LsaNtStatusToWinError(c.status), c.error) << std::hex << c.status;
}

} // namespace
