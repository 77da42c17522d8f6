/*
 * Checks who counts as administrator, which passwords are accepted, how a thread takes on and
 * gives up another identity, and what the credentials prompt does with its strings. The logon
 * tests put TestAccounts and TestPam in scope first and then compare UserName() before, during and
 * after, because impersonation is state of the calling thread. The prompt tests register a
 * ScriptedDialog that answers in place of a user and records the request, while Strings holds the
 * two texts the prompt may replace. The last test calls the user name parser directly, with
 * buffers small enough to overflow.
 */
#include "system/Krucredentials.h"

#include "com/BStr.h"
#include "TestLogons.h"
#include "foundation/kruCoreExceptions.h"
#include "win32/Credentials.h"
#include "win32/Handles.h"
#include "win32/MessageBox.h"

#include <optional>
#include <string>
#include <thread>

using namespace Nkruaf;
using rtl::WideString;

namespace {

using namespace logontest;

TEST(IsAdministrator, AnswersForTheProcessTokensGroups)
{
    win32::AccountFacts manyGroups = kRoot;
    // Adds the 200 group ids from 100 to 299, so the answer must still be right when the token
    // carries a long list of groups.
    for (uint32_t gid = 100; gid < 300; ++gid)
        manyGroups.groups.emplace_back(gid, "g" + std::to_string(gid));
    const struct {
        const char* what;
        win32::AccountFacts self;
        bool administrator;
    } cases[] = {
        {"root", kRoot, true},
        {"root in 200 more groups", manyGroups, true},
        {"sudo member: Administrators for deny only", kSudoMember, false},
        {"plain user", kPlainUser, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case and gone before the next, so no case sees the accounts of the
        // one before.
        TestAccounts accounts(c.self);
        EXPECT_EQ(IsAdministrator(), c.administrator);
    }
}

TEST(UserImpersonation, ChecksPasswordsWithPam)
{
    TestAccounts accounts(kRoot);
    TestPam pam;
    // Read after TestAccounts is in place, so this is the name of the account under test.
    const std::u16string self = UserName();
    const std::u16string computer = ComputerName();
    // A dot or this computer's name as the domain means a local account, in either notation.
    // Another domain, or an empty one before the backslash, is refused even though the password is
    // right for bob.
    const struct {
        std::u16string userName;
        const char16_t* password;
        bool valid;
    } cases[] = {
        {u"bob", u"s3cret", true},
        {u"bob", u"wrong", false},
        {u".\\bob", u"s3cret", true},
        {computer + u"\\bob", u"s3cret", true},
        {computer + u"\\bob", u"wrong", false},
        {u"bob@" + computer, u"s3cret", true},
        {u"bob@" + computer, u"wrong", false},
        {u"ELSEWHERE\\bob", u"s3cret", false},
        {u"nobody-here", u"s3cret", false},
        {u"\\bob", u"s3cret", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::detail::utf16ToUtf8(c.userName));
        EXPECT_EQ(ValidateCredentials(WideString(c.userName), c.password), c.valid);
        EXPECT_EQ(UserName(), self) << "the check's impersonation ends with it";
    }
    // This overload takes the domain first. An empty domain still has the password checked here,
    // unlike LogOn() with an empty domain in the next test, which accepts a wrong one.
    EXPECT_FALSE(ValidateCredentials(u"", u"bob", u"wrong"));
    EXPECT_TRUE(ValidateCredentials(u"", u"bob", u"s3cret"));
}

TEST(UserImpersonation, ActsAsTheUserOnThisThreadUntilLogOff)
{
    IsAdministrator(); // makes the SID heaps, which live on, before the leak check starts
    TestAccounts accounts(kPlainUser);
    TestPam pam;
    const std::u16string self = UserName();
    // The baseline for the leak checks: one more handle is expected while a logon is active, and
    // exactly this number once the object is gone.
    const size_t handles = win32::OpenHandleCount();
    {
        TKRUUserImpersonation logon;
        ASSERT_TRUE(logon.LogOn(u"root", u"s3cret", u"."));
        EXPECT_EQ(UserName(), u"root");
        EXPECT_TRUE(IsAdministrator()) << "answers for the impersonated user";
        // A new thread starts with the process's own identity, a plain user here, while this
        // thread still acts as root.
        std::thread([] { EXPECT_FALSE(IsAdministrator()); }).join();

        const win32::HANDLE first = logon.Token;
        // Logging on again without logging off first must replace the identity and the token, not
        // stack a second one on top.
        ASSERT_TRUE(logon.LogOn(u"ann", u"s3cret", u"."));
        EXPECT_NE(logon.Token, first);
        EXPECT_EQ(UserName(), u"ann");
        EXPECT_FALSE(IsAdministrator());
        EXPECT_EQ(win32::OpenHandleCount(), handles + 1) << "the first token is closed";

        EXPECT_FALSE(logon.LogOn(u"ann", u"wrong", u"."));
        EXPECT_EQ(logon.Token, nullptr);
        EXPECT_EQ(UserName(), self) << "the failed logon logged the previous one off";

        // Without a domain the credentials are only for outgoing
        // connections: nothing is checked and the process's identity stays.
        ASSERT_TRUE(logon.LogOn(u"ann", u"wrong", u""));
        EXPECT_EQ(UserName(), u"bob");
    }
    // The block above has ended, so the destructor has already run and must have closed the last
    // token.
    EXPECT_EQ(win32::OpenHandleCount(), handles);

    TKRUUserImpersonation logon;
    try {
        logon.LogOn(u"", u"s3cret", u".");
        FAIL() << "an empty user name was taken";
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"Username required");
    }
}

TEST(ValidateCredentials, RefusesOverlongTexts)
{
    // The limits are inclusive: 513 and 256 characters pass the length check and merely fail as
    // credentials, giving false, while 514 and 257 throw. Each throwing call has just one overlong
    // text, so the message shows which check fired.
    const WideString longest(std::u16string(513, u'u'));
    const WideString tooLong(std::u16string(514, u'u'));
    const WideString longestPassword(std::u16string(256, u'p'));
    const WideString tooLongPassword(std::u16string(257, u'p'));
    EXPECT_FALSE(ValidateCredentials(longest, longestPassword));
    try {
        ValidateCredentials(tooLong, u"p");
        FAIL();
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"Username exceeds maximum length of 513 characters");
    }
    try {
        ValidateCredentials(u"", u"bob", tooLongPassword);
        FAIL();
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, u"Password exceeds maximum length of 256 characters");
    }
}

// Answers the credentials dialog as scripted and records what it was shown.
struct ScriptedDialog : win32::ModalInteraction {
    // Registers its own address for the whole process, so only one may be active at a time and it
    // must stay where it was built. The destructor sets the registration to null and does not
    // bring back an earlier one.
    explicit ScriptedDialog(win32::DWORD answer) : answer(answer) { win32::SetModalInteraction(this); }
    ~ScriptedDialog() override { win32::SetModalInteraction(nullptr); }
    int messageBox(const win32::MessageBoxRequest&) override { return win32::IDOK; }
    void beep(win32::UINT) override {}
    win32::DWORD promptForCredentials(win32::CredentialsRequest& request) override
    {
        // Caption and message are copied into strings of their own, because the tests read them
        // after the prompt has returned.
        caption = request.caption;
        message = request.message;
        shown = request;
        ++calls;
        // Filled in whatever the answer is, so a cancelled or failed prompt also has typed text at
        // hand, and a test can tell that it was not passed on.
        request.userName = u"DOMAIN\\typed";
        request.password = u"typed-password";
        return answer;
    }
    win32::DWORD answer;
    win32::CredentialsRequest shown {}; // its views are dangling once the prompt returns
    std::u16string caption;
    std::u16string message;
    int calls = 0;
};

// Owns two BSTRs. The prompt gets the addresses of the pointers and may put new strings there, so
// the destructor frees whatever they hold at the end. Do not copy an object of this type: both
// copies would free the same strings.
struct Strings {
    Strings(const char16_t* user, const char16_t* password)
        : user(com::SysAllocString(user)), password(com::SysAllocString(password))
    {
    }
    ~Strings()
    {
        com::SysFreeString(user);
        com::SysFreeString(password);
    }
    int Prompt(const WideString& caption, const WideString& message, win32::DWORD flags = 0)
    {
        return PromptForCredentials(caption, message, &user, &password, flags);
    }
    char16_t* user;
    char16_t* password;
};

TEST(PromptForCredentials, HandsBackWhatWasTyped)
{
    ScriptedDialog dialog(win32::NO_ERROR);
    Strings strings(u"ann", u"old");
    EXPECT_EQ(strings.Prompt(u"Log on", u"Who are you?", win32::CREDUI_FLAGS_DO_NOT_PERSIST), 0);
    EXPECT_EQ(std::u16string(strings.user), u"DOMAIN\\typed");
    EXPECT_EQ(std::u16string(strings.password), u"typed-password");
    EXPECT_EQ(dialog.caption, u"Log on");
    EXPECT_EQ(dialog.message, u"Who are you?");
    // The texts passed in reach the dialog as its initial values, and the assertions above show
    // that the typed ones then replace them.
    EXPECT_EQ(dialog.shown.userName, u"ann");
    EXPECT_EQ(dialog.shown.password, u"old");
    EXPECT_EQ(dialog.shown.flags, win32::CREDUI_FLAGS_DO_NOT_PERSIST);
}

TEST(PromptForCredentials, OtherOutcomesLeaveTheStringsAlone)
{
    // The result is 2 when the user cancels and 3 for the other failures here. In the last two
    // rows the dialog would answer with success, but the flags are refused first, so it is called
    // 0 times.
    const struct {
        const char* what;
        std::optional<win32::DWORD> dialogAnswer; // none: no dialog service
        win32::DWORD flags;
        int result;
        int dialogCalls;
    } cases[] = {
        {"cancelled", win32::ERROR_CANCELLED, 0, 2, 1},
        {"no dialog on this system", std::nullopt, 0, 3, 0},
        {"dialog failed", win32::ERROR_NOT_SUPPORTED, 0, 3, 1},
        {"contradicting flags", win32::NO_ERROR,
         win32::CREDUI_FLAGS_PERSIST | win32::CREDUI_FLAGS_DO_NOT_PERSIST, 3, 0},
        {"unknown flag", win32::NO_ERROR, 0x80000000, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built in place only when the row has an answer, and destroyed at the end of each turn.
        // The row without one therefore runs with no dialog registered.
        std::optional<ScriptedDialog> dialog;
        if (c.dialogAnswer)
            dialog.emplace(*c.dialogAnswer);
        Strings strings(u"ann", u"old");
        EXPECT_EQ(strings.Prompt(u"Log on", u"Who?", c.flags), c.result);
        EXPECT_EQ(std::u16string(strings.user), u"ann");
        EXPECT_EQ(std::u16string(strings.password), u"old");
        EXPECT_EQ(dialog ? dialog->calls : 0, c.dialogCalls);
    }
}

TEST(PromptForCredentials, RefusesBadArgumentsBeforeAnyDialog)
{
    ScriptedDialog dialog(win32::NO_ERROR);
    const struct {
        const char16_t* caption;
        const char16_t* message;
        std::u16string user;
        std::u16string password;
        const char16_t* error; // null: accepted
    } cases[] = {
        {u"", u"m", u"u", u"p", u"Caption cannot be blank"},
        {u"c", u"", u"u", u"p", u"Message cannot be blank"},
        {u"c", u"m", std::u16string(514, u'u'), u"p", u"Username exceeds maximum length of 513 characters"},
        {u"c", u"m", u"u", std::u16string(257, u'p'), u"Password exceeds maximum length of 256 characters"},
        {u"c", u"m", std::u16string(513, u'u'), std::u16string(256, u'p'), nullptr},
    };
    for (const auto& c : cases) {
        Strings strings(c.user.c_str(), c.password.c_str());
        // One dialog serves all rows, so its count is remembered before each call; a refused call
        // must leave it unchanged.
        const int calls = dialog.calls;
        try {
            strings.Prompt(c.caption, c.message);
            // Reached only if nothing was thrown, so a row that names an error fails here. Only
            // the last row, with both texts exactly at their limits, should get this far.
            EXPECT_EQ(c.error, nullptr);
            EXPECT_EQ(dialog.shown.userName, c.user);
            EXPECT_EQ(dialog.shown.password, c.password);
        } catch (const EKRUException& e) {
            // Stops the test before the comparison below could build a string from a null pointer.
            ASSERT_NE(c.error, nullptr);
            EXPECT_EQ(e.Message, c.error);
            EXPECT_EQ(dialog.calls, calls);
        }
    }

    Strings strings(u"u", u"p");
    const struct {
        char16_t** user;
        char16_t** password;
        const char16_t* error;
    } nulls[] = {
        {nullptr, &strings.password, u"Parameter 'userName' cannot be NULL"},
        {&strings.user, nullptr, u"Parameter 'password' cannot be NULL"},
    };
    for (const auto& c : nulls) {
        try {
            // Called directly, because Strings::Prompt() passes the addresses of its own members
            // and so cannot pass null.
            PromptForCredentials(u"c", u"m", c.user, c.password, 0);
            ADD_FAILURE() << "accepted";
        } catch (const EKRUException& e) {
            EXPECT_EQ(e.Message, c.error);
        }
    }
}

TEST(CredUIParseUserName, SplitsBothForms)
{
    // The domain stands before a backslash but after an @, and may be missing altogether. An empty
    // part on either side of the separator or a second backslash makes the name invalid.
    const struct {
        const char16_t* name;
        win32::DWORD result;
        const char16_t* user;
        const char16_t* domain;
    } cases[] = {
        {u"CORP\\ann", win32::NO_ERROR, u"ann", u"CORP"},
        {u"ann@corp.ex", win32::NO_ERROR, u"ann", u"corp.ex"},
        {u"ann", win32::NO_ERROR, u"ann", u""},
        {u"", win32::ERROR_INVALID_ACCOUNT_NAME, nullptr, nullptr},
        {u"\\ann", win32::ERROR_INVALID_ACCOUNT_NAME, nullptr, nullptr},
        {u"CORP\\", win32::ERROR_INVALID_ACCOUNT_NAME, nullptr, nullptr},
        {u"a\\b\\c", win32::ERROR_INVALID_ACCOUNT_NAME, nullptr, nullptr},
        {u"ann@", win32::ERROR_INVALID_ACCOUNT_NAME, nullptr, nullptr},
        {u"@corp", win32::ERROR_INVALID_ACCOUNT_NAME, nullptr, nullptr},
        {u"CORP\\annabelle", win32::ERROR_INSUFFICIENT_BUFFER, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::detail::utf16ToUtf8(c.name));
        // Nine units hold eight characters and the terminator. CORP and corp.ex fit, but annabelle
        // has nine letters and would need ten units, hence the insufficient buffer result.
        char16_t user[9] = {};
        char16_t domain[9] = {};
        EXPECT_EQ(win32::CredUIParseUserNameW(c.name, user, 9, domain, 9), c.result);
        // A null user marks the rows that fail; for those only the result code is compared.
        if (c.user) {
            EXPECT_EQ(std::u16string(user), c.user);
            EXPECT_EQ(std::u16string(domain), c.domain);
        }
    }
}

} // namespace
