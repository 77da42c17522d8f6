/*
 * Binds window property, timed message box, window enumeration and power notification functions of
 * User32.dll at run time. The constructor, the unload and the listing share one list of name and
 * member pairs, each walking it with its own visitor.
 */
#include "foundation/Krudynuser32.h"

namespace Nkruaf {

template <class Visit>
void TKRUUser32::ForEachEntryPoint(Visit visit)
{
    // The name is plain text, so the compiler cannot notice a string paired with the wrong member.
    visit("GetPropW", GetPropW);
    visit("SetPropW", SetPropW);
    visit("RemovePropW", RemovePropW);
    visit("EnumPropsExA", EnumPropsExA);
    visit("EnumPropsExW", EnumPropsExW);
    visit("MessageBoxTimeoutA", MessageBoxTimeoutA);
    visit("MessageBoxTimeoutW", MessageBoxTimeoutW);
    visit("EnumWindows", EnumWindows);
    visit("EnumChildWindows", EnumChildWindows);
    visit("EnumThreadWindows", EnumThreadWindows);
    visit("RegisterPowerSettingNotification", RegisterPowerSettingNotification);
    visit("UnregisterPowerSettingNotification", UnregisterPowerSettingNotification);
}

TKRUUser32::TKRUUser32() : TKRUDLLLoader(u"User32.dll", false)
{
    if (GetIsLoaded())
        ForEachEntryPoint(TKRUBindEntryPoint{*this});
}

bool TKRUUser32::UnloadLibrary()
{
    ForEachEntryPoint(TKRUClearEntryPoint{});
    return TKRUDLLLoader::UnloadLibrary();
}

TKRUEntryPoints TKRUUser32::ListEntryPoints()
{
    TKRUEntryPoints list;
    ForEachEntryPoint(TKRUListEntryPoint{list});
    return list;
}

} // namespace Nkruaf
