/*
 * Checks the functions and records around network connections: converting usage flags and
 * NETRESOURCE records, adding and cancelling connections, the dialogs, name lookups and connection
 * figures. Most tests make a connection in the model network, call the function under test, and
 * then look at the recorded call, the returned name or the code of the raised EKRUNetworkError.
 * Connections that update the profile also leave a trace in the registry sandbox, and mounted
 * network file systems appear as drives through OneLocalDrive. Tests connect with lower-case names
 * to servers and shares added in mixed or upper case, so they rely on the model ignoring case.
 */
#include "system/Krunetresources.h"

#include "OneLocalDrive.h"

#include "com/BStr.h"
#include "foundation/kruCoreExceptions.h"
#include "testsupport/RegistrySandbox.h"
#include "win32/Errors.h"
#include "win32/NetworkModel.h"
#include "win32/Registry.h"

#include <gtest/gtest.h>

#include <string>

using namespace Nkruaf;
using rtl::WideString;
using namespace win32;

namespace {

// A neighbourhood of one domain with a file server and a print server.
class NetResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetNetworkModel();
        AddModelDomain(u"CALLS");
        AddModelServer(u"CALLS", u"LOGGER1", u"Call logger");
        AddModelServer(u"CALLS", u"PRINTS");
        AddModelShare({.server = u"LOGGER1", .name = u"Recordings", .comment = u"Day folders"});
        AddModelShare({.server = u"LOGGER1", .name = u"Secret", .password = u"opensesame"});
        AddModelShare({.server = u"PRINTS", .name = u"Laser", .type = RESOURCETYPE_PRINT});
    }
    void TearDown() override { ResetNetworkModel(); }

    static NetworkCall LastCall()
    {
        // With nothing recorded, a default call is returned, so a test that expected a call fails
        // on its values instead of reading past an empty list.
        const auto calls = RecordedNetworkCalls();
        return calls.empty() ? NetworkCall{} : calls.back();
    }

    // The code of the EKRUNetworkError that action raises, 0 when none.
    template <typename Action>
    static DWORD NetworkErrorOf(Action action)
    {
        // Other exception types pass through and fail the test. A result of 0 equals NO_ERROR, so
        // comparing with a real error code also proves that something was raised.
        try {
            action();
        } catch (const EKRUNetworkError& error) {
            return error.ErrorCode;
        }
        return 0;
    }

    testsupport::RegistrySandbox registry;
    OneLocalDrive drives;
};

TEST(NetUsageTypeTest, ConvertsBetweenSetAndFlagWord)
{
    // The word is a sum of single bits: 0x1F is 1 + 2 + 4 + 8 + 0x10, one for each of the five set
    // members. In 0x80000009 the top bit has no member, so the set holds the members for 1 and 8
    // and converts back to 0x9. The word and the way back are therefore listed separately.
    struct Case {
        DWORD word;
        TKRUNetUsageTypes set;
        DWORD back;
    } cases[] = {
        {0x1F, TKRUNetUsageTypes() << nutConnectable << nutContainer << nutAttached << nutNoLocalDevice << nutSibling,
         0x1F},
        {0x2, TKRUNetUsageTypes() << nutContainer, 0x2},
        {0x10, TKRUNetUsageTypes() << nutAttached, 0x10},
        {0x4, TKRUNetUsageTypes() << nutNoLocalDevice, 0x4},
        {0x80000009, TKRUNetUsageTypes() << nutConnectable << nutSibling, 0x9}, // other bits drop
        {0, TKRUNetUsageTypes(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NetUsageTypeFromDWORD(c.word), c.set) << std::hex << c.word;
        EXPECT_EQ(NetUsageTypeToDWORD(c.set), c.back) << std::hex << c.word;
    }
}

TEST(NetResourceInfoTest, TakesRecordsAndHandsThemBack)
{
    // The byte E9 is an accented e in Windows-1252 and has to arrive as U+00E9, so the record must
    // be converted through the code page and not widened as UTF-8.
    char remote[] = "\\\\srv\\caf\xE9"; // Windows-1252
    NETRESOURCEA ansi{RESOURCE_CONNECTED, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, 0x13, nullptr, remote,
                      nullptr, nullptr};
    const TKRUNetResourceInfo info(ansi);
    EXPECT_EQ(info.Scope, rsConnected);
    EXPECT_EQ(info.Type, rtDisk);
    EXPECT_EQ(info.DisplayType, RESOURCEDISPLAYTYPE_SHARE);
    // The usage word 0x13 splits into 1 (connectable), 2 (container) and 0x10 (attached).
    EXPECT_EQ(info.Usage, TKRUNetUsageTypes() << nutConnectable << nutContainer << nutAttached);
    EXPECT_EQ(info.RemoteName, WideString(u"\\\\srv\\caf\u00E9"));
    EXPECT_TRUE(info.LocalName.IsEmpty());

    NETRESOURCEW out{};
    info.AssignToNETRESOURCEW(&out);
    // Empty strings are handed out as null pointers, the way the WNet functions mark an absent
    // field, and not as pointers to empty text.
    EXPECT_EQ(out.lpLocalName, nullptr);
    EXPECT_EQ(std::u16string(out.lpRemoteName), u"\\\\srv\\caf\u00E9");
    EXPECT_EQ(out.lpComment, nullptr);
    EXPECT_EQ(out.dwUsage, 0x13u);
    EXPECT_EQ(TKRUNetResourceInfo(out), info);
    info.AssignToNETRESOURCEW(nullptr); // does nothing

    // The copy differs in letter case alone, so this shows that records compare case-sensitively,
    // although the network model finds names without regard to case.
    TKRUNetResourceInfo other = info;
    other.RemoteName = u"\\\\SRV\\CAF\u00C9";
    EXPECT_NE(other, info);
    TKRUNetResourceInfo defaults;
    EXPECT_EQ(defaults.Scope, rsGlobalNet);
    EXPECT_EQ(defaults.Type, rtAny);
    EXPECT_EQ(defaults.Usage, TKRUNetUsageTypes() << nutConnectable);
    // Both sides are checked after the swap: the changed name moved one way and the default scope
    // the other, as the copied record had rsConnected.
    defaults.Swap(other);
    EXPECT_EQ(defaults.RemoteName, WideString(u"\\\\SRV\\CAF\u00C9"));
    EXPECT_EQ(other.Scope, rsGlobalNet);
}

// An empty user name means that the password is withheld too, even though each row passes "pw".
// Without a profile update the connection is marked CONNECT_TEMPORARY, so one of the two flags is
// present in each row.
TEST_F(NetResourcesTest, AddConnectionPassesCredentialsAndFlags)
{
    struct Case {
        const char16_t* user;
        bool updateProfile, interactive, prompt;
        DWORD flags;
        bool credentialsPassed;
    } cases[] = {
        {u"", false, false, false, CONNECT_TEMPORARY, false},
        {u"", true, true, false, CONNECT_UPDATE_PROFILE | CONNECT_INTERACTIVE, false},
        {u"operator", false, true, true, CONNECT_TEMPORARY | CONNECT_INTERACTIVE | CONNECT_PROMPT, true},
    };
    for (const Case& c : cases) {
        NetAddConnection(u"R:", u"\\\\logger1\\recordings", c.user, u"pw", c.updateProfile, c.interactive, c.prompt);
        // The call is fetched before the cancel below, so that the cancel cannot take its place as
        // the last one recorded.
        const NetworkCall call = LastCall();
        EXPECT_EQ(call.flags, c.flags);
        EXPECT_EQ(call.userGiven, c.credentialsPassed);
        EXPECT_EQ(call.passwordGiven, c.credentialsPassed);
        EXPECT_EQ(call.localName, u"R:");
        // R: has to be free again for the next row. Passing on the row's profile flag also removes
        // the entry that the second row stored.
        NetCancelConnection(u"R:", c.updateProfile, false);
    }
}

// Each row breaks one thing: an unknown server, an unknown share, a name without a share part, a
// malformed device, a printer port for a disk share, and a wrong password. The user name is given
// in all of them because the password is not passed on without one.
TEST_F(NetResourcesTest, ConnectionFailuresCarryTheProviderCode)
{
    struct Case {
        const char16_t* local;
        const char16_t* remote;
        const char16_t* password;
        DWORD code;
    } cases[] = {
        {u"R:", u"\\\\nobody\\recordings", u"", ERROR_BAD_NETPATH},
        {u"R:", u"\\\\logger1\\missing", u"", ERROR_BAD_NET_NAME},
        {u"R:", u"logger1", u"", ERROR_BAD_NET_NAME},
        {u"RR", u"\\\\logger1\\recordings", u"", ERROR_BAD_DEVICE},
        {u"LPT1", u"\\\\logger1\\recordings", u"", ERROR_BAD_DEVICE},
        {u"R:", u"\\\\logger1\\secret", u"wrong", ERROR_INVALID_PASSWORD},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetworkErrorOf([&] { NetAddConnection(c.local, c.remote, u"operator", c.password, false, false, false); }),
                  c.code)
            << std::u16string(c.remote).size();

    // The right password succeeds on the share that the last row could not open, and leaves R: in
    // use. The next attempt names it as "r:", so the check for a taken device must ignore case.
    NetAddConnection(u"R:", u"\\\\logger1\\secret", u"operator", u"opensesame", false, false, false);
    EXPECT_EQ(NetworkErrorOf([] { NetAddConnection(u"r:", u"\\\\logger1\\recordings", u"", u"", false, false, false); }),
              ERROR_ALREADY_ASSIGNED);
    // The counterpart of the LPT1 row above: a printer port is accepted once the share is a
    // printer.
    NetAddConnection(u"LPT2", u"\\\\prints\\laser", u"", u"", false, false, false);
    EXPECT_EQ(NetGetConnectionName(u"LPT2"), WideString(u"\\\\prints\\laser"));
    EXPECT_EQ(NetworkErrorOf([] { NetCancelConnection(u"S:", false, false); }), ERROR_NOT_CONNECTED);
}

// ERROR_EXTENDED_ERROR says that the provider has its own code and text, kept as the last network
// error. The raised exception must carry that code, 4711, in place of the general one, and the
// provider's text unchanged as its message.
TEST_F(NetResourcesTest, ExtendedErrorTakesTheProvidersCodeAndText)
{
    WNetSetLastErrorW(4711, u"The logger is asleep", u"Model network");
    FailNextNetworkCall("WNetAddConnection2W", ERROR_EXTENDED_ERROR);
    try {
        NetAddConnection(u"R:", u"\\\\logger1\\recordings", u"", u"", false, false, false);
        FAIL() << "no error raised";
    } catch (const EKRUNetworkError& error) {
        EXPECT_EQ(error.ErrorCode, 4711u);
        EXPECT_EQ(error.Message, rtl::UnicodeString(u"The logger is asleep"));
    }
}

// A connection that updates the profile is stored under the Network key, in a subkey named by the
// drive letter without its colon. The second connection is temporary, so T must have no subkey.
TEST_F(NetResourcesTest, ProfileConnectionsAreRememberedInTheUsersHive)
{
    NetAddConnection(u"R:", u"\\\\logger1\\recordings", u"operator", u"", true, false, false);
    NetAddConnection(u"T:", u"\\\\logger1\\recordings", u"", u"", false, false, false);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Network\\R", 0, KEY_READ, &key), ERROR_SUCCESS);
    char16_t text[64];
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueExW(key, u"RemotePath", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"\\\\logger1\\recordings");
    // The query overwrites size with the length of the value it read, so it is set back to the 128
    // bytes of the buffer before each further query. Otherwise a short value would limit the room
    // for the next one.
    size = sizeof text;
    ASSERT_EQ(RegQueryValueExW(key, u"UserName", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"operator");
    size = sizeof text;
    ASSERT_EQ(RegQueryValueExW(key, u"ProviderName", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), kModelNetworkProvider);
    RegCloseKey(key);
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"Network\\T", 0, KEY_READ, &key), ERROR_SUCCESS);

    // A later process knows the drive but is not connected to it.
    ResetNetworkModel();
    // After the model is reset the registry entry is still there, which gives a code of its own:
    // remembered but unavailable. Once the entry is cancelled the same lookup says not connected.
    EXPECT_EQ(NetworkErrorOf([] { NetGetConnectionName(u"R:"); }), ERROR_CONNECTION_UNAVAIL);
    NetCancelConnection(u"R:", true, false);
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"Network\\R", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(NetworkErrorOf([] { NetGetConnectionName(u"R:"); }), ERROR_NOT_CONNECTED);
}

TEST_F(NetResourcesTest, CancelWithOpenFilesNeedsForce)
{
    NetAddConnection(u"R:", u"\\\\logger1\\recordings", u"", u"", false, false, false);
    // The share is named in upper case here, while the connection was made in lower case; both
    // mean the same connection.
    SetModelConnectionOpenFiles(u"\\\\LOGGER1\\RECORDINGS", 2);
    EXPECT_EQ(NetworkErrorOf([] { NetCancelConnection(u"R:", false, false); }), ERROR_OPEN_FILES);
    // The refused cancel above must leave the connection in place, since cancelling one that is
    // gone would raise here.
    NetCancelConnection(u"R:", false, true);
    EXPECT_EQ(NetworkErrorOf([] { NetGetConnectionName(u"R:"); }), ERROR_NOT_CONNECTED);
}

TEST_F(NetResourcesTest, DialogFlagsAndCancel)
{
    std::vector<NetworkDialogRequest> shown;
    DWORD answer = NO_ERROR;
    // The script refers to shown and answer by reference, so changing answer later changes what
    // the following dialogs return.
    SetNetworkDialogScript([&](const NetworkDialogRequest& request) {
        shown.push_back(request);
        return answer;
    });
    // The read-only path flag needs both a path and the request for it: the second row asks
    // without a path and the third has a path but does not ask, so both fall back to
    // CONNDLG_USE_MRU. One of the persist flags is set in each row.
    struct Case {
        bool persist, hideBox;
        const char16_t* remote;
        bool readOnly;
        DWORD flags;
    } cases[] = {
        {true, false, u"\\\\logger1\\recordings", true, CONNDLG_RO_PATH | CONNDLG_PERSIST},
        {false, true, u"", true, CONNDLG_USE_MRU | CONNDLG_HIDE_BOX | CONNDLG_NOT_PERSIST},
        {false, false, u"\\\\logger1\\recordings", false, CONNDLG_USE_MRU | CONNDLG_NOT_PERSIST},
    };
    for (const Case& c : cases) {
        shown.clear();
        EXPECT_TRUE(NetConnectionDialog(c.persist, c.hideBox, c.remote, c.readOnly));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].flags, c.flags);
        EXPECT_EQ(shown[0].remoteName, c.remote);
    }

    shown.clear();
    EXPECT_TRUE(NetDisconnectDialog(nullptr, u"R:", u"", true, true));
    ASSERT_EQ(shown.size(), 1u);
    // The two booleans stand for updating the profile and for not forcing the disconnection, and
    // each adds its own flag.
    EXPECT_EQ(shown[0].flags, DISC_UPDATE_PROFILE | DISC_NO_FORCE);
    EXPECT_EQ(shown[0].localName, u"R:");

    // The system dialogs return -1 when the user closes them. This is an ordinary outcome, so the
    // functions return false and raise nothing; ERROR_CANCELLED is treated alike.
    answer = DWORD(-1);
    EXPECT_FALSE(NetConnectionDialog(true, false, u"", false));
    EXPECT_FALSE(NetDisconnectDialog(nullptr));
    answer = ERROR_CANCELLED;
    EXPECT_FALSE(NetDisconnectDialog(nullptr, u"R:", u"", false, false));

    // Taking the script away also drops its references to the locals of this test. With no dialog
    // to show, the functions raise instead of returning false, so callers can tell this from a
    // cancel.
    SetNetworkDialogScript(nullptr);
    EXPECT_EQ(NetworkErrorOf([] { NetConnectionDialog(true, false, u"", false); }), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(NetworkErrorOf([] { NetDisconnectDialog(nullptr); }), ERROR_NOT_SUPPORTED);
}

TEST_F(NetResourcesTest, LookupsRetryOnceWithTheSizeAsked)
{
    // The remote name comes to 1510 characters, 10 for the server part and 1500 for the share,
    // which is meant to overrun the first buffer of each lookup.
    const std::u16string longShare(1500, u'x');
    AddModelShare({.server = u"LOGGER1", .name = longShare});
    const std::u16string remote = u"\\\\logger1\\" + longShare;
    const std::u16string longUser(300, u'u');
    NetAddConnection(u"R:", remote.c_str(), longUser.c_str(), u"", false, false, false);

    EXPECT_EQ(NetGetConnectionName(u"R:").str(), remote);
    EXPECT_EQ(NetGetUser(u"R:").str(), longUser);
    // The user can be looked up by the remote name as well as by the drive. An empty name asks for
    // the current user, whose name depends on the machine and is therefore checked only for not
    // being empty.
    EXPECT_EQ(NetGetUser(remote.c_str()).str(), longUser);
    EXPECT_FALSE(NetGetUser(u"").IsEmpty());
    const std::u16string universal = NetGetUniversalNameInfo(u"R:\\day\\call.au", nullptr, nullptr).str();
    EXPECT_EQ(universal, remote + u"\\day\\call.au");

    // One connection lookup and one universal name lookup at two calls each make four. The user
    // lookups go through another function and are not counted.
    int lookups = 0;
    for (const NetworkCall& call : RecordedNetworkCalls())
        lookups += call.function == "WNetGetConnectionW" || call.function == "WNetGetUniversalNameW";
    EXPECT_EQ(lookups, 4); // each asked twice
}

TEST_F(NetResourcesTest, UniversalNameReplacesTheCallersStrings)
{
    NetAddConnection(u"R:", u"\\\\logger1\\recordings", u"", u"", false, false, false);
    // The string is allocated as a BSTR because the callee replaces it and the test later frees
    // the result with SysFreeString. The other pointer starts as null, which has to work too.
    WCHAR* connection = com::SysAllocString(u"old connection");
    WCHAR* remaining = nullptr;
    EXPECT_EQ(NetGetUniversalNameInfo(u"R:\\2026\\call.au", &connection, &remaining),
              WideString(u"\\\\logger1\\recordings\\2026\\call.au"));
    // The two parts join to the full universal name, with the separating backslash kept at the
    // start of the remaining path. Both strings belong to the caller afterwards.
    EXPECT_EQ(std::u16string(connection), u"\\\\logger1\\recordings");
    EXPECT_EQ(std::u16string(remaining), u"\\2026\\call.au");
    com::SysFreeString(connection);
    com::SysFreeString(remaining);
    EXPECT_EQ(NetworkErrorOf([] { NetGetUniversalNameInfo(u"Q:\\x", nullptr, nullptr); }), ERROR_NOT_CONNECTED);
}

TEST_F(NetResourcesTest, NetworkMountsAreConnectedDrives)
{
    // The line has the layout of mountinfo on Linux: the mount point is /mnt/nfs, and after the
    // dash come the type nfs4 and the source server:/export. The source serves as the remote name
    // of the drive, which gets the letter D:.
    drives.Mount("21 20 0:60 / /mnt/nfs rw - nfs4 server:/export rw\n");

    EXPECT_EQ(NetGetConnectionName(u"D:"), WideString(u"server:/export"));
    // The mount point at the start of the path is replaced by the source and the rest is kept,
    // forward slashes included. The same file system can be named by path or by drive letter.
    EXPECT_EQ(NetGetUniversalNameInfo(u"/mnt/nfs/day/call.au", nullptr, nullptr),
              WideString(u"server:/export/day/call.au"));
    EXPECT_EQ(NetGetUniversalNameInfo(u"D:/day", nullptr, nullptr), WideString(u"server:/export/day"));
    EXPECT_EQ(NetworkErrorOf([] { NetGetConnectionName(u"C:"); }), ERROR_NOT_CONNECTED);
    // A mount counts as a connection for lookups but cannot be cancelled, not even with force, and
    // its letter is taken for new connections.
    EXPECT_EQ(NetworkErrorOf([] { NetCancelConnection(u"D:", false, true); }), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(NetworkErrorOf([] { NetAddConnection(u"D:", u"\\\\logger1\\recordings", u"", u"", false, false, false); }),
              ERROR_ALREADY_ASSIGNED);
}

TEST_F(NetResourcesTest, PerformanceOfAConnection)
{
    NetAddConnection(u"R:", u"\\\\logger1\\recordings", u"", u"", false, false, false);
    SetModelConnectionFigures(u"\\\\logger1\\recordings", {WNCON_SLOWLINK | WNCON_DYNAMIC, 100000, 12, 512});

    TKRUNetworkPerformance performance;
    // The structure size is filled in on construction, before any Refresh, as Windows structures
    // of this kind carry their size for the callee to check.
    EXPECT_EQ(performance.Info.cbStructure, sizeof(NETCONNECTINFOSTRUCT));
    performance.LocalName = u"R:";
    performance.Refresh();
    // The model holds the speed in units of 100 bits per second, so 100000 becomes 10,000,000.
    EXPECT_EQ(performance.GetSpeed(), 10'000'000);
    EXPECT_EQ(performance.GetDelay(), 12u);
    EXPECT_EQ(performance.GetOptDataSize(), 512u);
    EXPECT_TRUE(performance.Flags.Contains(ncfSlowLink));
    EXPECT_TRUE(performance.Flags.Contains(ncfDynamic));
    EXPECT_FALSE(performance.Flags.Contains(ncfForNetCard));

    // With no local name set, the connection is found by its remote name, again without regard to
    // case.
    TKRUNetworkPerformance byRemote;
    byRemote.RemoteName = u"\\\\LOGGER1\\Recordings";
    byRemote.Refresh();
    EXPECT_EQ(byRemote.GetSpeed(), 10'000'000);
    // The copy takes the figures along, so it answers without a Refresh of its own.
    TKRUNetworkPerformance copy = byRemote;
    EXPECT_EQ(copy.GetDelay(), 12u);

    TKRUNetworkPerformance unknown;
    unknown.LocalName = u"Q:";
    EXPECT_EQ(NetworkErrorOf([&] { unknown.Refresh(); }), ERROR_NOT_CONNECTED);
}

} // namespace
