// Security attributes around a given DACL, for the functions that create
// named objects.
#pragma once

#include "win32/SecurityDescriptor.h"
#include "win32/WinTypes.h"

namespace Nkruaf {

// Makes descriptor an absolute descriptor holding dacl (null: a NULL DACL,
// which grants everyone every access) and points attributes at it, not
// inheritable. Both structures are the caller's and must outlive the use of
// the attributes.
void InitSecurityDescriptorDacl(win32::SECURITY_DESCRIPTOR* descriptor, win32::SECURITY_ATTRIBUTES* attributes,
                                win32::ACL* dacl, bool defaulted);

} // namespace Nkruaf
