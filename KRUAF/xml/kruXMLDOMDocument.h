// The DOM document wrapper, its output options and the formatted output
// that re-reads a document through the SAX reader into the XML writer.
#pragma once

#include "foundation/kruBasicStreams.h"
#include "rtl/Streams.h"
#include "xml/kruXMLDOM.h"

namespace Nkruaf {

class TKRUXMLOutputOptions {
public:
    TKRUXMLOutputOptions() = default;
    void Swap(TKRUXMLOutputOptions& other);

    // The oldest MSXML version acceptable for the writer and the reader.
    TKRUXMLVersion XMLVersion = xmlvAny;
    bool WriteBOM = true;
    bool DisableOutputEscaping = false;
    WideString Encoding = WideString(u"UTF-8");
    bool Indent = true;
    bool OmitXMLDeclaration = false;
    bool Standalone = true;
};

class TKRUXMLDOMDocument : public TKRUXMLDOMNode {
public:
    // Unbound unless create and an allowed version can be made.
    TKRUXMLDOMDocument(bool create, TKRUXMLVersion version = xmlvAny, bool orNewer = true);
    explicit TKRUXMLDOMDocument(TComInterface<IXMLDOMDocument> intf)
        : TKRUXMLDOMNode(NodeOf<IXMLDOMDocument>(intf))
    {
    }

    TComInterface<IXMLDOMDocument> GetXMLDOMDocumentPtr() const { return Query<IXMLDOMDocument>(IID_IXMLDOMDocument); }
    // Null when the object lacks the interface; not reported.
    TComInterface<IXMLDOMDocument2> GetXMLDOMDocument2Ptr() const;
    TComInterface<IXMLDOMDocument3> GetXMLDOMDocument3Ptr() const;
    bool GetSupportsDoc2() const { return GetXMLDOMDocument2Ptr(); }
    bool GetSupportsDoc3() const { return GetXMLDOMDocument3Ptr(); }

    // Binds to a new document of the newest allowed version; false,
    // keeping what it held, when none can be made.
    bool CreateNewDocument(TKRUXMLVersion version, bool orNewer);
    // A new empty document in place of this one.
    bool Unload();

    bool GetASync() const;
    void SetASync(bool value) const;
    bool GetPreserveWhiteSpace() const;
    void SetPreserveWhiteSpace(bool value) const;
    bool GetValidateOnParse() const;
    void SetValidateOnParse(bool value) const;
    bool GetResolveExternals() const;
    void SetResolveExternals(bool value) const;
    // 4 once loading is complete (always, here: loads are synchronous).
    std::int32_t GetReadyState() const;
    WideString GetURL() const;
    TComInterface<IXMLDOMElement> GetRootNode() const;
    void SetRootNode(TComInterface<IXMLDOMElement> root) const;
    TComInterface<IXMLDOMDocumentType> GetDocType() const;
    TComInterface<IXMLDOMImplementation> GetImplementation() const;
    TComInterface<IXMLDOMParseError> GetParseError() const;
    void SetOnReadyStateChange(const TVariant& handler) const;
    void SetOnDataAvailable(const TVariant& handler) const;
    void SetOnTransformNode(const TVariant& handler) const;
    void Abort() const;

    TComInterface<IXMLDOMElement> CreateElement(const WideString& tagName) const;
    TComInterface<IXMLDOMAttribute> CreateAttribute(const WideString& name) const;
    TComInterface<IXMLDOMText> CreateText(const WideString& data) const;
    TComInterface<IXMLDOMComment> CreateComment(const WideString& data) const;
    TComInterface<IXMLDOMCDATASection> CreateCDATASection(const WideString& data) const;
    TComInterface<IXMLDOMProcessingInstruction> CreateProcessingInstruction(const WideString& target,
                                                                            const WideString& data) const;
    TComInterface<IXMLDOMEntityReference> CreateEntityReference(const WideString& name) const;
    TComInterface<IXMLDOMDocumentFragment> CreateDocumentFragment() const;
    TComInterface<IXMLDOMNode> CreateNode(const TVariant& type, const WideString& name,
                                          const WideString& namespaceURI) const;
    TComInterface<IXMLDOMNodeList> GetElementsByTagName(const WideString& tagName) const;
    TComInterface<IXMLDOMNode> GetNodeFromID(const WideString& id) const;

    TComInterface<IXMLDOMNode> AppendComment(const WideString& data) const;
    // EKRUXMLException "A document already exists" when there is a root.
    TComInterface<IXMLDOMNode> AppendElement(const WideString& tagName) const;
    TComInterface<IXMLDOMNode> AppendProcessingInstruction(const WideString& target, const WideString& data) const;

    // False for malformed or refused XML; GetParseError says why.
    bool Load(const TVariant& source) const;
    bool LoadFromString(const WideString& xml) const;
    bool LoadFromString(const rtl::UnicodeString& xml) const;
    bool LoadFromFile(const rtl::UnicodeString& fileName) const;
    // The buffer is read in place, not copied.
    bool LoadFromMemory(void* data, int size) const;
    bool LoadFromStream(rtl::TStream* stream) const;
    bool LoadFromStream(TKRUStream* stream) const;
    // The platform's own save; true only for S_OK.
    bool Save(const TVariant& destination) const;
    // Formatted output; options null: the defaults.
    bool SaveToStream(rtl::TStream* stream, TKRUXMLOutputOptions* options) const;
    bool SaveToStream(TKRUStream* stream, TKRUXMLOutputOptions* options) const;
    // Built in memory and written atomically: a failure leaves the file as it was.
    bool SaveToFile(const rtl::UnicodeString& fileName, TKRUXMLOutputOptions* options) const;
    // Pumps the thread's messages until loading is complete (a WM_QUIT
    // taken meanwhile is posted again afterwards); true when there was no
    // parse error.
    bool WaitFor();

    TVariant GetProperty(const WideString& name);
    void SetProperty(const WideString& name, const TVariant& value);
    TComInterface<IXMLDOMParseError> Validate();
    TVariant GetSchemas();
    void SetSchemas(const TVariant& schemas);
    TComInterface<IXMLDOMSchemaCollection> GetNamespaces();
    TComInterface<IXMLDOMParseError> ValidateNode(TComInterface<IXMLDOMNode> node);
    TComInterface<IXMLDOMNode> ImportNode(TComInterface<IXMLDOMNode> node, bool deep);

private:
    TComInterface<IXMLDOMDocument2> requireDoc2();
    TComInterface<IXMLDOMDocument3> requireDoc3();
    template <typename I>
    TComInterface<IXMLDOMNode> appendTopLevel(TComInterface<I> made) const;
};

// Writes source (XML text, a stream, a document) to output (empty: a
// string; a stream) with the options' formatting. False when the writer or
// reader cannot be made or the parse fails.
bool CreateFormattedXML(const TVariant& source, const TVariant& output, TKRUXMLOutputOptions* options);
bool CreateFormattedXML(TComInterface<IXMLDOMDocument> document, const TVariant& output,
                        TKRUXMLOutputOptions* options);

} // namespace Nkruaf
