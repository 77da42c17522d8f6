// Load, raw save, formatted save and a SAX pass over one generated 10 MB
// document, through the wrappers and through libxml2 directly. Each
// counter is our time divided by libxml2's for the same work.
#include "InTurn.h"

#include "com/ComBase.h"
#include "xml/kruSAXXML.h"
#include "xml/kruStreamAsIStream.h"
#include "xml/kruXMLDOMDocument.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <cstring>
#include <string>

using namespace Nkruaf;

namespace {

const std::string& document()
{
    static const std::string text = [] {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<calls>\n";
        for (int i = 0; xml.size() < 10 * 1024 * 1024; ++i) {
            const std::string n = std::to_string(i);
            xml += "  <call id=\"" + n + "\" line=\"L" + std::to_string(i % 24) + "\">\n    <number>+4420" + n
                + "</number>\n    <note>called back &amp; left a message " + n + "</note>\n  </call>\n";
        }
        return xml + "</calls>\n";
    }();
    return text;
}

// Counts elements and text events, as the peer's handler does.
class Counter final : public com::TDispatchStub<IVBSAXContentHandler> {
public:
    HRESULT QueryInterface(com::REFIID, void** object) override
    {
        *object = this;
        return win32::S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT putref_documentLocator(IVBSAXLocator*) override { return win32::S_OK; }
    HRESULT startDocument() override { return win32::S_OK; }
    HRESULT endDocument() override { return win32::S_OK; }
    HRESULT startPrefixMapping(BSTR*, BSTR*) override { return win32::S_OK; }
    HRESULT endPrefixMapping(BSTR*) override { return win32::S_OK; }
    HRESULT startElement(BSTR*, BSTR*, BSTR*, IVBSAXAttributes*) override
    {
        ++elements;
        return win32::S_OK;
    }
    HRESULT endElement(BSTR*, BSTR*, BSTR*) override { return win32::S_OK; }
    HRESULT characters(BSTR*) override
    {
        ++texts;
        return win32::S_OK;
    }
    HRESULT ignorableWhitespace(BSTR*) override { return win32::S_OK; }
    HRESULT processingInstruction(BSTR*, BSTR*) override { return win32::S_OK; }
    HRESULT skippedEntity(BSTR*) override { return win32::S_OK; }

    long elements = 0;
    long texts = 0;
};

struct PeerCounts {
    long elements = 0;
    long texts = 0;
};

long peerSax()
{
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                            const xmlChar**) { ++static_cast<PeerCounts*>(ctx)->elements; };
    sax.characters = [](void* ctx, const xmlChar*, int) { ++static_cast<PeerCounts*>(ctx)->texts; };
    PeerCounts counts;
    xmlSAXUserParseMemory(&sax, &counts, document().data(), int(document().size()));
    return counts.elements + counts.texts;
}

std::size_t peerSave(xmlDocPtr doc, int options)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", options);
    xmlSaveDoc(save, doc);
    xmlSaveClose(save);
    const std::size_t size = std::size_t(xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return size;
}

void Ratio_Xml(benchmark::State& state)
{
    com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED);
    std::string text = document();
    TKRUXMLDOMDocument ours(true);
    ours.SetPreserveWhiteSpace(true);
    ours.LoadFromMemory(text.data(), int(text.size()));
    xmlDocPtr peer = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, XML_PARSE_NONET);

    TKRUSAXXMLReader reader(xmlvAny, true);
    Counter counter;
    reader.SetContentHandler(&counter);
    com::TOleVariant bytes;
    bytes.vt = com::VT_ARRAY | com::VT_UI1;
    bytes.parray = com::SafeArrayCreateVector(com::VT_UI1, 0, std::uint32_t(text.size()));
    std::memcpy(bytes.parray->pvData, text.data(), text.size());

    const auto seconds = bench::TimeInTurn(
        state,
        [&] {
            TKRUXMLDOMDocument doc(true);
            doc.SetPreserveWhiteSpace(true);
            return doc.LoadFromMemory(text.data(), int(text.size()));
        },
        [&] {
            xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, XML_PARSE_NONET);
            xmlFreeDoc(doc);
            return doc != nullptr;
        },
        [&] {
            rtl::TMemoryStream out;
            ours.Save(TVariant(static_cast<com::IStream*>(new TKRUVCLStreamAsIStream(&out))));
            return out.Size();
        },
        [&] { return peerSave(peer, XML_SAVE_NO_DECL); },
        [&] {
            rtl::TMemoryStream out;
            ours.SaveToStream(&out, nullptr);
            return out.Size();
        },
        [&] { return peerSave(peer, XML_SAVE_FORMAT); },
        [&] { return reader.GetSAXXMLReaderPtr()->parse(bytes); },
        [&] { return peerSax(); });

    const char* const names[] = {"load", "raw_save", "formatted_save", "sax"};
    for (std::size_t i = 0; i < std::size(names); ++i)
        state.counters[names[i]] = seconds[2 * i] / seconds[2 * i + 1];
    xmlFreeDoc(peer);
}
BENCHMARK(Ratio_Xml)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
