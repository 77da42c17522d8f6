// The DOM objects behind the interfaces of Msxml2.h. Internal to the library.
//
// A Tree owns one libxml2 document and the nodes cut out of it. Node
// objects are made on demand and cached on the libxml2 node (_private), so
// the same node always gives the same object; each holds its Tree and its
// document object. A node outside the tree is freed when the last reference
// to it goes; anything still cut out goes with the Tree.
#pragma once

#include "com/ComInterface.h"
#include "msxml/Msxml2.h"
#include "msxml/XmlSupport.h"

#include <atomic>
#include <memory>
#include <unordered_set>

namespace msxml::detail {

class DomDocument;

struct Tree {
    explicit Tree(xmlDocPtr doc) : doc(doc) {}
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // A node left the tree (created, removed): it is freed later.
    void Adopt(xmlNodePtr node) { orphans.insert(node); }
    // A node joined the tree.
    void Place(xmlNodePtr node) { orphans.erase(node); }
    // Frees node if it is an orphan without live node objects in it.
    void FreeIfUnused(xmlNodePtr node);

    xmlDocPtr doc;
    std::unordered_set<xmlNodePtr> orphans;
};

// Found through QueryInterface(IID_NodeObject): our own object behind an
// IXMLDOMNode, to reject nodes that are not ours.
inline constexpr IID IID_NodeObject = MakeId(0x0f00);

// What every node object has, whatever interface it shows.
class NodeObject {
public:
    NodeObject(xmlNodePtr node, std::shared_ptr<Tree> tree, DomDocument* owner);
    virtual ~NodeObject();
    NodeObject(const NodeObject&) = delete;
    NodeObject& operator=(const NodeObject&) = delete;

    virtual IXMLDOMNode* AsNode() = 0;

    xmlNodePtr Node() const { return node_; }
    const std::shared_ptr<Tree>& OwnTree() const { return tree_; }
    DomDocument* Owner() const { return owner_; }

    // The operations every node kind shares.
    HRESULT NodeName(BSTR* name);
    HRESULT NodeValue(VARIANT* value);
    HRESULT PutNodeValue(const VARIANT& value);
    HRESULT NodeType(DOMNodeType* type);
    HRESULT ParentNode(IXMLDOMNode** parent);
    HRESULT ChildNodes(IXMLDOMNodeList** children);
    HRESULT FirstChild(IXMLDOMNode** child);
    HRESULT LastChild(IXMLDOMNode** child);
    HRESULT PreviousSibling(IXMLDOMNode** sibling);
    HRESULT NextSibling(IXMLDOMNode** sibling);
    HRESULT Attributes(IXMLDOMNamedNodeMap** attributes);
    HRESULT InsertBefore(IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** inserted);
    HRESULT ReplaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** replaced);
    HRESULT RemoveChild(IXMLDOMNode* child, IXMLDOMNode** removed);
    HRESULT HasChildNodes(VARIANT_BOOL* has);
    HRESULT OwnerDocument(IXMLDOMDocument** document);
    HRESULT CloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone);
    HRESULT NodeTypeString(BSTR* type);
    HRESULT Text(BSTR* text);
    HRESULT PutText(BSTR text);
    HRESULT NodeTypedValue(VARIANT* value);
    HRESULT PutNodeTypedValue(const VARIANT& value);
    HRESULT DataType(VARIANT* type);
    HRESULT PutDataType(BSTR type);
    HRESULT Xml(BSTR* xml);
    HRESULT TransformNode(IXMLDOMNode* stylesheet, BSTR* result);
    // Into a DOM document (loaded with the result) or an IStream (its bytes).
    HRESULT TransformNodeToObject(IXMLDOMNode* stylesheet, const VARIANT& output);
    HRESULT SelectNodes(BSTR query, IXMLDOMNodeList** nodes);
    HRESULT SelectSingleNode(BSTR query, IXMLDOMNode** node);
    HRESULT NamespaceURI(BSTR* uri);
    HRESULT Prefix(BSTR* prefix);
    HRESULT BaseName(BSTR* name);

    // Character data (text, CDATA, comment), offsets in UTF-16 units.
    HRESULT Length(LONG* length);
    HRESULT SubstringData(LONG offset, LONG count, BSTR* data);
    HRESULT ReplaceData(LONG offset, LONG count, BSTR data);
    HRESULT SplitText(LONG offset, IXMLDOMText** rest);

    // Element.
    HRESULT GetAttribute(BSTR name, VARIANT* value);
    HRESULT SetAttribute(BSTR name, const VARIANT& value);
    HRESULT RemoveAttribute(BSTR name);
    HRESULT GetAttributeNode(BSTR name, IXMLDOMAttribute** attribute);
    HRESULT SetAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced);
    HRESULT RemoveAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed);
    HRESULT ElementsByTagName(BSTR name, IXMLDOMNodeList** elements);
    HRESULT Normalize();

    // Replaces the node's children by one text node (or none for "").
    void SetTextContent(const std::string& utf8);
    std::u16string Content() const;

protected:
    std::atomic<ULONG> refs_{1};
    xmlNodePtr node_;
    std::shared_ptr<Tree> tree_;

private:
    // The result of stylesheet over this node's document, serialised as
    // its xsl:output says, and the encoding of those bytes; false when the
    // sheet or the transform fails.
    bool transformed(IXMLDOMNode* stylesheet, std::string& bytes, std::string& encoding);
    xmlNodePtr namespaceNode(xmlNsPtr ns);

    DomDocument* owner_; // referenced, except by the document itself
};

// The node object of node, made if needed; an added reference. Null for null.
IXMLDOMNode* Wrap(xmlNodePtr node, const std::shared_ptr<Tree>& tree, DomDocument* owner);
// S_OK and the node's object, or S_FALSE and null when node is null.
HRESULT ReturnNode(xmlNodePtr node, const NodeObject& from, IXMLDOMNode** out);
// Our object behind an interface, or null.
NodeObject* ObjectOf(IUnknown* node);
// Unlinks and frees what has no live node object; the rest becomes an orphan.
void Discard(xmlNodePtr node, Tree& tree);
// A copy of node into doc, owned by the caller; a deep copy of a deep tree
// goes level by level, as libxml2's own copy recurses.
xmlNodePtr CopyNode(xmlNodePtr node, xmlDocPtr doc, bool deep);
// True when a node object of the subtree (attributes included) is alive.
bool HasLiveObjects(xmlNodePtr root);

// IXMLDOMNode's methods over NodeObject, for each node interface I.
template <typename I>
class NodeImpl : public com::TDispatchStub<I>, public NodeObject {
public:
    using NodeObject::NodeObject;

    IXMLDOMNode* AsNode() override { return this; }

    HRESULT QueryInterface(com::REFIID riid, void** object) override
    {
        if (!object)
            return win32::E_POINTER;
        *object = nullptr;
        if (riid == IID_NodeObject) {
            *object = static_cast<NodeObject*>(this);
            this->AddRef();
            return win32::S_OK;
        }
        if (riid == com::IID_IUnknown || riid == com::IID_IDispatch || riid == IID_IXMLDOMNode || Supports(riid)) {
            *object = static_cast<I*>(this);
            this->AddRef();
            return win32::S_OK;
        }
        return win32::E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT get_nodeName(BSTR* name) override { return NodeName(name); }
    HRESULT get_nodeValue(VARIANT* value) override { return NodeValue(value); }
    HRESULT put_nodeValue(VARIANT value) override { return PutNodeValue(value); }
    HRESULT get_nodeType(DOMNodeType* type) override { return NodeType(type); }
    HRESULT get_parentNode(IXMLDOMNode** parent) override { return ParentNode(parent); }
    HRESULT get_childNodes(IXMLDOMNodeList** children) override { return ChildNodes(children); }
    HRESULT get_firstChild(IXMLDOMNode** child) override { return FirstChild(child); }
    HRESULT get_lastChild(IXMLDOMNode** child) override { return LastChild(child); }
    HRESULT get_previousSibling(IXMLDOMNode** sibling) override { return PreviousSibling(sibling); }
    HRESULT get_nextSibling(IXMLDOMNode** sibling) override { return NextSibling(sibling); }
    HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override { return Attributes(attributes); }
    HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** inserted) override
    {
        return InsertBefore(newChild, refChild, inserted);
    }
    HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** replaced) override
    {
        return ReplaceChild(newChild, oldChild, replaced);
    }
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) override { return RemoveChild(child, removed); }
    HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** appended) override
    {
        VARIANT end{};
        return InsertBefore(newChild, end, appended);
    }
    HRESULT hasChildNodes(VARIANT_BOOL* has) override { return HasChildNodes(has); }
    HRESULT get_ownerDocument(IXMLDOMDocument** document) override { return OwnerDocument(document); }
    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) override { return CloneNode(deep, clone); }
    HRESULT get_nodeTypeString(BSTR* type) override { return NodeTypeString(type); }
    HRESULT get_text(BSTR* text) override { return Text(text); }
    HRESULT put_text(BSTR text) override { return PutText(text); }
    HRESULT get_specified(VARIANT_BOOL* specified) override
    {
        if (!specified)
            return win32::E_POINTER;
        *specified = com::VARIANT_TRUE;
        return win32::S_OK;
    }
    HRESULT get_definition(IXMLDOMNode** definition) override
    {
        if (!definition)
            return win32::E_POINTER;
        *definition = nullptr;
        return win32::S_FALSE;
    }
    HRESULT get_nodeTypedValue(VARIANT* value) override { return NodeTypedValue(value); }
    HRESULT put_nodeTypedValue(VARIANT value) override { return PutNodeTypedValue(value); }
    HRESULT get_dataType(VARIANT* type) override { return DataType(type); }
    HRESULT put_dataType(BSTR type) override { return PutDataType(type); }
    HRESULT get_xml(BSTR* xml) override { return Xml(xml); }
    HRESULT transformNode(IXMLDOMNode* stylesheet, BSTR* result) override { return TransformNode(stylesheet, result); }
    HRESULT selectNodes(BSTR query, IXMLDOMNodeList** nodes) override { return SelectNodes(query, nodes); }
    HRESULT selectSingleNode(BSTR query, IXMLDOMNode** node) override { return SelectSingleNode(query, node); }
    HRESULT get_parsed(VARIANT_BOOL* parsed) override
    {
        if (!parsed)
            return win32::E_POINTER;
        *parsed = com::VARIANT_TRUE;
        return win32::S_OK;
    }
    HRESULT get_namespaceURI(BSTR* uri) override { return NamespaceURI(uri); }
    HRESULT get_prefix(BSTR* prefix) override { return Prefix(prefix); }
    HRESULT get_baseName(BSTR* name) override { return BaseName(name); }
    HRESULT transformNodeToObject(IXMLDOMNode* stylesheet, VARIANT output) override
    {
        return TransformNodeToObject(stylesheet, output);
    }

protected:
    virtual bool Supports(com::REFIID riid) const = 0;
};

// IXMLDOMCharacterData's methods for text, CDATA and comments.
template <typename I>
class CharacterDataImpl : public NodeImpl<I> {
public:
    using NodeImpl<I>::NodeImpl;

    HRESULT get_data(BSTR* data) override { return ReturnText(data, this->Content()); }
    HRESULT put_data(BSTR data) override
    {
        this->SetTextContent(ToUtf8(data));
        return win32::S_OK;
    }
    HRESULT get_length(LONG* length) override { return this->Length(length); }
    HRESULT substringData(LONG offset, LONG count, BSTR* data) override
    {
        return this->SubstringData(offset, count, data);
    }
    HRESULT appendData(BSTR data) override { return this->ReplaceData(LONG(this->Content().size()), 0, data); }
    HRESULT insertData(LONG offset, BSTR data) override { return this->ReplaceData(offset, 0, data); }
    HRESULT deleteData(LONG offset, LONG count) override { return this->ReplaceData(offset, count, nullptr); }
    HRESULT replaceData(LONG offset, LONG count, BSTR data) override { return this->ReplaceData(offset, count, data); }
};

} // namespace msxml::detail
