// Windows types that the system-library wrappers' entry points name but
// the win32 layer does not define (no stand-in library exports those entry
// points). They are declared only, so that every member keeps the system
// function's signature.
#pragma once

#include "win32/WinTypes.h"

struct sockaddr_in6;

namespace win32 {

struct CREDUI_INFOW;
struct ADDRINFOA;
struct ADDRINFOW;
struct SOCKADDR;
struct WSAPROTOCOL_INFOA;
struct WSAPROTOCOL_INFOW;
struct LUID;
struct TOKEN_PRIVILEGES;
struct ACL;
struct EXPLICIT_ACCESS_A;
struct EXPLICIT_ACCESS_W;
struct NOTIFYICONDATAA;
struct NOTIFYICONDATAW;
struct IShellFolder;
struct DLLVERSIONINFO;
struct SHChangeNotifyEntry;

using PSID = void*;
using PSECURITY_DESCRIPTOR = void*;
using SECURITY_INFORMATION = DWORD;
using HPOWERNOTIFY = void*;
enum SE_OBJECT_TYPE : int;
enum WELL_KNOWN_SID_TYPE : int;

} // namespace win32
