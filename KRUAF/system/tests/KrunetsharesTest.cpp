/*
 * Checks the share, connection, open file and session functions against a model of this computer
 * and of one other server. Shares are read into a collection that keeps the network buffers alive
 * until its cache is freed, while the other three kinds are written into a queue supplied by the
 * caller. Failures differ in the same way: a share Refresh returns false, and the queue functions
 * raise EKRUNetworkError. The fixture compares the number of live network buffers before and after
 * each test, so a call that fails must release what it received as well.
 */
#include "system/Krunetshares.h"

#include "foundation/kruCoreExceptions.h"
#include "win32/Errors.h"
#include "win32/NetApiBuffer.h"
#include "win32/NetworkModel.h"
#include "win32/NetworkProvider.h"
#include "win32/SecurityDescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Nkruaf;
using rtl::WideString;
using namespace win32;

namespace {

// This computer with seven shares, and a logger server with visitors.
class NetSharesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetNetworkModel();
        AddModelDomain(u"CALLS");
        AddModelServer(u"CALLS", u"LOGGER1");
        // Shares without a server name belong to this computer. Their order matters, as the paging
        // test expects the names in exactly this order.
        AddModelShare({.name = u"ADMIN$", .comment = u"Remote Admin", .serverType = STYPE_DISKTREE | STYPE_SPECIAL,
                       .path = u"/"});
        AddModelShare({.name = u"IPC$", .comment = u"Remote IPC", .serverType = STYPE_IPC | STYPE_SPECIAL});
        AddModelShare({.name = u"Calls", .comment = u"Recordings", .password = u"pw", .path = u"/srv/calls",
                       .permissions = 0x7F, .maxUses = 10, .currentUses = 2});
        AddModelShare({.name = u"Laser", .type = RESOURCETYPE_PRINT});
        for (const char16_t* name : {u"Day1", u"Day2", u"Day3"})
            AddModelShare({.name = name});
        AddModelShare({.server = u"LOGGER1", .name = u"Recordings"});

        // DESK1 appears on two shares and Recordings has two clients, so a query by share and one
        // by computer give different pairs of records.
        AddModelServerConnection(u"LOGGER1", {.id = 1, .share = u"Recordings", .client = u"DESK1", .user = u"ann",
                                               .opens = 2, .time = 60});
        AddModelServerConnection(u"LOGGER1", {.id = 2, .share = u"Recordings", .client = u"DESK2", .user = u"bob"});
        AddModelServerConnection(u"LOGGER1", {.id = 3, .share = u"IPC$", .client = u"DESK1", .user = u"ann",
                                               .type = STYPE_IPC});
        // Users and folders are crossed on purpose: ann has a file in each folder and bob one in
        // D:\calls, so filtering by path and filtering by user select different files.
        AddModelOpenFile(u"LOGGER1", {.id = 7, .permissions = PERM_FILE_READ, .path = u"D:\\calls\\1.au",
                                       .user = u"ann"});
        AddModelOpenFile(u"LOGGER1", {.id = 8, .permissions = PERM_FILE_READ | PERM_FILE_WRITE, .locks = 1,
                                       .path = u"D:\\calls\\2.au", .user = u"bob"});
        AddModelOpenFile(u"LOGGER1", {.id = 9, .path = u"D:\\other\\x", .user = u"ann"});
        AddModelSession(u"LOGGER1", {.client = u"\\\\DESK1", .user = u"ann", .opens = 2, .time = 100,
                                      .idleTime = 5, .userFlags = 0, .clientType = u"Linux", .transport = u"tcp"});
        AddModelSession(u"LOGGER1", {.client = u"\\\\DESK2", .user = u"bob", .userFlags = SESS_GUEST});
        // Taken last, so that buffers held by the model itself do not count against the test.
        buffersBefore = GetNetApiBufferCounters().liveBuffers;
    }
    void TearDown() override
    {
        // A collection local to the test is destroyed before this runs and has to have freed its
        // pages by then.
        EXPECT_EQ(GetNetApiBufferCounters().liveBuffers, buffersBefore);
        ResetNetworkModel();
    }

    static int CallsOf(const char* function)
    {
        int calls = 0;
        for (const NetworkCall& call : RecordedNetworkCalls())
            calls += call.function == function;
        return calls;
    }

    size_t buffersBefore = 0;
};

TEST(ShareTypeTest, ConvertsBetweenWordAndSet)
{
    // The low part of the word is a base type and the two top bits are flags. A disk tree is base
    // type 0, so 0x80000000 alone means a special disk share, and 0x40000001 is a print queue with
    // the temporary flag. For 0x17 the set stays empty, and an empty set converts to 0, the same
    // word as a plain disk share.
    struct Case {
        DWORD word;
        TKRUShareType set;
        DWORD back;
    } cases[] = {
        {3, TKRUShareType() << stfIPC, 3},
        {0x80000000, TKRUShareType() << stfDiskTree << stfSpecial, 0x80000000},
        {0x40000001, TKRUShareType() << stfPrintQueue << stfTemporary, 0x40000001},
        {0x80000003, TKRUShareType() << stfIPC << stfSpecial, 0x80000003},
        {0x17, TKRUShareType(), 0}, // no known base type
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DWORDToShareType(c.word), c.set) << std::hex << c.word;
        EXPECT_EQ(ShareTypeToDWORD(c.set), c.back) << std::hex << c.word;
    }
    EXPECT_EQ(DWORDToShareAccessPermission(0x41), 0x41u);
    EXPECT_EQ(DWORDToSessionEstablished(SESS_NOENCRYPTION), seNoEncryption);
    EXPECT_EQ(SessionEstablishedToDWORD(seGuest), SESS_GUEST);
}

TEST_F(NetSharesTest, SharesComePageByPage)
{
    // Seven shares in pages of three need three calls, for 3, 3 and 1 shares. Each page stays in
    // its own buffer, which accounts for the three live buffers below.
    SetModelSharePageSize(3);
    TKRUNetShareCollection shares;
    ASSERT_TRUE(shares.Refresh());
    EXPECT_EQ(CallsOf("NetShareEnum"), 3);
    EXPECT_EQ(GetNetApiBufferCounters().liveBuffers, buffersBefore + 3);
    ASSERT_EQ(shares.GetCount(), 7);
    // Refresh does not place the cursor; Next finds nothing until First has been called.
    EXPECT_FALSE(shares.Next()); // not started

    std::vector<std::u16string> names;
    for (auto share = shares.First(); share; share = shares.Next())
        names.push_back(share->GetNetName().str());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"ADMIN$", u"IPC$", u"Calls", u"Laser", u"Day1", u"Day2", u"Day3"}));
    EXPECT_FALSE(shares.Next());

    auto admin = shares.First();
    EXPECT_EQ(admin->GetType(), TKRUShareType() << stfDiskTree << stfSpecial);
    EXPECT_EQ(ShareTypeToDWORD(admin->GetType()), 0x80000000u);
    // The share was added without a limit, and an unlimited number of uses is reported as the
    // largest DWORD.
    EXPECT_EQ(admin->GetMaxUses(), DWORD(-1));
    // The first step lands on IPC$ and the second on Calls, which is the share examined below.
    auto calls = shares.Next();
    calls = shares.Next();
    EXPECT_EQ(calls->GetRemark(), WideString(u"Recordings"));
    EXPECT_EQ(calls->GetPath(), WideString(u"/srv/calls"));
    EXPECT_EQ(calls->GetPassword(), WideString(u"pw"));
    EXPECT_EQ(calls->GetPermissions(), 0x7Fu);
    EXPECT_EQ(calls->GetMaxUses(), 10u);
    EXPECT_EQ(calls->GetCurrentUses(), 2u);
    EXPECT_EQ(calls->GetType(), TKRUShareType() << stfDiskTree);
    // This moves the cursor on to Laser, but the handle in calls still refers to its own share and
    // is used again right after.
    EXPECT_EQ(shares.Next()->GetType(), TKRUShareType() << stfPrintQueue);
    const PSECURITY_DESCRIPTOR descriptor = calls->GetSecurityDescriptor();
    ASSERT_NE(descriptor, nullptr);
    // A self-relative descriptor starts with a header of 20 bytes, so a greater length shows that
    // it has contents.
    EXPECT_GT(GetSecurityDescriptorLength(descriptor), 20u);

    // The page buffers are released here, so share handles and the descriptor obtained above must
    // not be read after this call.
    shares.FreeCache();
    EXPECT_EQ(shares.GetCount(), 0);
    EXPECT_EQ(GetNetApiBufferCounters().liveBuffers, buffersBefore);
}

TEST_F(NetSharesTest, RefreshFailures)
{
    TKRUNetShareCollection shares;
    shares.ServerName = u"\\\\nowhere";
    // An unknown server gives false and an empty collection, and no exception.
    EXPECT_FALSE(shares.Refresh());
    EXPECT_EQ(shares.GetCount(), 0);
    EXPECT_FALSE(shares.First());

    // The server name is accepted without leading backslashes and in lower case.
    shares.ServerName = u"logger1";
    ASSERT_TRUE(shares.Refresh());
    EXPECT_EQ(shares.GetCount(), 1);

    // A failing second page keeps the first.
    shares.ServerName = u"";
    SetModelSharePageSize(3);
    // One call is let through and the second fails. The three shares of the first page replace the
    // single share from before and stay readable although Refresh returns false, so a caller must
    // check the result to know that the list is incomplete.
    FailNextNetworkCall("NetShareEnum", ERROR_NO_NETWORK, 1);
    EXPECT_FALSE(shares.Refresh());
    EXPECT_EQ(shares.GetCount(), 3);
}

TEST_F(NetSharesTest, ShareWithoutAValidDescriptorHasNone)
{
    // A zeroed record has no descriptor at all. Next comes one with an unknown revision, which
    // must be treated as absent too. Once the revision is right, the address of the descriptor
    // inside the record is returned, not a copy, so it lives no longer than the record.
    SHARE_INFO_502 record{};
    EXPECT_EQ(TKRUNetShareInfo(&record).GetSecurityDescriptor(), nullptr);
    SECURITY_DESCRIPTOR_RELATIVE bad{9, 0, SE_SELF_RELATIVE, 0, 0, 0, 0};
    record.shi502_security_descriptor = &bad;
    EXPECT_EQ(TKRUNetShareInfo(&record).GetSecurityDescriptor(), nullptr);
    bad.Revision = SECURITY_DESCRIPTOR_REVISION;
    EXPECT_EQ(TKRUNetShareInfo(&record).GetSecurityDescriptor(), &bad);
}

TEST_F(NetSharesTest, ConnectionsToAShareOrFromAComputer)
{
    std::deque<TKRUConnectionInfo> connections;
    // What NetName holds depends on the question: asked about a share, it is the computer at the
    // other end; asked about a computer, it is the share.
    NetConnectionEnum(u"\\\\LOGGER1", u"Recordings", &connections);
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0].NetName, WideString(u"DESK1"));
    EXPECT_EQ(connections[0].UserName, WideString(u"ann"));
    EXPECT_EQ(connections[0].NumOpens, 2u);
    EXPECT_EQ(connections[0].Time, 60u);
    EXPECT_EQ(connections[1].Id, 2u);

    // The leading backslashes mark the qualifier as a computer name. The queue still holds two
    // records from before, and a count of 2 shows that it was replaced and not extended.
    NetConnectionEnum(u"LOGGER1", u"\\\\DESK1", &connections);
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0].NetName, WideString(u"Recordings"));
    EXPECT_EQ(connections[1].NetName, WideString(u"IPC$"));
    EXPECT_EQ(connections[1].Type, TKRUShareType() << stfIPC);
}

TEST_F(NetSharesTest, OpenFilesAndClosingThem)
{
    std::deque<TKRUFileInfo> files;
    // An empty path or user means no filter. The path matches as a prefix, both filters ignore
    // case, and given together they must both hold: the last row leaves just file 8.
    struct Case {
        const char16_t* basePath;
        const char16_t* user;
        std::vector<DWORD> ids;
    } cases[] = {
        {u"", u"", {7, 8, 9}},
        {u"D:\\calls", u"", {7, 8}},
        {u"", u"ANN", {7, 9}},
        {u"d:\\CALLS", u"bob", {8}},
    };
    for (const Case& c : cases) {
        NetFileEnum(u"LOGGER1", c.basePath, c.user, &files);
        std::vector<DWORD> ids;
        for (const TKRUFileInfo& file : files)
            ids.push_back(file.Id);
        EXPECT_EQ(ids, c.ids) << std::u16string(c.basePath).size();
    }
    NetFileEnum(u"LOGGER1", u"", u"bob", &files);
    ASSERT_EQ(files.size(), 1u);
    // A copy is taken because the queue is filled again below, which would invalidate a reference.
    // Close has no arguments, so the record must carry the server name along with its id.
    TKRUFileInfo file = files[0];
    EXPECT_EQ(file.ServerName, WideString(u"LOGGER1"));
    EXPECT_TRUE(file.Permissions.Contains(fpfRead));
    EXPECT_TRUE(file.Permissions.Contains(fpfWrite));
    EXPECT_FALSE(file.Permissions.Contains(fpfCreate));
    EXPECT_EQ(file.NumLocks, 1u);
    EXPECT_EQ(file.PathName, WideString(u"D:\\calls\\2.au"));

    file.Close();
    NetFileEnum(u"LOGGER1", u"", u"", &files);
    EXPECT_EQ(files.size(), 2u);
    try {
        // The record does not remember that it was closed; the second call reaches the server,
        // which no longer knows the id.
        file.Close();
        FAIL() << "closed twice";
    } catch (const EKRUNetworkError& error) {
        EXPECT_EQ(error.ErrorCode, NERR_FileIdNotFound);
    }
}

TEST_F(NetSharesTest, SessionsAndEndingThem)
{
    std::deque<TKRUNetworkSessionInfo> sessions;
    NetSessionEnum(u"LOGGER1", u"", u"", &sessions);
    ASSERT_EQ(sessions.size(), 2u);
    // This reference points into the queue and is valid until the next enumeration refills it.
    const TKRUNetworkSessionInfo& ann = sessions[0];
    EXPECT_EQ(ann.ServerName, WideString(u"LOGGER1"));
    EXPECT_EQ(ann.ClientName, WideString(u"\\\\DESK1"));
    EXPECT_EQ(ann.NumOpens, 2u);
    EXPECT_EQ(ann.Time, 100u);
    EXPECT_EQ(ann.IdleTime, 5u);
    EXPECT_EQ(ann.ClientType, WideString(u"Linux"));
    EXPECT_EQ(ann.Transport, WideString(u"tcp"));
    EXPECT_EQ(sessions[1].UserFlags, seGuest);
    // A default record already holds seGuest, so this value alone does not show that a record came
    // from a server.
    EXPECT_EQ(TKRUNetworkSessionInfo().UserFlags, seGuest);

    NetSessionEnum(u"LOGGER1", u"DESK2", u"", &sessions);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].UserName, WideString(u"bob"));

    // An empty user ends the sessions of this client whoever opened them. The client is given with
    // backslashes here and without them below, and both forms are accepted.
    NetSessionDelete(u"LOGGER1", u"\\\\DESK2", u"");
    NetSessionEnum(u"LOGGER1", u"", u"", &sessions);
    EXPECT_EQ(sessions.size(), 1u);
    try {
        NetSessionDelete(u"LOGGER1", u"DESK2", u"");
        FAIL() << "deleted twice";
    } catch (const EKRUNetworkError& error) {
        EXPECT_EQ(error.ErrorCode, NERR_ClientNameNotFound);
    }
}

TEST_F(NetSharesTest, EnumerationFailuresEmptyTheQueue)
{
    // Each queue starts with one element, so finding it empty afterwards proves that the failing
    // call cleared it and did not merely leave it alone.
    std::deque<TKRUConnectionInfo> connections(1);
    std::deque<TKRUFileInfo> files(1);
    std::deque<TKRUNetworkSessionInfo> sessions(1);
    // Even ERROR_MORE_DATA, which could accompany a partial result, is raised as an error here.
    FailNextNetworkCall("NetConnectionEnum", ERROR_MORE_DATA);
    EXPECT_THROW(NetConnectionEnum(u"LOGGER1", u"Recordings", &connections), EKRUNetworkError);
    EXPECT_TRUE(connections.empty());
    EXPECT_THROW(NetFileEnum(u"NOWHERE", u"", u"", &files), EKRUNetworkError);
    EXPECT_TRUE(files.empty());
    FailNextNetworkCall("NetSessionEnum", ERROR_ACCESS_DENIED);
    EXPECT_THROW(NetSessionEnum(u"", u"", u"", &sessions), EKRUNetworkError);
    EXPECT_TRUE(sessions.empty());

    // With no queue to fill, the functions return before they touch the network, so the number of
    // recorded calls must not change.
    const size_t calls = RecordedNetworkCalls().size();
    NetConnectionEnum(u"LOGGER1", u"Recordings", nullptr);
    NetFileEnum(u"LOGGER1", u"", u"", nullptr);
    NetSessionEnum(u"LOGGER1", u"", u"", nullptr);
    EXPECT_EQ(RecordedNetworkCalls().size(), calls);
}

} // namespace
