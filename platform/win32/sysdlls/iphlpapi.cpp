// Iphlpapi.dll: the IPv4 echo functions and the status texts.
#include "sysdlls/Export.h"
#include "win32/Icmp.h"

using namespace win32;

#include "sysdlls/Icmp.inc"

SYSDLL_EXPORT DWORD GetIpErrorString(IP_STATUS status, LPWSTR buffer, DWORD* size)
{
    return win32::GetIpErrorString(status, buffer, size);
}
