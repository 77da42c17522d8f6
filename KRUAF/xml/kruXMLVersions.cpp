/*
 * Turns a requested MSXML version into a list of class ids and creates the first that COM can
 * supply.
 */
#include "xml/kruXMLVersions.h"

#include "com/ComBase.h"
#include "msxml/MsxmlClasses.h"

namespace Nkruaf::xmldetail {

TKRUGUIDQ VersionQueue(TKRUXMLVersion version, bool orNewer, std::initializer_list<VersionClass> classes)
{
    TKRUGUIDQ queue;
    // Keeps the order of classes, so the caller's listing decides which class is preferred.
    for (const auto& [v, clsid] : classes)
        if (version == xmlvAny || version == v || (orNewer && version < v))
            queue.push_back(clsid);
    return queue;
}

TComInterface<IUnknown> CreateFirst(const TKRUGUIDQ& queue, std::initializer_list<com::IID> iids)
{
    msxml::RegisterMsxmlClasses();
    for (const com::CLSID& clsid : queue) {
        // All interfaces are tried on one class before the next class gets a turn.
        for (const com::IID& iid : iids) {
            TComInterface<IUnknown> made;
            void* object = nullptr;
            if (win32::SUCCEEDED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, iid, &object))) {
                // Each asked-for interface starts with IUnknown's methods.
                made.Attach(static_cast<IUnknown*>(object));
                // Returns the pointer from asking for IUnknown, which COM keeps the same for one
                // object; made releases its own reference on return.
                TComInterface<IUnknown> identity;
                made->QueryInterface(com::IID_IUnknown, reinterpret_cast<void**>(&identity));
                return identity;
            }
        }
    }
    return {};
}

} // namespace Nkruaf::xmldetail
