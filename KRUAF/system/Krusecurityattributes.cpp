#include "system/Krusecurityattributes.h"

using namespace win32;

namespace Nkruaf {

void InitSecurityDescriptorDacl(SECURITY_DESCRIPTOR* descriptor, SECURITY_ATTRIBUTES* attributes, ACL* dacl,
                                bool defaulted)
{
    // Neither call can fail on a descriptor just initialised.
    InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(descriptor, TRUE, dacl, defaulted);
    attributes->nLength = sizeof(SECURITY_ATTRIBUTES);
    attributes->bInheritHandle = FALSE;
    attributes->lpSecurityDescriptor = descriptor;
}

} // namespace Nkruaf
