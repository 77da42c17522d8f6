/*
 * Binds the five Icmp.dll functions that serve as the fallback when Iphlpapi.dll does not provide
 * them. Binding, clearing and listing share one walk over the fields, so a new field needs a
 * single entry there.
 */
#include "foundation/Krudynicmp.h"

namespace Nkruaf {

template <class Visit>
void TKRUIcmp::ForEachEntryPoint(Visit visit)
{
    visit("IcmpCreateFile", IcmpCreateFile);
    visit("IcmpCloseHandle", IcmpCloseHandle);
    visit("IcmpSendEcho", IcmpSendEcho);
    visit("IcmpSendEcho2", IcmpSendEcho2);
    visit("IcmpParseReplies", IcmpParseReplies);
}

TKRUIcmp::TKRUIcmp() : TKRUDLLLoader(u"Icmp.dll", false)
{
    if (GetIsLoaded())
        ForEachEntryPoint(TKRUBindEntryPoint{*this});
}

bool TKRUIcmp::UnloadLibrary()
{
    ForEachEntryPoint(TKRUClearEntryPoint{});
    return TKRUDLLLoader::UnloadLibrary();
}

TKRUEntryPoints TKRUIcmp::ListEntryPoints()
{
    TKRUEntryPoints list;
    ForEachEntryPoint(TKRUListEntryPoint{list});
    return list;
}

} // namespace Nkruaf
