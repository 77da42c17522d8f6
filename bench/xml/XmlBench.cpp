// Load, raw save, formatted save and a SAX pass over one generated 10 MB
// document, and the refusal of an element with too many attributes, through
// the wrappers and through libxml2 directly. Each
// benchmark's ratio counter is our time divided by libxml2's for the same
// work; --benchmark_filter picks one, for a profiler.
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

// Builds the text on the first call and returns the same string afterwards. Records are added
// whole until the size reaches 10 MiB, so the text ends slightly above it and stays well formed.
// Record 25, for example, has id "25", line "L1" (25 % 24) and number +442025. The line breaks and
// indents add whitespace text between the elements, and the &amp; makes the parsers resolve an
// entity in every note.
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
    // Answers any interface id with this object and takes no reference.
    HRESULT QueryInterface(com::REFIID, void** object) override
    {
        *object = this;
        return win32::S_OK;
    }
    // The object lives on the stack of Ratio_Sax, so the reference counts are fixed numbers and
    // Release never deletes it. It has to stay alive while the reader parses.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT putref_documentLocator(IVBSAXLocator*) override { return win32::S_OK; }
    HRESULT startDocument() override { return win32::S_OK; }
    HRESULT endDocument() override { return win32::S_OK; }
    HRESULT startPrefixMapping(BSTR*, BSTR*) override { return win32::S_OK; }
    HRESULT endPrefixMapping(BSTR*) override { return win32::S_OK; }
    HRESULT startElement(BSTR*, BSTR*, BSTR*, IVBSAXAttributes*) override
    {
        // One Counter serves all the parses of Ratio_Sax, so its counts run on from one to the
        // next, while peerSax starts from zero in every call.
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
    // Without this mark libxml2 takes the handler for a SAX1 one and does not call startElementNs.
    // The callbacks left null are skipped, and no tree is built.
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
    // Closing flushes what the save context still holds, so the length is read after it; the
    // buffer must outlive the context that writes to it.
    xmlSaveClose(save);
    const std::size_t size = std::size_t(xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return size;
}

// What the runs share, made once: COM, the text, both documents loaded.
struct Loaded {
    Loaded()
    {
        // Set before the load, since it governs what parsing keeps. libxml2 keeps blank text
        // unless told otherwise, so both trees hold the indents.
        ours.SetPreserveWhiteSpace(true);
        ours.LoadFromMemory(text.data(), int(text.size()));
        peer = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, XML_PARSE_NONET);
    }

    // Before the document, which needs COM.
    HRESULT started = com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED);
    // A copy that can be changed, because LoadFromMemory is given a plain pointer into it.
    std::string text = document();
    TKRUXMLDOMDocument ours{true};
    xmlDocPtr peer = nullptr;
};

Loaded& loaded()
{
    // Made on the first call, on the calling thread, which is also where COM is started.
    static Loaded shared;
    return shared;
}

// Our run over the peer's, timed in turn.
template <class Ours, class Peer>
void Ratio(benchmark::State& state, Ours ours, Peer peer)
{
    const auto seconds = bench::TimeInTurn(state, ours, peer);
    state.counters["ratio"] = seconds[0] / seconds[1];
}

void Ratio_Load(benchmark::State& state)
{
    std::string& text = loaded().text;
    Ratio(
        state,
        [&] {
            // The document is made and destroyed inside the timed call, so building and freeing
            // the tree both count, as xmlReadMemory and xmlFreeDoc do for the peer.
            TKRUXMLDOMDocument doc(true);
            doc.SetPreserveWhiteSpace(true);
            return doc.LoadFromMemory(text.data(), int(text.size()));
        },
        [&] {
            xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, XML_PARSE_NONET);
            xmlFreeDoc(doc);
            return doc != nullptr;
        });
}

void Ratio_RawSave(benchmark::State& state)
{
    Ratio(
        state,
        [] {
            rtl::TMemoryStream out;
            // The adapter writes into out, which must outlive it. The temporary variant ends with
            // this statement, before the size is read.
            loaded().ours.Save(TVariant(static_cast<com::IStream*>(new TKRUVCLStreamAsIStream(&out))));
            return out.Size();
        },
        [] { return peerSave(loaded().peer, XML_SAVE_NO_DECL); });
}

void Ratio_FormattedSave(benchmark::State& state)
{
    Ratio(
        state,
        [] {
            rtl::TMemoryStream out;
            // Works on the shared tree, like the raw save, so that saving is measured without a
            // parse for every run.
            loaded().ours.SaveToStream(&out, nullptr);
            return out.Size();
        },
        [] { return peerSave(loaded().peer, XML_SAVE_FORMAT); });
}

void Ratio_Sax(benchmark::State& state)
{
    const std::string& text = loaded().text;
    TKRUSAXXMLReader reader(xmlvAny, true);
    Counter counter;
    reader.SetContentHandler(&counter);
    com::TOleVariant bytes;
    // The parser gets the text as a one-dimensional array of bytes with lower bound 0. Its
    // elements lie side by side, so one memcpy fills it, once, before the timing starts.
    bytes.vt = com::VT_ARRAY | com::VT_UI1;
    bytes.parray = com::SafeArrayCreateVector(com::VT_UI1, 0, std::uint32_t(text.size()));
    std::memcpy(bytes.parray->pvData, text.data(), text.size());
    Ratio(state, [&] { return reader.GetSAXXMLReaderPtr()->parse(bytes); }, [] { return peerSax(); });
}

// 200,000 attributes of one element (2.3 MB), which a load refuses, against
// libxml2 reading the same attributes spread over 200,000 elements: the
// refusal costs no more than reading the bytes ("ratio" about 1 or less;
// libxml2 alone takes minutes over the one element).
void Ratio_ManyAttributes(benchmark::State& state)
{
    // Called for its side effect: it starts COM, which the documents made below need, whichever
    // benchmark runs first.
    loaded();
    std::string crowded = "<a", spread = "<r>";
    for (int i = 0; i < 200000; ++i) {
        // The names differ, a0 to a199999, so the crowded element has no duplicate attribute. Each
        // attribute costs the spread text four more bytes, for "<a" and "/>", which makes it about
        // 3.1 MB against 2.3 MB.
        const std::string attribute = " a" + std::to_string(i) + "='u'";
        crowded += attribute;
        spread += "<a" + attribute + "/>";
    }
    crowded += "/>";
    spread += "</r>";
    Ratio(
        state,
        [&] {
            TKRUXMLDOMDocument doc(true);
            // The result of the load is returned without a check, so a load that succeeded would
            // be timed just the same.
            return doc.LoadFromMemory(crowded.data(), int(crowded.size()));
        },
        [&] {
            xmlDocPtr doc = xmlReadMemory(spread.data(), int(spread.size()), nullptr, nullptr, XML_PARSE_NONET);
            xmlFreeDoc(doc);
            return doc != nullptr;
        });
}

// The iteration counts are fixed, so the library does not repeat these long runs to find a count
// of its own.
BENCHMARK(Ratio_Load)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Ratio_ManyAttributes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Ratio_RawSave)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Ratio_FormattedSave)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Ratio_Sax)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
