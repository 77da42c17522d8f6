// Loads arbitrary bytes into a document, the first byte choosing the load
// options, then reads it back as text and saves it raw and formatted: a
// parse error is fine, a crash, hang or leak is not. A document that loads
// must save, and its formatted output must load again.
#include "com/ComBase.h"
#include "xml/kruStreamAsIStream.h"
#include "xml/kruXMLDOMDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Nkruaf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = win32::SUCCEEDED(com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED));
    if (!started || size == 0)
        return 0;
    const std::uint8_t options = data[0];
    TKRUXMLDOMDocument doc(true);
    doc.SetPreserveWhiteSpace(options & 1);
    doc.SetValidateOnParse(options & 2);
    doc.SetProperty(WideString(u"ProhibitDTD"), TVariant(!(options & 4)));
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!doc.LoadFromMemory(bytes.data(), int(bytes.size())))
        return 0;
    doc.GetXML();
    rtl::TMemoryStream raw;
    if (!doc.Save(TVariant(static_cast<com::IStream*>(new TKRUVCLStreamAsIStream(&raw)))))
        std::abort();
    TKRUXMLOutputOptions plain;
    plain.Indent = options & 8;
    rtl::TMemoryStream formatted;
    if (!doc.SaveToStream(&formatted, &plain))
        std::abort();
    TKRUXMLDOMDocument again(true);
    again.SetProperty(WideString(u"ProhibitDTD"), TVariant(!(options & 4)));
    again.SetPreserveWhiteSpace(true);
    if (!again.LoadFromMemory(formatted.Memory(), int(formatted.Size())))
        std::abort();
    return 0;
}
