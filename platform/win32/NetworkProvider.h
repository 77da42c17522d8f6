// The network provider interface (MPR): connections of drive names to
// remote resources, their lookups, and the enumeration of the neighbourhood.
//
// Linux has no such provider, so the neighbourhood (domains, servers and
// their shares) and the connections this process makes are an in-process
// model that tests seed (NetworkModel.h). Connections made with
// CONNECT_UPDATE_PROFILE are remembered in the user's registry under
// HKEY_CURRENT_USER\Network\<local name> (RemotePath, UserName,
// ProviderName). Nothing is ever mounted or unmounted.
//
// What is real: the network mounts of the mount table (cifs, nfs, sshfs...)
// are connected resources; their local name is the drive letter Drives.h
// gives them ("E:") and their remote name the mount source. They appear in
// RESOURCE_CONNECTED enumerations and answer WNetGetConnectionW and
// WNetGetUniversalNameW; they cannot be cancelled (ERROR_NOT_SUPPORTED).
//
// There are no connect or disconnect dialogs: the dialog functions give
// ERROR_NOT_SUPPORTED unless a test has installed a dialog script.
#pragma once

#include "win32/Errors.h"
#include "win32/NetworkRecords.h"
#include "win32/WinTypes.h"

namespace win32 {

struct HWND__;
using HWND = HWND__*;

constexpr DWORD RESOURCE_CONNECTED = 1;
constexpr DWORD RESOURCE_GLOBALNET = 2;
constexpr DWORD RESOURCE_REMEMBERED = 3;

constexpr DWORD RESOURCETYPE_ANY = 0;
constexpr DWORD RESOURCETYPE_DISK = 1;
constexpr DWORD RESOURCETYPE_PRINT = 2;

constexpr DWORD RESOURCEDISPLAYTYPE_GENERIC = 0;
constexpr DWORD RESOURCEDISPLAYTYPE_DOMAIN = 1;
constexpr DWORD RESOURCEDISPLAYTYPE_SERVER = 2;
constexpr DWORD RESOURCEDISPLAYTYPE_SHARE = 3;
constexpr DWORD RESOURCEDISPLAYTYPE_NETWORK = 6;

constexpr DWORD RESOURCEUSAGE_CONNECTABLE = 0x1;
constexpr DWORD RESOURCEUSAGE_CONTAINER = 0x2;
constexpr DWORD RESOURCEUSAGE_NOLOCALDEVICE = 0x4;
constexpr DWORD RESOURCEUSAGE_SIBLING = 0x8;
constexpr DWORD RESOURCEUSAGE_ATTACHED = 0x10;

constexpr DWORD CONNECT_UPDATE_PROFILE = 0x1;
constexpr DWORD CONNECT_TEMPORARY = 0x4;
constexpr DWORD CONNECT_INTERACTIVE = 0x8;
constexpr DWORD CONNECT_PROMPT = 0x10;

constexpr DWORD CONNDLG_RO_PATH = 0x1;
constexpr DWORD CONNDLG_USE_MRU = 0x4;
constexpr DWORD CONNDLG_HIDE_BOX = 0x8;
constexpr DWORD CONNDLG_PERSIST = 0x10;
constexpr DWORD CONNDLG_NOT_PERSIST = 0x20;

constexpr DWORD DISC_UPDATE_PROFILE = 0x1;
constexpr DWORD DISC_NO_FORCE = 0x40;

constexpr DWORD UNIVERSAL_NAME_INFO_LEVEL = 1;
constexpr DWORD REMOTE_NAME_INFO_LEVEL = 2;

constexpr DWORD WNCON_FORNETCARD = 0x1;
constexpr DWORD WNCON_NOTROUTED = 0x2;
constexpr DWORD WNCON_SLOWLINK = 0x4;
constexpr DWORD WNCON_DYNAMIC = 0x8;

// The provider name of the model's resources and connections.
inline constexpr char16_t kModelNetworkProvider[] = u"Microsoft Windows Network";

struct NETRESOURCEA {
    DWORD dwScope;
    DWORD dwType;
    DWORD dwDisplayType;
    DWORD dwUsage;
    LPSTR lpLocalName;
    LPSTR lpRemoteName;
    LPSTR lpComment;
    LPSTR lpProvider;
};

struct CONNECTDLGSTRUCTW {
    DWORD cbStructure;
    HWND hwndOwner;
    NETRESOURCEW* lpConnRes;
    DWORD dwFlags;
    DWORD dwDevNum;
};

struct DISCDLGSTRUCTW {
    DWORD cbStructure;
    HWND hwndOwner;
    LPWSTR lpLocalName;
    LPWSTR lpRemoteName;
    DWORD dwFlags;
};

struct NETCONNECTINFOSTRUCT {
    DWORD cbStructure;
    DWORD dwFlags;
    DWORD dwSpeed; // units of 100 bit/s
    DWORD dwDelay; // milliseconds
    DWORD dwOptDataSize;
};

struct UNIVERSAL_NAME_INFOW {
    LPWSTR lpUniversalName;
};

struct REMOTE_NAME_INFOW {
    LPWSTR lpUniversalName;
    LPWSTR lpConnectionName;
    LPWSTR lpRemainingPath;
};

// Connects resource->lpRemoteName (a model share "\\server\share"), under
// lpLocalName when that is given ("X:" for a disk, "LPT1".."LPT9" for a
// printer). Null user and password mean the process's user. A drive name in
// use gives ERROR_ALREADY_ASSIGNED; an unknown server ERROR_BAD_NETPATH; an
// unknown share ERROR_BAD_NET_NAME; a share's password that does not match
// ERROR_INVALID_PASSWORD.
DWORD WNetAddConnection2W(NETRESOURCEW* resource, LPCWSTR password, LPCWSTR userName, DWORD flags);
// name: a local name or the remote name of a connection without one.
// CONNECT_UPDATE_PROFILE also forgets a remembered connection. A connection
// with open files stays unless force is set (ERROR_OPEN_FILES).
DWORD WNetCancelConnection2W(LPCWSTR name, DWORD flags, BOOL force);

// NO_ERROR, or (DWORD)-1 when the user cancelled; ERROR_NOT_SUPPORTED
// without a dialog script.
DWORD WNetConnectionDialog1W(CONNECTDLGSTRUCTW* dialog);
DWORD WNetDisconnectDialog(HWND owner, DWORD type);
// ERROR_CANCELLED when the user cancelled.
DWORD WNetDisconnectDialog1W(DISCDLGSTRUCTW* dialog);

// The lookups: ERROR_MORE_DATA with *length set to the size needed when the
// buffer is too small (characters with the NUL; for WNetGetUniversalNameW
// bytes). A local name that names no connection gives ERROR_NOT_CONNECTED,
// a remembered one that is not connected ERROR_CONNECTION_UNAVAIL (the
// remote name is still written) and one that is no device name at all
// ERROR_BAD_DEVICE.
DWORD WNetGetConnectionW(LPCWSTR localName, LPWSTR remoteName, DWORD* length);
// name: a local or remote name of a connection; null or empty asks for the
// process's user.
DWORD WNetGetUserW(LPCWSTR name, LPWSTR userName, DWORD* length);
// localPath: "X:\path" on a connected drive, or a path below the mount point
// of a network mount.
DWORD WNetGetUniversalNameW(LPCWSTR localPath, DWORD infoLevel, LPVOID buffer, DWORD* bufferSize);

// The figures recorded for a model connection, named by its local name or,
// without one, its remote name.
DWORD MultinetGetConnectionPerformanceW(NETRESOURCEW* resource, NETCONNECTINFOSTRUCT* info);

// Enumeration. RESOURCE_GLOBALNET walks provider, domains, servers and
// shares (resource: the container to list, null for the top); the usage 0
// lists everything, else only records of the usages given. The other scopes
// ignore resource and usage. The records are taken when the enumeration is
// opened.
DWORD WNetOpenEnumW(DWORD scope, DWORD type, DWORD usage, NETRESOURCEW* resource, HANDLE* handle);
// *count: in, the records wanted ((DWORD)-1: as many as fit); out, those
// written. Records sit at the start of the buffer and their texts after
// them. ERROR_MORE_DATA with *bufferSize set when not even one fits;
// ERROR_NO_MORE_ITEMS at the end.
DWORD WNetEnumResourceW(HANDLE handle, DWORD* count, LPVOID buffer, DWORD* bufferSize);
DWORD WNetCloseEnum(HANDLE handle);

} // namespace win32
