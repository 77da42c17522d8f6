/*
 * Checks the granting, removal and listing of account rights, together with the LSA strings,
 * policy handles and process privileges this needs. The account tests run against a stub Advapi32
 * with fixed accounts and a network model with the server LOGGER1, so each lookup has a known
 * answer. Who is calling is set by a TestAccounts object and holds for its scope. Rights granted
 * on the model server outlast a test, so the fixture's destructor takes them back.
 */
#include "system/Krulsapolicy.h"

#include "TestLogons.h"
#include "foundation/kruCoreExceptions.h"
#include "testsupport/RegistrySandbox.h"
#include "win32/Handles.h"
#include "win32/Heap.h"
#include "win32/Modules.h"
#include "win32/NetworkModel.h"
#include "win32/Privileges.h"
#include "win32/ProcessStatus.h"
#include "win32/Sids.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

using namespace Nkruaf;
using namespace rtl;
using namespace win32;

namespace {

using Right = TKRULSAPolicyAccountRight;
using Privilege = TKRULSAPolicyPrivilege;
using Names = std::vector<std::u16string>;

// Copied into plain strings so that a whole list, its order included, is compared at once.
Names Listed(const TKRUWStringQ& rights)
{
    Names names;
    for (const WideString& right : rights)
        names.emplace_back(right.c_str());
    return names;
}

TEST(KrulsapolicyTest, RightsAndPrivilegesHaveTheSystemsNames)
{
    EXPECT_EQ(PolicyAccountRightAsString(Right::InteractiveLogon), u"SeInteractiveLogonRight");
    EXPECT_EQ(PolicyAccountRightAsString(Right::ServiceLogon), u"SeServiceLogonRight");
    EXPECT_EQ(PolicyAccountRightAsString(Right::DenyRemoteInteractiveLogon), u"SeDenyRemoteInteractiveLogonRight");
    EXPECT_EQ(PolicyPrivilegeAsString(Privilege::AssignPrimaryToken), u"SeAssignPrimaryTokenPrivilege");
    EXPECT_EQ(PolicyPrivilegeAsString(Privilege::Systemtime), u"SeSystemtimePrivilege");
    EXPECT_EQ(PolicyPrivilegeAsString(Privilege::UnsolicitedInput), u"SeUnsolicitedInputPrivilege");
    // One step outside the range at either end: valid rights run from 0 to 9, privileges from 0 to
    // 34. Such a value gives an empty name and no exception.
    for (int outside : {-1, 10})
        EXPECT_TRUE(PolicyAccountRightAsString(Right(outside)).IsEmpty()) << outside;
    for (int outside : {-1, 35})
        EXPECT_TRUE(PolicyPrivilegeAsString(Privilege(outside)).IsEmpty()) << outside;

    // Every name but the obsolete unsolicited-input one is a privilege the
    // system knows, and they come in alphabetical order.
    for (int i = 0; i < 34; ++i) {
        LUID luid {};
        EXPECT_TRUE(LookupPrivilegeValueW(nullptr, PolicyPrivilegeAsString(Privilege(i)).c_str(), &luid)) << i;
        // Strictly less, so no name occurs twice in a row. The last pass compares 33 with 34, the
        // one entry the loop does not look up.
        EXPECT_LT(std::u16string(PolicyPrivilegeAsString(Privilege(i)).c_str()),
                  std::u16string(PolicyPrivilegeAsString(Privilege(i + 1)).c_str()));
    }
}

TEST(KrulsapolicyTest, LsaStringsPointAtTheTextTheyCount)
{
    const WideString text(u"abc");
    // Starts with nonzero lengths, so the conversion is seen to overwrite all the fields.
    LSA_UNICODE_STRING lsa {1, 1, nullptr};
    WideToLsaString(text, &lsa);
    // Lengths are in bytes: three characters make 6, and 8 with the terminating null.
    EXPECT_EQ(lsa.Length, 6);
    EXPECT_EQ(lsa.MaximumLength, 8);
    // The structure borrows the text instead of copying it, so the WideString must outlive it and
    // stay unchanged.
    EXPECT_EQ(lsa.Buffer, text.c_str());
    EXPECT_EQ(LsaToWideString(lsa), u"abc");

    WideToLsaString(WideString(), &lsa);
    EXPECT_EQ(lsa.Buffer, nullptr);
    EXPECT_EQ(lsa.Length, 0);
    EXPECT_EQ(lsa.MaximumLength, 0);
    // A null buffer gives an empty text even though the length claims 6 bytes.
    EXPECT_TRUE(LsaToWideString(LSA_UNICODE_STRING {6, 8, nullptr}).IsEmpty());
    char16_t odd[] = u"abcd";
    // Seven bytes hold three whole characters; the odd byte is dropped.
    EXPECT_EQ(LsaToWideString(LSA_UNICODE_STRING {7, 10, odd}), u"abc");

    // Lengths count bytes in 16 bits: a longer text is cut where they end.
    const WideString huge(std::u16string(40000, u'x'));
    WideToLsaString(huge, &lsa);
    // 40000 characters would need 80000 bytes, more than 65535. The largest even size is 65534,
    // and two bytes of it are kept for the terminator, which leaves 65532 or 32766 characters.
    EXPECT_EQ(lsa.Length, 65532);
    EXPECT_EQ(lsa.MaximumLength, 65534);
}

// Advapi32 as a stub whose LookupAccountNameW knows fixed accounts
// (StubRightsAdvapi32.cpp), kept loaded so that what it recorded stays.
class RightsAdvapi32 {
public:
    RightsAdvapi32()
    {
        // The path has to be set before the load, which then picks the stub for this module name.
        SetModulePath(u"advapi32", RINGSIFT_STUB_RIGHTS_ADVAPI32);
        module = LoadLibraryW(u"Advapi32.dll");
    }
    ~RightsAdvapi32()
    {
        FreeLibrary(module);
        SetModulePath(u"advapi32", std::string(RINGSIFT_SYSTEM_DLL_DIR) + "/libadvapi32.so");
    }
    // The lookups so far and the system the last one asked.
    int Lookups(std::u16string* system = nullptr)
    {
        using Lookups = int (*)(const char16_t**);
        // Looked up by its exported name; the pointer type must match the stub's function, as
        // nothing checks the cast.
        auto lookups = reinterpret_cast<Lookups>(GetProcAddress(module, "RightsAdvapi32Lookups"));
        const char16_t* last = nullptr;
        const int count = lookups(&last);
        if (system)
            *system = last;
        return count;
    }

private:
    HMODULE module = nullptr;
};

class KrulsapolicyAccountsTest : public ::testing::Test {
protected:
    KrulsapolicyAccountsTest()
    {
        ResetNetworkModel();
        AddModelServer(u"CALLS", u"LOGGER1");
    }
    ~KrulsapolicyAccountsTest() override
    {
        // Model servers keep their rights for the process's life.
        logontest::TestAccounts root(logontest::kRoot);
        // Runs while the members still exist, so the stub can still find "remoteonly", and before
        // the model reset, as LOGGER1 is needed too. The results are ignored: a test that granted
        // neither right gets false here.
        AssignSecurityPolicyRights(u"LOGGER1", u"remoteonly", Right::NetworkLogon, false);
        AssignSecurityPolicyRights(u"LOGGER1", u"ann", Right::BatchLogon, false);
        ResetNetworkModel();
    }

    // The heaps of LSA results and of looked-up SIDs live as long as the
    // process: made before the sandbox's leak check starts.
    const bool heapsMade = (GetSecurityMemoryCounters(), GetProcessHeap() != nullptr);
    testsupport::RegistrySandbox registry;
    // Declared last and so destroyed first: the stub is unloaded while the sandbox still exists.
    RightsAdvapi32 advapi;
};

TEST_F(KrulsapolicyAccountsTest, AnAdministratorGrantsAndRemovesLogonRights)
{
    logontest::TestAccounts accounts(logontest::kRoot);
    UnicodeString domain;
    // The stub's count runs on from earlier lookups, so the test looks at the difference.
    const int before = advapi.Lookups();
    EXPECT_TRUE(AssignSecurityPolicyRights(u"", u"ann", Right::BatchLogon, true, &domain));
    // The domain did not fit 16 characters: looked up once more.
    EXPECT_EQ(advapi.Lookups() - before, 2);
    // 28 characters, 29 with the terminator. The first lookup into 16 fails, and the second has
    // enough room.
    EXPECT_EQ(domain, u"A-DOMAIN-LONGER-THAN-FIFTEEN");
    EXPECT_TRUE(AssignSecurityPolicyRights(u"", u"ann", Right::DenyNetworkLogon, true));

    // The old entry must be gone afterwards, which shows that the list is replaced and not added
    // to.
    TKRUWStringQ rights {WideString(u"stale")};
    EXPECT_TRUE(EnumerateAccountRights(u"", u"ann", &rights));
    EXPECT_EQ(Listed(rights), (Names {u"SeBatchLogonRight", u"SeDenyNetworkLogonRight"}));
    // Without a list the call still tells whether the account has any right; further down the same
    // call gives false once the last one is removed.
    EXPECT_TRUE(EnumerateAccountRights(u"", u"ann", nullptr));

    EXPECT_TRUE(AssignSecurityPolicyRights(u"", u"ann", Right::BatchLogon, false));
    EXPECT_TRUE(EnumerateAccountRights(u"", u"ann", &rights));
    EXPECT_EQ(Listed(rights), (Names {u"SeDenyNetworkLogonRight"}));
    EXPECT_TRUE(AssignSecurityPolicyRights(u"", u"ann", Right::DenyNetworkLogon, false));
    // No right at all reads as not found.
    EXPECT_FALSE(EnumerateAccountRights(u"", u"ann", &rights));
    // The list held SeDenyNetworkLogonRight before the call, so it is cleared on a false result as
    // well.
    EXPECT_TRUE(rights.empty());
    EXPECT_FALSE(EnumerateAccountRights(u"", u"ann", nullptr));
    EXPECT_FALSE(AssignSecurityPolicyRights(u"", u"ann", Right::BatchLogon, false));

    // An unknown account is answered with false, not with an exception.
    EXPECT_FALSE(AssignSecurityPolicyRights(u"", u"nobody", Right::BatchLogon, true));
    EXPECT_FALSE(EnumerateAccountRights(u"", u"nobody", &rights));
}

TEST_F(KrulsapolicyAccountsTest, AnEmptyAccountNameIsTheCallingUser)
{
    logontest::TestAccounts accounts(logontest::kRoot);
    EXPECT_TRUE(AssignSecurityPolicyRights(u"", u"", Right::ServiceLogon, true));
    TKRUWStringQ rights;
    EXPECT_TRUE(EnumerateAccountRights(u"", u"", &rights));
    EXPECT_EQ(Listed(rights), (Names {u"SeServiceLogonRight"}));

    // The stub knows the calling user as S-1-22-1-4242.
    PSID self = nullptr;
    // Allocated by the conversion and released with LocalFree below.
    ASSERT_TRUE(ConvertStringSidToSidW(u"S-1-22-1-4242", &self));
    TKRULSAPolicyHandleGuard policy;
    LSA_HANDLE handle = nullptr;
    EXPECT_EQ(OpenPolicy(u"", POLICY_ALL_ACCESS, &handle), STATUS_SUCCESS);
    // From here the guard owns the handle and closes it at the end of the test.
    policy.Reset(handle);
    // Removing the right by SID proves which account the empty name stood for. The second removal
    // finds nothing left, and this function returns the status itself instead of a bool.
    EXPECT_EQ(SetAccountRight(policy.Get(), self, Right::ServiceLogon, false), STATUS_SUCCESS);
    EXPECT_EQ(SetAccountRight(policy.Get(), self, Right::ServiceLogon, false), STATUS_OBJECT_NAME_NOT_FOUND);
    LocalFree(self);
    EXPECT_FALSE(EnumerateAccountRights(u"", u"", &rights));
}

TEST_F(KrulsapolicyAccountsTest, TheAccountIsLookedUpOnTheSystemNamed)
{
    logontest::TestAccounts accounts(logontest::kRoot);
    std::u16string system;
    // Known only on LOGGER1.
    EXPECT_TRUE(AssignSecurityPolicyRights(u"LOGGER1", u"remoteonly", Right::NetworkLogon, true));
    advapi.Lookups(&system);
    EXPECT_EQ(system, u"LOGGER1");
    TKRUWStringQ rights;
    EXPECT_TRUE(EnumerateAccountRights(u"LOGGER1", u"remoteonly", &rights));
    EXPECT_EQ(Listed(rights), (Names {u"SeNetworkLogonRight"}));
    // The same name without a system is looked up on this computer, which does not know it.
    EXPECT_FALSE(EnumerateAccountRights(u"", u"remoteonly", &rights));

    // LOGGER1's ann is another account than this computer's ann.
    EXPECT_TRUE(AssignSecurityPolicyRights(u"LOGGER1", u"ann", Right::BatchLogon, true));
    EXPECT_FALSE(EnumerateAccountRights(u"", u"ann", &rights));

    // A host that cannot be reached gives false for changing and for listing alike.
    EXPECT_FALSE(AssignSecurityPolicyRights(u"NOSUCHHOST", u"ann", Right::BatchLogon, true));
    EXPECT_FALSE(EnumerateAccountRights(u"NOSUCHHOST", u"ann", &rights));
}

TEST_F(KrulsapolicyAccountsTest, OnlyAnAdministratorChangesRightsButAnyoneListsThem)
{
    {
        logontest::TestAccounts accounts(logontest::kRoot);
        // Granted in a scope of its own, so the administrator's account is gone before the loop
        // sets up the others. The right itself stays.
        ASSERT_TRUE(AssignSecurityPolicyRights(u"", u"ann", Right::BatchLogon, true));
    }
    for (const AccountFacts* self : {&logontest::kPlainUser, &logontest::kSudoMember}) {
        SCOPED_TRACE(self->name);
        logontest::TestAccounts accounts(*self);
        LSA_HANDLE handle = nullptr;
        // Changing rights needs this access, and the refusal comes with the opening of the policy.
        // Listing succeeds below for the same user.
        EXPECT_EQ(OpenPolicy(u"", POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES, &handle), STATUS_ACCESS_DENIED);
        EXPECT_FALSE(AssignSecurityPolicyRights(u"", u"ann", Right::BatchLogon, false));
        TKRUWStringQ rights;
        EXPECT_TRUE(EnumerateAccountRights(u"", u"ann", &rights));
        // The right is still there, so the refused removal changed nothing.
        EXPECT_EQ(Listed(rights), (Names {u"SeBatchLogonRight"}));
    }
}

TEST_F(KrulsapolicyAccountsTest, TheCallingThreadsTokenDecides)
{
    logontest::TestAccounts accounts(logontest::kRoot);
    logontest::TestPam pam;
    HANDLE token = nullptr;
    ASSERT_TRUE(LogonUserW(u"bob", u".", u"s3cret", LOGON32_LOGON_INTERACTIVE, LOGON32_PROVIDER_DEFAULT, &token));
    // The process itself still runs as root; this thread alone takes on bob, and that is enough
    // for the grant to be refused.
    ASSERT_TRUE(ImpersonateLoggedOnUser(token));
    EXPECT_FALSE(AssignSecurityPolicyRights(u"", u"ann", Right::BatchLogon, true));
    // Ends the impersonation, so that the same call below is made as root again and succeeds.
    RevertToSelf();
    CloseHandle(token);
    EXPECT_TRUE(AssignSecurityPolicyRights(u"", u"ann", Right::BatchLogon, true));
}

TEST(KrulsapolicyTest, PolicyHandleGuardClosesWhatItHeld)
{
    LSA_HANDLE first = nullptr;
    LSA_HANDLE second = nullptr;
    ASSERT_EQ(OpenPolicy(u"", POLICY_LOOKUP_NAMES, &first), STATUS_SUCCESS);
    ASSERT_EQ(OpenPolicy(u"", POLICY_LOOKUP_NAMES, &second), STATUS_SUCCESS);
    {
        TKRULSAPolicyHandleGuard guard(first);
        guard.Reset(first);
        // Taking over another handle closes the one held before, which the LsaClose below confirms
        // by finding it invalid.
        guard.Reset(second);
        EXPECT_EQ(LsaClose(first), STATUS_INVALID_HANDLE);
        EXPECT_EQ(guard.Get(), second);
    }
    EXPECT_EQ(LsaClose(second), STATUS_INVALID_HANDLE);
    // A guard without a handle has nothing to close when it goes.
    TKRULSAPolicyHandleGuard empty;
}

bool Enabled(const char16_t* name)
{
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    // A set of one privilege whose LUID is filled in below. PrivilegeCheck asks whether it is
    // enabled in the token, which is more than being held.
    PRIVILEGE_SET set {1, PRIVILEGE_SET_ALL_NECESSARY, {{{0, 0}, 0}}};
    EXPECT_TRUE(LookupPrivilegeValueW(nullptr, name, &set.Privilege[0].Luid));
    BOOL result = FALSE;
    EXPECT_TRUE(PrivilegeCheck(token, &set, &result));
    CloseHandle(token);
    return result;
}

TEST(KrulsapolicyTest, SetProcessPrivilegeIsFalseOnlyForAPrivilegeNotHeld)
{
    // Switched off first and then on again, so both directions are seen and the process ends up
    // with the privilege enabled.
    EXPECT_TRUE(SetProcessPrivilege(Privilege::ChangeNotify, false));
    EXPECT_FALSE(Enabled(u"SeChangeNotifyPrivilege"));
    EXPECT_TRUE(SetProcessPrivilege(Privilege::ChangeNotify, true));
    EXPECT_TRUE(Enabled(u"SeChangeNotifyPrivilege"));
    // No capability stands for it.
    EXPECT_FALSE(SetProcessPrivilege(Privilege::Tcb, true));

    // A privilege the system does not know raises, unlike a known one that is not held, which
    // gives false.
    for (Privilege unknown : {Privilege::UnsolicitedInput, Privilege(35)}) {
        try {
            SetProcessPrivilege(unknown, true);
            ADD_FAILURE() << "no exception";
        } catch (const EKRUWin32Exception& e) {
            EXPECT_EQ(e.ErrorCode, ERROR_NO_SUCH_PRIVILEGE);
        }
    }
}

// Uses the account fixture for its stub. The missing function has to show up as an exception that
// names it and the library.
TEST_F(KrulsapolicyAccountsTest, SetProcessPrivilegeNeedsLookupPrivilegeValue)
{
    // The stub exports LookupAccountNameW only.
    try {
        SetProcessPrivilege(Privilege::ChangeNotify, true);
        ADD_FAILURE() << "no exception";
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"Failed to locate 'LookupPrivilegeValueW' in 'Advapi32.dll'");
    }
}

// 0 when SetProcessPrivilege answers false for the debug privilege once the
// calling thread has no permitted capability left.
int DebugPrivilegeWithoutCapabilities()
{
    // Process id 0 means the calling thread. This capability version passes its sets as two 32-bit
    // halves, hence the array of two, and all zeros drop every capability.
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] {};
    if (syscall(SYS_capset, &header, none) != 0)
        return 3;
    try {
        // The exit codes tell failures apart: 1 if the privilege was still granted, 2 for an
        // exception, 3 if the capabilities could not be dropped.
        return SetProcessPrivilege(Privilege::Debug, true) ? 1 : 0;
    } catch (...) {
        return 2;
    }
}

TEST(KrulsapolicyDeathTest, AChildWithoutCapabilitiesDoesNotHoldTheDebugPrivilege)
{
    // Switching the privilege off succeeds when it is held, so false means there is nothing for
    // the child to lose.
    if (!SetProcessPrivilege(Privilege::Debug, false))
        GTEST_SKIP() << "the debug privilege needs CAP_SYS_PTRACE, which this process lacks";
    // In this style the child starts the test program afresh and runs this test up to the
    // statement below, so it passes the check above as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Dropped permitted capabilities cannot be taken back, so this happens in a child process.
    // _exit ends it without running exit handlers or static destructors.
    EXPECT_EXIT(_exit(DebugPrivilegeWithoutCapabilities()), ::testing::ExitedWithCode(0), "");
}

} // namespace
