/*
 * Shows an exception's message in a modal warning box that comes up in front of other windows.
 */
#include "system/forms/Kruvclutils.h"

#include "system/Kruvclutils.h"
#include "vcl/Forms.h"

namespace Nkruaf {

void KRUShowException(const rtl::Exception& e)
{
    KRUMsgBox(nullptr, vcl::Application->Title(), e.Message, mbiWarning, mbbOK, 1, mbmApplModal,
              win32::MB_SETFOREGROUND | win32::MB_TOPMOST);
}

} // namespace Nkruaf
