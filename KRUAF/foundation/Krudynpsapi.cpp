/*
 * Binds the mapped-file and module-file name functions of Psapi.dll, each in an ANSI and a wide
 * form. The constructor fills the pointers, and UnloadLibrary walks the same list to null them
 * before the library goes.
 */
#include "foundation/Krudynpsapi.h"

namespace Nkruaf {

template <class Visit>
void TKRUPsapi::ForEachEntryPoint(Visit visit)
{
    visit("GetMappedFileNameA", GetMappedFileNameA);
    visit("GetMappedFileNameW", GetMappedFileNameW);
    visit("GetModuleFileNameExA", GetModuleFileNameExA);
    visit("GetModuleFileNameExW", GetModuleFileNameExW);
}

TKRUPsapi::TKRUPsapi() : TKRUDLLLoader(u"Psapi.dll", false)
{
    if (GetIsLoaded())
        ForEachEntryPoint(TKRUBindEntryPoint{*this});
}

bool TKRUPsapi::UnloadLibrary()
{
    ForEachEntryPoint(TKRUClearEntryPoint{});
    return TKRUDLLLoader::UnloadLibrary();
}

TKRUEntryPoints TKRUPsapi::ListEntryPoints()
{
    TKRUEntryPoints list;
    ForEachEntryPoint(TKRUListEntryPoint{list});
    return list;
}

} // namespace Nkruaf
