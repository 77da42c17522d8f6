// The DOM document object and the parse-error object. Internal to the library.
#pragma once

#include "msxml/DomObjects.h"

#include <string>

namespace msxml::detail {

class DomDocument final : public NodeImpl<IXMLDOMDocument3> {
public:
    DomDocument();
    // A document object over an existing tree (a clone).
    explicit DomDocument(xmlDocPtr doc);
    ~DomDocument() override;

    // IXMLDOMDocument
    HRESULT get_doctype(IXMLDOMDocumentType** type) override;
    HRESULT get_implementation(IXMLDOMImplementation** implementation) override;
    HRESULT get_documentElement(IXMLDOMElement** element) override;
    HRESULT putref_documentElement(IXMLDOMElement* element) override;
    HRESULT createElement(BSTR tagName, IXMLDOMElement** element) override;
    HRESULT createDocumentFragment(IXMLDOMDocumentFragment** fragment) override;
    HRESULT createTextNode(BSTR data, IXMLDOMText** text) override;
    HRESULT createComment(BSTR data, IXMLDOMComment** comment) override;
    HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) override;
    HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) override;
    HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) override;
    HRESULT createEntityReference(BSTR name, IXMLDOMEntityReference** reference) override;
    HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** elements) override;
    HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) override;
    HRESULT nodeFromID(BSTR id, IXMLDOMNode** node) override;
    HRESULT load(VARIANT source, VARIANT_BOOL* loaded) override;
    HRESULT get_readyState(LONG* state) override;
    HRESULT get_parseError(IXMLDOMParseError** error) override;
    HRESULT get_url(BSTR* url) override;
    HRESULT get_async(VARIANT_BOOL* async) override;
    HRESULT put_async(VARIANT_BOOL async) override;
    HRESULT abort() override;
    HRESULT loadXML(BSTR xml, VARIANT_BOOL* loaded) override;
    HRESULT save(VARIANT target) override;
    HRESULT get_validateOnParse(VARIANT_BOOL* validate) override;
    HRESULT put_validateOnParse(VARIANT_BOOL validate) override;
    HRESULT get_resolveExternals(VARIANT_BOOL* resolve) override;
    HRESULT put_resolveExternals(VARIANT_BOOL resolve) override;
    HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) override;
    HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) override;
    HRESULT put_onreadystatechange(VARIANT handler) override;
    HRESULT put_ondataavailable(VARIANT handler) override;
    HRESULT put_ontransformnode(VARIANT handler) override;
    // IXMLDOMDocument2
    HRESULT get_namespaces(IXMLDOMSchemaCollection** namespaces) override;
    HRESULT get_schemas(VARIANT* schemas) override;
    HRESULT putref_schemas(VARIANT schemas) override;
    HRESULT validate(IXMLDOMParseError** error) override;
    HRESULT setProperty(BSTR name, VARIANT value) override;
    HRESULT getProperty(BSTR name, VARIANT* value) override;
    // IXMLDOMDocument3
    HRESULT validateNode(IXMLDOMNode* node, IXMLDOMParseError** error) override;
    HRESULT importNode(IXMLDOMNode* node, VARIANT_BOOL deep, IXMLDOMNode** clone) override;

    // The prefix-to-URI pairs of the "SelectionNamespaces" property.
    const std::string& SelectionNamespaces() const { return selectionNamespaces_; }
    bool AllowDocumentFunction() const { return allowDocumentFunction_; }
    bool ResolveExternals() const { return settings_.resolveExternals; }
    bool ProhibitDtd() const { return settings_.prohibitDtd; }

    // The document serialised without a declaration of libxml2's own, in
    // the encoding its "xml" PI names (UTF-8 without one). False with the
    // reason when the encoding is unknown.
    bool SaveBytes(std::string& bytes, std::u16string& reason);
    // The same, straight into a stream.
    bool SaveTo(com::IStream* stream);

protected:
    bool Supports(com::REFIID riid) const override;

private:
    HRESULT parsed(xmlDocPtr doc, VARIANT_BOOL* loaded);
    HRESULT loadBytes(std::string_view bytes, const std::string& url, const char* encoding, VARIANT_BOOL* loaded);

    ParseSettings settings_;
    ErrorInfo error_;
    std::u16string url_;
    std::string selectionNamespaces_;
    bool allowDocumentFunction_ = false;
    com::TComInterface<IXMLDOMSchemaCollection> schemas_;
};

// The parse-error object: a snapshot of the error fields.
IXMLDOMParseError* NewParseError(const ErrorInfo& info);

// Validates node (a document or an element) of document against the
// schema of its namespace in schemas: S_OK when valid, S_FALSE with info
// filled when not or when no schema applies.
HRESULT ValidateAgainst(IXMLDOMSchemaCollection* schemas, DomDocument* document, IXMLDOMNode* node, ErrorInfo& info);

// A new, empty schema collection.
IXMLDOMSchemaCollection* NewSchemaCollection();

} // namespace msxml::detail
