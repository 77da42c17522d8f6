// IUnknown: reference counting and interface discovery, the root of every
// COM interface. It is the runtime's IInterface, as in the VCL, so a
// TInterfacedObject is a COM object too.
#pragma once

#include "com/Guid.h"
#include "rtl/Interfaces.h"
#include "win32/WinTypes.h"

namespace com {

using win32::HRESULT;
using ULONG = std::uint32_t;

inline constexpr IID IID_IUnknown = rtl::IID_IInterface;

using IUnknown = rtl::IInterface;

} // namespace com
