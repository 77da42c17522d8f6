// A window message as a handler sees it.
#pragma once

#include "win32/WinUser.h"

namespace rtl {

struct TMessage {
    unsigned Msg = 0;
    win32::WPARAM WParam = 0;
    win32::LPARAM LParam = 0;
    win32::LRESULT Result = 0;
};

} // namespace rtl
