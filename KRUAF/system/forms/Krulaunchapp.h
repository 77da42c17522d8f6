// Starting a program and waiting for its end while a control stays painted
// and the application's messages are served.
#pragma once

#include "rtl/UString.h"
#include "win32/WinTypes.h"

namespace vcl {
class TWinControl;
}

namespace Nkruaf {

// LaunchApp (system/Krulaunchapp.h), then waits until the program has ended
// and returns its exit code. With a control, every 250 ms the control is
// repainted and the application handles its messages. Throws what LaunchApp
// throws, and EKRUWin32Exception when the wait fails.
win32::DWORD LaunchAppAndWait(const rtl::UnicodeString& workingFolder, const rtl::UnicodeString& commandLine,
                              const rtl::UnicodeString& desktop, vcl::TWinControl* control);

} // namespace Nkruaf
