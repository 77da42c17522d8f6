// GUIDs under their COM names; the type itself is win32's.
#pragma once

#include "win32/Guid.h"
#include "win32/WinTypes.h"

namespace com {

using win32::CLSID;
using win32::GUID;
using win32::GUID_NULL;
using win32::IID;
using win32::IsEqualGUID;
using win32::IsEqualIID;
using win32::REFCLSID;
using win32::REFGUID;
using win32::REFIID;

} // namespace com
