/*
 * Checks how a TKRUNetResourceCollection is filled from the model network and walked with First
 * and Next, and how the pieces beside it behave: an enumerator that reports items through an
 * event, a guard that owns an enumeration handle, and a tree of nodes with children. The fixture
 * builds one small network before each of its tests, and the expected outlines follow the order in
 * which domains, servers and shares are added there. Failures are injected by function name and
 * number of calls to let through, so those expectations also pin down the order of the WNet calls.
 */
#include "system/Krunetenumerator.h"

#include "OneLocalDrive.h"

#include "foundation/kruCoreExceptions.h"
#include "testsupport/RegistrySandbox.h"
#include "win32/Handles.h"
#include "win32/Heap.h"
#include "win32/NetworkModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Nkruaf;
using rtl::WideString;
using namespace win32;

namespace {

// Each node as "name: child, child".
std::vector<std::u16string> Outline(TKRUNetResourceCollection& collection)
{
    // The walk moves the collection's own cursor, so a position held by the caller is lost. A
    // child shows its local name if it has one, else its remote name; a node without children
    // gives "name:" alone.
    std::vector<std::u16string> lines;
    for (auto node = collection.First(); node; node = collection.Next()) {
        std::u16string line = node->first.RemoteName.str() + u":";
        for (const TKRUNetResourceInfo& child : node->second)
            line += u" " + (child.LocalName.IsEmpty() ? child.RemoteName.str() : child.LocalName.str());
        lines.push_back(line);
    }
    return lines;
}

class NetEnumeratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetNetworkModel();
        AddModelDomain(u"CALLS");
        AddModelDomain(u"EMPTY");
        AddModelServer(u"CALLS", u"LOGGER1");
        AddModelServer(u"CALLS", u"PRINTS");
        AddModelServer(u"CALLS", u"IDLE");
        AddModelShare({.server = u"LOGGER1", .name = u"Day"});
        AddModelShare({.server = u"LOGGER1", .name = u"Night"});
        AddModelShare({.server = u"PRINTS", .name = u"Laser", .type = RESOURCETYPE_PRINT});
        // The baselines are taken after the model is built, so TearDown measures what the test
        // body left behind and not what the setup itself holds.
        handlesBefore = OpenHandleCount();
        blocksBefore = GetMemoryCounters().liveGlobalBlocks;
    }
    void TearDown() override
    {
        // Collections and guards are locals of the test body and are gone by now, so a count above
        // the baseline means an enumeration handle or a global block was not given back.
        EXPECT_EQ(OpenHandleCount(), handlesBefore);
        EXPECT_EQ(GetMemoryCounters().liveGlobalBlocks, blocksBefore);
        ResetNetworkModel();
    }

    testsupport::RegistrySandbox registry;
    OneLocalDrive drives;
    size_t handlesBefore = 0;
    size_t blocksBefore = 0;
};

// A container becomes a node once it has a child to hold: EMPTY and IDLE appear as children but
// never as nodes. With rtAny that leaves the provider, CALLS, LOGGER1 and PRINTS, four nodes. With
// rtDisk the printer share is filtered out, so PRINTS loses its node but stays listed under CALLS,
// which leaves three.
TEST_F(NetEnumeratorTest, GlobalWalkBuildsANodePerContainer)
{
    const std::u16string provider = kModelNetworkProvider;
    struct Case {
        TKRUResourceType type;
        TKRUNetUsageTypes usage;
        std::vector<std::u16string> outline;
    } cases[] = {
        {rtAny, {}, {provider + u": CALLS EMPTY", u"CALLS: \\\\LOGGER1 \\\\PRINTS \\\\IDLE",
                     u"\\\\LOGGER1: \\\\LOGGER1\\Day \\\\LOGGER1\\Night", u"\\\\PRINTS: \\\\PRINTS\\Laser"}},
        // The usage filter does not apply to the global scope.
        {rtAny, TKRUNetUsageTypes() << nutAttached, {provider + u": CALLS EMPTY",
                                                     u"CALLS: \\\\LOGGER1 \\\\PRINTS \\\\IDLE",
                                                     u"\\\\LOGGER1: \\\\LOGGER1\\Day \\\\LOGGER1\\Night",
                                                     u"\\\\PRINTS: \\\\PRINTS\\Laser"}},
        {rtDisk, {}, {provider + u": CALLS EMPTY", u"CALLS: \\\\LOGGER1 \\\\PRINTS \\\\IDLE",
                      u"\\\\LOGGER1: \\\\LOGGER1\\Day \\\\LOGGER1\\Night"}},
    };
    // One collection serves all the cases, so each Refresh must replace the nodes of the one
    // before; appended nodes would break both the outline and the count.
    TKRUNetResourceCollection collection;
    for (const Case& c : cases) {
        EXPECT_TRUE(collection.Refresh(rsGlobalNet, c.type, c.usage));
        EXPECT_EQ(Outline(collection), c.outline);
        EXPECT_EQ(collection.GetCount(), int(c.outline.size()));
    }
}

// These scopes have no containers to descend into, so each connection is a node without children.
// The first connection updates the profile and has a drive letter; the second is temporary and has
// no local name, so it shows up as connected but not as remembered.
TEST_F(NetEnumeratorTest, ConnectedAndRememberedAreFlat)
{
    NetAddConnection(u"R:", u"\\\\logger1\\day", u"", u"", true, false, false);
    NetAddConnection(u"", u"\\\\logger1\\night", u"", u"", false, false, false);
    TKRUNetResourceCollection collection;
    EXPECT_TRUE(collection.Refresh(rsConnected, rtAny, TKRUNetUsageTypes() << nutConnectable));
    EXPECT_EQ(Outline(collection), (std::vector<std::u16string>{u"\\\\logger1\\day:", u"\\\\logger1\\night:"}));
    auto node = collection.First();
    EXPECT_EQ(node->first.LocalName, WideString(u"R:"));
    EXPECT_EQ(node->first.Scope, rsConnected);

    EXPECT_TRUE(collection.Refresh(rsRemembered, rtAny, {}));
    EXPECT_EQ(Outline(collection), (std::vector<std::u16string>{u"\\\\logger1\\day:"}));
    // Cancelling with the profile flag also removes the remembered entry. The Refresh that follows
    // still succeeds: an empty scope is a valid result, not a failure.
    NetCancelConnection(u"R:", true, false);
    NetCancelConnection(u"\\\\logger1\\night", false, false);
    EXPECT_TRUE(collection.Refresh(rsRemembered, rtAny, {}));
    EXPECT_EQ(collection.GetCount(), 0);
}

TEST_F(NetEnumeratorTest, IterationEndsAndStaysEnded)
{
    TKRUNetResourceCollection collection;
    EXPECT_FALSE(collection.First());
    EXPECT_FALSE(collection.Next());
    // Print resources give three nodes: the provider, CALLS and PRINTS. One First and two Next
    // calls therefore use them up, and further Next calls keep returning an empty handle until
    // First starts again.
    ASSERT_TRUE(collection.Refresh(rsGlobalNet, rtPrint, {}));
    ASSERT_EQ(collection.GetCount(), 3);
    EXPECT_TRUE(collection.First());
    EXPECT_TRUE(collection.Next());
    EXPECT_TRUE(collection.Next());
    EXPECT_FALSE(collection.Next());
    EXPECT_FALSE(collection.Next());
    // A node may be changed through its handle.
    collection.First()->second.Clear();
    // First is called afresh here, so the cleared child list is seen in the collection itself and
    // not just through the handle that changed it.
    EXPECT_EQ(collection.First()->second.Count(), 0u);
}

TEST_F(NetEnumeratorTest, ManySharesComeInSeveralReads)
{
    // The letter pair makes each name unique, as i / 26 stays below 12: i = 27 ends in "Bb". The
    // thirty repeated digits and the comment make the records long, so that they don't fit one
    // read.
    for (int i = 0; i < 300; ++i)
        AddModelShare({.server = u"IDLE",
                       .name = u"Recordings of line " + std::u16string(30, char16_t(u'0' + i % 10)) +
                               char16_t(u'A' + i / 26 % 26) + char16_t(u'a' + i % 26),
                       .comment = u"A day folder share of the call logger"});
    TKRUNetResourceCollection collection;
    ASSERT_TRUE(collection.Refresh(rsGlobalNet, rtDisk, {}));
    size_t shares = 0;
    // IDLE is a node in this test because it now has shares. If its node were missing, the count
    // would stay 0 and the check below would fail.
    for (auto node = collection.First(); node; node = collection.Next())
        if (node->first.RemoteName == WideString(u"\\\\IDLE"))
            shares = node->second.Count();
    EXPECT_EQ(shares, 300u);
    int reads = 0;
    for (const NetworkCall& call : RecordedNetworkCalls())
        reads += call.function == "WNetEnumResourceW";
    // Seven levels end with an empty read and four have records; the 300
    // shares need more than one read of their own.
    EXPECT_GE(reads, 7 + 4 + 2);
}

TEST_F(NetEnumeratorTest, FailuresOfALevel)
{
    TKRUNetResourceCollection collection;
    // Without a count of calls to let through, the very next open fails, which is the one for the
    // top level. Refresh reports this by returning false and does not raise.
    FailNextNetworkCall("WNetOpenEnumW", ERROR_NO_NETWORK);
    EXPECT_FALSE(collection.Refresh(rsGlobalNet, rtAny, {}));
    EXPECT_EQ(collection.GetCount(), 0);

    // A container that cannot be opened only lacks its children: the fourth
    // open is the first server's.
    FailNextNetworkCall("WNetOpenEnumW", ERROR_BAD_NETPATH, 3);
    EXPECT_TRUE(collection.Refresh(rsGlobalNet, rtAny, {}));
    // The opens go to the top level, the provider, CALLS and then LOGGER1. With LOGGER1 closed to
    // the walk, the provider, CALLS and PRINTS remain as nodes.
    EXPECT_EQ(collection.GetCount(), 3);

    // Unlike a failed open, a failed read or close raises, and the nodes built so far stay. The
    // walk goes down into a container before its level is finished, so the fourth read is the
    // first one of LOGGER1, when the provider and CALLS have nodes. The second close is that of
    // PRINTS, after LOGGER1 and PRINTS got theirs, which makes four.
    struct Case {
        const char* function;
        unsigned callsBefore;
        DWORD code;
        int nodesKept;
    } raising[] = {
        {"WNetEnumResourceW", 0, ERROR_MORE_DATA, 0},
        {"WNetEnumResourceW", 3, ERROR_INVALID_HANDLE, 2},
        {"WNetCloseEnum", 1, ERROR_NO_NETWORK, 4},
    };
    for (const Case& c : raising) {
        FailNextNetworkCall(c.function, c.code, c.callsBefore);
        try {
            collection.Refresh(rsGlobalNet, rtAny, {});
            // ADD_FAILURE does not leave the test, so the remaining rows still run.
            ADD_FAILURE() << c.function << " failure not raised";
        } catch (const EKRUNetworkError& error) {
            EXPECT_EQ(error.ErrorCode, c.code) << c.function;
        }
        EXPECT_EQ(collection.GetCount(), c.nodesKept) << c.function;
        EXPECT_TRUE(collection.First() || c.nodesKept == 0);
    }
}

// An item is reported before its own children, and its children before its next sibling: the
// printer share under PRINTS comes ahead of IDLE. LOGGER1 is reported although it has no print
// shares, since the type filter does not drop containers.
TEST_F(NetEnumeratorTest, EnumeratorReportsParentsFirst)
{
    struct Listener {
        void Item(TKRUNetworkEnumerator*, const TKRUNetResourceInfo* parent, const TKRUNetResourceInfo* item)
        {
            // A top-level item has no parent, so the pointer is null there and the line starts
            // with "-".
            seen.push_back((parent ? parent->RemoteName.str() : u"-") + u" > " + item->RemoteName.str());
        }
        std::vector<std::u16string> seen;
    } listener;
    TKRUNetworkEnumerator enumerator;
    enumerator.OnNewItem = TKRUNetNewItemEvent::Bind<&Listener::Item>(&listener);
    ASSERT_TRUE(enumerator.Enumerate(rsGlobalNet, rtPrint, {}));
    const std::u16string provider = kModelNetworkProvider;
    EXPECT_EQ(listener.seen, (std::vector<std::u16string>{
                                 u"- > " + provider, provider + u" > CALLS", u"CALLS > \\\\LOGGER1",
                                 u"CALLS > \\\\PRINTS", u"\\\\PRINTS > \\\\PRINTS\\Laser", u"CALLS > \\\\IDLE",
                                 provider + u" > EMPTY"}));
}

TEST_F(NetEnumeratorTest, GuardClosesWhatItHolds)
{
    TKRUNetOpenEnumGuard guard;
    ASSERT_EQ(WNetOpenEnumW(RESOURCE_CONNECTED, RESOURCETYPE_ANY, 0, nullptr, &guard), NO_ERROR);
    const HANDLE held = guard.Get();
    // Resetting to the handle already held must not close it, or the guard would go on holding a
    // dead handle.
    EXPECT_EQ(guard.Reset(held), DWORD(NO_ERROR));
    EXPECT_EQ(guard.Get(), held);
    FailNextNetworkCall("WNetCloseEnum", ERROR_NO_NETWORK);
    // A failing close comes back as a result code instead of an exception, and the guard lets go
    // of the handle either way.
    EXPECT_EQ(guard.Reset(nullptr), ERROR_NO_NETWORK);
    EXPECT_EQ(guard.Get(), nullptr);
    EXPECT_EQ(WNetCloseEnum(held), ERROR_INVALID_HANDLE); // closed all the same

    ASSERT_EQ(WNetOpenEnumW(RESOURCE_CONNECTED, RESOURCETYPE_ANY, 0, nullptr, &guard), NO_ERROR);
    // Release hands over ownership without closing, so the test has to close the handle itself to
    // satisfy the count in TearDown.
    const HANDLE released = guard.Release();
    EXPECT_EQ(guard.Get(), nullptr);
    EXPECT_EQ(WNetCloseEnum(released), NO_ERROR);
}

TEST(NetResourceTreeTest, RootsAndChildren)
{
    TKRUNetResources tree;
    TKRUNetResourceInfo a, b, c;
    a.RemoteName = u"a";
    b.RemoteName = u"b";
    c.RemoteName = u"c";
    tree.AddRoot(a);
    tree.AddRoot(a); // not unique by default: two nodes
    tree.AddChild(a, b);
    tree.AddChild(c, b); // c becomes a root
    ASSERT_EQ(tree.Nodes.size(), 3u);
    // With two equal roots, the child goes to the first match; the second stays empty.
    EXPECT_EQ(tree.Nodes[0].second.Count(), 1u);
    EXPECT_EQ(tree.Nodes[1].second.Count(), 0u);
    EXPECT_EQ(tree.Nodes[2].first, c);
    // Find looks at the nodes and not at their children: b exists twice as a child, yet is not
    // found.
    EXPECT_EQ(tree.Find(b), tree.Nodes.end());

    tree.UniqueRoots = true;
    EXPECT_THROW(tree.AddRoot(c), rtl::Exception);
    tree.Clear();
    EXPECT_TRUE(tree.Nodes.empty());
}

} // namespace
