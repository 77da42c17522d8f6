/*
 * Presents a libxml2 tree through the COM interfaces of an MSXML document: loading, saving,
 * creating nodes, validating and named properties. Input is reduced to UTF-8 text or raw bytes,
 * goes through loadBytes to the parser, and parsed() then swaps the resulting tree in; a failed
 * parse swaps in an empty document and leaves its cause in error_. Saving goes the other way,
 * taking the output encoding from the tree's own "xml" instruction. Settings and schemas are read
 * when a load runs, so they must be set before it. New nodes are handed to tree_ before they are
 * wrapped.
 */
#include "msxml/DomDocument.h"

#include "com/ObjIdl.h"
#include "msxml/ComObject.h"
#include "msxml/DomLists.h"
#include "rtl/AtomicFile.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"

#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include <vector>

namespace msxml::detail {

using com::TComInterface;
using win32::E_FAIL;
using win32::E_INVALIDARG;
using win32::E_NOTIMPL;
using win32::E_POINTER;
using win32::S_FALSE;
using win32::S_OK;

namespace {

// Works on its own copy of the error fields, so a later load on the document does not change an
// error object a caller already holds. The reference count starts at 1, and that first reference
// belongs to whoever asked for the object.
class ParseError final : public ComObject<IXMLDOMParseError> {
public:
    explicit ParseError(const ErrorInfo& info) : ComObject(IID_IXMLDOMParseError), info_(info) {}

    HRESULT get_errorCode(LONG* code) override { return number(code, info_.code); }
    HRESULT get_url(BSTR* url) override { return ReturnText(url, info_.url); }
    HRESULT get_reason(BSTR* reason) override { return ReturnText(reason, info_.reason); }
    HRESULT get_srcText(BSTR* text) override { return ReturnText(text, info_.srcText); }
    HRESULT get_line(LONG* line) override { return number(line, info_.line); }
    HRESULT get_linepos(LONG* position) override { return number(position, info_.linepos); }
    HRESULT get_filepos(LONG* position) override { return number(position, info_.filepos); }

private:
    // S_FALSE while there is no error, as for every field.
    HRESULT number(LONG* out, LONG value)
    {
        // The value is stored before the error state is looked at, so the caller's variable is set
        // even when the result is S_FALSE.
        if (!out)
            return E_POINTER;
        *out = value;
        return info_.Failed() ? S_OK : S_FALSE;
    }

    ErrorInfo info_;
};

// A document with no root element. parsed() falls back on it after a failed load, so the object
// still has a tree to work on.
xmlDocPtr newEmptyDoc()
{
    return xmlNewDoc(BAD_CAST "1.0");
}

// Converts any variant the run-time library can read as a boolean. The conversion reports failure
// by throwing, which must not cross a COM method, so it becomes false here and out keeps its
// earlier value.
bool boolOf(const VARIANT& value, bool& out)
{
    try {
        out = com::VariantToRtl(value).ToBool();
        return true;
    } catch (...) {
        return false;
    }
}

// COM's VARIANT_TRUE is -1, with all bits set, so a C++ bool can't simply be assigned to the
// result.
HRESULT returnBool(VARIANT_BOOL* out, bool value)
{
    if (!out)
        return E_POINTER;
    *out = value ? com::VARIANT_TRUE : com::VARIANT_FALSE;
    return S_OK;
}

// The encoding an "xml" PI's data names; UTF-8 without one.
std::string encodingOf(xmlDocPtr doc)
{
    // Just the document's top-level nodes are searched, since a declaration stands beside the root
    // element and not inside it.
    for (xmlNodePtr node = doc->children; node; node = node->next) {
        if (node->type != XML_PI_NODE || !xmlStrEqual(node->name, BAD_CAST "xml"))
            continue;
        const std::string data = node->content ? reinterpret_cast<const char*>(node->content) : "";
        // For the data version="1.0" encoding="ISO-8859-1", at is 14, open is 23 and close is 34,
        // so the 10 characters from 24 are returned. The closing quote must be of the same kind as
        // the opening one. A search that fails passes npos on to the next step, so one test at the
        // end covers all three.
        const std::size_t at = data.find("encoding");
        const std::size_t open = at == std::string::npos ? at : data.find_first_of("\"'", at);
        const std::size_t close = open == std::string::npos ? open : data.find(data[open], open + 1);
        if (close != std::string::npos)
            return data.substr(open + 1, close - open - 1);
    }
    return "UTF-8";
}

// Every byte from the stream's position to its end.
bool readStream(com::IStream* stream, std::string& bytes)
{
    char buffer[65536];
    for (;;) {
        com::ULONG read = 0;
        const HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
        if (win32::FAILED(hr))
            return false;
        // The bytes are appended before the end is tested, because a stream may deliver its last
        // part together with S_FALSE. A stream of 100000 bytes can arrive as 65536 and then 34464,
        // and ends with that S_FALSE or with a further read of 0 bytes.
        bytes.append(buffer, read);
        if (read == 0 || hr == S_FALSE)
            return true;
    }
}

// The bytes of a document file; raises with the reason. Only a regular file
// is a document: a FIFO or a device at the path could block the load for good.
std::string readDocumentFile(const rtl::UnicodeString& name)
{
    const win32::HANDLE file =
        win32::OpenRegularFileW(name.c_str(), win32::GENERIC_READ, win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE);
    if (file == win32::INVALID_HANDLE_VALUE) {
        // The error code is fetched before anything else runs, since later system calls could
        // overwrite it.
        const win32::DWORD error = win32::GetLastError();
        if (error == win32::ERROR_BAD_FILE_TYPE)
            throw rtl::Exception(u"Only regular files can be loaded.");
        throw rtl::Exception(u"Cannot open file \"" + rtl::ExpandFileName(name) + u"\". " + rtl::SysErrorMessage(error));
    }
    // Closes the handle on each way out, including the exceptions below. It is declared before the
    // stream, so it is destroyed after it and the handle stays open for as long as the stream
    // exists.
    struct Closer {
        win32::HANDLE file;
        ~Closer() { win32::CloseHandle(file); }
    } closer{file};
    rtl::THandleStream stream(file);
    const std::int64_t size = stream.Size();
    // ReadBuffer is given its count as an int, so a larger size would not survive the cast below.
    if (size > INT32_MAX)
        throw rtl::Exception(u"The file is too large.");
    std::string bytes(std::size_t(size), '\0');
    stream.ReadBuffer(bytes.data(), int(size));
    return bytes;
}

} // namespace

// The caller owns the one reference the new object starts with and must release it.
IXMLDOMParseError* NewParseError(const ErrorInfo& info)
{
    return new ParseError(info);
}

DomDocument::DomDocument() : DomDocument(newEmptyDoc()) {}

// Makes a shared Tree for doc and passes this to the base as the owning document. The fields of
// DomDocument are not yet constructed at that point, so the base may keep the pointer but must not
// use the document through it.
DomDocument::DomDocument(xmlDocPtr doc)
    : NodeImpl(reinterpret_cast<xmlNodePtr>(doc), std::make_shared<Tree>(doc), this)
{
    InitXml();
}

DomDocument::~DomDocument() = default;

bool DomDocument::Supports(com::REFIID riid) const
{
    return riid == IID_IXMLDOMDocument || riid == IID_IXMLDOMDocument2 || riid == IID_IXMLDOMDocument3;
}

// The one place where the document changes its tree. A null doc stands for a failed load: an empty
// document takes its place, loaded becomes false and the result is S_FALSE, which is still a COM
// success code. error_ is not touched, so the cause must be recorded before the call.
HRESULT DomDocument::parsed(xmlDocPtr doc, VARIANT_BOOL* loaded)
{
    const bool ok = doc != nullptr;
    if (!doc)
        doc = newEmptyDoc();
    // node_ points into the old tree, which the next assignment may destroy, so its link back to
    // this object has to be cut first. Another holder of the shared pointer can keep the old tree
    // alive, and its document node must then no longer lead here.
    node_->_private = nullptr;
    tree_ = std::make_shared<Tree>(doc);
    node_ = reinterpret_cast<xmlNodePtr>(doc);
    // _private is a void pointer and so forgets its type. The cast to NodeObject settles which
    // base address is stored, and code that reads it back must cast to the same type.
    node_->_private = static_cast<NodeObject*>(this);
    if (loaded)
        *loaded = ok ? com::VARIANT_TRUE : com::VARIANT_FALSE;
    return ok ? S_OK : S_FALSE;
}

// Parses and installs the tree first, then validates it, because ValidateAgainst works on this
// document object. Validation needs a successful parse, the validateOnParse setting and a schema
// collection.
HRESULT DomDocument::loadBytes(std::string_view bytes, const std::string& url, const char* encoding,
                               VARIANT_BOOL* loaded)
{
    HRESULT hr = parsed(ParseDocument(bytes, url, encoding, settings_, error_), loaded);
    // Any result but S_OK rejects the document, so one that no schema applies to fails as well.
    // The second parsed() call throws the new tree away and resets loaded to false, while error_
    // keeps the validation message.
    if (hr == S_OK && settings_.validateOnParse && schemas_ && ValidateAgainst(schemas_, this, this, error_) != S_OK)
        hr = parsed(nullptr, loaded);
    return hr;
}

HRESULT DomDocument::loadXML(BSTR xml, VARIANT_BOOL* loaded)
{
    url_.clear();
    // The text has just been converted, so UTF-8 is passed as the encoding whatever the
    // declaration inside the text names.
    return loadBytes(ToUtf8(xml), std::string(), "UTF-8", loaded);
}

// Accepts a local file name, a stream or another document of this library. Failures to reach or
// read the source are reported like parse errors, with S_FALSE and a filled error_, whereas an
// unsupported kind of source gives E_INVALIDARG and leaves the present tree in place.
HRESULT DomDocument::load(VARIANT source, VARIANT_BOOL* loaded)
{
    if (loaded)
        *loaded = com::VARIANT_FALSE;
    url_.clear();
    error_ = ErrorInfo();
    if (source.vt == com::VT_BSTR) {
        const std::string url = ToUtf8(source.bstrVal);
        const std::string path = LocalPathOf(url.c_str());
        if (path.empty()) {
            error_.code = kErrorExternalRefused;
            error_.reason = u"Only local files can be loaded.";
            error_.url = FromUtf8(url);
            return parsed(nullptr, loaded);
        }
        std::string bytes;
        try {
            bytes = readDocumentFile(rtl::UnicodeString(FromUtf8(path)));
        } catch (const rtl::Exception& e) {
            error_.code = kErrorNotWellFormed;
            error_.reason = std::u16string(e.Message.c_str());
            error_.url = FromUtf8(url);
            return parsed(nullptr, loaded);
        }
        // Set once the file has been read, so get_url reports nothing for a file that could not be
        // opened but still names one that failed to parse.
        url_ = FromUtf8(url);
        return loadBytes(bytes, path, nullptr, loaded);
    }
    if ((source.vt == com::VT_UNKNOWN || source.vt == com::VT_DISPATCH) && source.punkVal) {
        TComInterface<com::IStream> stream;
        // A stream is tried first; an object without IStream may still be a document.
        if (win32::SUCCEEDED(source.punkVal->QueryInterface(com::IID_IStream, reinterpret_cast<void**>(&stream)))) {
            std::string bytes;
            if (!readStream(stream, bytes)) {
                error_.code = kErrorNotWellFormed;
                error_.reason = u"The stream could not be read.";
                return parsed(nullptr, loaded);
            }
            return loadBytes(bytes, std::string(), nullptr, loaded);
        }
        NodeObject* other = ObjectOf(source.punkVal);
        if (other && other->Node()->type == XML_DOCUMENT_NODE) {
            // A deep copy, so the two documents share no nodes afterwards. It is installed without
            // parsing, so neither the parse settings nor the schemas are applied to it.
            xmlDocPtr copy = xmlCopyDoc(other->OwnTree()->doc, 1);
            return copy ? parsed(copy, loaded) : win32::E_OUTOFMEMORY;
        }
    }
    return E_INVALIDARG;
}

// Builds the whole output in memory, which lets save() find an encoding problem before it touches
// a file. On failure reason is filled just for an encoder that could not be set up.
bool DomDocument::SaveBytes(std::string& bytes, std::u16string& reason)
{
    ErrorCapture capture;
    const std::string encoding = encodingOf(tree_->doc);
    xmlBufferPtr buffer = NewGrowingBuffer();
    if (!buffer)
        return false;
    // The declaration is already in the tree as an "xml" instruction when there is one; without
    // XML_SAVE_NO_DECL libxml2 would write a second.
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, encoding.c_str(), XML_SAVE_NO_DECL);
    if (!save) {
        xmlBufferFree(buffer);
        reason = u"Unknown encoding \"" + FromUtf8(encoding) + u"\".";
        return false;
    }
    xmlSaveDoc(save, tree_->doc);
    // Closing flushes what libxml2 still holds back and frees the context, so the buffer is
    // complete only after this call.
    const bool ok = xmlSaveClose(save) >= 0;
    bytes.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), std::size_t(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return ok;
}

// Writes to another document, a local file or a stream. A document target is looked for first,
// since it arrives in the same variant types as a stream.
HRESULT DomDocument::save(VARIANT target)
{
    if ((target.vt == com::VT_UNKNOWN || target.vt == com::VT_DISPATCH) && target.punkVal) {
        NodeObject* other = ObjectOf(target.punkVal);
        if (other && other->Node()->type == XML_DOCUMENT_NODE) {
            // The copy is finished before the target gives up its old tree, so a failed copy
            // leaves the target unchanged, and saving a document into itself works too.
            xmlDocPtr copy = xmlCopyDoc(tree_->doc, 1);
            if (!copy)
                return win32::E_OUTOFMEMORY;
            static_cast<DomDocument*>(other)->parsed(copy, nullptr);
            return S_OK;
        }
    }
    std::string bytes;
    std::u16string reason;
    if (target.vt == com::VT_BSTR) {
        // Serialising comes before the path is examined and the file written, so a document that
        // can't be serialised leaves an existing file as it was.
        if (!SaveBytes(bytes, reason))
            return E_FAIL;
        const std::string path = LocalPathOf(ToUtf8(target.bstrVal).c_str());
        if (path.empty())
            return E_INVALIDARG;
        return rtl::WriteFileAtomically(rtl::UnicodeString(FromUtf8(path)), bytes) ? S_OK : E_FAIL;
    }
    if ((target.vt == com::VT_UNKNOWN || target.vt == com::VT_DISPATCH) && target.punkVal) {
        TComInterface<com::IStream> stream;
        if (win32::FAILED(target.punkVal->QueryInterface(com::IID_IStream, reinterpret_cast<void**>(&stream))))
            return E_INVALIDARG;
        return SaveTo(stream) ? S_OK : E_FAIL;
    }
    return E_INVALIDARG;
}

namespace {

// libxml2's output callbacks over an IStream; a failed write stops the save.
int writeToStream(void* context, const char* buffer, int length)
{
    auto* stream = static_cast<com::IStream*>(context);
    int done = 0;
    while (done < length) {
        com::ULONG written = 0;
        // A stream may accept less than it was offered, so the rest is offered again: with 10
        // bytes of which 6 are taken, the next call offers 4. Success with 0 bytes written counts
        // as failure, since the loop would otherwise never end.
        if (win32::FAILED(stream->Write(buffer + done, com::ULONG(length - done), &written)) || written == 0)
            return -1;
        done += int(written);
    }
    return length;
}

// libxml2 calls this when the save context is closed. The stream belongs to the caller, so there
// is nothing to release.
int closeStream(void*)
{
    return 0;
}

} // namespace

bool DomDocument::SaveTo(com::IStream* stream)
{
    ErrorCapture capture;
    const std::string encoding = encodingOf(tree_->doc);
    xmlSaveCtxtPtr save = xmlSaveToIO(writeToStream, closeStream, stream, encoding.c_str(), XML_SAVE_NO_DECL);
    if (!save)
        return false;
    const bool written = xmlSaveDoc(save, tree_->doc) >= 0;
    // xmlSaveClose stands first so that it runs even after a failed write; behind written it could
    // be skipped and the context would leak. The captured errors are examined last, because the
    // final flush can still add one.
    return xmlSaveClose(save) >= 0 && written && !capture.Failed();
}

HRESULT DomDocument::get_doctype(IXMLDOMDocumentType** type)
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    xmlDtdPtr dtd = xmlGetIntSubset(tree_->doc);
    if (!dtd)
        return S_FALSE;
    TComInterface<IXMLDOMNode> object;
    // Attach takes over the reference that Wrap returns without adding another. QueryInterface
    // then adds the caller's own, and the first one is dropped when object goes out of scope.
    object.Attach(Wrap(reinterpret_cast<xmlNodePtr>(dtd), tree_, this));
    return object->QueryInterface(IID_IXMLDOMDocumentType, reinterpret_cast<void**>(type));
}

HRESULT DomDocument::get_implementation(IXMLDOMImplementation** implementation)
{
    if (implementation)
        *implementation = nullptr;
    return E_NOTIMPL;
}

HRESULT DomDocument::get_documentElement(IXMLDOMElement** element)
{
    if (!element)
        return E_POINTER;
    *element = nullptr;
    xmlNodePtr root = xmlDocGetRootElement(tree_->doc);
    if (!root)
        return S_FALSE;
    TComInterface<IXMLDOMNode> object;
    object.Attach(Wrap(root, tree_, this));
    return object->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element));
}

// Replaces the present root if there is one and otherwise appends the element to the document's
// children.
HRESULT DomDocument::putref_documentElement(IXMLDOMElement* element)
{
    TComInterface<IXMLDOMElement> old;
    get_documentElement(&old);
    if (old)
        return ReplaceChild(element, old, nullptr);
    // Zeroed, the variant is VT_EMPTY: no reference child, which means insertion at the end.
    VARIANT end{};
    return InsertBefore(element, end, nullptr);
}

namespace {

bool validName(const std::string& name)
{
    // xmlValidateName returns 0 for a valid name, and its second argument of 0 forbids blanks
    // around it. A colon is accepted, so "p:item" passes as a whole.
    return !name.empty() && xmlValidateName(AsXmlChar(name), 0) == 0;
}

} // namespace

HRESULT DomDocument::createElement(BSTR tagName, IXMLDOMElement** element)
{
    if (!element)
        return E_POINTER;
    *element = nullptr;
    const std::string name = ToUtf8(tagName);
    if (!validName(name))
        return E_FAIL;
    xmlNodePtr node = xmlNewDocNode(tree_->doc, nullptr, AsXmlChar(name), nullptr);
    if (!node)
        return win32::E_OUTOFMEMORY;
    // The new node has no parent yet, and freeing a libxml2 document frees just the nodes linked
    // into it. tree_ therefore has to know of the node before it is wrapped and handed out; the
    // other create methods do the same.
    tree_->Adopt(node);
    TComInterface<IXMLDOMNode> object;
    object.Attach(Wrap(node, tree_, this));
    return object->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element));
}

namespace {

// Consumes the reference passed in as object, whether or not the interface is found, and gives the
// caller a separate one through out.
template <typename I>
HRESULT hand(IXMLDOMNode* object, const IID& iid, I** out)
{
    TComInterface<IXMLDOMNode> held;
    held.Attach(object);
    return held->QueryInterface(iid, reinterpret_cast<void**>(out));
}

} // namespace

HRESULT DomDocument::createDocumentFragment(IXMLDOMDocumentFragment** fragment)
{
    if (!fragment)
        return E_POINTER;
    xmlNodePtr node = xmlNewDocFragment(tree_->doc);
    if (!node)
        return win32::E_OUTOFMEMORY;
    tree_->Adopt(node);
    return hand(Wrap(node, tree_, this), IID_IXMLDOMDocumentFragment, fragment);
}

HRESULT DomDocument::createTextNode(BSTR data, IXMLDOMText** text)
{
    if (!text)
        return E_POINTER;
    // createNode passes null data to get an empty node. The length is given explicitly, so libxml2
    // does not have to look for a terminator.
    const std::string utf8 = ToXmlUtf8(data);
    xmlNodePtr node = xmlNewDocTextLen(tree_->doc, AsXmlChar(utf8), int(utf8.size()));
    if (!node)
        return win32::E_OUTOFMEMORY;
    tree_->Adopt(node);
    return hand(Wrap(node, tree_, this), IID_IXMLDOMText, text);
}

HRESULT DomDocument::createComment(BSTR data, IXMLDOMComment** comment)
{
    if (!comment)
        return E_POINTER;
    // XML does not allow two hyphens in a row inside a comment, so the text goes through
    // CommentSafe first. The temporary string lives until the end of this statement, which is
    // enough because libxml2 copies the content.
    xmlNodePtr node = xmlNewDocComment(tree_->doc, AsXmlChar(CommentSafe(ToXmlUtf8(data))));
    if (!node)
        return win32::E_OUTOFMEMORY;
    tree_->Adopt(node);
    return hand(Wrap(node, tree_, this), IID_IXMLDOMComment, comment);
}

HRESULT DomDocument::createCDATASection(BSTR data, IXMLDOMCDATASection** cdata)
{
    if (!cdata)
        return E_POINTER;
    const std::string utf8 = ToXmlUtf8(data);
    xmlNodePtr node = xmlNewCDataBlock(tree_->doc, AsXmlChar(utf8), int(utf8.size()));
    if (!node)
        return win32::E_OUTOFMEMORY;
    tree_->Adopt(node);
    return hand(Wrap(node, tree_, this), IID_IXMLDOMCDATASection, cdata);
}

// The target "xml" is accepted like any other name. This is how a caller gives a new document its
// declaration: encodingOf later reads the encoding for saving from such a node once it is among
// the document's top-level children.
HRESULT DomDocument::createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi)
{
    if (!pi)
        return E_POINTER;
    *pi = nullptr;
    const std::string name = ToUtf8(target);
    if (!validName(name))
        return E_FAIL;
    xmlNodePtr node = xmlNewDocPI(tree_->doc, AsXmlChar(name), AsXmlChar(InstructionSafe(ToXmlUtf8(data))));
    if (!node)
        return win32::E_OUTOFMEMORY;
    tree_->Adopt(node);
    return hand(Wrap(node, tree_, this), IID_IXMLDOMProcessingInstruction, pi);
}

HRESULT DomDocument::createAttribute(BSTR name, IXMLDOMAttribute** attribute)
{
    if (!attribute)
        return E_POINTER;
    *attribute = nullptr;
    const std::string utf8 = ToUtf8(name);
    if (!validName(utf8))
        return E_FAIL;
    xmlAttrPtr node = xmlNewDocProp(tree_->doc, AsXmlChar(utf8), nullptr);
    if (!node)
        return win32::E_OUTOFMEMORY;
    // libxml2's attribute and node structures begin with the same fields, which is what makes this
    // cast usable. The attribute has no element yet and no value.
    tree_->Adopt(reinterpret_cast<xmlNodePtr>(node));
    return hand(Wrap(reinterpret_cast<xmlNodePtr>(node), tree_, this), IID_IXMLDOMAttribute, attribute);
}

HRESULT DomDocument::createEntityReference(BSTR name, IXMLDOMEntityReference** reference)
{
    if (!reference)
        return E_POINTER;
    *reference = nullptr;
    const std::string utf8 = ToUtf8(name);
    if (!validName(utf8))
        return E_FAIL;
    xmlNodePtr node = xmlNewReference(tree_->doc, AsXmlChar(utf8));
    if (!node)
        return win32::E_OUTOFMEMORY;
    tree_->Adopt(node);
    return hand(Wrap(node, tree_, this), IID_IXMLDOMEntityReference, reference);
}

HRESULT DomDocument::getElementsByTagName(BSTR tagName, IXMLDOMNodeList** elements)
{
    return ElementsByTagName(tagName, elements);
}

HRESULT DomDocument::createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node)
{
    if (!node)
        return E_POINTER;
    *node = nullptr;
    // Stays 0 for a string that matches no name, and 0 ends in the default case as E_INVALIDARG.
    int kind = 0;
    try {
        const rtl::Variant v = com::VariantToRtl(type);
        if (v.VType() == rtl::varOleStr || v.VType() == rtl::varUString) {
            // The order is that of the DOM node type numbers, which start at 1: "element" at index
            // 0 gives 1 and "comment" at index 7 gives 8. Entries must not be moved. The
            // comparison is case-sensitive.
            static const char16_t* const names[] = {u"element", u"attribute", u"text", u"cdatasection",
                                                    u"entityreference", u"entity", u"processinginstruction",
                                                    u"comment", u"document", u"documenttype",
                                                    u"documentfragment", u"notation"};
            const std::u16string text(v.ToString().c_str());
            for (int i = 0; i < 12; ++i)
                if (text == names[i])
                    kind = i + 1;
        } else
            kind = v.ToInt();
    } catch (...) {
        return E_INVALIDARG;
    }
    const std::string qname = ToUtf8(name);
    const std::string uri = ToUtf8(namespaceURI);
    // "p:item" splits into prefix "p" and local name "item"; without a colon the prefix is empty
    // and the local name is the whole name.
    const std::size_t colon = qname.find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : qname.substr(0, colon);
    const std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
    switch (kind) {
    case NODE_ELEMENT: {
        if (!validName(qname))
            return E_FAIL;
        // Without a namespace URI the full name is kept, colon included. With one, the element
        // gets the local part alone, and the prefix is held by the namespace attached below.
        xmlNodePtr made = xmlNewDocNode(tree_->doc, nullptr, AsXmlChar(uri.empty() ? qname : local), nullptr);
        if (!made)
            return win32::E_OUTOFMEMORY;
        // The namespace is declared on the element itself, so it needs no ancestor that defines
        // it. An empty prefix becomes null, which makes it the default namespace.
        if (!uri.empty())
            xmlSetNs(made, xmlNewNs(made, AsXmlChar(uri), prefix.empty() ? nullptr : AsXmlChar(prefix)));
        tree_->Adopt(made);
        *node = Wrap(made, tree_, this);
        return S_OK;
    }
    case NODE_ATTRIBUTE: {
        if (!uri.empty())
            return E_NOTIMPL; // namespaced attributes: set them on their element
        TComInterface<IXMLDOMAttribute> attribute;
        HRESULT hr = createAttribute(name, &attribute);
        *node = attribute.Detach();
        return hr;
    }
    case NODE_TEXT: {
        TComInterface<IXMLDOMText> text;
        HRESULT hr = createTextNode(nullptr, &text);
        *node = text.Detach();
        return hr;
    }
    case NODE_CDATA_SECTION: {
        TComInterface<IXMLDOMCDATASection> cdata;
        HRESULT hr = createCDATASection(nullptr, &cdata);
        *node = cdata.Detach();
        return hr;
    }
    case NODE_ENTITY_REFERENCE: {
        TComInterface<IXMLDOMEntityReference> reference;
        HRESULT hr = createEntityReference(name, &reference);
        *node = reference.Detach();
        return hr;
    }
    case NODE_PROCESSING_INSTRUCTION: {
        TComInterface<IXMLDOMProcessingInstruction> pi;
        HRESULT hr = createProcessingInstruction(name, nullptr, &pi);
        *node = pi.Detach();
        return hr;
    }
    case NODE_COMMENT: {
        TComInterface<IXMLDOMComment> comment;
        HRESULT hr = createComment(nullptr, &comment);
        *node = comment.Detach();
        return hr;
    }
    case NODE_DOCUMENT_FRAGMENT: {
        TComInterface<IXMLDOMDocumentFragment> fragment;
        HRESULT hr = createDocumentFragment(&fragment);
        *node = fragment.Detach();
        return hr;
    }
    default:
        return E_INVALIDARG;
    }
}

HRESULT DomDocument::nodeFromID(BSTR id, IXMLDOMNode** node)
{
    // libxml2 indexes ID values by attribute, so the element wanted is the attribute's parent. It
    // knows just the attributes registered as IDs, for example through a DTD, and not every
    // attribute that happens to be called "id".
    xmlAttrPtr attribute = xmlGetID(tree_->doc, AsXmlChar(ToUtf8(id)));
    return ReturnNode(attribute ? attribute->parent : nullptr, *this, node);
}

HRESULT DomDocument::get_readyState(LONG* state)
{
    if (!state)
        return E_POINTER;
    *state = 4; // loads are synchronous: always complete
    return S_OK;
}

HRESULT DomDocument::get_parseError(IXMLDOMParseError** error)
{
    if (!error)
        return E_POINTER;
    *error = NewParseError(error_);
    return S_OK;
}

HRESULT DomDocument::get_url(BSTR* url)
{
    if (!url)
        return E_POINTER;
    *url = nullptr;
    // Empty after a load from text, a stream or another document, and before the first load.
    return url_.empty() ? S_FALSE : ReturnText(url, url_);
}

HRESULT DomDocument::get_async(VARIANT_BOOL* async)
{
    return returnBool(async, false);
}

HRESULT DomDocument::put_async(VARIANT_BOOL)
{
    return S_OK; // accepted; loads stay synchronous
}

HRESULT DomDocument::abort()
{
    // A load has finished by the time its call returns, so there is never one to stop.
    return S_OK;
}

HRESULT DomDocument::get_validateOnParse(VARIANT_BOOL* validate)
{
    return returnBool(validate, settings_.validateOnParse);
}

HRESULT DomDocument::put_validateOnParse(VARIANT_BOOL validate)
{
    // Any nonzero value counts as true, so a caller passing 1 instead of VARIANT_TRUE gets what it
    // expects. The change takes effect at the next load.
    settings_.validateOnParse = validate != com::VARIANT_FALSE;
    return S_OK;
}

HRESULT DomDocument::get_resolveExternals(VARIANT_BOOL* resolve)
{
    return returnBool(resolve, settings_.resolveExternals);
}

HRESULT DomDocument::put_resolveExternals(VARIANT_BOOL resolve)
{
    settings_.resolveExternals = resolve != com::VARIANT_FALSE;
    return S_OK;
}

HRESULT DomDocument::get_preserveWhiteSpace(VARIANT_BOOL* preserve)
{
    return returnBool(preserve, settings_.preserveWhiteSpace);
}

HRESULT DomDocument::put_preserveWhiteSpace(VARIANT_BOOL preserve)
{
    settings_.preserveWhiteSpace = preserve != com::VARIANT_FALSE;
    return S_OK;
}

HRESULT DomDocument::put_onreadystatechange(VARIANT)
{
    return E_NOTIMPL;
}

HRESULT DomDocument::put_ondataavailable(VARIANT)
{
    return E_NOTIMPL;
}

HRESULT DomDocument::put_ontransformnode(VARIANT)
{
    return E_NOTIMPL;
}

HRESULT DomDocument::get_namespaces(IXMLDOMSchemaCollection** namespaces)
{
    if (namespaces)
        *namespaces = nullptr;
    return E_NOTIMPL;
}

HRESULT DomDocument::get_schemas(VARIANT* schemas)
{
    if (!schemas)
        return E_POINTER;
    // VariantInit overwrites the variant without freeing what it held, so the caller must pass one
    // that owns nothing.
    com::VariantInit(schemas);
    if (!schemas_)
        return S_FALSE;
    schemas->vt = com::VT_DISPATCH;
    schemas->pdispVal = schemas_;
    // The variant is a second owner beside schemas_, and clearing it will release this reference.
    schemas_->AddRef();
    return S_OK;
}

// An empty or null variant, or a null object pointer, removes the collection, and later loads then
// skip validation. An object that is not a schema collection is refused and the present collection
// stays.
HRESULT DomDocument::putref_schemas(VARIANT schemas)
{
    if (schemas.vt == com::VT_EMPTY || schemas.vt == com::VT_NULL
        || ((schemas.vt == com::VT_DISPATCH || schemas.vt == com::VT_UNKNOWN) && !schemas.punkVal)) {
        schemas_.Release();
        return S_OK;
    }
    if (schemas.vt != com::VT_DISPATCH && schemas.vt != com::VT_UNKNOWN)
        return E_INVALIDARG;
    TComInterface<IXMLDOMSchemaCollection> collection;
    if (win32::FAILED(schemas.punkVal->QueryInterface(IID_IXMLDOMSchemaCollection, reinterpret_cast<void**>(&collection))))
        return E_INVALIDARG;
    schemas_ = collection;
    return S_OK;
}

HRESULT DomDocument::validate(IXMLDOMParseError** error)
{
    return validateNode(this, error);
}

HRESULT DomDocument::validateNode(IXMLDOMNode* node, IXMLDOMParseError** error)
{
    if (error)
        *error = nullptr;
    if (!node)
        return E_POINTER;
    // A separate record, so validating on request does not disturb the load error that
    // get_parseError reports.
    ErrorInfo info;
    const HRESULT hr = ValidateAgainst(schemas_, this, node, info);
    if (error)
        *error = NewParseError(info);
    return hr;
}

// Puts a copy of the node into this document's tree and leaves the original where it is. Whole
// documents and document types can't be imported, and a node that ObjectOf does not recognise is
// an invalid argument.
HRESULT DomDocument::importNode(IXMLDOMNode* node, VARIANT_BOOL deep, IXMLDOMNode** clone)
{
    if (!clone)
        return E_POINTER;
    *clone = nullptr;
    NodeObject* object = ObjectOf(node);
    if (!object)
        return E_INVALIDARG;
    const xmlElementType type = object->Node()->type;
    if (type == XML_DOCUMENT_NODE || type == XML_DTD_NODE)
        return E_FAIL;
    xmlNodePtr copy = CopyNode(object->Node(), tree_->doc, deep != com::VARIANT_FALSE);
    if (!copy)
        return win32::E_OUTOFMEMORY;
    tree_->Adopt(copy);
    *clone = Wrap(copy, tree_, this);
    return S_OK;
}

HRESULT DomDocument::setProperty(BSTR name, VARIANT value)
{
    // The length comes from the BSTR itself, and a null name becomes an empty string that matches
    // no property. Names are compared case-sensitively.
    const std::u16string property = name ? std::u16string(name, com::SysStringLen(name)) : std::u16string();
    bool flag = false;
    if (property == u"SelectionNamespaces") {
        if (value.vt != com::VT_BSTR)
            return E_INVALIDARG;
        // Stored as given, without checking its syntax, so a malformed list is not reported here.
        selectionNamespaces_ = ToUtf8(value.bstrVal);
        return S_OK;
    }
    if (property == u"SelectionLanguage") {
        // XPath 1.0 is the only selection language.
        return value.vt == com::VT_BSTR && ToUtf8(value.bstrVal) == "XPath" ? S_OK : E_FAIL;
    }
    if (property == u"MaxElementDepth" || property == u"NewParser" || property == u"AllowXsltScript")
        return S_OK; // libxml2's own depth limit holds; no script ever runs
    // The properties left from here on are flags, so the value is converted once for all of them.
    // Read-only and unknown names end in E_INVALIDARG.
    if (!boolOf(value, flag))
        return E_INVALIDARG;
    if (property == u"ProhibitDTD")
        settings_.prohibitDtd = flag;
    else if (property == u"ResolveExternals")
        settings_.resolveExternals = flag;
    else if (property == u"AllowDocumentFunction")
        allowDocumentFunction_ = flag;
    else
        return E_INVALIDARG;
    return S_OK;
}

// Answers also for properties that setProperty accepts but ignores, and reports the fixed
// behaviour then: AllowXsltScript stays false and NewParser stays true whatever was set.
HRESULT DomDocument::getProperty(BSTR name, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    com::VariantInit(value);
    const std::u16string property = name ? std::u16string(name, com::SysStringLen(name)) : std::u16string();
    // Fills the variant and returns S_OK, so each flag property below takes a single line.
    auto flag = [&](bool on) {
        value->vt = com::VT_BOOL;
        value->boolVal = on ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return S_OK;
    };
    if (property == u"SelectionNamespaces") {
        value->vt = com::VT_BSTR;
        return ReturnText(&value->bstrVal, FromUtf8(selectionNamespaces_));
    }
    if (property == u"SelectionLanguage") {
        value->vt = com::VT_BSTR;
        return ReturnText(&value->bstrVal, u"XPath");
    }
    if (property == u"ProhibitDTD")
        return flag(settings_.prohibitDtd);
    if (property == u"ResolveExternals")
        return flag(settings_.resolveExternals);
    if (property == u"AllowDocumentFunction")
        return flag(allowDocumentFunction_);
    if (property == u"AllowXsltScript")
        return flag(false);
    if (property == u"NewParser")
        return flag(true);
    if (property == u"MaxElementDepth") {
        // The depth a load accepts: libxml2's own limit.
        value->vt = com::VT_I4;
        value->lVal = std::int32_t(xmlParserMaxDepth);
        return S_OK;
    }
    if (property == u"MaxElementAttributes") {
        // The most attributes an element may have in a load (read only).
        value->vt = com::VT_I4;
        value->lVal = kMaxElementAttributes;
        return S_OK;
    }
    return E_INVALIDARG;
}

} // namespace msxml::detail
