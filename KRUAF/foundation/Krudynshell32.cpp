/*
 * Binds Shell32.dll functions in two layers over one loader object: the base class holds the
 * common set, and the derived class adds change notification registration and item list functions.
 * Each layer has its own list and touches only its own pointers. Construction runs base first,
 * unloading runs derived first.
 */
#include "foundation/Krudynshell32.h"

namespace Nkruaf {

template <class Visit>
void TKRUShell32::ForEachEntryPoint(Visit visit)
{
    visit("Shell_NotifyIconA", Shell_NotifyIconA);
    visit("Shell_NotifyIconW", Shell_NotifyIconW);
    visit("SHGetDesktopFolder", SHGetDesktopFolder);
    visit("SHChangeNotify", SHChangeNotify);
    visit("SHEmptyRecycleBinA", SHEmptyRecycleBinA);
    visit("SHEmptyRecycleBinW", SHEmptyRecycleBinW);
    visit("DllGetVersion", DllGetVersion);
    visit("SHGetFolderPathA", SHGetFolderPathA);
    visit("SHGetFolderPathW", SHGetFolderPathW);
}

TKRUShell32::TKRUShell32() : TKRUDLLLoader(u"Shell32.dll", false)
{
    if (GetIsLoaded())
        ForEachEntryPoint(TKRUBindEntryPoint{*this});
}

bool TKRUShell32::UnloadLibrary()
{
    ForEachEntryPoint(TKRUClearEntryPoint{});
    return TKRUDLLLoader::UnloadLibrary();
}

TKRUEntryPoints TKRUShell32::ListEntryPoints()
{
    TKRUEntryPoints list;
    ForEachEntryPoint(TKRUListEntryPoint{list});
    return list;
}

template <class Visit>
void TKRUShell32Ex::ForEachEntryPoint(Visit visit)
{
    visit("SHChangeNotifyRegister", SHChangeNotifyRegister);
    visit("SHChangeNotifyDeregister", SHChangeNotifyDeregister);
    visit("SHGetFolderLocation", SHGetFolderLocation);
    visit("SHGetPathFromIDListA", SHGetPathFromIDListA);
    visit("SHGetPathFromIDListW", SHGetPathFromIDListW);
}

TKRUShell32Ex::TKRUShell32Ex()
{
    // The base constructor has already tried to load the library and, on success, bound its own
    // nine functions.
    if (GetIsLoaded())
        ForEachEntryPoint(TKRUBindEntryPoint{*this});
}

bool TKRUShell32Ex::UnloadLibrary()
{
    // The base call below clears the other pointers and releases the library, so these must be
    // cleared before it.
    ForEachEntryPoint(TKRUClearEntryPoint{});
    return TKRUShell32::UnloadLibrary();
}

TKRUEntryPoints TKRUShell32Ex::ListEntryPoints()
{
    // Starts from the base list, so the nine common names are visited before the five added here.
    TKRUEntryPoints list = TKRUShell32::ListEntryPoints();
    ForEachEntryPoint(TKRUListEntryPoint{list});
    return list;
}

} // namespace Nkruaf
