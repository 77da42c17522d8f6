// The part of the debug helpers that needs the application object.
#pragma once

#include "rtl/UString.h"

namespace Nkruaf {

// A top-most warning box captioned with the application's title, for
// messages from threads: from any thread, shown on the main thread while the
// caller waits. The answer is ignored.
void ShowThreadMessage(const rtl::UnicodeString& text);

} // namespace Nkruaf
