/*
 * Loads Advapi32.dll and keeps a table of function pointers into it. One list of name and field
 * pairs serves binding, clearing and listing, so the three cannot drift apart. Construction binds,
 * UnloadLibrary clears and releases, and callers must test a pointer for null before calling
 * through it.
 */
#include "foundation/Krudynadvapi32.h"

namespace Nkruaf {

// A field not visited here stays null, as binding goes through this walk alone.
template <class Visit>
void TKRUAdvapi32::ForEachEntryPoint(Visit visit)
{
    visit("GetUserNameA", GetUserNameA);
    visit("GetUserNameW", GetUserNameW);
    visit("LookupAccountNameA", LookupAccountNameA);
    visit("LookupAccountNameW", LookupAccountNameW);
    visit("ConvertSidToStringSidA", ConvertSidToStringSidA);
    visit("ConvertSidToStringSidW", ConvertSidToStringSidW);
    visit("ConvertStringSidToSidA", ConvertStringSidToSidA);
    visit("ConvertStringSidToSidW", ConvertStringSidToSidW);
    visit("LogonUserA", LogonUserA);
    visit("LogonUserW", LogonUserW);
    visit("LookupPrivilegeValueA", LookupPrivilegeValueA);
    visit("LookupPrivilegeValueW", LookupPrivilegeValueW);
    visit("AdjustTokenPrivileges", AdjustTokenPrivileges);
    visit("GetNamedSecurityInfoA", GetNamedSecurityInfoA);
    visit("GetNamedSecurityInfoW", GetNamedSecurityInfoW);
    visit("SetNamedSecurityInfoA", SetNamedSecurityInfoA);
    visit("SetNamedSecurityInfoW", SetNamedSecurityInfoW);
    visit("CreateWellKnownSid", CreateWellKnownSid);
    visit("SetEntriesInAclA", SetEntriesInAclA);
    visit("SetEntriesInAclW", SetEntriesInAclW);
}

TKRUAdvapi32::TKRUAdvapi32() : TKRUDLLLoader(u"Advapi32.dll", false)
{
    // The null initializers of the fields run before this body, so they cannot overwrite what is
    // bound here.
    if (GetIsLoaded())
        ForEachEntryPoint(TKRUBindEntryPoint{*this});
}

bool TKRUAdvapi32::UnloadLibrary()
{
    // Clearing comes first so that no field still points into a released library.
    ForEachEntryPoint(TKRUClearEntryPoint{});
    return TKRUDLLLoader::UnloadLibrary();
}

TKRUEntryPoints TKRUAdvapi32::ListEntryPoints()
{
    TKRUEntryPoints list;
    ForEachEntryPoint(TKRUListEntryPoint{list});
    return list;
}

} // namespace Nkruaf
