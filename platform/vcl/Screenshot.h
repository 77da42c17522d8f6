// Saving what a form shows, for checks by eye and bug reports.
#pragma once

#include "rtl/UString.h"

namespace vcl {

class TControl;

// Writes the control's current image as a PNG file; false when it could
// not be written.
bool SaveControlImage(TControl* control, const rtl::UnicodeString& fileName);

} // namespace vcl
