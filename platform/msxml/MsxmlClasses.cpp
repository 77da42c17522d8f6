/*
 * Makes the library's COM objects by class id. RegisterMsxmlClasses puts a factory for each class
 * id into the COM class table, and such a factory calls CreateMsxmlObject with the id it captured.
 */
#include "msxml/MsxmlClasses.h"

#include "msxml/DomDocument.h"
#include "msxml/MXWriter.h"
#include "msxml/SaxReader.h"

#include "com/ComBase.h"

#include <mutex>

namespace msxml {


HRESULT CreateMsxmlObject(com::REFCLSID clsid, com::REFIID riid, void** object)
{
    if (!object)
        return win32::E_POINTER;
    *object = nullptr;
    IUnknown* made = nullptr;
    if (clsid == CLSID_DOMDocument60)
        made = static_cast<IXMLDOMDocument3*>(new detail::DomDocument());
    else if (clsid == CLSID_SAXXMLReader60)
        made = detail::NewSaxReader();
    else if (clsid == CLSID_MXXMLWriter60)
        made = detail::NewMXWriter();
    else if (clsid == CLSID_XMLSchemaCache60)
        made = detail::NewSchemaCollection();
    else
        return com::REGDB_E_CLASSNOTREG;
    const HRESULT hr = made->QueryInterface(riid, object);
    // QueryInterface took a reference of its own, so the one from creation is dropped here. If
    // riid was refused, it was the last one and the object goes away.
    made->Release();
    return hr;
}

void RegisterMsxmlClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const CLSID& clsid : {CLSID_DOMDocument60, CLSID_SAXXMLReader60, CLSID_MXXMLWriter60, CLSID_XMLSchemaCache60})
            com::RegisterComClass(clsid, [clsid](com::REFIID riid, void** object) {
                return CreateMsxmlObject(clsid, riid, object);
            });
    });
}

} // namespace msxml
