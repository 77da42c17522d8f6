// Parses arbitrary text with the SAX reader into the XML writer: whatever
// the writer makes of a document that parses must parse again.
#include "com/ComBase.h"
#include "xml/kruSAXXML.h"
#include "xml/kruXMLDOMDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Nkruaf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // COM is set up once per process, on the first input. If that failed, every input returns
    // early.
    static const bool started = win32::SUCCEEDED(com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED));
    if (!started || size == 0)
        return 0;
    TKRUMXWriter writer(xmlvAny, true);
    TKRUSAXXMLReader reader(xmlvAny, true);
    // The first byte only picks options: 3, for example, turns indenting on and the DTD ban off.
    writer.SetIndent(data[0] & 1);
    writer.SetDisableOutputEscaping(false);
    TComInterface<IVBSAXContentHandler> content;
    writer.GetInterface()->QueryInterface(IID_IVBSAXContentHandler, reinterpret_cast<void**>(&content));
    reader.SetContentHandler(content);
    // Without this the writer would get no comments, CDATA sections or DOCTYPE, as these do not go
    // through the content handler.
    reader.SetProperty(WideString(u"lexical-handler"), TVariant(static_cast<IUnknown*>(writer.GetInterface())));
    reader.SetFeature(WideString(u"prohibit-dtd"), !(data[0] & 2));

    com::TOleVariant input;
    input.vt = com::VT_ARRAY | com::VT_UI1;
    input.parray = com::SafeArrayCreateVector(com::VT_UI1, 0, std::uint32_t(size - 1));
    // An input of one byte gives an empty array and nothing to copy.
    if (size > 1)
        std::memcpy(input.parray->pvData, data + 1, size - 1);
    if (win32::FAILED(reader.GetSAXXMLReaderPtr()->parse(input)))
        return 0;
    const TVariant output = writer.GetOutput();
    TKRUXMLDOMDocument again(true);
    // The DTD is allowed whatever the options were, since the written text may contain one.
    again.SetProperty(WideString(u"ProhibitDTD"), TVariant(false));
    if (!again.LoadFromString(WideString(output.ToString())))
        std::abort();
    return 0;
}
