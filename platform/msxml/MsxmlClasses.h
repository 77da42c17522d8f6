// The objects of this library by class id. Only the 6.0 classes exist.
#pragma once

#include "msxml/Msxml2.h"

namespace msxml {

// S_OK and the interface riid of a new object of class clsid;
// REGDB_E_CLASSNOTREG for a class this library does not provide,
// E_NOINTERFACE when the object lacks riid.
HRESULT CreateMsxmlObject(com::REFCLSID clsid, com::REFIID riid, void** object);

// Enters the 6.0 classes into the COM class table, so CoCreateInstance
// makes them; later calls do nothing. Called by those who create the
// objects, not by a static initialiser a linker could drop.
void RegisterMsxmlClasses();

} // namespace msxml
