// The objects of this library by class id. Only the 6.0 classes exist.
#pragma once

#include "msxml/Msxml2.h"

namespace msxml {

// S_OK and the interface riid of a new object of class clsid;
// REGDB_E_CLASSNOTREG for a class this library does not provide,
// E_NOINTERFACE when the object lacks riid.
HRESULT CreateMsxmlObject(com::REFCLSID clsid, com::REFIID riid, void** object);

} // namespace msxml
