#include "msxml/MsxmlClasses.h"

#include "msxml/DomDocument.h"
#include "msxml/MXWriter.h"
#include "msxml/SaxReader.h"

namespace msxml {

namespace {
constexpr HRESULT kClassNotRegistered = HRESULT(0x80040154);
}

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
        return kClassNotRegistered;
    const HRESULT hr = made->QueryInterface(riid, object);
    made->Release();
    return hr;
}

} // namespace msxml
