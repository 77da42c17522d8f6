/*
 * Starts a program and blocks until it ends, in slices of 250 ms when a control has to stay
 * painted and messages have to be served in between.
 */
#include "system/forms/Krulaunchapp.h"

#include "system/Krulaunchapp.h"

#include "foundation/Kruhandleguard.h"
#include "foundation/kruCoreExceptions.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "win32/Process.h"
#include "win32/Synch.h"

namespace Nkruaf {

win32::DWORD LaunchAppAndWait(const rtl::UnicodeString& workingFolder, const rtl::UnicodeString& commandLine,
                              const rtl::UnicodeString& desktop, vcl::TWinControl* control)
{
    win32::PROCESS_INFORMATION info{};
    LaunchApp(false, workingFolder, commandLine, desktop, &info);
    // Both handles go to guards before the first wait, which may throw.
    TKRUHandleGuard process(info.hProcess), thread(info.hThread);
    // The end itself is waited for: a program may well return 259
    // (STILL_ACTIVE) as its exit code.
    const win32::DWORD slice = control ? 250 : win32::INFINITE;
    for (;;) {
        const win32::DWORD result = win32::WaitForSingleObject(process.Get(), slice);
        if (result == win32::WAIT_OBJECT_0)
            break;
        if (result == win32::WAIT_FAILED)
            throw EKRUWin32Exception();
        // Reached only when a slice has timed out. Without a control the wait is infinite and does
        // not time out, so control is not null here.
        control->Repaint();
        vcl::Application->ProcessMessages();
    }
    win32::DWORD exitCode = 0;
    if (!win32::GetExitCodeProcess(process.Get(), &exitCode))
        throw EKRUWin32Exception();
    return exitCode;
}

} // namespace Nkruaf
