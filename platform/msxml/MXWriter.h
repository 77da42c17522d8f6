// The XML writer object. Internal to the library.
#pragma once

#include "msxml/Msxml2.h"

namespace msxml::detail {

IMXWriter* NewMXWriter();

} // namespace msxml::detail
