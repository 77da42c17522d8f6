/*
 * Sends real echo requests to loopback addresses and checks what the ping reports through its
 * three events. Each Outcome is attached to a ping before Execute, collects whatever the events
 * deliver, and is judged after Execute returns. Where the machine does not permit such pings the
 * tests skip instead of failing. The cases without a route and without an answer run in a private
 * network on a thread of their own. The remaining tests need no answer: they check refused hints
 * and addresses, and how one reply object takes over another.
 */
#include "system/Kruping.h"

#include "foundation/kruCoreExceptions.h"
#include "testsupport/PrivateNetwork.h"
#include "win32/Modules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

using namespace Nkruaf;
using rtl::UnicodeString;

namespace {

// The ping binds Winsock and the ICMP functions from the stand-in libraries.
class StandInNetworkLibraries : public ::testing::Environment {
public:
    void SetUp() override
    {
        // For "icmp" this maps the module name to libicmp.so in the library folder. The
        // constructor widens the name character by character, which suits plain ASCII names.
        for (const char* name : {"ws2_32", "icmp", "iphlpapi"})
            win32::SetModulePath(std::u16string(name, name + std::char_traits<char>::length(name)),
                                 std::string(RINGSIFT_SYSTEM_DLL_DIR) + "/lib" + name + ".so");
    }
};
// GoogleTest takes ownership of the environment, so nothing deletes it here. Initialising this
// constant registers it before the tests start.
const auto* const standIns = ::testing::AddGlobalTestEnvironment(new StandInNetworkLibraries);

// Records what a ping reported.
struct Outcome {
    void Reply(TKRUPing*, TKRUBaseEchoReply* reply)
    {
        replied = true;
        version = reply->IPVersion;
        address = reply->Address;
        data = reply->Data;
        status = reply->GetStatus();
        statusText = reply->GetStatusString();
        // Only an IPv4 reply fills echoedBytes; for another kind it stays -1.
        if (auto* v4 = dynamic_cast<TKRUIPv4EchoReply*>(reply))
            echoedBytes = v4->Reply->DataSize;
    }
    void Timeout(TKRUPing*, TKRUIPVersion, const UnicodeString& source, const UnicodeString& destination)
    {
        timedOut = true;
        timeoutTexts = source + u"|" + destination;
    }
    void Error(TKRUPing*, int code) { error = code; }

    // The handlers keep this object's address, so the outcome must stay in place while the ping
    // can report.
    void Attach(TKRUPing& ping)
    {
        ping.OnReply = TKRUPingReplyEvent::Bind<&Outcome::Reply>(this);
        ping.OnTimeout = TKRUPingTimeoutEvent::Bind<&Outcome::Timeout>(this);
        ping.OnError = TKRUPingErrorEvent::Bind<&Outcome::Error>(this);
    }

    bool replied = false;
    bool timedOut = false;
    // Empty means that no error was reported, which a plain number could not tell from code 0.
    std::optional<int> error;
    TKRUIPVersion version = ipv4;
    UnicodeString address, data, timeoutTexts, statusText;
    // Starts with a value other than IP_SUCCESS, so a reply that never came cannot pass for a good
    // one.
    win32::DWORD status = ~0u;
    int echoedBytes = -1;
};

// Pings, skipping the test where this machine may open no ICMP socket of
// the family.
#define PING_OR_SKIP(call)                                                  \
    try {                                                                    \
        call;                                                                \
    } catch (const EKRUWin32Exception& e) {                                  \
        GTEST_SKIP() << "no ICMP socket here: " << e.Message.ToUtf8();       \
    }

TEST(PingTest, LoopbackAnswersWithThePaddedPayload)
{
    // Data shorter than 32 characters is filled up with spaces, so "call" gets 28 of them; 40
    // characters go out uncut. The echoed size is one more than the characters sent: 33 or 41.
    struct Case {
        std::u16string data;
        std::u16string sent;
        int echoed;
    } cases[] = {
        {u"", std::u16string(32, u' '), 33},
        {u"call", u"call" + std::u16string(28, u' '), 33},
        {std::u16string(40, u'x'), std::u16string(40, u'x'), 41},
    };
    for (const Case& c : cases) {
        // A fresh ping and outcome for each case keep an earlier reply from satisfying the checks.
        TKRUPing ping;
        Outcome outcome;
        outcome.Attach(ping);
        bool answered = false;
        // The macro's skip returns from the enclosing function, so it has to stand in the test
        // body itself.
        PING_OR_SKIP(answered = ping.Execute(u"127.0.0.1", c.data));
        EXPECT_TRUE(answered);
        ASSERT_TRUE(outcome.replied);
        EXPECT_EQ(outcome.address, UnicodeString(u"127.0.0.1"));
        EXPECT_EQ(outcome.data.str(), c.sent);
        EXPECT_EQ(outcome.status, win32::IP_SUCCESS);
        EXPECT_EQ(outcome.echoedBytes, c.echoed);
    }
}

TEST(PingTest, LoopbackOverIPv6)
{
    TKRUPing ping;
    Outcome outcome;
    outcome.Attach(ping);
    bool answered = false;
    // Both an exception and a missing answer skip the test, since a machine may have no IPv6
    // loopback.
    try {
        answered = ping.Execute(u"::1");
    } catch (const EKRUException& e) {
        GTEST_SKIP() << "no IPv6 loopback ping here: " << e.Message.ToUtf8();
    }
    if (!answered)
        GTEST_SKIP() << "::1 did not answer";
    // The outcome starts with ipv4, so this value can only have come from the reply.
    EXPECT_EQ(outcome.version, ipv6);
    EXPECT_EQ(outcome.address, UnicodeString(u"::1"));
}

TEST(PingTest, HintsAndAddressesThatCannotBeUsed)
{
    TKRUPing ping;
    ping.SetPingHints(TKRUPingHints() << phIPv4Only << phNumericHost);
    // The two family hints exclude each other. The refused call must leave the earlier hints in
    // force, as the next check shows.
    EXPECT_THROW(ping.SetPingHints(TKRUPingHints() << phIPv4Only << phIPv6Only), rtl::Exception);
    EXPECT_EQ(ping.GetPingHints(), TKRUPingHints() << phIPv4Only << phNumericHost);

    // With the IPv4 and numeric hints set, an IPv6 address and a host name are both refused as
    // destination. In the third case the destination is usable, so the message names the source.
    struct Case {
        const char16_t* source;
        const char16_t* destination;
        const char16_t* message;
    } cases[] = {
        {u"", u"::1", u"Invalid destination address: '::1'"},
        {u"", u"no.such.host.invalid", u"Invalid destination address: 'no.such.host.invalid'"},
        {u"::1", u"127.0.0.1", u"Invalid source address: '::1'"},
    };
    for (const Case& c : cases) {
        try {
            ping.Execute(c.source, c.destination, u"");
            ADD_FAILURE() << "no exception";
        } catch (const EKRUPingException& e) {
            EXPECT_EQ(e.Message, UnicodeString(c.message));
        }
    }
    // Even without hints, an IPv6 source does not go with an IPv4 destination, and again the
    // source is blamed.
    ping.SetPingHints({});
    try {
        ping.Execute(u"::1", u"127.0.0.1", u"");
        ADD_FAILURE() << "no exception";
    } catch (const EKRUPingException& e) {
        EXPECT_EQ(e.Message, UnicodeString(u"Invalid source address: '::1'"));
    }
}

// In a network of its own: a destination without a route fails, and a
// loopback that ignores echo requests lets the ping time out.
TEST(PingTest, NoRouteAndNoAnswerInAPrivateNetwork)
{
    // The two answers start as true, so the later checks for false fail if a ping was never made.
    struct Result {
        bool entered = false, ignoring = false, unreachableAnswered = true, silentAnswered = true;
        Outcome unreachable, silent;
        std::string failure;
    } result;
    // Skips and fatal assertions inside the lambda would leave only the lambda. The thread
    // therefore just records into result, which the test reads after join.
    std::thread([&] {
        result.entered = testsupport::EnterPrivateNetwork();
        if (!result.entered)
            return;
        // An exception that escaped the thread's function would end the whole program, so its text
        // is carried out instead.
        try {
            TKRUPing ping;
            ping.Timeout = 300;
            result.unreachable.Attach(ping);
            result.unreachableAnswered = ping.Execute(u"192.0.2.1"); // TEST-NET-1
            result.ignoring = testsupport::IgnoreEchoRequests();
            // If echo requests are still answered, the second ping could not time out, so it is
            // not tried.
            if (!result.ignoring)
                return;
            TKRUPing silentPing;
            silentPing.Timeout = 300;
            result.silent.Attach(silentPing);
            result.silentAnswered = silentPing.Execute(u"127.0.0.1", u"call");
        } catch (const rtl::Exception& e) {
            result.failure = e.Message.ToUtf8();
        }
    }).join();
    if (!result.entered)
        GTEST_SKIP() << "no private network namespace here";
    if (!result.failure.empty())
        GTEST_SKIP() << "no ICMP socket here: " << result.failure;

    EXPECT_FALSE(result.unreachableAnswered);
    EXPECT_FALSE(result.unreachable.replied);
    ASSERT_TRUE(result.unreachable.error.has_value());
    // The failure must be something other than an expired wait, which sets it apart from the
    // silent case below.
    EXPECT_NE(*result.unreachable.error, int(win32::IP_REQ_TIMED_OUT));

    ASSERT_TRUE(result.ignoring);
    EXPECT_FALSE(result.silentAnswered);
    EXPECT_TRUE(result.silent.timedOut);
    EXPECT_EQ(result.silent.timeoutTexts, UnicodeString(u"|127.0.0.1"));
    // An expired wait is reported by the timeout event alone, not by the error event as well.
    EXPECT_FALSE(result.silent.error.has_value());
}

TEST(PingTest, ReplyAssignTakesTheRecordOnlyFromItsOwnKind)
{
    win32::ICMP_ECHO_REPLY v4Record{};
    v4Record.Status = win32::IP_DEST_HOST_UNREACHABLE;
    win32::ICMPV6_ECHO_REPLY v6Record{};
    TKRUIPv4EchoReply v4(u"10.0.0.1", u"a", &v4Record);
    TKRUIPv6EchoReply v6(u"fe80::1", u"b", &v6Record);
    // Across kinds the version, address and data are taken over, but the object keeps its own
    // record pointer.
    v4.Assign(&v6);
    EXPECT_EQ(v4.IPVersion, ipv6);
    EXPECT_EQ(v4.Address, UnicodeString(u"fe80::1"));
    EXPECT_EQ(v4.Data, UnicodeString(u"b"));
    EXPECT_EQ(v4.Reply, &v4Record);
    EXPECT_FALSE(v4.GetStatusString().IsEmpty());
    TKRUIPv4EchoReply other(u"10.0.0.2", u"c", nullptr);
    // The source now says ipv6 yet is still an IPv4 reply object. Its record is taken, so the
    // object's class decides and not its IPVersion.
    other.Assign(&v4);
    EXPECT_EQ(other.Reply, &v4Record);
    // Assigning null changes nothing; the address taken over before is still there.
    other.Assign(nullptr);
    EXPECT_EQ(other.Address, UnicodeString(u"fe80::1"));
}

} // namespace
