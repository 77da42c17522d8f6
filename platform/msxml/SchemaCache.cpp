/*
 * Keeps compiled libxml2 schemas keyed by target namespace and validates a document or a single
 * element against the one that matches. A schema enters through add, which compiles it, or through
 * addCollection, which shares schemas another collection has already compiled. ValidateAgainst
 * takes the namespace of the element to check, gets from the interface to the collection object
 * behind it, looks the schema up and reports the outcome as an HRESULT plus an ErrorInfo. A schema
 * therefore has to be added under its namespace before validation can succeed.
 */
#include "msxml/DomDocument.h"

#include "msxml/ComObject.h"

#include <libxml/schemasInternals.h>
#include <libxml/xmlschemas.h>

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

inline constexpr IID IID_SchemaObject = MakeId(0x0f01);

// One entry per namespace; an empty ns stands for a schema without a target namespace. The
// compiled schema is shared, so it stays alive until the last collection holding it lets go.
struct Schema {
    std::string ns;
    std::shared_ptr<xmlSchema> compiled;
};

class SchemaCollection final : public ComObject<IXMLDOMSchemaCollection> {
public:
    SchemaCollection() : ComObject(IID_IXMLDOMSchemaCollection) {}

    // Also answers IID_SchemaObject, which finds the collection behind an interface.
    HRESULT QueryInterface(com::REFIID riid, void** object) override
    {
        // The pointer stored is a SchemaCollection*, not an interface pointer, so of() must cast
        // it back to exactly that type.
        if (object && riid == IID_SchemaObject) {
            *object = this;
            AddRef();
            return S_OK;
        }
        return ComObject::QueryInterface(riid, object);
    }

    HRESULT add(BSTR namespaceURI, VARIANT schema) override
    {
        const std::string ns = ToUtf8(namespaceURI);
        // A null or empty variant removes the namespace's entry, and succeeds even if there was
        // none.
        if (schema.vt == com::VT_NULL || schema.vt == com::VT_EMPTY) {
            drop(ns);
            return S_OK;
        }
        ErrorCapture capture;
        // Imports and includes of a schema may be local files.
        LocalFileAccess files(true);
        xmlSchemaParserCtxtPtr parser = nullptr;
        xmlDocPtr source = nullptr;
        if (schema.vt == com::VT_BSTR) {
            const std::string path = LocalPathOf(ToUtf8(schema.bstrVal).c_str());
            if (path.empty())
                return E_INVALIDARG;
            parser = xmlSchemaNewParserCtxt(path.c_str());
        } else if ((schema.vt == com::VT_DISPATCH || schema.vt == com::VT_UNKNOWN) && schema.punkVal) {
            NodeObject* object = ObjectOf(schema.punkVal);
            if (!object)
                return E_INVALIDARG;
            // The parser works on a deep copy, so the caller's tree is left alone.
            source = xmlCopyDoc(object->OwnTree()->doc, 1);
            parser = source ? xmlSchemaNewDocParserCtxt(source) : nullptr;
        } else
            return E_INVALIDARG;
        xmlSchemaPtr compiled = parser ? xmlSchemaParse(parser) : nullptr;
        if (parser)
            xmlSchemaFreeParserCtxt(parser);
        // Runs whether or not the parse succeeded; source is null when the schema came from a
        // path, which xmlFreeDoc accepts.
        xmlFreeDoc(source);
        if (!compiled)
            return E_FAIL;
        const std::string target = compiled->targetNamespace ? reinterpret_cast<const char*>(compiled->targetNamespace) : "";
        // The schema must declare the namespace it is added under: adding one with target urn:b as
        // urn:a gives E_FAIL.
        if (target != ns) {
            xmlSchemaFree(compiled);
            return E_FAIL;
        }
        // Dropping only after every check means a failed add leaves the earlier entry in place.
        // The replacement goes to the end: with a and b stored, adding a again gives the order b,
        // a, which shifts the indexes get_namespaceURI uses.
        drop(ns);
        schemas_.push_back({ns, std::shared_ptr<xmlSchema>(compiled, xmlSchemaFree)});
        return S_OK;
    }
    HRESULT get(BSTR, IXMLDOMNode** schema) override
    {
        if (schema)
            *schema = nullptr;
        return E_NOTIMPL;
    }
    HRESULT remove(BSTR namespaceURI) override
    {
        drop(ToUtf8(namespaceURI));
        return S_OK;
    }
    HRESULT get_length(LONG* length) override
    {
        if (!length)
            return E_POINTER;
        *length = LONG(schemas_.size());
        return S_OK;
    }
    HRESULT get_namespaceURI(LONG index, BSTR* uri) override
    {
        if (!uri)
            return E_POINTER;
        *uri = nullptr;
        if (index < 0 || std::size_t(index) >= schemas_.size())
            return E_INVALIDARG;
        return ReturnText(uri, FromUtf8(schemas_[std::size_t(index)].ns));
    }
    HRESULT addCollection(IXMLDOMSchemaCollection* other) override
    {
        SchemaCollection* from = of(other);
        if (!from)
            return E_INVALIDARG;
        // On a clash the other collection's schema replaces this one's. Copying an entry shares
        // the compiled schema rather than parsing again.
        for (const Schema& schema : from->schemas_) {
            drop(schema.ns);
            schemas_.push_back(schema);
        }
        return S_OK;
    }
    HRESULT get__newEnum(IUnknown** enumerator) override
    {
        if (enumerator)
            *enumerator = nullptr;
        return E_NOTIMPL;
    }

    static SchemaCollection* of(IUnknown* collection)
    {
        void* object = nullptr;
        if (!collection || win32::FAILED(collection->QueryInterface(IID_SchemaObject, &object)))
            return nullptr;
        auto* found = static_cast<SchemaCollection*>(object);
        // The reference from QueryInterface is given back at once, so the result is borrowed and
        // lasts only as long as the caller's own reference.
        found->Release();
        return found;
    }

    // The pointer returned points into the vector and is valid only until the collection next
    // changes.
    const Schema* find(const std::string& ns) const
    {
        for (const Schema& schema : schemas_)
            if (schema.ns == ns)
                return &schema;
        return nullptr;
    }

private:
    void drop(const std::string& ns)
    {
        std::erase_if(schemas_, [&](const Schema& s) { return s.ns == ns; });
    }

    std::vector<Schema> schemas_;
};

} // namespace

IXMLDOMSchemaCollection* NewSchemaCollection()
{
    return new SchemaCollection();
}

HRESULT ValidateAgainst(IXMLDOMSchemaCollection* schemas, DomDocument* document, IXMLDOMNode* node, ErrorInfo& info)
{
    info = ErrorInfo();
    NodeObject* object = ObjectOf(node);
    if (!object)
        return E_INVALIDARG;
    xmlNodePtr target = object->Node();
    // For a document node the root element is used, as its namespace picks the schema.
    xmlNodePtr element = target->type == XML_DOCUMENT_NODE ? xmlDocGetRootElement(document->OwnTree()->doc) : target;
    if (!element || element->type != XML_ELEMENT_NODE) {
        info.code = kErrorNotWellFormed;
        info.reason = u"There is no element to validate.";
        return S_FALSE;
    }
    const std::string ns = element->ns && element->ns->href ? reinterpret_cast<const char*>(element->ns->href) : "";
    SchemaCollection* collection = SchemaCollection::of(schemas);
    const Schema* schema = collection ? collection->find(ns) : nullptr;
    if (!schema) {
        info.code = kErrorNotWellFormed;
        info.reason = u"No schema is known for the namespace \"" + FromUtf8(ns) + u"\".";
        return S_FALSE;
    }
    // Must exist before validation starts, since the first error it captures becomes the result
    // below.
    ErrorCapture capture;
    LocalFileAccess files(false);
    xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(schema->compiled.get());
    if (!context)
        return win32::E_OUTOFMEMORY;
    const int result = target->type == XML_DOCUMENT_NODE ? xmlSchemaValidateDoc(context, document->OwnTree()->doc)
                                                         : xmlSchemaValidateOneElement(context, element);
    xmlSchemaFreeValidCtxt(context);
    // Zero means valid. Both a positive error code and libxml2's -1 for an internal failure go on
    // to S_FALSE.
    if (result == 0)
        return S_OK;
    info = capture.First();
    // Validation can fail with nothing captured; the general message ensures S_FALSE still comes
    // with a reason.
    if (!info.Failed()) {
        info.code = kErrorNotWellFormed;
        info.reason = u"The document does not match its schema.";
    }
    return S_FALSE;
}

} // namespace msxml::detail
