/*
 * Binds six Shlwapi.dll functions at run time through one list of name and member pairs, which the
 * constructor, the unload and the listing each walk with a visitor of their own.
 */
#include "foundation/Krudynshlwapi.h"

namespace Nkruaf {

template <class Visit>
void TKRUShlwapi::ForEachEntryPoint(Visit visit)
{
    visit("PathUnExpandEnvStringsA", PathUnExpandEnvStringsA);
    visit("PathUnExpandEnvStringsW", PathUnExpandEnvStringsW);
    visit("PathMatchSpecA", PathMatchSpecA);
    visit("PathMatchSpecW", PathMatchSpecW);
    visit("StrRetToBufA", StrRetToBufA);
    visit("StrRetToBufW", StrRetToBufW);
}

TKRUShlwapi::TKRUShlwapi() : TKRUDLLLoader(u"Shlwapi.dll", false)
{
    if (GetIsLoaded())
        ForEachEntryPoint(TKRUBindEntryPoint{*this});
}

bool TKRUShlwapi::UnloadLibrary()
{
    // Runs before the base call, so no member still points into a released library.
    ForEachEntryPoint(TKRUClearEntryPoint{});
    return TKRUDLLLoader::UnloadLibrary();
}

TKRUEntryPoints TKRUShlwapi::ListEntryPoints()
{
    TKRUEntryPoints list;
    ForEachEntryPoint(TKRUListEntryPoint{list});
    return list;
}

} // namespace Nkruaf
