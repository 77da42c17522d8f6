// Our own serialiser of SAX events (libxml2's text writer cannot write
// mixed content): the text is built as UTF-16 and converted through
// libxml2's encoders only when it goes to a stream.
#include "msxml/MXWriter.h"

#include "com/ComInterface.h"
#include "com/ObjIdl.h"
#include "msxml/SaxReader.h"
#include "msxml/XmlSupport.h"

#include <libxml/encoding.h>

#include <string>
#include <vector>

namespace msxml::detail {

using com::TComInterface;
using win32::E_FAIL;
using win32::E_INVALIDARG;
using win32::E_NOINTERFACE;
using win32::E_POINTER;
using win32::S_OK;

namespace {

// Copies the string, with its length taken from the BSTR itself, so a null character inside the
// text is kept. A null pointer and a null BSTR both give an empty string.
std::u16string textOf(const BSTR* text)
{
    return text && *text ? std::u16string(*text, com::SysStringLen(*text)) : std::u16string();
}

// Same reading of null as textOf, but without a copy: the view borrows the caller's BSTR and must
// not outlive it.
std::u16string_view viewOf(const BSTR* text)
{
    return text && *text ? std::u16string_view(*text, com::SysStringLen(*text)) : std::u16string_view();
}

// Each SAX event appends its markup to text_, which is either the finished result (no stream) or a
// buffer that flush encodes and sends. A start tag stays open until the next event shows whether
// the element has content, so every event that adds content goes through contentStarts first.
// open_ holds one entry per unclosed element and decides indentation. Calls are expected in SAX
// order: startDocument, prefix mappings before their element, balanced start and end events,
// endDocument.
class MXWriter final : public com::TDispatchStub<IMXWriter>,
                       public com::TDispatchStub<IVBSAXContentHandler>,
                       public com::TDispatchStub<IVBSAXLexicalHandler>,
                       public com::TDispatchStub<IVBSAXDeclHandler>,
                       public com::TDispatchStub<IVBSAXDTDHandler>,
                       public com::TDispatchStub<IVBSAXErrorHandler> {
public:
    MXWriter() { InitXml(); }

    HRESULT QueryInterface(com::REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // IUnknown and IDispatch are bases of all six interfaces, so a plain cast would be
        // ambiguous. Answering both through IMXWriter also gives the same pointer each time, which
        // COM needs to compare object identity.
        if (riid == com::IID_IUnknown || riid == com::IID_IDispatch || riid == IID_IMXWriter)
            *object = static_cast<IMXWriter*>(this);
        else if (riid == IID_IVBSAXContentHandler)
            *object = static_cast<IVBSAXContentHandler*>(this);
        else if (riid == IID_IVBSAXLexicalHandler)
            *object = static_cast<IVBSAXLexicalHandler*>(this);
        else if (riid == IID_IVBSAXDeclHandler)
            *object = static_cast<IVBSAXDeclHandler*>(this);
        else if (riid == IID_IVBSAXDTDHandler)
            *object = static_cast<IVBSAXDTDHandler*>(this);
        else if (riid == IID_IVBSAXErrorHandler)
            *object = static_cast<IVBSAXErrorHandler*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The count is kept in a local because refs_ no longer exists after the delete.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // IMXWriter
    HRESULT put_output(VARIANT destination) override
    {
        // Buffered text belongs to the old stream, so it is sent before that stream is let go.
        // After this the writer has neither stream nor text, which is also the state left behind
        // when the new destination is refused.
        flush();
        stream_.Release();
        text_.clear();
        if (destination.vt == com::VT_EMPTY || destination.vt == com::VT_NULL)
            return S_OK;
        // On success QueryInterface stores the stream straight into stream_ with a reference
        // already counted, so no AddRef follows.
        if ((destination.vt == com::VT_UNKNOWN || destination.vt == com::VT_DISPATCH) && destination.punkVal
            && win32::SUCCEEDED(destination.punkVal->QueryInterface(com::IID_IStream, reinterpret_cast<void**>(&stream_))))
            return S_OK;
        return E_INVALIDARG;
    }
    HRESULT get_output(VARIANT* destination) override
    {
        if (!destination)
            return E_POINTER;
        com::VariantInit(destination);
        // With a stream as output the caller gets the stream back, with a reference of its own to
        // release, and not the text.
        if (stream_) {
            destination->vt = com::VT_UNKNOWN;
            destination->punkVal = stream_;
            stream_->AddRef();
            return S_OK;
        }
        // The text so far, without changing the writer. Read between a startElement and the next
        // event, it still lacks the closing bracket of that tag.
        destination->vt = com::VT_BSTR;
        return ReturnText(&destination->bstrVal, text_);
    }
    HRESULT put_encoding(BSTR encoding) override
    {
        // The handler is looked up only to learn whether libxml2 knows the name, then closed
        // again; flush looks it up anew. An unknown name leaves encoding_ as it was.
        const std::string name = ToUtf8(encoding);
        xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name.c_str());
        if (!handler)
            return E_INVALIDARG;
        xmlCharEncCloseFunc(handler);
        encoding_ = FromUtf8(name);
        return S_OK;
    }
    HRESULT get_encoding(BSTR* encoding) override { return ReturnText(encoding, encoding_); }
    HRESULT put_byteOrderMark(VARIANT_BOOL write) override { return put(bom_, write); }
    HRESULT get_byteOrderMark(VARIANT_BOOL* write) override { return get(bom_, write); }
    HRESULT put_indent(VARIANT_BOOL indent) override { return put(indent_, indent); }
    HRESULT get_indent(VARIANT_BOOL* indent) override { return get(indent_, indent); }
    HRESULT put_standalone(VARIANT_BOOL standalone) override { return put(standalone_, standalone); }
    HRESULT get_standalone(VARIANT_BOOL* standalone) override { return get(standalone_, standalone); }
    HRESULT put_omitXMLDeclaration(VARIANT_BOOL omit) override { return put(omitDeclaration_, omit); }
    HRESULT get_omitXMLDeclaration(VARIANT_BOOL* omit) override { return get(omitDeclaration_, omit); }
    HRESULT put_version(BSTR version) override
    {
        version_ = textOf(&version);
        return S_OK;
    }
    HRESULT get_version(BSTR* version) override { return ReturnText(version, version_); }
    HRESULT put_disableOutputEscaping(VARIANT_BOOL disable) override { return put(noEscaping_, disable); }
    HRESULT get_disableOutputEscaping(VARIANT_BOOL* disable) override { return get(noEscaping_, disable); }
    HRESULT flush() override;

    // IVBSAXContentHandler
    HRESULT putref_documentLocator(IVBSAXLocator*) override { return S_OK; }
    HRESULT startDocument() override;
    // Elements still open are not closed here; only an unfinished start tag gets its bracket. The
    // result is that of flush, so a failure of this last write reaches the caller.
    HRESULT endDocument() override
    {
        closeStartTag();
        return flush();
    }
    // SAX reports a mapping before the element that declares it, so it is copied and kept until
    // startElement can write it. Prefix "a" with "urn:x" becomes xmlns:a="urn:x", and an empty
    // prefix becomes xmlns="urn:x".
    HRESULT startPrefixMapping(BSTR* prefix, BSTR* uri) override
    {
        pendingNamespaces_.push_back({textOf(prefix), textOf(uri)});
        return S_OK;
    }
    // Nothing to write: in the text a declaration's scope ends with its element's end tag.
    HRESULT endPrefixMapping(BSTR*) override { return S_OK; }
    HRESULT startElement(BSTR* namespaceURI, BSTR* localName, BSTR* qName, IVBSAXAttributes* attributes) override;
    HRESULT endElement(BSTR* namespaceURI, BSTR* localName, BSTR* qName) override;
    HRESULT characters(BSTR* chars) override;
    // Counts as text like any other characters, so it also turns off indentation for the rest of
    // the element.
    HRESULT ignorableWhitespace(BSTR* chars) override { return characters(chars); }
    HRESULT processingInstruction(BSTR* target, BSTR* data) override;
    HRESULT skippedEntity(BSTR*) override { return S_OK; }

    // IVBSAXLexicalHandler
    HRESULT startDTD(BSTR* name, BSTR* publicId, BSTR* systemId) override;
    HRESULT endDTD() override
    {
        // Closes the bracket that startDTD opened; without a startDTD nothing is written.
        if (inDtd_)
            write(u"]>");
        inDtd_ = false;
        return S_OK;
    }
    HRESULT startEntity(BSTR*) override { return S_OK; }
    HRESULT endEntity(BSTR*) override { return S_OK; }
    HRESULT startCDATA() override
    {
        // Marks the element as holding text before the section opens, so no indentation is added
        // around it later.
        contentStarts(true);
        write(u"<![CDATA[");
        inCdata_ = true;
        return S_OK;
    }
    HRESULT endCDATA() override
    {
        write(u"]]>");
        inCdata_ = false;
        return S_OK;
    }
    HRESULT comment(BSTR* chars) override;

    // IVBSAXDeclHandler
    HRESULT elementDecl(BSTR* name, BSTR* model) override
    {
        // The declaration methods write directly, without contentStarts: they come between
        // startDTD and endDTD, before there is an element whose start tag could be open.
        write(u"<!ELEMENT " + textOf(name) + u" " + textOf(model) + u">");
        return S_OK;
    }
    HRESULT attributeDecl(BSTR* element, BSTR* name, BSTR* type, BSTR* valueDefault, BSTR* value) override
    {
        std::u16string decl = u"<!ATTLIST " + textOf(element) + u" " + textOf(name) + u" " + textOf(type);
        // With type CDATA, "#IMPLIED" and no value this ends in CDATA #IMPLIED; "#FIXED" with
        // value 1 ends in CDATA #FIXED "1".
        if (!textOf(valueDefault).empty())
            decl += u" " + textOf(valueDefault);
        // When there is no default keyword the quoted value is written even if empty, because an
        // attribute declaration must have one or the other. The same holds after #FIXED, which
        // needs a value.
        if (!textOf(value).empty() || textOf(valueDefault) == u"#FIXED" || textOf(valueDefault).empty())
            decl += u" \"" + escaped(textOf(value), true) + u"\"";
        write(decl + u">");
        return S_OK;
    }
    HRESULT internalEntityDecl(BSTR* name, BSTR* value) override
    {
        // A parameter entity arrives as "%p" and comes out as <!ENTITY % p "...">.
        write(u"<!ENTITY " + spaced(textOf(name)) + u" \"" + escaped(textOf(value), true) + u"\">");
        return S_OK;
    }
    HRESULT externalEntityDecl(BSTR* name, BSTR* publicId, BSTR* systemId) override
    {
        write(u"<!ENTITY " + spaced(textOf(name)) + externalId(textOf(publicId), textOf(systemId)) + u">");
        return S_OK;
    }

    // IVBSAXDTDHandler
    HRESULT notationDecl(BSTR* name, BSTR* publicId, BSTR* systemId) override
    {
        write(u"<!NOTATION " + textOf(name) + externalId(textOf(publicId), textOf(systemId)) + u">");
        return S_OK;
    }
    HRESULT unparsedEntityDecl(BSTR* name, BSTR* publicId, BSTR* systemId, BSTR* notation) override
    {
        write(u"<!ENTITY " + textOf(name) + externalId(textOf(publicId), textOf(systemId)) + u" NDATA "
              + textOf(notation) + u">");
        return S_OK;
    }

    // IVBSAXErrorHandler: the writer only passes errors back.
    HRESULT error(IVBSAXLocator*, BSTR*, LONG code) override { return code; }
    HRESULT fatalError(IVBSAXLocator*, BSTR*, LONG code) override { return code; }
    // Returns success whatever the code, so a warning does not stop a parse as a failed code from
    // the two methods above does.
    HRESULT ignorableWarning(IVBSAXLocator*, BSTR*, LONG) override { return S_OK; }

private:
    // Private, so the object can neither live on the stack nor be deleted from outside; Release is
    // the way to end it.
    ~MXWriter() = default;

    static HRESULT put(bool& field, VARIANT_BOOL value)
    {
        // Any value other than VARIANT_FALSE counts as true, so 1 works as well as VARIANT_TRUE.
        // Reading the property back gives VARIANT_TRUE in both cases.
        field = value != com::VARIANT_FALSE;
        return S_OK;
    }
    static HRESULT get(bool field, VARIANT_BOOL* out)
    {
        if (!out)
            return E_POINTER;
        *out = field ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return S_OK;
    }
    // "%name" of a parameter entity is written "% name".
    static std::u16string spaced(const std::u16string& name)
    {
        return !name.empty() && name[0] == u'%' ? u"% " + name.substr(1) : name;
    }
    // The result begins with a space, so callers append it directly to a name. With both ids empty
    // it still yields SYSTEM "", which is why startDTD checks them first.
    static std::u16string externalId(const std::u16string& publicId, const std::u16string& systemId)
    {
        if (!publicId.empty())
            return u" PUBLIC \"" + publicId + u"\" \"" + systemId + u"\"";
        return u" SYSTEM \"" + systemId + u"\"";
    }
    // Escaped for text or (attribute) a quoted value, and cleaned of what
    // XML cannot hold.
    static void appendEscaped(std::u16string& out, std::u16string_view text, bool attribute);
    static std::u16string escaped(std::u16string_view text, bool attribute);
    // For markup and for text already escaped: nothing is changed on the way into text_.
    void write(std::u16string_view text)
    {
        text_ += text;
        maybeFlush();
    }
    void writeText(std::u16string_view text, bool attribute)
    {
        // With escaping disabled the text goes in as it came, without the clean-up that
        // appendEscaped does. Attribute values from startElement pass here too; namespace URIs do
        // not, as they use escaped.
        if (noEscaping_)
            text_ += text;
        else
            appendEscaped(text_, text, attribute);
        maybeFlush();
    }
    // A stream gets the text in pieces, never split inside a surrogate pair.
    void maybeFlush()
    {
        // 1u << 16 is 65536 code units. If the last unit is a high surrogate the flush waits for a
        // later write, since half a pair cannot be converted. The size test comes first, so back()
        // is not called on an empty string.
        if (stream_ && text_.size() >= 1u << 16 && !(text_.back() >= 0xD800 && text_.back() <= 0xDBFF))
            flush();
    }
    // One tab per open element. startElement calls this before pushing its own entry and
    // endElement after popping it, so both tags of an element land at the same depth: a child of
    // the root gets one tab.
    void newLine()
    {
        write(u"\r\n");
        for (std::size_t i = 0; i < open_.size(); ++i)
            write(u"\t");
    }
    void closeStartTag()
    {
        // The bracket is held back so that endElement can still turn the tag into an empty one
        // with "/>".
        if (startTagOpen_) {
            write(u">");
            startTagOpen_ = false;
        }
    }
    // Content of the current element begins: text (no indentation from here
    // on in this element) or markup.
    void contentStarts(bool text)
    {
        closeStartTag();
        // Outside the root element there is no entry to mark.
        if (open_.empty())
            return;
        // Set for this element only, not for its ancestors, and never taken back: one piece of
        // text stops indentation until the element ends.
        if (text)
            open_.back().hasText = true;
        open_.back().hasChildren = true;
    }

    // The name is not kept; endElement takes it from its own event.
    struct OpenElement {
        bool hasText = false;
        bool hasChildren = false;
    };

    // The reader's own list behind attributes, or null. A reader passes
    // the same object with every element; the cast is made once for it,
    // and the reference held keeps its address from being reused.
    const AttributeView* readerAttributes(IVBSAXAttributes* attributes)
    {
        if (attributes != lastAttributes_) {
            // Holds a reference to the object, so lastView_, which points into it, stays valid
            // until another object replaces it.
            lastAttributes_ = attributes;
            // Gives null for an attributes object of another implementation, and for a null
            // pointer; startElement then uses the interface's own methods.
            lastView_ = dynamic_cast<const AttributeView*>(attributes);
        }
        return lastView_;
    }

    // Starts at 1: that reference belongs to whoever called NewMXWriter.
    ULONG refs_ = 1;
    // Null means the output is a string, which get_output returns.
    TComInterface<com::IStream> stream_;
    // The whole document when there is no stream; with one, just the part not yet sent.
    std::u16string text_;
    // Goes into the XML declaration in both modes, but governs real conversion only in flush, so
    // string output stays UTF-16 whatever it says.
    std::u16string encoding_ = u"UTF-16";
    std::u16string version_ = u"1.0";
    // Looked at only in flush, so string output carries no byte order mark.
    bool bom_ = true;
    bool indent_ = false;
    bool standalone_ = false;
    bool omitDeclaration_ = false;
    bool noEscaping_ = false;
    bool startTagOpen_ = false;
    // While set, characters writes its text unescaped and splits it at "]]>".
    bool inCdata_ = false;
    bool inDtd_ = false;
    bool wroteBom_ = false;
    bool wroteAnything_ = false;
    // Its size is the current depth; empty means outside the root element.
    std::vector<OpenElement> open_;
    std::vector<std::pair<std::u16string, std::u16string>> pendingNamespaces_;
    TComInterface<IVBSAXAttributes> lastAttributes_;
    const AttributeView* lastView_ = nullptr;
};

void MXWriter::appendEscaped(std::u16string& out, std::u16string_view text, bool attribute)
{
    // Cleaning comes before escaping, so the references added below are not themselves cleaned. As
    // an example, a<b"c gives a&lt;b&quot;c in an attribute and a&lt;b"c in text.
    for (const char16_t c : CleanXmlText(text)) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        // Escaped everywhere, because "]]>" must not appear in plain text.
        case u'>': out += u"&gt;"; break;
        // Attribute values are put between double quotes, so a quote inside must be a reference;
        // in text it can stand.
        case u'"': out += attribute ? u"&quot;" : u"\""; break;
        // A parser turns a literal tab or line feed in an attribute value into a space; a
        // character reference survives.
        case u'\t': out += attribute ? u"&#9;" : u"\t"; break;
        case u'\n': out += attribute ? u"&#10;" : u"\n"; break;
        // Needed in text as well: parsers normalise a literal carriage return to a line feed when
        // reading.
        case u'\r': out += u"&#13;"; break;
        default: out += c;
        }
    }
}

std::u16string MXWriter::escaped(std::u16string_view text, bool attribute)
{
    std::u16string out;
    appendEscaped(out, text, attribute);
    return out;
}

HRESULT MXWriter::startDocument()
{
    // Elements left open by an earlier document that was broken off would otherwise add tabs to
    // this one.
    open_.clear();
    startTagOpen_ = inCdata_ = inDtd_ = false;
    // In string mode a new document replaces the last one. With a stream, the buffered text is
    // still waiting to be sent and is kept.
    if (!stream_)
        text_.clear();
    if (omitDeclaration_)
        return S_OK;
    // Version, encoding and standalone are read here, so setting them later does not change the
    // declaration. The defaults give version="1.0" encoding="UTF-16" standalone="no".
    write(u"<?xml version=\"" + version_ + u"\" encoding=\"" + encoding_ + u"\" standalone=\""
          + (standalone_ ? u"yes" : u"no") + u"\"?>\r\n");
    return S_OK;
}

HRESULT MXWriter::startElement(BSTR*, BSTR* localName, BSTR* qName, IVBSAXAttributes* attributes)
{
    // The qualified name is preferred because it carries the prefix; the local name serves when
    // the caller gives no qualified one.
    std::u16string_view name = viewOf(qName);
    if (name.empty())
        name = viewOf(localName);
    // Refused before anything is written, so the element leaves no trace in the text or in open_.
    if (name.empty())
        return E_INVALIDARG;
    const bool parentHasText = !open_.empty() && open_.back().hasText;
    // Closes the parent's start tag, so it has to come before the line break and the new tag.
    contentStarts(false);
    // No indentation once the parent has text, where added white space would become part of its
    // content. The root gets none either: the declaration already ended its line.
    if (indent_ && !parentHasText && !open_.empty())
        newLine();
    write(u"<");
    write(name);
    for (const auto& [prefix, uri] : pendingNamespaces_)
        write((prefix.empty() ? u" xmlns" : u" xmlns:" + prefix) + u"=\"" + escaped(uri, true) + u"\"");
    // Cleared so that the next element does not declare the same prefixes again.
    pendingNamespaces_.clear();
    auto writeAttribute = [this](std::u16string_view qname, std::u16string_view value) {
        write(u" ");
        write(qname);
        write(u"=\"");
        writeText(value, true);
        write(u"\"");
    };
    // The reader's own attributes are read as views, without allocating two BSTRs for each one.
    if (const AttributeView* view = readerAttributes(attributes)) {
        for (std::size_t i = 0; i < view->Count(); ++i)
            writeAttribute(view->QName(i), view->Value(i));
    } else {
        int count = 0;
        if (attributes)
            attributes->get_length(&count);
        for (int i = 0; i < count; ++i) {
            // Both start as null, so a getter that fails without setting its result yields an
            // empty name or value. The strings are owned here and freed once written.
            BSTR qname = nullptr, value = nullptr;
            attributes->getQName(i, &qname);
            attributes->getValue(i, &value);
            writeAttribute(viewOf(&qname), viewOf(&value));
            com::SysFreeString(qname);
            com::SysFreeString(value);
        }
    }
    // Set after the attributes are out; from here the next event decides between ">" and "/>".
    startTagOpen_ = true;
    // Pushed last, so that newLine above counted the ancestors and not this element.
    open_.push_back({});
    return S_OK;
}

HRESULT MXWriter::endElement(BSTR*, BSTR* localName, BSTR* qName)
{
    if (open_.empty())
        return E_FAIL;
    const OpenElement element = open_.back();
    // Popped before newLine below, so that the end tag is indented like its start tag.
    open_.pop_back();
    // Still open means no event brought content, so <a> becomes <a/>. An empty characters event is
    // enough to close the tag, and then <a></a> results.
    if (startTagOpen_) {
        write(u"/>");
        startTagOpen_ = false;
        return S_OK;
    }
    // The end tag gets its own line only when the content was markup alone; after text a line
    // break would add to that text.
    if (indent_ && element.hasChildren && !element.hasText)
        newLine();
    const std::u16string_view name = viewOf(qName);
    write(u"</");
    // Falls back to the local name as startElement does, so both tags agree.
    write(name.empty() ? viewOf(localName) : name);
    write(u">");
    return S_OK;
}

HRESULT MXWriter::characters(BSTR* chars)
{
    const std::u16string_view text = chars && *chars ? std::u16string_view(*chars, com::SysStringLen(*chars))
                                                     : std::u16string_view();
    contentStarts(true);
    if (inCdata_) {
        // "]]>" cannot stand in a CDATA section: split it there.
        std::u16string safe = CleanXmlText(text);
        // The replacement ends one section after "]]" and opens another before ">". It is 15 units
        // long, and skipping it whole matters: it contains "]]>" itself, which the search would
        // otherwise find again without end. "a]]>b" becomes "a]]]]><![CDATA[>b", with the search
        // resuming at index 16, the "b".
        for (std::size_t at = 0; (at = safe.find(u"]]>", at)) != std::u16string::npos; at += 15)
            safe.replace(at, 3, u"]]]]><![CDATA[>");
        write(safe);
    } else
        writeText(text, false);
    return S_OK;
}

HRESULT MXWriter::processingInstruction(BSTR* target, BSTR* data)
{
    const bool parentHasText = !open_.empty() && open_.back().hasText;
    contentStarts(false);
    if (indent_ && !parentHasText && !open_.empty())
        newLine();
    const std::u16string body = InstructionSafe(CleanXmlText(textOf(data)));
    // The space belongs to the data, so an instruction without data is written as <?name?>.
    write(u"<?" + textOf(target) + (body.empty() ? u"" : u" " + body) + u"?>");
    // At the top level nothing else separates instructions from what follows, and white space
    // there is not content.
    if (open_.empty())
        write(u"\r\n");
    return S_OK;
}

HRESULT MXWriter::comment(BSTR* chars)
{
    const bool parentHasText = !open_.empty() && open_.back().hasText;
    contentStarts(false);
    // Placed like a child element: on its own line when indenting, unless the parent already holds
    // text.
    if (indent_ && !parentHasText && !open_.empty())
        newLine();
    write(u"<!--" + CommentSafe(CleanXmlText(textOf(chars))) + u"-->");
    if (open_.empty())
        write(u"\r\n");
    return S_OK;
}

HRESULT MXWriter::startDTD(BSTR* name, BSTR* publicId, BSTR* systemId)
{
    std::u16string decl = u"<!DOCTYPE " + textOf(name);
    // Without either id the external part is left out entirely, giving <!DOCTYPE name [.
    if (!textOf(publicId).empty() || !textOf(systemId).empty())
        decl += externalId(textOf(publicId), textOf(systemId));
    // The internal subset is opened even if no declaration follows; endDTD closes it.
    write(decl + u" [");
    inDtd_ = true;
    return S_OK;
}

HRESULT MXWriter::flush()
{
    // Without a stream the text stays where it is for get_output, and this counts as success.
    if (!stream_)
        return S_OK;
    if (text_.empty())
        return S_OK;
    // Encode through libxml2, with character references for what the
    // encoding lacks.
    const std::string utf8 = ToUtf8(text_);
    const std::string name = ToUtf8(encoding_);
    std::string bytes;
    // These are exact spellings; any other name goes to libxml2's encoder below.
    const bool utf16 = name == "UTF-16" || name == "utf-16" || name == "UCS-2";
    // The mark can only stand at the very start, so later pieces go without it.
    if (bom_ && !wroteBom_ && !wroteAnything_) {
        if (utf16)
            bytes = "\xFF\xFE";
        else if (name == "UTF-8" || name == "utf-8")
            bytes = "\xEF\xBB\xBF";
    }
    if (utf16) {
        // The code units are copied as they lie in memory, two bytes each, which agrees with the
        // FF FE mark on a little-endian machine.
        bytes.append(reinterpret_cast<const char*>(text_.data()), text_.size() * 2);
    } else if (name == "UTF-8" || name == "utf-8") {
        bytes += utf8; // every character has a UTF-8 form
    } else {
        xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name.c_str());
        xmlBufferPtr in = xmlBufferCreate();
        xmlBufferPtr out = xmlBufferCreate();
        if (in)
            xmlBufferAdd(in, AsXmlChar(utf8), int(utf8.size()));
        // Starting at -1 when the handler or a buffer is missing skips the loop and ends in
        // E_FAIL, after the clean-up below has run.
        int result = handler && in && out ? 0 : -1;
        // One call may convert just a part; what it took is removed from the input buffer, so the
        // loop runs until that is empty or an error comes back.
        while (result >= 0 && xmlBufferLength(in) > 0) {
            result = xmlCharEncOutFunc(handler, out, in);
            if (result == -3)
                break;
        }
        if (result >= 0 && out)
            bytes.append(reinterpret_cast<const char*>(xmlBufferContent(out)), std::size_t(xmlBufferLength(out)));
        if (out)
            xmlBufferFree(out);
        if (in)
            xmlBufferFree(in);
        if (handler)
            xmlCharEncCloseFunc(handler);
        // Returns before text_ is cleared, so text that could not be encoded stays in the buffer.
        if (result < 0)
            return E_FAIL;
    }
    // bytes holds its own copy by now. A failed write below does not bring the text back.
    text_.clear();
    wroteBom_ = true;
    wroteAnything_ = true;
    std::size_t done = 0;
    while (done < bytes.size()) {
        com::ULONG written = 0;
        // At most 1 MiB per call, which fits the 32-bit count: 2.5 MiB goes out as 1, 1 and 0.5.
        const com::ULONG chunk = com::ULONG(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        // A stream that reports success but takes nothing would keep this loop running forever, so
        // that counts as failure too. A partial write is fine: the next round continues after the
        // bytes taken.
        if (win32::FAILED(stream_->Write(bytes.data() + done, chunk, &written)) || written == 0)
            return E_FAIL;
        done += written;
    }
    return S_OK;
}

} // namespace

IMXWriter* NewMXWriter()
{
    // The caller receives the object's first reference and gives it up with Release.
    return static_cast<IMXWriter*>(new MXWriter());
}

} // namespace msxml::detail
