/*
 * Binds the address lookup and address formatting functions of ws2_32.dll at run time. One list of
 * name and member pairs serves binding, clearing and listing, so a new entry point needs a member
 * and one line in that list.
 */
#include "foundation/Krudynws2_32.h"

namespace Nkruaf {

template <class Visit>
void TKRUWs2_32::ForEachEntryPoint(Visit visit)
{
    visit("getaddrinfo", getaddrinfo);
    visit("GetAddrInfoW", GetAddrInfoW);
    visit("freeaddrinfo", freeaddrinfo);
    visit("FreeAddrInfoW", FreeAddrInfoW);
    visit("WSAAddressToStringA", WSAAddressToStringA);
    visit("WSAAddressToStringW", WSAAddressToStringW);
    visit("inet_ntop", inet_ntop);
    visit("InetNtopW", InetNtopW);
    visit("WSAGetLastError", WSAGetLastError);
}

TKRUWs2_32::TKRUWs2_32() : TKRUDLLLoader(u"ws2_32.dll", false)
{
    // When the load failed, the members keep their null initializers.
    if (GetIsLoaded())
        ForEachEntryPoint(TKRUBindEntryPoint{*this});
}

bool TKRUWs2_32::UnloadLibrary()
{
    ForEachEntryPoint(TKRUClearEntryPoint{});
    return TKRUDLLLoader::UnloadLibrary();
}

TKRUEntryPoints TKRUWs2_32::ListEntryPoints()
{
    TKRUEntryPoints list;
    ForEachEntryPoint(TKRUListEntryPoint{list});
    return list;
}

} // namespace Nkruaf
