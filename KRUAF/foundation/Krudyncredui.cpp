/*
 * Binds two credui.dll functions through one list of names and fields, which is walked again to
 * clear them before the library is released and to report them.
 */
#include "foundation/Krudyncredui.h"

namespace Nkruaf {

template <class Visit>
void TKRUCredUI::ForEachEntryPoint(Visit visit)
{
    visit("CredUIParseUserNameW", CredUIParseUserNameW);
    visit("CredUIPromptForCredentialsW", CredUIPromptForCredentialsW);
}

TKRUCredUI::TKRUCredUI() : TKRUDLLLoader(u"credui.dll", false)
{
    // Without the library both pointers keep their null initializers.
    if (GetIsLoaded())
        ForEachEntryPoint(TKRUBindEntryPoint{*this});
}

bool TKRUCredUI::UnloadLibrary()
{
    ForEachEntryPoint(TKRUClearEntryPoint{});
    return TKRUDLLLoader::UnloadLibrary();
}

TKRUEntryPoints TKRUCredUI::ListEntryPoints()
{
    TKRUEntryPoints list;
    ForEachEntryPoint(TKRUListEntryPoint{list});
    return list;
}

} // namespace Nkruaf
