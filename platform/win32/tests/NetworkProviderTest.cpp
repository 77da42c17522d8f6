/*
 * Tests the listing of network resources against a model held by the process. For each test the
 * fixture builds a domain with one server and two shares. The tests open an enumeration below a
 * parent record, fetch entries from it and compare both the records and the error codes.
 */
#include "win32/NetworkProvider.h"

#include "win32/Errors.h"
#include "win32/NetworkModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace win32;

namespace {

class NetworkProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The model outlives a test, so it is cleared before it is filled as well as afterwards.
        ResetNetworkModel();
        AddModelDomain(u"CALLS");
        AddModelServer(u"CALLS", u"LOGGER1");
        AddModelShare({.server = u"LOGGER1", .name = u"Day", .comment = u"Day folders"});
        AddModelShare({.server = u"LOGGER1", .name = u"Night"});
    }
    void TearDown() override { ResetNetworkModel(); }

    static NETRESOURCEW Server(const char16_t* name)
    {
        // The record only points to the name, which must outlive it. The cast is needed because
        // the field is not const.
        return {RESOURCE_GLOBALNET, RESOURCETYPE_ANY, RESOURCEDISPLAYTYPE_SERVER, RESOURCEUSAGE_CONTAINER,
                nullptr, const_cast<LPWSTR>(name), nullptr, nullptr};
    }
};

TEST_F(NetworkProviderTest, EnumerationPagesByBufferAndCount)
{
    // Written in lower case, this still finds the model's LOGGER1.
    NETRESOURCEW server = Server(u"\\\\logger1");
    HANDLE handle = nullptr;
    ASSERT_EQ(WNetOpenEnumW(RESOURCE_GLOBALNET, RESOURCETYPE_DISK, 0, &server, &handle), NO_ERROR);

    alignas(NETRESOURCEW) unsigned char buffer[512];
    // All ones asks for as many entries as fit in the buffer.
    DWORD count = DWORD(-1);
    DWORD size = sizeof(NETRESOURCEW); // no room for the texts
    EXPECT_EQ(WNetEnumResourceW(handle, &count, buffer, &size), ERROR_MORE_DATA);
    const std::u16string remote = u"\\\\LOGGER1\\Day";
    // Each text takes two bytes a character with its terminator: 13 + 1 for the remote name, 11 +
    // 1 = 12 for "Day folders", then the provider's name. The local name is null and needs no
    // room.
    const DWORD needed = DWORD(sizeof(NETRESOURCEW) +
                               (remote.size() + 1 + 12 + std::u16string(kModelNetworkProvider).size() + 1) * 2);
    EXPECT_EQ(size, needed);

    count = 1;
    size = sizeof buffer;
    // The call that failed for lack of room did not move on, so Day is still the first entry.
    ASSERT_EQ(WNetEnumResourceW(handle, &count, buffer, &size), NO_ERROR);
    ASSERT_EQ(count, 1u);
    const auto* record = reinterpret_cast<const NETRESOURCEW*>(buffer);
    EXPECT_EQ(std::u16string(record->lpRemoteName), remote);
    EXPECT_EQ(std::u16string(record->lpComment), u"Day folders");
    EXPECT_EQ(record->lpLocalName, nullptr);
    // Texts lie inside the buffer, after the record.
    EXPECT_GE(reinterpret_cast<const unsigned char*>(record->lpRemoteName), buffer + sizeof(NETRESOURCEW));
    EXPECT_LT(reinterpret_cast<const unsigned char*>(record->lpRemoteName), buffer + sizeof buffer);

    count = DWORD(-1);
    ASSERT_EQ(WNetEnumResourceW(handle, &count, buffer, &size), NO_ERROR);
    // Only Night is left, although the count asked for everything.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(WNetEnumResourceW(handle, &count, buffer, &size), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(WNetCloseEnum(handle), NO_ERROR);
    // Closing ends the handle's life, so a second close is refused.
    EXPECT_EQ(WNetCloseEnum(handle), ERROR_INVALID_HANDLE);
}

TEST_F(NetworkProviderTest, OpeningWhatIsNoContainer)
{
    // The parents are an unknown server, a share, which exists but contains nothing to list, and
    // an unknown domain.
    struct Case {
        NETRESOURCEW parent;
        DWORD result;
    } cases[] = {
        {Server(u"\\\\nobody"), ERROR_BAD_NETPATH},
        {{RESOURCE_GLOBALNET, RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE, nullptr,
          const_cast<LPWSTR>(u"\\\\LOGGER1\\Day"), nullptr, nullptr},
         ERROR_NOT_CONTAINER},
        {{RESOURCE_GLOBALNET, RESOURCETYPE_ANY, RESOURCEDISPLAYTYPE_DOMAIN, RESOURCEUSAGE_CONTAINER, nullptr,
          const_cast<LPWSTR>(u"OTHER"), nullptr, nullptr},
         ERROR_BAD_NETPATH},
    };
    for (Case& c : cases) {
        HANDLE handle = nullptr;
        EXPECT_EQ(WNetOpenEnumW(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, &c.parent, &handle), c.result);
    }
    HANDLE handle = nullptr;
    // The scope is checked even without a parent record, and 7 is not accepted as one.
    EXPECT_EQ(WNetOpenEnumW(7, RESOURCETYPE_ANY, 0, nullptr, &handle), ERROR_INVALID_PARAMETER);
}

} // namespace
