/*
 * Keeps pointers to Kernel32.dll functions that are looked up by name when the object is built.
 * Each name is paired with its field in one walk, which runs for binding, for clearing ahead of
 * release, and for listing. A name the library lacks leaves only its own pointer null, so callers
 * must test the one they need.
 */
#include "foundation/Krudynkernel32.h"

namespace Nkruaf {

template <class Visit>
void TKRUKernel32::ForEachEntryPoint(Visit visit)
{
    visit("GetFileAttributesA", GetFileAttributesA);
    visit("GetFileAttributesW", GetFileAttributesW);
    visit("CreateDirectoryA", CreateDirectoryA);
    visit("CreateDirectoryW", CreateDirectoryW);
    visit("MoveFileA", MoveFileA);
    visit("MoveFileW", MoveFileW);
    visit("WaitForDebugEvent", WaitForDebugEvent);
    visit("ContinueDebugEvent", ContinueDebugEvent);
    visit("DebugActiveProcess", DebugActiveProcess);
    visit("DebugActiveProcessStop", DebugActiveProcessStop);
    visit("GetComputerNameA", GetComputerNameA);
    visit("GetComputerNameW", GetComputerNameW);
    visit("QueryFullProcessImageNameA", QueryFullProcessImageNameA);
    visit("QueryFullProcessImageNameW", QueryFullProcessImageNameW);
    // TKRUPsapi has these two names with the same signatures, so a caller that finds null here can
    // look there.
    visit("GetMappedFileNameA", GetMappedFileNameA);
    visit("GetMappedFileNameW", GetMappedFileNameW);
    visit("SetDllDirectoryW", SetDllDirectoryW);
    visit("GetUserDefaultLocaleName", GetUserDefaultLocaleName);
    visit("GetSystemDefaultLocaleName", GetSystemDefaultLocaleName);
}

TKRUKernel32::TKRUKernel32() : TKRUDLLLoader(u"Kernel32.dll", false)
{
    if (GetIsLoaded())
        ForEachEntryPoint(TKRUBindEntryPoint{*this});
}

bool TKRUKernel32::UnloadLibrary()
{
    ForEachEntryPoint(TKRUClearEntryPoint{});
    return TKRUDLLLoader::UnloadLibrary();
}

TKRUEntryPoints TKRUKernel32::ListEntryPoints()
{
    TKRUEntryPoints list;
    // The visitor is passed by value, so it has to refer to list and not hold a copy.
    ForEachEntryPoint(TKRUListEntryPoint{list});
    return list;
}

} // namespace Nkruaf
