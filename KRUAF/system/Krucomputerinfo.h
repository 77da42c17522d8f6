// Facts about the machine the program runs on, for callers that need a
// machine fingerprint or local network facts: volume and disk serial
// numbers, adapter MAC addresses, host name and local IPv4 addresses,
// processor identification, computer and user names, memory page sizes.
#pragma once

#include "rtl/StringList.h"
#include "rtl/UString.h"
#include "win32/WinTypes.h"

#include <map>

namespace Nkruaf {

// Adapter key (the adapter's index, low 16 bits) -> MAC text: lower-case
// hexadecimal byte pairs joined by '-'. An all-zero address is never listed.
using TKRUMACAddressList = std::map<unsigned short, rtl::UnicodeString>;

// Drive letters a-z and A-Z; any other throws EKRUException "Invalid drive
// letter".
// "%.4x-%.4x" of the volume serial number's halves; empty when unreadable.
rtl::UnicodeString VolumeSerialNumber(win32::WCHAR drive);
// The serial number of the disk behind the drive; empty when unknown.
rtl::UnicodeString HDDSerialNumber(win32::WCHAR drive);

// From the IP helper library, else NetBIOS; EKRUWin32Exception when both
// fail. The result is the number of entries.
int GetMACAddresses(TKRUMACAddressList* list);
// The texts in key order replace the list's lines; no address leaves the
// list alone. The result is the list's line count.
int GetMACAddresses(rtl::TStrings* list);
// Ignores letter case.
bool MACAddressExists(const rtl::UnicodeString& address);

// The host name and its IPv4 addresses (appended to addresses); either may
// be null. False when Winsock does not start or has no host name.
bool GetLocalAddresses(rtl::UnicodeString* hostName, rtl::TStrings* addresses);

void GetCPUID(win32::DWORD* eax, win32::DWORD* ebx, win32::DWORD* ecx, win32::DWORD* edx, unsigned leaf);
// The four registers as 8 upper-case hexadecimal digits each, joined by '-'.
rtl::UnicodeString GetCPUID(unsigned leaf);
bool IsCPUIDAvailable();
// The 12-character vendor text of leaf 0 ("GenuineIntel").
rtl::UnicodeString GetCPUType();

// Empty on failure.
rtl::UnicodeString GetComputerNameW();
rtl::UnicodeString GetUserNameW();
win32::DWORD GetPageSize();
win32::DWORD GetAllocationGranularity();

// The name is the computer's name, in any letter case: its NetBIOS name or
// its whole DNS host name (which the 15-character NetBIOS name may cut).
bool HostNameIsLocal(const rtl::UnicodeString& hostName);
// The dotted address is one of the local ones; EKRUWin32Exception when
// those cannot be listed.
bool IPAddressIsLocal(const rtl::UnicodeString& address);

} // namespace Nkruaf
