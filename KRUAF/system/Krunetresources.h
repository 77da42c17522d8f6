// Network resources and drive connections: a value describing one network
// resource, the usage flags as a set, functions that connect and cancel
// network drives, show the connect and disconnect dialogs and look up
// connection names, universal names and connection users, and the measured
// performance of a connection.
//
// Every failure of the provider raises EKRUNetworkError with its code; a
// cancelled dialog is a false result instead.
#pragma once

#include "foundation/kruBitMaskCalculator.h"
#include "rtl/Set.h"
#include "rtl/UString.h"
#include "win32/NetworkProvider.h"

#include <cstdint>

namespace Nkruaf {

enum TKRUNetUsageType {
    nutConnectable,   // RESOURCEUSAGE_CONNECTABLE
    nutContainer,     // RESOURCEUSAGE_CONTAINER
    nutAttached,      // RESOURCEUSAGE_ATTACHED
    nutNoLocalDevice, // RESOURCEUSAGE_NOLOCALDEVICE
    nutSibling,       // RESOURCEUSAGE_SIBLING
};
using TKRUNetUsageTypes = rtl::Set<TKRUNetUsageType, nutConnectable, nutSibling>;

// The values are the provider's own constants.
enum TKRUResourceScope : win32::DWORD {
    rsConnected = win32::RESOURCE_CONNECTED,
    rsGlobalNet = win32::RESOURCE_GLOBALNET,
    rsRemembered = win32::RESOURCE_REMEMBERED,
};
enum TKRUResourceType : win32::DWORD {
    rtAny = win32::RESOURCETYPE_ANY,
    rtDisk = win32::RESOURCETYPE_DISK,
    rtPrint = win32::RESOURCETYPE_PRINT,
};

// The WNCON_* flags by bit number.
enum TKRUNetConnectionFlag {
    ncfForNetCard,
    ncfNotRouted,
    ncfSlowLink,
    ncfDynamic,
};
using TKRUNetConnectionFlags = Nkrugenerics::TKRUBitMaskCalculator<TKRUNetConnectionFlag, std::uint32_t>;

win32::DWORD NetUsageTypeToDWORD(const TKRUNetUsageTypes& usage);
// Bits that are no usage flag are dropped.
TKRUNetUsageTypes NetUsageTypeFromDWORD(const win32::DWORD& usage);

// One network resource, as NETRESOURCE describes it.
class TKRUNetResourceInfo {
public:
    TKRUNetResourceInfo() = default;
    explicit TKRUNetResourceInfo(const win32::NETRESOURCEA& resource);
    explicit TKRUNetResourceInfo(const win32::NETRESOURCEW& resource);
    TKRUNetResourceInfo(const TKRUNetResourceInfo&) = default;
    TKRUNetResourceInfo& operator=(TKRUNetResourceInfo other)
    {
        Swap(other);
        return *this;
    }

    void Swap(TKRUNetResourceInfo& other) noexcept;

    // Fills out (when not null); the text pointers point into this object,
    // null for an empty text, and stay valid while it lives unchanged.
    void AssignToNETRESOURCEW(win32::NETRESOURCEW* out) const;

    // Every field; texts compare exactly.
    friend bool operator==(const TKRUNetResourceInfo&, const TKRUNetResourceInfo&) = default;

private:
    // The fields of either record kind.
    template <class Record>
    void Take(const Record& resource);

public:
    TKRUResourceScope Scope = rsGlobalNet;
    TKRUResourceType Type = rtAny;
    win32::DWORD DisplayType = 0;
    TKRUNetUsageTypes Usage = TKRUNetUsageTypes() << nutConnectable;
    rtl::WideString LocalName;
    rtl::WideString RemoteName;
    rtl::WideString Comment;
    rtl::WideString Provider;
};

// The system's dialog for mapping a network drive; false when cancelled.
bool NetConnectionDialog(bool persist, bool hideBox, const rtl::WideString& remoteName, bool readOnlyPath);
// Without a user name the process's credentials are used: neither the user
// nor the password is passed on.
void NetAddConnection(const TKRUNetResourceInfo& resource, const rtl::WideString& userName,
                      const rtl::WideString& password, bool updateProfile, bool interactive, bool prompt);
void NetAddConnection(const rtl::WideString& localName, const rtl::WideString& remoteName,
                      const rtl::WideString& userName, const rtl::WideString& password, bool updateProfile,
                      bool interactive, bool prompt);
// name: a local device or a remote name.
void NetCancelConnection(const rtl::WideString& name, bool updateProfile, bool force);
// The disconnect dialogs; false when cancelled.
bool NetDisconnectDialog(win32::HWND owner);
bool NetDisconnectDialog(win32::HWND owner, const rtl::WideString& localName, const rtl::WideString& remoteName,
                         bool updateProfile, bool noForce);

rtl::WideString NetGetConnectionName(const rtl::WideString& localName);
// An empty name asks for the process's user.
rtl::WideString NetGetUser(const rtl::WideString& name);
// The UNC name of a path on a connected drive. Each out-parameter that is
// not null holds a system string (BSTR) of the caller's: it is freed and
// replaced by the connection name, respectively the remaining path.
rtl::WideString NetGetUniversalNameInfo(const rtl::WideString& localPath, win32::WCHAR** connectionName,
                                        win32::WCHAR** remainingPath);

// The measured performance of one connection.
class TKRUNetworkPerformance {
public:
    TKRUNetworkPerformance();
    TKRUNetworkPerformance(const TKRUNetworkPerformance&) = default;
    TKRUNetworkPerformance& operator=(TKRUNetworkPerformance other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUNetworkPerformance& other) noexcept;

    // Measures the connection that LocalName and/or RemoteName name.
    void Refresh();
    // Bits per second.
    std::int64_t GetSpeed() const;
    // Milliseconds.
    win32::DWORD GetDelay() const;
    win32::DWORD GetOptDataSize() const;

    rtl::WideString LocalName;
    rtl::WideString RemoteName;
    win32::NETCONNECTINFOSTRUCT Info;
    TKRUNetConnectionFlags Flags;
};

} // namespace Nkruaf
