/*
 * Drives the SAX reader and the XML writer through their COM interfaces and compares what comes
 * out with fixed text. In the reader tests a Recorder on the stack turns the callbacks into lines,
 * whether the input is a string, a DOM document or a byte stream. Most writer tests go through
 * Rewrite, which parses a text with the writer as the reader's handler and returns the output; one
 * calls the writer's handlers directly, with content a parser would not deliver.
 */
#include "MemoryStream.h"
#include "XmlTestSupport.h"

#include <stdexcept>
#include <vector>

using namespace xmltest;

namespace {

// A null pointer and a null BSTR both read as empty text. The length comes from the BSTR itself,
// so an embedded null character does not cut the text short.
std::u16string S(BSTR* text)
{
    return text && *text ? std::u16string(*text, com::SysStringLen(*text)) : std::u16string();
}

// Writes every event it gets as one line of text; fails or throws on the
// element named by failOn.
class Recorder final : public com::TDispatchStub<IVBSAXContentHandler>,
                       public com::TDispatchStub<IVBSAXLexicalHandler>,
                       public com::TDispatchStub<IVBSAXErrorHandler> {
public:
    // Each handler interface is a separate base with its own address, so the pointer must be cast
    // to the very base asked for. IUnknown is answered through the content handler, which gives
    // one fixed identity.
    HRESULT QueryInterface(com::REFIID riid, void** object) override
    {
        *object = nullptr;
        if (riid == IID_IVBSAXContentHandler || riid == com::IID_IUnknown)
            *object = static_cast<IVBSAXContentHandler*>(this);
        else if (riid == IID_IVBSAXLexicalHandler)
            *object = static_cast<IVBSAXLexicalHandler*>(this);
        else if (riid == IID_IVBSAXErrorHandler)
            *object = static_cast<IVBSAXErrorHandler*>(this);
        else
            return win32::E_NOINTERFACE;
        return win32::S_OK;
    }
    // Fixed counts, because the recorder lives on the test's stack and no Release may delete it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT putref_documentLocator(IVBSAXLocator*) override { return win32::S_OK; }
    HRESULT startDocument() override { return log(u"startDocument"); }
    HRESULT endDocument() override { return log(u"endDocument"); }
    HRESULT startPrefixMapping(BSTR* prefix, BSTR* uri) override { return log(u"map " + S(prefix) + u"=" + S(uri)); }
    HRESULT endPrefixMapping(BSTR* prefix) override { return log(u"unmap " + S(prefix)); }
    HRESULT startElement(BSTR* uri, BSTR* local, BSTR* qname, IVBSAXAttributes* attributes) override
    {
        // Built before the names can be replaced below, so the line shows what came in. An element
        // c with prefix p bound to urn:p gives "<p:c {urn:p}c", followed by its attributes as
        // name=value.
        std::u16string line = u"<" + S(qname) + u" {" + S(uri) + u"}" + S(local);
        int count = 0;
        attributes->get_length(&count);
        for (int i = 0; i < count; ++i) {
            BSTR name = nullptr, value = nullptr;
            attributes->getQName(i, &name);
            attributes->getValue(i, &value);
            line += u" " + Take(name) + u"=" + Take(value);
        }
        // Leaves before logging, so the failing element adds no line. An empty failOn matches
        // nothing, since an element always has a local name.
        if (S(local) == failOn) {
            if (throws)
                throw std::runtime_error("handler fault");
            return HRESULT(0x80004004);
        }
        if (replacesNames) {
            // The arguments are in/out: free what came in, give back another.
            for (BSTR* name : {uri, local, qname}) {
                com::SysFreeString(*name);
                *name = com::SysAllocStringLen(u"replaced", 8);
            }
        }
        return log(line);
    }
    HRESULT endElement(BSTR*, BSTR*, BSTR* qname) override { return log(u"</" + S(qname)); }
    HRESULT characters(BSTR* chars) override { return log(u"text " + S(chars)); }
    // Logged as ordinary text, so the expected events do not tell the two callbacks apart.
    HRESULT ignorableWhitespace(BSTR* chars) override { return characters(chars); }
    HRESULT processingInstruction(BSTR* target, BSTR* data) override
    {
        return log(u"pi " + S(target) + u" " + S(data));
    }
    HRESULT skippedEntity(BSTR* name) override { return log(u"skipped " + S(name)); }

    HRESULT startDTD(BSTR* name, BSTR*, BSTR*) override { return log(u"dtd " + S(name)); }
    HRESULT endDTD() override { return log(u"/dtd"); }
    // Entity boundaries are not logged; an expanded entity shows only as its text.
    HRESULT startEntity(BSTR*) override { return win32::S_OK; }
    HRESULT endEntity(BSTR*) override { return win32::S_OK; }
    HRESULT startCDATA() override { return log(u"cdata"); }
    HRESULT endCDATA() override { return log(u"/cdata"); }
    HRESULT comment(BSTR* chars) override { return log(u"comment " + S(chars)); }

    HRESULT error(IVBSAXLocator*, BSTR* message, LONG) override { return log(u"error " + S(message)); }
    // Logs the line number but not the message, so the tests do not depend on its wording.
    HRESULT fatalError(IVBSAXLocator* locator, BSTR*, LONG) override
    {
        int line = 0;
        locator->get_lineNumber(&line);
        return log(u"fatal line " + rtl::detail::utf8ToUtf16(std::to_string(line)));
    }
    HRESULT ignorableWarning(IVBSAXLocator*, BSTR*, LONG) override { return win32::S_OK; }

    std::vector<std::string> events;
    std::u16string failOn;
    bool throws = false;
    bool replacesNames = false;

private:
    HRESULT log(const std::u16string& line)
    {
        events.push_back(Utf8(line));
        return win32::S_OK;
    }
};

// The reader gets plain pointers to the recorder, whose reference count does not keep it alive.
// Declare the recorder before the reader, so that the reader is destroyed first.
TComInterface<IVBSAXXMLReader> NewReader(Recorder& recorder)
{
    TComInterface<IVBSAXXMLReader> reader;
    EXPECT_EQ(CreateMsxmlObject(CLSID_SAXXMLReader60, IID_IVBSAXXMLReader, reinterpret_cast<void**>(&reader)),
              win32::S_OK);
    reader->putref_contentHandler(&recorder);
    reader->putref_errorHandler(&recorder);
    VARIANT lexical{};
    lexical.vt = com::VT_UNKNOWN;
    // The recorder inherits IUnknown three times, so a direct conversion would be ambiguous; the
    // cast picks one path.
    lexical.punkVal = static_cast<IVBSAXLexicalHandler*>(&recorder);
    EXPECT_EQ(reader->putProperty(Bstr(u"lexical-handler"), lexical), win32::S_OK);
    return reader;
}

// The variant only borrows the string, so text must outlive it and the variant must not be
// cleared.
VARIANT TextInput(const Bstr& text)
{
    VARIANT v{};
    v.vt = com::VT_BSTR;
    v.bstrVal = text;
    return v;
}

// Takes no reference; the caller keeps the object alive while the variant is in use.
VARIANT Object(IUnknown* object)
{
    VARIANT v{};
    v.vt = com::VT_UNKNOWN;
    v.punkVal = object;
    return v;
}

TComInterface<IMXWriter> NewWriter()
{
    TComInterface<IMXWriter> writer;
    EXPECT_EQ(CreateMsxmlObject(CLSID_MXXMLWriter60, IID_IMXWriter, reinterpret_cast<void**>(&writer)), win32::S_OK);
    return writer;
}

// The text the reader makes of xml through a writer set up by setUp.
template <typename SetUp>
std::u16string Rewrite(std::u16string_view xml, SetUp setUp)
{
    auto writer = NewWriter();
    // Runs before the reader is connected, so the options and any output stream are in place when
    // the first event arrives.
    setUp(writer);
    TComInterface<IVBSAXXMLReader> reader;
    CreateMsxmlObject(CLSID_SAXXMLReader60, IID_IVBSAXXMLReader, reinterpret_cast<void**>(&reader));
    TComInterface<IVBSAXContentHandler> content;
    writer->QueryInterface(IID_IVBSAXContentHandler, reinterpret_cast<void**>(&content));
    reader->putref_contentHandler(content);
    // Comments and CDATA boundaries travel through the lexical handler, not the content handler,
    // so the writer has to be set as both.
    reader->putProperty(Bstr(u"lexical-handler"), Object(writer));
    Bstr text(xml);
    EXPECT_EQ(reader->parse(TextInput(text)), win32::S_OK);
    com::TOleVariant output;
    writer->get_output(&output);
    // Anything but a string comes back as empty text.
    return output.vt == com::VT_BSTR ? std::u16string(output.bstrVal, com::SysStringLen(output.bstrVal)) : u"";
}

// The XML declaration gives no event, and xmlns:p shows up as a map line instead of an attribute
// of r. The unmap line comes after the end of the element that declared the prefix.
const std::vector<std::string> kExpectedEvents = {
    "startDocument", "map p=urn:p", "<r {}r a=1 p:b=2", "<p:c {urn:p}c", "text t", "cdata", "text x<", "/cdata",
    "</p:c", "comment k", "pi go now", "</r", "unmap p", "endDocument"};

} // namespace

TEST(SaxReader, EventOrder)
{
    Recorder recorder;
    auto reader = NewReader(recorder);
    Bstr text(u"<?xml version=\"1.0\"?><r xmlns:p=\"urn:p\" a=\"1\" p:b=\"2\"><p:c>t<![CDATA[x<]]></p:c>"
              u"<!--k--><?go now?></r>");
    ASSERT_EQ(reader->parse(TextInput(text)), win32::S_OK);
    EXPECT_EQ(recorder.events, kExpectedEvents);

    // The same events from a DOM document; its declaration is not passed on.
    auto doc = NewDocument();
    ASSERT_TRUE(LoadXml(doc, std::u16string_view(text, com::SysStringLen(text))));
    recorder.events.clear();
    ASSERT_EQ(reader->parse(Object(doc)), win32::S_OK);
    EXPECT_EQ(recorder.events, kExpectedEvents);

    // And from a stream of bytes in their declared encoding.
    MemoryStream stream("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xe9</r>");
    recorder.events.clear();
    ASSERT_EQ(reader->parse(Object(&stream)), win32::S_OK);
    // Byte E9 is U+00E9 in ISO-8859-1, which the recorder logs as the UTF-8 bytes C3 A9. Index 2
    // follows startDocument and the start of r.
    EXPECT_EQ(recorder.events[2], "text \xc3\xa9");
}

TEST(SaxReader, HandlerMayReplaceTheNamesItIsGiven)
{
    // The names of a tag are made once per parse; a handler that replaces
    // them must not change what later tags of that name carry.
    Recorder recorder;
    recorder.replacesNames = true;
    auto reader = NewReader(recorder);
    Bstr text(u"<r xmlns:p=\"urn:p\"><p:a/><p:a/><b/><b/></r>");
    const std::vector<std::string> expected = {"startDocument", "map p=urn:p", "<r {}r", "<p:a {urn:p}a", "</p:a",
                                               "<p:a {urn:p}a", "</p:a", "<b {}b", "</b", "<b {}b", "</b", "</r",
                                               "unmap p", "endDocument"};
    ASSERT_EQ(reader->parse(TextInput(text)), win32::S_OK);
    EXPECT_EQ(recorder.events, expected);

    auto doc = NewDocument();
    ASSERT_TRUE(LoadXml(doc, std::u16string_view(text, com::SysStringLen(text))));
    recorder.events.clear();
    ASSERT_EQ(reader->parse(Object(doc)), win32::S_OK);
    EXPECT_EQ(recorder.events, expected);
}

TEST(SaxReader, FailuresStopTheParse)
{
    Recorder recorder;
    auto reader = NewReader(recorder);
    Bstr text(u"<r><stop/><after/></r>");
    recorder.failOn = u"stop";
    EXPECT_EQ(reader->parse(TextInput(text)), HRESULT(0x80004004));
    // The stop element fails before it is logged and the after element is never reached. A
    // handler's own failure brings neither a fatal error event nor endDocument.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"startDocument", "<r {}r"}));

    recorder.events.clear();
    recorder.throws = true;
    // An exception from a handler must not cross the COM boundary; parse turns it into E_FAIL.
    EXPECT_EQ(reader->parse(TextInput(text)), win32::E_FAIL);
    EXPECT_EQ(recorder.events.size(), 2u);

    recorder.events.clear();
    // With failOn empty, throws has no effect although it is still set.
    recorder.failOn.clear();
    Bstr bad(u"<r>\n<a></b></r>");
    const HRESULT hr = reader->parse(TextInput(bad));
    EXPECT_TRUE(win32::FAILED(hr));
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(recorder.events.back(), "fatal line 2");

    // A DOCTYPE is refused unless the feature allows it.
    recorder.events.clear();
    Bstr dtd(u"<!DOCTYPE r [<!ENTITY e \"v\">]><r>&e;</r>");
    EXPECT_TRUE(win32::FAILED(reader->parse(TextInput(dtd))));
    ASSERT_EQ(reader->putFeature(Bstr(u"prohibit-dtd"), com::VARIANT_FALSE), win32::S_OK);
    // Cleared again, because the refused parse may have logged events before it failed.
    recorder.events.clear();
    ASSERT_EQ(reader->parse(TextInput(dtd)), win32::S_OK);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"startDocument", "dtd r", "/dtd", "<r {}r", "text v", "</r",
                                                         "endDocument"}));
    EXPECT_EQ(reader->putFeature(Bstr(u"no-such-feature"), com::VARIANT_TRUE), win32::E_INVALIDARG);
}

TEST(SaxReader, AnElementWithTooManyAttributesIsAFatalError)
{
    const int limit = MaxElementAttributes();
    // Tries the smallest count over the limit and one far beyond it.
    for (int count : {limit + 1, 20 * limit}) {
        Recorder recorder;
        auto reader = NewReader(recorder);
        Bstr text(u"<r>" + ElementWithAttributes(u"a", count) + u"</r>");
        EXPECT_EQ(reader->parse(TextInput(text)), HRESULT(0xC00CE9F4));
        ASSERT_GE(recorder.events.size(), 2u);
        EXPECT_EQ(recorder.events[1], "<r {}r");
        // The start of r is reported, but the element over the limit must never reach the handler,
        // not even with part of its attributes.
        for (const std::string& event : recorder.events)
            EXPECT_NE(event.substr(0, 2), "<a");
        EXPECT_EQ(recorder.events.back(), "fatal line 1");
    }
}

TEST(MXWriter, Options)
{
    // The attribute and the text of e need escaping, m mixes text with an element, and n holds
    // only an element, so each option has something to act on.
    const std::u16string_view doc = u"<r a=\"&quot;&lt;\"><e>t &amp; u</e><m>x<i/>y</m><n><o/></n></r>";
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*setUp)(IMXWriter*);
        std::u16string_view expected;
    } cases[] = {
        {"plain", [](IMXWriter*) {},
         u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\"?>\r\n"
         u"<r a=\"&quot;&lt;\"><e>t &amp; u</e><m>x<i/>y</m><n><o/></n></r>"},
        {"indent, not inside mixed content",
         [](IMXWriter* w) {
             // Indentation adds one tab per level, so o gets two. The i element stays inline
             // because its parent m also holds text.
             w->put_indent(com::VARIANT_TRUE);
             w->put_omitXMLDeclaration(com::VARIANT_TRUE);
         },
         u"<r a=\"&quot;&lt;\">\r\n\t<e>t &amp; u</e>\r\n\t<m>x<i/>y</m>\r\n\t<n>\r\n\t\t<o/>\r\n\t</n>\r\n</r>"},
        {"standalone and version",
         [](IMXWriter* w) {
             w->put_standalone(com::VARIANT_TRUE);
             w->put_version(Bstr(u"1.1"));
         },
         u"<?xml version=\"1.1\" encoding=\"UTF-16\" standalone=\"yes\"?>\r\n"
         u"<r a=\"&quot;&lt;\"><e>t &amp; u</e><m>x<i/>y</m><n><o/></n></r>"},
        {"escaping off",
         [](IMXWriter* w) {
             // The characters go out raw: the attribute value "< is written as a=""<"", which no
             // parser would accept.
             w->put_disableOutputEscaping(com::VARIANT_TRUE);
             w->put_omitXMLDeclaration(com::VARIANT_TRUE);
         },
         u"<r a=\"\"<\"><e>t & u</e><m>x<i/>y</m><n><o/></n></r>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rewrite(doc, c.setUp), c.expected);
    }
}

TEST(MXWriter, OutputIsAlwaysWellFormed)
{
    auto writer = NewWriter();
    writer->put_omitXMLDeclaration(com::VARIANT_TRUE);
    TComInterface<IVBSAXContentHandler> content;
    TComInterface<IVBSAXLexicalHandler> lexical;
    writer->QueryInterface(IID_IVBSAXContentHandler, reinterpret_cast<void**>(&content));
    writer->QueryInterface(IID_IVBSAXLexicalHandler, reinterpret_cast<void**>(&lexical));
    // Each string would break the markup if written as it is: a CDATA end inside CDATA, a control
    // character XML forbids, a double and a trailing hyphen in a comment, and the end mark inside
    // a processing instruction.
    Bstr empty(u""), name(u"r"), cdata(u"a]]>b"), bad(u"x\u0001y"), dashes(u"a--b-"), piData(u"x?>y");
    // The handlers take the address of a BSTR, so each string needs a variable of its own; the
    // Bstr objects above must outlive these.
    BSTR e = empty, n = name, cd = cdata, b = bad, d = dashes, p = piData, t = name;
    content->startDocument();
    content->startElement(&e, &n, &n, nullptr);
    lexical->startCDATA();
    content->characters(&cd);
    lexical->endCDATA();
    content->characters(&b);
    lexical->comment(&d);
    content->processingInstruction(&t, &p);
    content->endElement(&e, &n, &n);
    content->endDocument();
    com::TOleVariant output;
    writer->get_output(&output);
    const std::u16string text(output.bstrVal, com::SysStringLen(output.bstrVal));
    // The CDATA section is split between ]] and >, the control character becomes U+FFFD, and a
    // space separates the two hyphens, follows the last one, and parts ? from > in the
    // instruction.
    EXPECT_EQ(text, u"<r><![CDATA[a]]]]><![CDATA[>b]]>x\uFFFDy<!--a- -b- --><?r x? >y?></r>");
    auto again = NewDocument();
    EXPECT_TRUE(LoadXml(again, text)) << Utf8(Reason(again));
}

TEST(MXWriter, StreamsInTheirEncoding)
{
    // The euro sign does not exist in ISO-8859-1, so it becomes the reference &#8364; (hex 20AC),
    // while U+00E9 fits in the single byte E9. That encoding has no byte order mark, so asking for
    // one adds nothing.
    const struct {
        std::u16string_view encoding;
        bool bom;
        std::string expected;
    } cases[] = {
        {u"UTF-8", true, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<r>\xe2\x82\xac\xc3\xa9</r>"},
        {u"UTF-8", false, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<r>\xe2\x82\xac\xc3\xa9</r>"},
        {u"ISO-8859-1", true, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\r\n<r>&#8364;\xe9</r>"},
    };
    for (const auto& c : cases) {
        MemoryStream stream;
        const std::u16string text = Rewrite(u"<r>\u20ac\u00e9</r>", [&](IMXWriter* w) {
            EXPECT_EQ(w->put_encoding(Bstr(c.encoding)), win32::S_OK);
            w->put_byteOrderMark(c.bom ? com::VARIANT_TRUE : com::VARIANT_FALSE);
            w->put_output(Object(&stream));
        });
        // Compared after Rewrite has returned, when its writer and reader are gone.
        EXPECT_EQ(stream.bytes, c.expected);
    }
    MemoryStream utf16;
    Rewrite(u"<r/>", [&](IMXWriter* w) { w->put_output(Object(&utf16)); });
    // With no encoding set, a stream gets little-endian UTF-16 with a byte order mark. The
    // explicit length 4 keeps the zero byte after <, which a plain C string would drop.
    EXPECT_EQ(utf16.bytes.substr(0, 4), std::string("\xFF\xFE<\0", 4));
    auto writer = NewWriter();
    EXPECT_EQ(writer->put_encoding(Bstr(u"no-such-encoding")), win32::E_INVALIDARG);
}
