/*
 * Checks impersonation that is begun and ended per thread, with the logon tokens shared through
 * one store for the process. Begins with the same credentials get the same token, and the cached
 * tokens are closed together once the last outstanding begin has been ended. The tests follow this
 * through the current user name, the number of cached tokens and the number of open handles.
 */
#include "system/Kruimpersonation.h"

#include "TestLogons.h"
#include "foundation/kruCoreExceptions.h"
#include "system/Krucredentials.h"
#include "win32/Handles.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

using namespace Nkruaf;
using namespace logontest;

namespace {

TKRUImpersonationStore& Store()
{
    return TKRUImpersonationStore::Instance();
}

class ThreadImpersonation : public ::testing::Test {
protected:
    TestAccounts accounts {kPlainUser};
    TestPam pam;
    const std::u16string self = UserName();
    // Members are initialised in the order declared, so this baseline is taken after the accounts
    // and the PAM setup and includes whatever handles they opened.
    const size_t handles = win32::OpenHandleCount();
};

TEST_F(ThreadImpersonation, ThreadsShareOneLogonPerCredentials)
{
    win32::HANDLE mine = nullptr;
    ASSERT_TRUE(ThreadBeginImpersonation(u"ann", u"s3cret", u".", &mine));
    EXPECT_EQ(UserName(), u"ann");
    win32::HANDLE theirs = nullptr;
    std::thread([&] {
        EXPECT_TRUE(ThreadBeginImpersonation(u"ann", u"s3cret", u".", &theirs));
        EXPECT_EQ(UserName(), u"ann");
        ThreadEndImpersonation();
        EXPECT_EQ(UserName(), self);
    }).join();
    EXPECT_EQ(theirs, mine);
    EXPECT_EQ(Store().CachedTokenCount(), 1u) << "one end of two leaves the cache";
    // Two begins cost one handle, since both threads were given the same token.
    EXPECT_EQ(win32::OpenHandleCount(), handles + 1);

    // Another password is another key; a wrong one is not cached and
    // leaves the right one's entry alone.
    EXPECT_FALSE(ThreadBeginImpersonation(u"ann", u"wrong", u".", nullptr));
    EXPECT_EQ(UserName(), u"ann") << "the failed begin did not touch this thread";
    EXPECT_EQ(Store().CachedTokenCount(), 1u);
    ASSERT_TRUE(ThreadBeginImpersonation(u"root", u"s3cret", u".", nullptr));
    EXPECT_EQ(Store().CachedTokenCount(), 2u);

    // Two begins are outstanding, ann's and root's. The first end leaves one, and both tokens stay
    // cached; the second leaves none, and both are closed.
    ThreadEndImpersonation();
    EXPECT_EQ(Store().CachedTokenCount(), 2u);
    ThreadEndImpersonation();
    EXPECT_EQ(Store().CachedTokenCount(), 0u) << "the last end closes every token";
    EXPECT_EQ(win32::OpenHandleCount(), handles);
    EXPECT_EQ(UserName(), self);
}

TEST_F(ThreadImpersonation, EndWithoutOwnBeginDoesNothing)
{
    TKRUUserImpersonation other;
    // Puts this thread under another user without the store, so a wrong revert by
    // ThreadEndImpersonation would show in the user name.
    ASSERT_TRUE(other.LogOn(u"ann", u"s3cret", u"."));
    ThreadEndImpersonation();
    EXPECT_EQ(UserName(), u"ann") << "no revert for a begin this thread never made";

    // Another thread's begin lets neither this thread nor a third end it.
    std::promise<void> began;
    // The two promises hold the other thread between its begin and its end while the ends below
    // are tried.
    std::promise<void> done;
    std::thread beginner([&] {
        EXPECT_TRUE(ThreadBeginImpersonation(u"root", u"s3cret", u".", nullptr));
        began.set_value();
        done.get_future().wait();
        ThreadEndImpersonation();
    });
    began.get_future().wait();
    ThreadEndImpersonation();
    EXPECT_EQ(UserName(), u"ann");
    std::thread([] { ThreadEndImpersonation(); }).join();
    // Still cached, so neither foreign end was counted against the beginner's begin.
    EXPECT_EQ(Store().CachedTokenCount(), 1u);
    done.set_value();
    beginner.join();
    EXPECT_EQ(Store().CachedTokenCount(), 0u);
}

// The failed begin closes the token it logged on with: it must not hand it out.
TEST_F(ThreadImpersonation, FailedBeginHandsOutNoToken)
{
    const std::string standIn = win32::GetModulePath(u"advapi32");
    win32::SetModulePath(u"advapi32", RINGSIFT_STUB_ADVAPI32); // logs on with a handle that is no token
    // Preset to a value that is not null, so the null expected below must have been written by the
    // failed call.
    win32::HANDLE token = &token;
    EXPECT_FALSE(ThreadBeginImpersonation(u"ann", u"s3cret", u".", &token));
    // Put back before the checks; the EXPECT above does not leave the test on failure, so this
    // line is still reached.
    win32::SetModulePath(u"advapi32", standIn);
    EXPECT_EQ(token, nullptr);
    EXPECT_EQ(Store().CachedTokenCount(), 0u);
    EXPECT_EQ(win32::OpenHandleCount(), handles);
    EXPECT_EQ(UserName(), self);
}

TEST_F(ThreadImpersonation, ScopedGuardEndsWhatItBegan)
{
    {
        // A guard whose begin failed has nothing to end, and its destructor must leave the store's
        // count alone.
        TKRUScopedThreadImpersonation failed(u"ann", u"wrong", u".", nullptr);
        EXPECT_FALSE(failed.GetImpersonated());
    }
    EXPECT_EQ(Store().CachedTokenCount(), 0u);
    {
        win32::HANDLE token = nullptr;
        TKRUScopedThreadImpersonation guard(u"ann", u"s3cret", u".", &token);
        EXPECT_TRUE(guard.GetImpersonated());
        EXPECT_NE(token, nullptr);
        try {
            // The refusal must come before anything changes: the thread stays ann and the guard
            // stays active, so its destructor still ends the first begin.
            guard.Impersonate(u"root", u"s3cret", u".", nullptr);
            FAIL() << "a second impersonation was begun";
        } catch (const EKRUException& e) {
            EXPECT_EQ(e.Message, u"Impersonation is already active");
        }
        EXPECT_EQ(UserName(), u"ann");
        EXPECT_TRUE(guard.GetImpersonated());
    }
    EXPECT_EQ(UserName(), self);
    EXPECT_EQ(Store().CachedTokenCount(), 0u) << "a failed begin left no count raised";
    EXPECT_EQ(win32::OpenHandleCount(), handles);
}

} // namespace
