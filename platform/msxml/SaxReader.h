// The SAX reader object. Internal to the library.
#pragma once

#include "msxml/Msxml2.h"

namespace msxml::detail {

IVBSAXXMLReader* NewSaxReader();

} // namespace msxml::detail
