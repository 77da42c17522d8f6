// Account SIDs, SID texts, STRRET texts and the shell object's commands,
// through the stand-in system libraries.
#include "system/Krushellutils.h"

#include "TestLogons.h"
#include "com/ComBase.h"
#include "foundation/kruCoreExceptions.h"
#include "testsupport/FakePrograms.h"
#include "win32/Handles.h"
#include "win32/Heap.h"
#include "win32/NetworkModel.h"
#include "win32/ProcessStatus.h"
#include "win32/SecurityDescriptor.h"
#include "win32/Sids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Nkruaf;
using rtl::UnicodeString;

namespace {

using namespace logontest;

class StandInShlwapi : public ::testing::Environment {
public:
    // Has to run before the first STRRET conversion, which needs this library.
    void SetUp() override { win32::SetModulePath(u"shlwapi", std::string(RINGSIFT_SYSTEM_DLL_DIR) + "/libshlwapi.so"); }
};
const auto* const shlwapi = ::testing::AddGlobalTestEnvironment(new StandInShlwapi);

// Gives the checks a standard string to compare and print. The length is passed along, so a zero
// inside the text would not cut it short.
std::u16string Text(const UnicodeString& text)
{
    return std::u16string(text.c_str(), size_t(text.Length()));
}

// The process token's user, as text.
UnicodeString ProcessUser()
{
    win32::HANDLE token = nullptr;
    EXPECT_TRUE(win32::OpenProcessToken(win32::GetCurrentProcess(), win32::TOKEN_QUERY, &token));
    // The SID lies in this buffer behind the structure that points to it. It therefore outlasts
    // the closed token, but must be converted before the buffer goes.
    std::vector<win32::BYTE> user(256);
    win32::DWORD size = 0;
    EXPECT_TRUE(win32::GetTokenInformation(token, win32::TokenUser, user.data(), 256, &size));
    win32::CloseHandle(token);
    return ConvertSIDToString(reinterpret_cast<win32::TOKEN_USER*>(user.data())->User.Sid);
}

// The network model is shared by the whole program, so it is reset both before and after each
// test.
class AccountSid : public ::testing::Test {
protected:
    void SetUp() override
    {
        win32::ResetNetworkModel();
        win32::AddModelServer(u"ENGINEERING-LABORATORY", u"FS1");
        win32::AddModelAccount(u"FS1", {u"carol", u"ENGINEERING-LABORATORY", u"S-1-5-21-7-8-9-1104"});
    }
    void TearDown() override { win32::ResetNetworkModel(); }
};

TEST_F(AccountSid, FindsAccountsAndHandsTheSidOver)
{
    TestAccounts accounts(kPlainUser);
    // A null system means the local machine. The domain in the last row takes 22 characters, so
    // the first guess of 15 must be followed by a second try.
    const struct {
        const char16_t* system;
        const char16_t* account;
        const char16_t* sid;
        std::u16string domain;
    } cases[] = {
        {nullptr, u"bob", u"S-1-22-1-1001", ComputerName()},
        {nullptr, u"Everyone", u"S-1-1-0", u""},
        // A domain longer than the first guess of 15 characters.
        {u"\\\\FS1", u"carol", u"S-1-5-21-7-8-9-1104", u"ENGINEERING-LABORATORY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sid, c.sid + std::char_traits<char16_t>::length(c.sid)));
        void* sid = nullptr;
        // The preset text shows that the domain is really written, even where it comes back empty,
        // as for Everyone.
        UnicodeString domain = u"unchanged";
        ASSERT_TRUE(GetAccountSID(c.system, c.account, &sid, &domain));
        EXPECT_EQ(Text(ConvertSIDToString(sid)), c.sid);
        EXPECT_EQ(Text(domain), c.domain);
        // The caller owns the SID and must return it to the process heap.
        EXPECT_TRUE(win32::HeapFree(win32::GetProcessHeap(), 0, sid));
    }
}

TEST_F(AccountSid, NullAccountIsTheCallingUser)
{
    void* sid = nullptr;
    // The domain is optional; null simply leaves it out.
    ASSERT_TRUE(GetAccountSID(nullptr, nullptr, &sid, nullptr));
    EXPECT_EQ(Text(ConvertSIDToString(sid)), Text(ProcessUser()));
    win32::HeapFree(win32::GetProcessHeap(), 0, sid);
}

TEST_F(AccountSid, UnknownAccountsAndServersGiveNoSid)
{
    TestAccounts accounts(kPlainUser);
    // The three rows are an unknown name, a server that does not have the account, and an unknown
    // server.
    for (const auto& [system, account] : {std::pair {u"", u"nobody-here"}, {u"FS1", u"bob"}, {u"NOWHERE", u"bob"}}) {
        // Pointing the variable at itself gives it a value that is not null, so the later check
        // proves that the failed call cleared it.
        void* sid = &sid;
        EXPECT_FALSE(GetAccountSID(system, account, &sid, nullptr));
        EXPECT_EQ(sid, nullptr);
    }
}

TEST_F(AccountSid, GivesUpWhenTheSystemAsksForNoMoreRoom)
{
    const std::string standIn = std::string(RINGSIFT_SYSTEM_DLL_DIR) + "/libadvapi32.so";
    // The path holds for the whole program and is put back at the end. The checks between are
    // EXPECTs, which do not leave the test, so the restoring line is reached even if one fails.
    win32::SetModulePath(u"advapi32", RINGSIFT_STUB_ADVAPI32);
    void* sid = &sid;
    EXPECT_FALSE(GetAccountSID(nullptr, u"bob", &sid, nullptr));
    EXPECT_EQ(sid, nullptr);
    win32::SetModulePath(u"advapi32", standIn);
}

TEST(SidText, ConvertsBothWays)
{
    EXPECT_TRUE(ConvertSIDToString(nullptr).IsEmpty());
    // "BA" is the short form for the built-in administrators and comes back written out. The
    // refused texts lack a sub-authority, have a letter where a number belongs, have revision 2,
    // or are empty.
    const struct {
        const char16_t* text;
        const char16_t* back; // null: not a SID
    } cases[] = {
        {u"S-1-1-0", u"S-1-1-0"},
        {u"S-1-5-32-544", u"S-1-5-32-544"},
        {u"BA", u"S-1-5-32-544"},
        {u"S-1-5-21-1-2-3-500", u"S-1-5-21-1-2-3-500"},
        {u"S-1-5", nullptr},
        {u"S-1-5-x", nullptr},
        {u"S-2-1-0", nullptr},
        {u"", nullptr},
    };
    for (const auto& c : cases) {
        void* sid = &sid;
        const bool converted = ConvertStringToSID(c.text, &sid);
        EXPECT_EQ(converted, c.back != nullptr);
        if (!converted) {
            EXPECT_EQ(sid, nullptr);
            continue;
        }
        EXPECT_EQ(Text(ConvertSIDToString(sid)), c.back);
        // This SID is released with LocalFree, unlike the one from GetAccountSID, which belongs to
        // the process heap.
        win32::LocalFree(sid);
    }
    // Without a place for the result even a valid text is refused.
    EXPECT_FALSE(ConvertStringToSID(u"S-1-1-0", nullptr));
}

TEST(STRRETText, ReadsEachFormAndIsEmptyOnFailure)
{
    win32::STRRET inPlace {};
    inPlace.uType = win32::STRRET_CSTR;
    std::strcpy(inPlace.cStr, "Line 7");
    EXPECT_EQ(Text(STRRETToString(nullptr, &inPlace)), u"Line 7");

    win32::STRRET wide {};
    wide.uType = win32::STRRET_WSTR;
    // The size includes the closing zero: 6 characters of 2 bytes make 12.
    wide.pOleStr = static_cast<char16_t*>(win32::CoTaskMemAlloc(sizeof u"Calls"));
    std::memcpy(wide.pOleStr, u"Calls", sizeof u"Calls");
    EXPECT_EQ(Text(STRRETToString(nullptr, &wide)), u"Calls");
    // The conversion takes over the allocated string and clears the pointer, so the test must not
    // free it.
    EXPECT_EQ(wide.pOleStr, nullptr);

    win32::STRRET offset {};
    offset.uType = win32::STRRET_OFFSET;
    // The offset counts from the start of an item list. No list is passed, so there is no text and
    // the result is empty.
    offset.uOffset = 2;
    EXPECT_TRUE(STRRETToString(nullptr, &offset).IsEmpty());
}

// A class in the shell's place that is no shell.
class NotAShell final : public com::TDispatchStub<com::IDispatch> {
public:
    // Answers only to the two general interfaces, so a request for a shell interface fails. Each
    // success adds a reference, as COM requires.
    win32::HRESULT QueryInterface(com::REFIID riid, void** object) override
    {
        *object = riid == com::IID_IDispatch || riid == com::IID_IUnknown ? this : nullptr;
        if (!*object)
            return win32::E_NOINTERFACE;
        AddRef();
        return win32::S_OK;
    }
    com::ULONG AddRef() override { return ++refs; }
    // Nothing is deleted at zero, because the test keeps the object on its stack; the count only
    // shows whether references were returned.
    com::ULONG Release() override { return --refs; }
    com::ULONG refs = 0;
};

class ShellDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Any result from 0 up is success, which includes COM being initialised already. TearDown
        // undoes this one call.
        ASSERT_GE(com::CoInitialize(nullptr), 0);
        com::ClearRecordedShellCommands();
    }
    void TearDown() override { com::CoUninitialize(); }
};

TEST_F(ShellDispatch, CommandsNeedTheObject)
{
    // With false no shell object is created, so commands throw until Initialize succeeds.
    TKRUShellDispatch shell(false);
    EXPECT_THROW(shell.MinimizeAll(), EKRUException);
    try {
        shell.Open(rtl::Variant(rtl::WideString(u"/tmp")));
        ADD_FAILURE() << "opened without an object";
    } catch (const EKRUException& e) {
        EXPECT_EQ(Text(e.Message), u"Object not initialized");
    }
    ASSERT_TRUE(shell.Initialize());
    // The commands are recorded although they return false. The two that threw before left no
    // record, hence exactly 2.
    EXPECT_FALSE(shell.MinimizeAll());
    EXPECT_FALSE(shell.FindComputer());
    const auto recorded = com::RecordedShellCommands();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].method, "MinimizeAll");
    EXPECT_EQ(recorded[1].method, "FindComputer");
}

TEST_F(ShellDispatch, OpensFoldersWithTheDesktop)
{
    testsupport::FakePrograms programs;
    programs.Add("xdg-open");
    TKRUShellDispatch shell(true);
    // The semicolon and the spaces must arrive within a single argument, which shows that no shell
    // splits the path.
    EXPECT_TRUE(shell.Open(rtl::Variant(rtl::WideString(u"/srv/calls; rm -rf ~"))));
    const auto calls = programs.WaitForCalls("xdg-open", 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], testsupport::FakePrograms::Call {"/srv/calls; rm -rf ~"});
    // A number is no folder, so the command returns false instead of throwing.
    EXPECT_FALSE(shell.Explore(rtl::Variant(42)));
}

TEST_F(ShellDispatch, FailsWithoutCOMOrWithAnotherObject)
{
    // Undoes the initialisation from SetUp. The call below restores it, which keeps the one in
    // TearDown balanced.
    com::CoUninitialize();
    TKRUShellDispatch uninitialised(true);
    EXPECT_THROW(uninitialised.FileRun(), EKRUException);
    ASSERT_GE(com::CoInitialize(nullptr), 0);

    com::RegisterShellClasses();
    NotAShell other;
    // The lambda refers to the object above, which is declared first and so outlives this
    // registration.
    com::TScopedComClass replaced(com::CLSID_Shell, [&](com::REFIID riid, void** object) {
        return other.QueryInterface(riid, object);
    });
    {
        // The block destroys the shell before the count is read; 0 then proves that each reference
        // taken was released.
        TKRUShellDispatch shell(true);
        // Here an object was created but is no shell, so the command returns false rather than
        // throwing.
        EXPECT_FALSE(shell.SetTime());
    }
    EXPECT_EQ(other.refs, 0u);
    EXPECT_TRUE(com::RecordedShellCommands().empty());
}

} // namespace
