// Icmp.dll.
#include "sysdlls/Export.h"
#include "win32/Icmp.h"

using namespace win32;

#include "sysdlls/Icmp.inc"
