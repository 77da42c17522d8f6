/*
 * Creates, loads, edits, validates and saves an MSXML document. Loading from a file, memory or
 * stream comes down to Load with a variant that holds a path or an IStream adaptor. An async load
 * may still be running when Load returns, so WaitFor has to come before Validate. The SaveTo
 * methods don't use MSXML's own save: they play the document through a SAX reader into an
 * MXXMLWriter, where the output options take effect. Calls that need IXMLDOMDocument2 or 3 throw
 * when the document lacks it.
 */
#include "xml/kruXMLDOMDocument.h"

#include "foundation/kruCoreExceptions.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruTypes.h"
#include "rtl/AtomicFile.h"
#include "rtl/ResString.h"
#include "win32/WinUser.h"
#include "xml/kruSAXXML.h"
#include "xml/kruStreamAsIStream.h"
#include "xml/kruXMLDOMParseError.h"
#include "xml/kruXMLForward.h"
#include "xml/kruXMLVersions.h"

namespace Nkruaf {

using xmldetail::StringArg;
using xmldetail::TakeString;
using xmldetail::TakeVariant;
using xmldetail::VariantArg;

// Exchanges field by field, so a field added to the options has to be added here as well.
void TKRUXMLOutputOptions::Swap(TKRUXMLOutputOptions& other)
{
    std::swap(XMLVersion, other.XMLVersion);
    std::swap(WriteBOM, other.WriteBOM);
    std::swap(DisableOutputEscaping, other.DisableOutputEscaping);
    std::swap(Encoding, other.Encoding);
    std::swap(Indent, other.Indent);
    std::swap(OmitXMLDeclaration, other.OmitXMLDeclaration);
    std::swap(Standalone, other.Standalone);
}

TKRUXMLDOMDocument::TKRUXMLDOMDocument(bool create, TKRUXMLVersion version, bool orNewer)
{
    if (create)
        CreateNewDocument(version, orNewer);
}

TComInterface<IXMLDOMDocument2> TKRUXMLDOMDocument::GetXMLDOMDocument2Ptr() const
{
    TComInterface<IXMLDOMDocument2> doc;
    // Asked directly and not through Query, since a document without this interface is an ordinary
    // case: the answer is null, with no question box.
    if (TComInterface<IUnknown> object = GetInterface())
        object->QueryInterface(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&doc));
    return doc;
}

TComInterface<IXMLDOMDocument3> TKRUXMLDOMDocument::GetXMLDOMDocument3Ptr() const
{
    TComInterface<IXMLDOMDocument3> doc;
    if (TComInterface<IUnknown> object = GetInterface())
        object->QueryInterface(IID_IXMLDOMDocument3, reinterpret_cast<void**>(&doc));
    return doc;
}

bool TKRUXMLDOMDocument::CreateNewDocument(TKRUXMLVersion version, bool orNewer)
{
    // Versions are paired with their class IDs newest first, the version-independent one last, and
    // the interfaces run from richest to plainest.
    TComInterface<IUnknown> made = xmldetail::CreateFirst(
        xmldetail::VersionQueue(version, orNewer,
                                {{xmlv60, CLSID_DOMDocument60},
                                 {xmlv40, CLSID_DOMDocument40},
                                 {xmlv30, CLSID_msDOMDocument30},
                                 {xmlv26, CLSID_msDOMDocument26},
                                 {xmlvIndependent, CLSID_msDOMDocument}}),
        {IID_IXMLDOMDocument3, IID_IXMLDOMDocument2, IID_IXMLDOMDocument});
    // The old document is let go after a new one exists, so a failure leaves the wrapper as it
    // was.
    if (!made)
        return false;
    SetXMLPtr(made);
    return true;
}

// Swaps in a new, empty document rather than clearing the old one. Other wrappers on the old
// object keep it, and what was set on it, such as flags, properties and event handlers, doesn't
// carry over.
bool TKRUXMLDOMDocument::Unload()
{
    return CreateNewDocument(xmlvAny, true);
}

// Defines a getter and setter pair. The getter tests against VARIANT_FALSE, so a nonzero value of
// either sign reads as true.
#define KRU_DOC_FLAG(Get, Set, get, put, on)                                                   \
    bool TKRUXMLDOMDocument::Get() const                                                       \
    {                                                                                          \
        VARIANT_BOOL value = com::VARIANT_FALSE;                                               \
        return KRU_XML_READ(GetXMLDOMDocumentPtr(), get(&value)) && value != com::VARIANT_FALSE; \
    }                                                                                          \
    void TKRUXMLDOMDocument::Set(bool value) const                                             \
    {                                                                                          \
        KRU_XML_WRITE(GetXMLDOMDocumentPtr(), put(value ? VARIANT_BOOL(on) : com::VARIANT_FALSE)); \
    }

// These steer the parser, so they have to be set before a load to affect it.
KRU_DOC_FLAG(GetASync, SetASync, get_async, put_async, -1)
KRU_DOC_FLAG(GetPreserveWhiteSpace, SetPreserveWhiteSpace, get_preserveWhiteSpace, put_preserveWhiteSpace, -1)
KRU_DOC_FLAG(GetValidateOnParse, SetValidateOnParse, get_validateOnParse, put_validateOnParse, 1)
KRU_DOC_FLAG(GetResolveExternals, SetResolveExternals, get_resolveExternals, put_resolveExternals, 1)

std::int32_t TKRUXMLDOMDocument::GetReadyState() const
{
    // 4 means loading has finished, successfully or not; WaitFor and Validate test for it.
    LONG state = 0;
    KRU_XML_READ(GetXMLDOMDocumentPtr(), get_readyState(&state));
    return state;
}

WideString TKRUXMLDOMDocument::GetURL() const
{
    BSTR url = nullptr;
    KRU_XML_READ(GetXMLDOMDocumentPtr(), get_url(&url));
    return TakeString(url);
}

#define KRU_DOC_GET(Type, call)                     \
    TComInterface<Type> result;                     \
    KRU_XML_READ(GetXMLDOMDocumentPtr(), call);     \
    return result

TComInterface<IXMLDOMElement> TKRUXMLDOMDocument::GetRootNode() const
{
    KRU_DOC_GET(IXMLDOMElement, get_documentElement(&result));
}
TComInterface<IXMLDOMDocumentType> TKRUXMLDOMDocument::GetDocType() const
{
    KRU_DOC_GET(IXMLDOMDocumentType, get_doctype(&result));
}
TComInterface<IXMLDOMImplementation> TKRUXMLDOMDocument::GetImplementation() const
{
    KRU_DOC_GET(IXMLDOMImplementation, get_implementation(&result));
}
TComInterface<IXMLDOMParseError> TKRUXMLDOMDocument::GetParseError() const
{
    KRU_DOC_GET(IXMLDOMParseError, get_parseError(&result));
}
// Like the other create methods, this ties the new node to the document but puts it nowhere in the
// tree; it has to be appended.
TComInterface<IXMLDOMElement> TKRUXMLDOMDocument::CreateElement(const WideString& tagName) const
{
    KRU_DOC_GET(IXMLDOMElement, createElement(StringArg(tagName), &result));
}
TComInterface<IXMLDOMAttribute> TKRUXMLDOMDocument::CreateAttribute(const WideString& name) const
{
    KRU_DOC_GET(IXMLDOMAttribute, createAttribute(StringArg(name), &result));
}
TComInterface<IXMLDOMText> TKRUXMLDOMDocument::CreateText(const WideString& data) const
{
    KRU_DOC_GET(IXMLDOMText, createTextNode(StringArg(data), &result));
}
TComInterface<IXMLDOMComment> TKRUXMLDOMDocument::CreateComment(const WideString& data) const
{
    KRU_DOC_GET(IXMLDOMComment, createComment(StringArg(data), &result));
}
TComInterface<IXMLDOMCDATASection> TKRUXMLDOMDocument::CreateCDATASection(const WideString& data) const
{
    KRU_DOC_GET(IXMLDOMCDATASection, createCDATASection(StringArg(data), &result));
}
TComInterface<IXMLDOMProcessingInstruction> TKRUXMLDOMDocument::CreateProcessingInstruction(
    const WideString& target, const WideString& data) const
{
    KRU_DOC_GET(IXMLDOMProcessingInstruction, createProcessingInstruction(StringArg(target), StringArg(data), &result));
}
TComInterface<IXMLDOMEntityReference> TKRUXMLDOMDocument::CreateEntityReference(const WideString& name) const
{
    KRU_DOC_GET(IXMLDOMEntityReference, createEntityReference(StringArg(name), &result));
}
TComInterface<IXMLDOMDocumentFragment> TKRUXMLDOMDocument::CreateDocumentFragment() const
{
    KRU_DOC_GET(IXMLDOMDocumentFragment, createDocumentFragment(&result));
}
// The one create method here that takes a namespace; an element from CreateElement can't be given
// one later.
TComInterface<IXMLDOMNode> TKRUXMLDOMDocument::CreateNode(const TVariant& type, const WideString& name,
                                                          const WideString& namespaceURI) const
{
    KRU_DOC_GET(IXMLDOMNode, createNode(VariantArg(type), StringArg(name), StringArg(namespaceURI), &result));
}
TComInterface<IXMLDOMNodeList> TKRUXMLDOMDocument::GetElementsByTagName(const WideString& tagName) const
{
    KRU_DOC_GET(IXMLDOMNodeList, getElementsByTagName(StringArg(tagName), &result));
}
TComInterface<IXMLDOMNode> TKRUXMLDOMDocument::GetNodeFromID(const WideString& id) const
{
    KRU_DOC_GET(IXMLDOMNode, nodeFromID(StringArg(id), &result));
}

// Replaces a root that is already there, where AppendElement would throw.
void TKRUXMLDOMDocument::SetRootNode(TComInterface<IXMLDOMElement> root) const
{
    KRU_XML_WRITE(GetXMLDOMDocumentPtr(), putref_documentElement(root));
}
void TKRUXMLDOMDocument::SetOnReadyStateChange(const TVariant& handler) const
{
    KRU_XML_WRITE(GetXMLDOMDocumentPtr(), put_onreadystatechange(VariantArg(handler)));
}
void TKRUXMLDOMDocument::SetOnDataAvailable(const TVariant& handler) const
{
    KRU_XML_WRITE(GetXMLDOMDocumentPtr(), put_ondataavailable(VariantArg(handler)));
}
void TKRUXMLDOMDocument::SetOnTransformNode(const TVariant& handler) const
{
    KRU_XML_WRITE(GetXMLDOMDocumentPtr(), put_ontransformnode(VariantArg(handler)));
}
void TKRUXMLDOMDocument::Abort() const
{
    KRU_XML_WRITE(GetXMLDOMDocumentPtr(), abort());
}

// A document node has no owner document, so the base class's way of creating through the owner
// would fail here. The document creates the node itself, and this brings it to IXMLDOMNode for
// AppendChild.
template <typename I>
TComInterface<IXMLDOMNode> TKRUXMLDOMDocument::appendTopLevel(TComInterface<I> made) const
{
    return AppendChild(NodeOf<I>(made));
}

TComInterface<IXMLDOMNode> TKRUXMLDOMDocument::AppendComment(const WideString& data) const
{
    return appendTopLevel(CreateComment(data));
}

TComInterface<IXMLDOMNode> TKRUXMLDOMDocument::AppendElement(const WideString& tagName) const
{
    // XML allows one root element. The test comes before the creation, so a refusal leaves the
    // document untouched.
    if (GetRootNode())
        throw EKRUXMLException(rtl::LoadResString(E_XMLDocAlreadyExists));
    return appendTopLevel(CreateElement(tagName));
}

TComInterface<IXMLDOMNode> TKRUXMLDOMDocument::AppendProcessingInstruction(const WideString& target,
                                                                           const WideString& data) const
{
    // Goes after what is already there, so an xml declaration has to be added before the root
    // element.
    return appendTopLevel(CreateProcessingInstruction(target, data));
}

// Two results count: the HRESULT says whether the call worked, and loaded whether the source was
// accepted. Malformed XML gives a success code with loaded false, so this returns false without
// the box and GetParseError has the details. In async mode true doesn't yet mean that the parse
// went well.
bool TKRUXMLDOMDocument::Load(const TVariant& source) const
{
    VARIANT_BOOL loaded = com::VARIANT_FALSE;
    return KRU_XML_READ(GetXMLDOMDocumentPtr(), load(VariantArg(source), &loaded)) && loaded != com::VARIANT_FALSE;
}

bool TKRUXMLDOMDocument::LoadFromString(const WideString& xml) const
{
    VARIANT_BOOL loaded = com::VARIANT_FALSE;
    return KRU_XML_READ(GetXMLDOMDocumentPtr(), loadXML(StringArg(xml), &loaded)) && loaded != com::VARIANT_FALSE;
}

bool TKRUXMLDOMDocument::LoadFromString(const rtl::UnicodeString& xml) const
{
    return LoadFromString(WideString(xml));
}

bool TKRUXMLDOMDocument::LoadFromFile(const rtl::UnicodeString& fileName) const
{
    return Load(TVariant(WideString(fileName)));
}

bool TKRUXMLDOMDocument::LoadFromMemory(void* data, int size) const
{
    // stream is a local over the caller's block, so whatever reads it must be done by the time
    // this returns. The cast picks the TStream overload.
    TKRUVoidStream stream(data, size);
    return LoadFromStream(static_cast<rtl::TStream*>(&stream));
}

namespace {

// A VARIANT argument holding a new adaptor over stream; the last reference
// frees the adaptor, never the stream.
template <typename T>
TVariant adaptorOver(T* stream)
{
    // T follows from the pointer passed, so a TStream and a TKRUStream each get an adaptor with
    // their own kind of seek.
    auto* adaptor = new TKRUStreamTypeAsIStream<T>(stream);
    return TVariant(static_cast<com::IStream*>(adaptor));
}

} // namespace

bool TKRUXMLDOMDocument::LoadFromStream(rtl::TStream* stream) const
{
    return Load(adaptorOver(stream));
}

bool TKRUXMLDOMDocument::LoadFromStream(TKRUStream* stream) const
{
    return Load(adaptorOver(stream));
}

// Bypasses the check: a failure gives false with no question box, and so does a success code other
// than S_OK. The document is written without the output options.
bool TKRUXMLDOMDocument::Save(const TVariant& destination) const
{
    TComInterface<IXMLDOMDocument> doc = GetXMLDOMDocumentPtr();
    return doc && doc->save(VariantArg(destination)) == win32::S_OK;
}

bool TKRUXMLDOMDocument::SaveToStream(rtl::TStream* stream, TKRUXMLOutputOptions* options) const
{
    TComInterface<IXMLDOMDocument> doc = GetXMLDOMDocumentPtr();
    return CreateFormattedXML(doc, adaptorOver(stream), options);
}

bool TKRUXMLDOMDocument::SaveToStream(TKRUStream* stream, TKRUXMLOutputOptions* options) const
{
    return SaveToStream(stream->AsTStream(), options);
}

bool TKRUXMLDOMDocument::SaveToFile(const rtl::UnicodeString& fileName, TKRUXMLOutputOptions* options) const
{
    // The output is built in memory first, so a failed format returns false before the file is
    // touched. A failed write throws instead, so callers have both to handle.
    rtl::TMemoryStream memory;
    if (!SaveToStream(&memory, options))
        return false;
    const std::string_view bytes(static_cast<const char*>(memory.Memory()), std::size_t(memory.Size()));
    if (!rtl::WriteFileAtomically(fileName, bytes))
        throw EKRUWin32Exception();
    return true;
}

// Pumps the thread's messages because an async load in a single-threaded apartment needs them to
// move on. The ready state is looked at again after each message.
bool TKRUXMLDOMDocument::WaitFor()
{
    win32::MSG msg{};
    bool quit = false;
    int exitCode = 0;
    // Takes one message; a WM_QUIT is kept back for later.
    auto take = [&] {
        // GetMessageW gives 0 for WM_QUIT and -1 on error, which dispatches nothing. If WM_QUIT
        // arrives with 3 during the load, quit is set, exitCode becomes 3 and the waiting goes on.
        const win32::BOOL got = win32::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            quit = true;
            exitCode = int(msg.wParam);
        } else if (got == 1)
            win32::DispatchMessageW(&msg);
    };
    while (GetReadyState() != 4)
        take();
    // Handles what has piled up by now. The peek leaves the message in the queue because take
    // removes it.
    while (win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_NOREMOVE))
        take();
    // Posted again with its exit code so that the outer message loop ends. It has to follow the
    // drain, which would otherwise swallow it.
    if (quit)
        win32::PostQuitMessage(exitCode);
    return TKRUXMLDOMParseError(GetParseError()).GetErrorCode() == 0;
}

// Turns a missing interface into an exception, so that callers don't go on with a null pointer.
TComInterface<IXMLDOMDocument2> TKRUXMLDOMDocument::requireDoc2()
{
    if (!GetSupportsDoc2())
        throw EKRUXMLException(rtl::Format(rtl::LoadResString(E_InterfaceNotSupported), {u"IXMLDOMDocument2"}));
    return GetXMLDOMDocument2Ptr();
}

TComInterface<IXMLDOMDocument3> TKRUXMLDOMDocument::requireDoc3()
{
    if (!GetSupportsDoc3())
        throw EKRUXMLException(rtl::Format(rtl::LoadResString(E_InterfaceNotSupported), {u"IXMLDOMDocument3"}));
    return GetXMLDOMDocument3Ptr();
}

// Reads named settings such as SelectionLanguage, which decides how SelectNodes understands its
// query.
TVariant TKRUXMLDOMDocument::GetProperty(const WideString& name)
{
    com::VARIANT value{};
    KRU_XML_READ(requireDoc2(), getProperty(StringArg(name), &value));
    return TakeVariant(value);
}

void TKRUXMLDOMDocument::SetProperty(const WideString& name, const TVariant& value)
{
    KRU_XML_WRITE(requireDoc2(), setProperty(StringArg(name), VariantArg(value)));
}

// A document that breaks its schema doesn't raise an exception: the verdict is in the returned
// object, whose error code is 0 when valid. The load has to be complete, or a partial tree would
// be judged.
TComInterface<IXMLDOMParseError> TKRUXMLDOMDocument::Validate()
{
    if (GetReadyState() != 4)
        throw EKRUXMLException(rtl::LoadResString(E_XMLDocNotFinishedLoading));
    TComInterface<IXMLDOMParseError> result;
    KRU_XML_READ(requireDoc2(), validate(&result));
    return result;
}

TVariant TKRUXMLDOMDocument::GetSchemas()
{
    com::VARIANT value{};
    KRU_XML_READ(requireDoc2(), get_schemas(&value));
    return TakeVariant(value);
}

void TKRUXMLDOMDocument::SetSchemas(const TVariant& schemas)
{
    KRU_XML_WRITE(requireDoc2(), putref_schemas(VariantArg(schemas)));
}

TComInterface<IXMLDOMSchemaCollection> TKRUXMLDOMDocument::GetNamespaces()
{
    TComInterface<IXMLDOMSchemaCollection> result;
    KRU_XML_READ(requireDoc2(), get_namespaces(&result));
    return result;
}

TComInterface<IXMLDOMParseError> TKRUXMLDOMDocument::ValidateNode(TComInterface<IXMLDOMNode> node)
{
    TComInterface<IXMLDOMParseError> result;
    KRU_XML_READ(requireDoc3(), validateNode(node, &result));
    return result;
}

// Makes a copy that belongs to this document and leaves the original where it was; the copy has no
// parent until it's appended. deep takes in the node's children.
TComInterface<IXMLDOMNode> TKRUXMLDOMDocument::ImportNode(TComInterface<IXMLDOMNode> node, bool deep)
{
    TComInterface<IXMLDOMNode> result;
    KRU_XML_READ(requireDoc3(), importNode(node, deep ? com::VARIANT_TRUE : com::VARIANT_FALSE, &result));
    return result;
}

// The reader parses source and fires SAX events; the writer, set as their handler, turns them into
// text in output. The writer's settings come before the parse, because that is when the text is
// made.
bool CreateFormattedXML(const TVariant& source, const TVariant& output, TKRUXMLOutputOptions* options)
{
    TKRUXMLOutputOptions defaults;
    if (!options)
        options = &defaults;
    TKRUMXWriter writer(options->XMLVersion, true);
    TKRUSAXXMLReader reader(options->XMLVersion, true);
    if (!writer.IsBound() || !reader.IsBound())
        return false;
    writer.SetWriteBOM(options->WriteBOM);
    writer.SetDisableOutputEscaping(options->DisableOutputEscaping);
    writer.SetEncoding(options->Encoding);
    writer.SetIndent(options->Indent);
    writer.SetOmitXMLDeclaration(options->OmitXMLDeclaration);
    writer.SetStandalone(options->Standalone);
    writer.SetOutput(output);

    // The writer is one object with several handler interfaces, fetched one by one because the
    // reader takes them by type.
    TComInterface<IUnknown> object = writer.GetInterface();
    TComInterface<IVBSAXContentHandler> content;
    TComInterface<IVBSAXDTDHandler> dtd;
    TComInterface<IVBSAXErrorHandler> errors;
    if (!KRU_CHECK_HR(object->QueryInterface(IID_IVBSAXContentHandler, reinterpret_cast<void**>(&content)))
        || !KRU_CHECK_HR(object->QueryInterface(IID_IVBSAXDTDHandler, reinterpret_cast<void**>(&dtd)))
        || !KRU_CHECK_HR(object->QueryInterface(IID_IVBSAXErrorHandler, reinterpret_cast<void**>(&errors))))
        return false;
    reader.SetContentHandler(content);
    reader.SetDTDHandler(dtd);
    reader.SetErrorHandler(errors);
    // SAX takes these two handlers as properties. Without the lexical one, comments and CDATA
    // boundaries would be lost from the output; the declaration one passes on the DTD's
    // declarations.
    reader.SetProperty(WideString(u"http://xml.org/sax/properties/lexical-handler"), TVariant(static_cast<IUnknown*>(object)));
    reader.SetProperty(WideString(u"http://xml.org/sax/properties/declaration-handler"),
                       TVariant(static_cast<IUnknown*>(object)));
    // The parse's own result: a malformed source is a failed output.
    TComInterface<IVBSAXXMLReader> parser = reader.GetSAXXMLReaderPtr();
    return parser && win32::SUCCEEDED(parser->parse(VariantArg(source)));
}

// The SAX reader accepts a DOM document as input, so the tree isn't turned into text first.
bool CreateFormattedXML(TComInterface<IXMLDOMDocument> document, const TVariant& output,
                        TKRUXMLOutputOptions* options)
{
    return CreateFormattedXML(TVariant(static_cast<IUnknown*>(document.operator IXMLDOMDocument*())), output, options);
}

} // namespace Nkruaf
