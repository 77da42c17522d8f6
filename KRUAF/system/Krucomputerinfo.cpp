/*
 * Gathers machine facts from the system and returns them mostly as text, each call asking afresh
 * with nothing cached. Functions that rest on an optional library load it for the length of the
 * call and check the entry point first. MAC addresses come from the IP helper or else NetBIOS,
 * both filling the same map, which the list overload and the existence test build on. The locality
 * tests likewise build on the name and address queries. Failure shows as an empty text, false or
 * an exception, depending on the function.
 */
#include "system/Krucomputerinfo.h"

#include "foundation/Kruasmutils.h"
#include "foundation/Krudynadvapi32.h"
#include "foundation/Krudyniphlpapi.h"
#include "foundation/Krudynkernel32.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krustrutils.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruMemoryGuard.h"
#include "foundation/kruTypes.h"
#include "rtl/ResString.h"
#include "rtl/SysUtils.h"
#include "system/Kruatadevice.h"
#include "win32/Drives.h"
#include "win32/Environment.h"
#include "win32/Errors.h"
#include "win32/Network.h"
#include "win32/Version.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using namespace win32;

namespace Nkruaf {

namespace {

// Compared as text, so it must keep the form both readers build: two-digit pairs joined by '-'.
const rtl::UnicodeString cNoMACAddress = u"00-00-00-00-00-00";

// The upper-case letter, or EKRUException "Invalid drive letter".
WCHAR CheckedDriveLetter(WCHAR drive)
{
    if (drive >= u'a' && drive <= u'z')
        return WCHAR(drive - u'a' + u'A');
    if (drive >= u'A' && drive <= u'Z')
        return drive;
    throw EKRUException(rtl::LoadResString(E_InvalidDriveLetter));
}

rtl::UnicodeString HexByte(BYTE value)
{
    // Two digits and the terminator; the precision keeps the leading zero, so 10 gives "0a".
    char text[3];
    std::snprintf(text, sizeof text, "%.2x", value);
    return rtl::UnicodeString(text);
}

// GetAdaptersInfo answers with its error instead of setting the last one.
EKRUWin32Exception ErrorOf(DWORD code) { return EKRUWin32Exception(code, rtl::SysErrorMessage(code)); }

// False sends GetMACAddresses on to NetBIOS. True is final even with an empty list, and a throw
// ends the search without trying NetBIOS.
bool GetMACAddressesFromIPHelper(TKRUMACAddressList* list)
{
    TKRUIphlpapi iphlpapi;
    if (!iphlpapi.GetIsLoaded() || !iphlpapi.GetAdaptersInfo)
        return false;
    ULONG size = 0;
    // With no buffer the call is expected to fail with ERROR_BUFFER_OVERFLOW and leave the needed
    // byte count in size.
    ULONG result = iphlpapi.GetAdaptersInfo(nullptr, &size);
    if (result == ERROR_NOT_SUPPORTED)
        return false;
    if (result != ERROR_BUFFER_OVERFLOW)
        throw ErrorOf(result);
    list->clear();
    Nkrugenerics::TKRUMallocMemoryGuard<unsigned char> buffer(static_cast<unsigned char*>(std::malloc(size)));
    if (!buffer.Get())
        throw ErrorOf(ERROR_NOT_ENOUGH_MEMORY);
    auto* adapters = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.Get());
    result = iphlpapi.GetAdaptersInfo(adapters, &size);
    if (result == ERROR_NO_DATA)
        return true;
    if (result != ERROR_SUCCESS)
        throw ErrorOf(result);
    // The records are linked by pointers into the same buffer, so the guard has to outlive this
    // walk.
    for (const IP_ADAPTER_INFO* adapter = adapters; adapter; adapter = adapter->Next) {
        // The length is the library's word; the array is what there is.
        const UINT length = std::min<UINT>(adapter->AddressLength, MAX_ADAPTER_ADDRESS_LENGTH);
        rtl::UnicodeString text;
        for (UINT i = 0; i < length; ++i)
            text += (i ? u"-" : u"") + HexByte(adapter->Address[i]);
        // The key keeps the low 16 bits of the index, so index 65537 becomes 1 and would replace
        // an entry already stored there.
        if (KRUStringCompare(text, cNoMACAddress) != 0)
            (*list)[static_cast<unsigned short>(adapter->Index)] = text;
    }
    return true;
}

bool GetMACAddressesFromNetBIOS(TKRUMACAddressList* list)
{
    LANA_ENUM adapters{};
    NCB ncb{};
    ncb.ncb_command = NCBENUM;
    ncb.ncb_buffer = reinterpret_cast<BYTE*>(&adapters);
    ncb.ncb_length = sizeof adapters;
    if (Netbios(&ncb) != NRC_GOODRET)
        return false;
    list->clear();
    // The lana array has MAX_LANA + 1 entries, so MAX_LANA itself is still a valid index.
    for (int i = 0; i < adapters.length && i <= MAX_LANA; ++i) {
        const BYTE lana = adapters.lana[i];
        ncb = NCB{};
        // NetBIOS wants an adapter reset before other commands are sent to it. The block is zeroed
        // before each command so that no field of the last one carries over.
        ncb.ncb_command = NCBRESET;
        ncb.ncb_lana_num = lana;
        if (Netbios(&ncb) != NRC_GOODRET)
            continue;
        // The status command writes the adapter's name table straight after the status, so the
        // answer needs room for both.
        struct {
            ADAPTER_STATUS status;
            NAME_BUFFER names[30];
        } answer{};
        ncb = NCB{};
        ncb.ncb_command = NCBASTAT;
        ncb.ncb_lana_num = lana;
        // '*' asks for the status of the local adapter instead of a remote name.
        ncb.ncb_callname[0] = '*';
        ncb.ncb_buffer = reinterpret_cast<BYTE*>(&answer);
        ncb.ncb_length = sizeof answer;
        if (Netbios(&ncb) != NRC_GOODRET || answer.status.adapter_type != 0xFE)
            continue;
        rtl::UnicodeString bytes[6];
        for (int b = 0; b < 6; ++b)
            bytes[b] = HexByte(answer.status.adapter_address[b]);
        const rtl::UnicodeString text = FormatStringEx(u"<_1>-<_2>-<_3>-<_4>-<_5>-<_6>", bytes, 6);
        if (KRUStringCompare(text, cNoMACAddress) != 0)
            (*list)[lana] = text;
    }
    return true;
}

// Collects the local addresses; EKRUWin32Exception when they cannot be listed.
void LocalAddresses(rtl::TStrings* addresses)
{
    if (!GetLocalAddresses(nullptr, addresses))
        throw EKRUWin32Exception();
}

} // namespace

rtl::UnicodeString VolumeSerialNumber(WCHAR drive)
{
    const WCHAR root[] = {CheckedDriveLetter(drive), u':', u'\\', 0};
    DWORD serial = 0;
    if (!GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return {};
    // Nine characters and the terminator: serial 0x1A2B3C4D gives "1a2b-3c4d".
    char text[10];
    std::snprintf(text, sizeof text, "%.4x-%.4x", unsigned(serial >> 16), unsigned(serial & 0xFFFF));
    return rtl::UnicodeString(text);
}

rtl::UnicodeString HDDSerialNumber(WCHAR drive)
{
    // Called only for its exception; the letter is passed on as it was given.
    CheckedDriveLetter(drive);
    return TKRUATADevice(drive).GetSerialNumber();
}

int GetMACAddresses(TKRUMACAddressList* list)
{
    // The order matters: NetBIOS is asked only when the IP helper returns false.
    if (GetMACAddressesFromIPHelper(list) || GetMACAddressesFromNetBIOS(list))
        return int(list->size());
    throw EKRUWin32Exception();
}

int GetMACAddresses(rtl::TStrings* list)
{
    TKRUMACAddressList addresses;
    GetMACAddresses(&addresses);
    if (!addresses.empty()) {
        list->Clear();
        for (const auto& [key, text] : addresses)
            list->Add(text);
    }
    return list->Count();
}

bool MACAddressExists(const rtl::UnicodeString& address)
{
    TKRUStringList list;
    GetMACAddresses(list.Get());
    return list->IndexOf(address) >= 0;
}

bool GetLocalAddresses(rtl::UnicodeString* hostName, rtl::TStrings* addresses)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0)
        return false;
    char name[256] = {};
    // From here on a single exit path runs through WSACleanup, which must match the successful
    // WSAStartup.
    const bool named = win32::gethostname(name, sizeof name) == 0;
    if (named) {
        if (hostName)
            *hostName = rtl::UnicodeString(rtl::AnsiString(name));
        // A host name that does not resolve adds nothing, yet the result stays true, since it
        // reports only whether the name was found.
        if (addresses)
            if (const hostent* host = win32::gethostbyname(name))
                for (char** entry = host->h_addr_list; *entry; ++entry) {
                    in_addr address;
                    // The entries are raw address bytes behind char pointers, so they are copied
                    // instead of being read through a cast. inet_ntoa reuses its buffer, which is
                    // why its text becomes a string at once.
                    std::memcpy(&address.s_addr, *entry, sizeof address.s_addr);
                    addresses->Add(rtl::UnicodeString(rtl::AnsiString(win32::inet_ntoa(address))));
                }
    }
    WSACleanup();
    return named;
}

void GetCPUID(DWORD* eax, DWORD* ebx, DWORD* ecx, DWORD* edx, unsigned leaf)
{
    std::uint32_t registers[4];
    AsmCPUID(registers, leaf);
    *eax = registers[0];
    *ebx = registers[1];
    *ecx = registers[2];
    *edx = registers[3];
}

rtl::UnicodeString GetCPUID(unsigned leaf)
{
    DWORD r[4];
    GetCPUID(&r[0], &r[1], &r[2], &r[3], leaf);
    return rtl::IntToHex(r[0], 8) + u"-" + rtl::IntToHex(r[1], 8) + u"-" + rtl::IntToHex(r[2], 8) + u"-"
         + rtl::IntToHex(r[3], 8);
}

bool IsCPUIDAvailable() { return AsmIsCPUIDAvailable(); }

rtl::UnicodeString GetCPUType()
{
    DWORD eax, ebx, ecx, edx;
    GetCPUID(&eax, &ebx, &ecx, &edx, 0);
    char vendor[13] = {};
    // Leaf 0 spells the vendor in the order EBX, EDX, ECX: "Genu", "ineI", "ntel". The thirteenth
    // byte stays 0 and ends the text.
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    return rtl::UnicodeString(rtl::AnsiString(vendor));
}

rtl::UnicodeString GetComputerNameW()
{
    TKRUKernel32 kernel32;
    if (!kernel32.GetComputerNameW)
        return {};
    WCHAR name[16] = {};
    DWORD size = 16;
    if (!kernel32.GetComputerNameW(name, &size))
        return {};
    // On success size excludes the terminator, so at most 15 characters of the 16 are used.
    return rtl::UnicodeString(name, int(std::min<DWORD>(size, 15)));
}

rtl::UnicodeString GetUserNameW()
{
    TKRUAdvapi32 advapi32;
    if (!advapi32.GetUserNameW)
        return {};
    WCHAR name[257] = {};
    DWORD size = 257;
    if (!advapi32.GetUserNameW(name, &size) || size == 0)
        return {};
    // Unlike the computer name, this size includes the terminator, so one is taken off: "anna"
    // reports 5 and yields 4 characters.
    return rtl::UnicodeString(name, int(std::min<DWORD>(size, 257) - 1));
}

DWORD GetPageSize()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

DWORD GetAllocationGranularity()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwAllocationGranularity;
}

namespace {

// The whole host name, which the NetBIOS name may cut; empty on failure.
rtl::UnicodeString DnsHostName()
{
    DWORD size = 0;
    // The sizing call counts the terminator, the successful second call does not:
    // "build-server-0042" gives 18, then 17, and the resize drops the spare character.
    win32::GetComputerNameExW(win32::ComputerNameDnsHostname, nullptr, &size);
    if (size == 0)
        return {};
    std::u16string name(size, u'\0');
    if (!win32::GetComputerNameExW(win32::ComputerNameDnsHostname, name.data(), &size))
        return {};
    name.resize(size);
    return rtl::UnicodeString(name);
}

} // namespace

bool HostNameIsLocal(const rtl::UnicodeString& hostName)
{
    if (KRUStringCompareIC(hostName, GetComputerNameW()) == 0)
        return true;
    const rtl::UnicodeString dnsName = DnsHostName();
    return !dnsName.IsEmpty() && KRUStringCompareIC(hostName, dnsName) == 0;
}

bool IPAddressIsLocal(const rtl::UnicodeString& address)
{
    TKRUStringList list;
    LocalAddresses(list.Get());
    for (int i = 0; i < list->Count(); ++i)
        if (list->Strings(i) == address)
            return true;
    return false;
}

} // namespace Nkruaf
