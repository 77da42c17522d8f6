/*
 * One count shared by the guards decides the cursor: constructors raise it, destructors lower it,
 * and zero restores the default.
 */
#include "shell/Hourglass.h"

#include "vcl/Forms.h"

namespace {

int HourGlassNesting = 0;

} // namespace

TGeneral_RAII_HourGlass::TGeneral_RAII_HourGlass()
{
    ++HourGlassNesting;
    vcl::Screen->SetCursor(vcl::crHourGlass);
}

TGeneral_RAII_HourGlass::~TGeneral_RAII_HourGlass()
{
    if (HourGlassNesting > 0)
        --HourGlassNesting;
    if (HourGlassNesting == 0)
        vcl::Screen->SetCursor(vcl::crDefault);
}
