#include "system/forms/Krudebug.h"

#include "vcl/Forms.h"
#include "win32/MessageBox.h"

namespace Nkruaf {

void ShowThreadMessage(const rtl::UnicodeString& text)
{
    // No owner: the caller may be any thread, and a form's handle belongs to
    // the main thread.
    const rtl::UnicodeString title = vcl::Application->Title();
    win32::MessageBoxW(nullptr, text.c_str(), title.c_str(),
                       win32::MB_TOPMOST | win32::MB_SETFOREGROUND | win32::MB_ICONWARNING);
}

} // namespace Nkruaf
