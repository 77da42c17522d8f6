// The class ids a wrapper tries for a requested MSXML version.
#pragma once

#include "foundation/kruTypes.h"
#include "xml/kruXMLDOM.h"

#include <initializer_list>
#include <utility>

namespace Nkruaf::xmldetail {

using VersionClass = std::pair<TKRUXMLVersion, com::CLSID>;

// Newest first: a class is tried when any version is asked for, when its
// version is asked for, or when orNewer and an older one is asked for.
TKRUGUIDQ VersionQueue(TKRUXMLVersion version, bool orNewer, std::initializer_list<VersionClass> classes);

// The first class of queue that CoCreateInstance makes with one of iids
// (tried in order), as IUnknown; null when none can be made. The 6.0
// classes are registered first.
TComInterface<IUnknown> CreateFirst(const TKRUGUIDQ& queue, std::initializer_list<com::IID> iids);

} // namespace Nkruaf::xmldetail
