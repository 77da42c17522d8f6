/*
 * Stamps the time after the messages have run, so their handling never shortens the interval.
 */
#include "shell/PacedPump.h"

#include "vcl/Forms.h"
#include "win32/Time.h"

bool TPacedPump::Due() const
{
    return !pumped_ || win32::GetTickCount64() - lastPump_ >= intervalMs_;
}

void TPacedPump::Run()
{
    vcl::Application->ProcessMessages();
    pumped_ = true;
    lastPump_ = win32::GetTickCount64();
}
