/*
 * Implements the DOM interfaces on top of a libxml2 tree. A COM object stands for one xmlNode, and
 * the node's _private field points back to it, so Wrap finds an existing object before it makes a
 * new one. The classes per node kind mostly forward to NodeObject, which does the work and hands
 * nodes out through Wrap and ReturnNode. A node that loses its parent is either freed by Discard
 * or given to the shared Tree as an orphan, to be freed once no object needs it. Edits link nodes
 * by hand where libxml2 would merge or free neighbours.
 */
#include "msxml/DomDocument.h"
#include "msxml/DomLists.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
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

// --- Tree ------------------------------------------------------------------

Tree::~Tree()
{
    // Orphans go before the document, because xmlFreeNode consults the document's dictionary to
    // tell which strings it may free. One that has a parent is skipped, since it goes with that
    // parent.
    for (xmlNodePtr node : orphans)
        if (!node->parent)
            xmlFreeNode(node);
    xmlFreeDoc(doc);
}

// Runs when a node's object dies. The node is freed only if it has no parent, is listed as an
// orphan and has no object left anywhere in its subtree; otherwise the parent, the tree or the
// remaining object still accounts for it.
void Tree::FreeIfUnused(xmlNodePtr node)
{
    if (node->parent || !orphans.count(node) || HasLiveObjects(node))
        return;
    // Struck off the list first, so that ~Tree does not meet a freed pointer.
    orphans.erase(node);
    xmlFreeNode(node);
}

namespace {

// The next node of a pre-order walk of root's subtree: attributes first,
// then children; entity references are not entered (their children belong
// to the declaration).
xmlNodePtr nextInSubtree(xmlNodePtr node, xmlNodePtr root)
{
    // For <a x='1'><b/></a> the order is a, x, the text 1, then b.
    if (node->type == XML_ELEMENT_NODE && node->properties)
        return reinterpret_cast<xmlNodePtr>(node->properties);
    if (node->type != XML_ENTITY_REF_NODE && node->children)
        return node->children;
    // Climbs until a node has something after it. Reaching root ends the walk, so root's own
    // siblings are not visited.
    while (node != root) {
        if (node->next)
            return node->next;
        xmlNodePtr parent = node->parent;
        if (node->type == XML_ATTRIBUTE_NODE && parent && parent->children)
            return parent->children; // attributes done: on to the children
        node = parent;
    }
    return nullptr;
}

} // namespace

// A set _private means that a COM object exists for that node. Attributes and their text are
// searched too, because freeing any such node would leave its object with a dangling node_.
bool HasLiveObjects(xmlNodePtr root)
{
    for (xmlNodePtr node = root; node; node = nextInSubtree(node, root))
        if (node->_private)
            return true;
    return false;
}

// Takes node out of the tree for good: it is freed if nothing in it has an object, and kept as an
// orphan otherwise. Since it may be gone on return, callers must read its links beforehand.
void Discard(xmlNodePtr node, Tree& tree)
{
    xmlUnlinkNode(node);
    if (HasLiveObjects(node)) {
        // The subtree may use namespaces declared on an ancestor it has just left, so the
        // declarations it needs are added to it before that ancestor can be freed.
        if (node->type == XML_ELEMENT_NODE)
            xmlReconciliateNs(tree.doc, node);
        tree.Adopt(node);
    } else
        xmlFreeNode(node);
}

// --- node kinds ------------------------------------------------------------

namespace {

class ElementNode final : public NodeImpl<IXMLDOMElement> {
public:
    using NodeImpl::NodeImpl;

    HRESULT get_tagName(BSTR* name) override { return NodeName(name); }
    HRESULT getAttribute(BSTR name, VARIANT* value) override { return GetAttribute(name, value); }
    HRESULT setAttribute(BSTR name, VARIANT value) override { return SetAttribute(name, value); }
    HRESULT removeAttribute(BSTR name) override { return RemoveAttribute(name); }
    HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) override
    {
        return GetAttributeNode(name, attribute);
    }
    HRESULT setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) override
    {
        return SetAttributeNode(attribute, replaced);
    }
    HRESULT removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) override
    {
        return RemoveAttributeNode(attribute, removed);
    }
    HRESULT getElementsByTagName(BSTR name, IXMLDOMNodeList** elements) override
    {
        return ElementsByTagName(name, elements);
    }
    HRESULT normalize() override { return Normalize(); }

protected:
    bool Supports(com::REFIID riid) const override { return riid == IID_IXMLDOMElement; }
};

class AttributeNode final : public NodeImpl<IXMLDOMAttribute> {
public:
    using NodeImpl::NodeImpl;

    HRESULT get_name(BSTR* name) override { return NodeName(name); }
    HRESULT get_value(VARIANT* value) override { return NodeValue(value); }
    HRESULT put_value(VARIANT value) override { return PutNodeValue(value); }

protected:
    bool Supports(com::REFIID riid) const override { return riid == IID_IXMLDOMAttribute; }
};

template <typename I>
class TextLike final : public CharacterDataImpl<I> {
public:
    using CharacterDataImpl<I>::CharacterDataImpl;

    HRESULT splitText(LONG offset, IXMLDOMText** rest) override { return this->SplitText(offset, rest); }

protected:
    bool Supports(com::REFIID riid) const override
    {
        return riid == IID_IXMLDOMCharacterData || riid == IID_IXMLDOMText
            || (std::is_same_v<I, IXMLDOMCDATASection> && riid == IID_IXMLDOMCDATASection);
    }
};

class CommentNode final : public CharacterDataImpl<IXMLDOMComment> {
public:
    using CharacterDataImpl::CharacterDataImpl;

protected:
    bool Supports(com::REFIID riid) const override
    {
        return riid == IID_IXMLDOMCharacterData || riid == IID_IXMLDOMComment;
    }
};

class PINode final : public NodeImpl<IXMLDOMProcessingInstruction> {
public:
    using NodeImpl::NodeImpl;

    HRESULT get_target(BSTR* name) override { return ReturnXmlText(name, node_->name); }
    HRESULT get_data(BSTR* value) override { return ReturnText(value, Content()); }
    HRESULT put_data(BSTR value) override
    {
        if (xmlStrEqual(node_->name, BAD_CAST "xml"))
            return E_FAIL; // the declaration's data is fixed once made
        SetTextContent(ToXmlUtf8(value));
        return S_OK;
    }

protected:
    bool Supports(com::REFIID riid) const override { return riid == IID_IXMLDOMProcessingInstruction; }
};

// For kinds that add no methods of their own. The interface id comes in through the constructor,
// so one template serves fragments, entity references and the fallback in Wrap.
template <typename I>
class PlainNode final : public NodeImpl<I> {
public:
    PlainNode(xmlNodePtr node, std::shared_ptr<Tree> tree, DomDocument* owner, const IID& iid)
        : NodeImpl<I>(node, std::move(tree), owner), iid_(iid)
    {
    }

protected:
    bool Supports(com::REFIID riid) const override { return riid == iid_; }

private:
    IID iid_;
};

class DocTypeNode final : public NodeImpl<IXMLDOMDocumentType> {
public:
    using NodeImpl::NodeImpl;

    HRESULT get_name(BSTR* rootName) override { return ReturnXmlText(rootName, node_->name); }
    HRESULT get_entities(IXMLDOMNamedNodeMap** entities) override
    {
        // The out pointer is cleared although the call is not implemented, so a caller that
        // ignores the result reads null.
        if (entities)
            *entities = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_notations(IXMLDOMNamedNodeMap** notations) override
    {
        if (notations)
            *notations = nullptr;
        return E_NOTIMPL;
    }

protected:
    bool Supports(com::REFIID riid) const override { return riid == IID_IXMLDOMDocumentType; }
};

// Kinds without a DOM counterpart come out as NODE_INVALID, for which NodeTypeString has an entry
// of its own.
DOMNodeType typeOf(xmlNodePtr node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL: return NODE_ENTITY;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return NODE_DOCUMENT;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE: return NODE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE: return NODE_NOTATION;
    default: return NODE_INVALID;
    }
}

bool isCharacterData(xmlNodePtr node)
{
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_COMMENT_NODE;
}

// Decides where NodeValue returns text and PutNodeValue accepts it; the remaining kinds read as
// VT_NULL and refuse a write.
bool hasValue(xmlNodePtr node)
{
    return isCharacterData(node) || node->type == XML_PI_NODE || node->type == XML_ATTRIBUTE_NODE;
}

// The qualified name of an element or attribute.
std::u16string qualifiedName(xmlNodePtr node)
{
    std::u16string name = FromXml(node->name);
    if (node->ns && node->ns->prefix)
        name = FromXml(node->ns->prefix) + u":" + name;
    return name;
}

// Links child (unlinked) into parent before ref (null: at the end), without
// libxml2's merging of adjacent text nodes.
void linkBefore(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr ref)
{
    // Only links change here, not child->doc, so the caller must make sure that both nodes belong
    // to one document. With a and c under parent, linking b before c sets b's prev to a, a's next
    // to b and c's prev to b, while the parent's first and last child stay.
    child->parent = parent;
    child->next = ref;
    child->prev = ref ? ref->prev : parent->last;
    if (child->prev)
        child->prev->next = child;
    else
        parent->children = child;
    if (ref)
        ref->prev = child;
    else
        parent->last = child;
}

// May a node of kind child sit under parent?
bool allowedUnder(xmlNodePtr parent, xmlNodePtr child)
{
    const xmlElementType c = child->type;
    switch (parent->type) {
    case XML_DOCUMENT_NODE:
        // A document has one root element, so a second is refused. This is why ReplaceChild
        // unlinks the old child before it inserts the new one.
        if (c == XML_ELEMENT_NODE)
            return !xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
        // A fragment passes because it is not linked itself: InsertBefore checks its children one
        // by one as it moves them.
        return c == XML_PI_NODE || c == XML_COMMENT_NODE || c == XML_DOCUMENT_FRAG_NODE;
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
    case XML_ENTITY_REF_NODE:
        return c == XML_ELEMENT_NODE || c == XML_TEXT_NODE || c == XML_CDATA_SECTION_NODE || c == XML_PI_NODE
            || c == XML_COMMENT_NODE || c == XML_ENTITY_REF_NODE || c == XML_DOCUMENT_FRAG_NODE;
    case XML_ATTRIBUTE_NODE:
        return c == XML_TEXT_NODE || c == XML_ENTITY_REF_NODE;
    default:
        return false;
    }
}

// Is node parent itself or one of its ancestors? Only a node with children
// can be an ancestor, which keeps appending leaves cheap.
bool wouldCycle(xmlNodePtr parent, xmlNodePtr node)
{
    // Must come before the shortcut for leaves, as a childless node can also be asked to go under
    // itself.
    if (node == parent)
        return true;
    if (!node->children)
        return false;
    for (xmlNodePtr p = parent; p; p = p->parent)
        if (p == node)
            return true;
    return false;
}

// Measures nesting below root's children without recursion. For <a><b><c/></b></a> and root a, b
// has a child, so depth rises to 1; c has none, the walk climbs back and the result is 1.
int depthOf(xmlNodePtr root)
{
    int depth = 0, max = 0;
    for (xmlNodePtr node = root->children; node;) {
        if (node->children && node->type != XML_ENTITY_REF_NODE) {
            node = node->children;
            max = std::max(max, ++depth);
            continue;
        }
        // Climbs while there is no next sibling, but stops at a child of root, whose null next
        // then ends the loop.
        while (!node->next && node->parent != root) {
            node = node->parent;
            --depth;
        }
        node = node->next;
    }
    return max;
}

} // namespace

// Returns an unlinked copy for doc, or null when the copy fails. The caller owns it; CloneNode
// passes it on to Adopt. A shallow copy still carries an element's attributes and namespace
// declarations, which is what mode 2 of xmlDocCopyNode means.
xmlNodePtr CopyNode(xmlNodePtr node, xmlDocPtr doc, bool deep)
{
    if (node->type == XML_ATTRIBUTE_NODE) {
        auto* copy = reinterpret_cast<xmlNodePtr>(xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(node)));
        // Copied without a target element, the attribute may still belong to the source's
        // document, so it is moved to doc explicitly.
        if (copy)
            xmlSetTreeDoc(copy, doc);
        return copy;
    }
    // A depth of 499 still goes to xmlDocCopyNode in one call. From 500 on, the loop below copies
    // node by node, so nesting costs no call stack.
    if (!deep || depthOf(node) < 500)
        return xmlDocCopyNode(node, doc, deep ? 1 : 2);
    xmlNodePtr top = xmlDocCopyNode(node, doc, 2);
    if (!top)
        return nullptr;
    xmlNodePtr from = node->children;
    // from walks the source while into is the copy of from's parent. The two must go down and up
    // in step, or children would land under the wrong node.
    xmlNodePtr into = top;
    while (from) {
        // Elements are copied without their children, which the loop adds itself. Other kinds are
        // copied whole, because the loop does not enter them.
        xmlNodePtr copy = xmlDocCopyNode(from, doc, from->type == XML_ELEMENT_NODE ? 2 : 1);
        if (!copy) {
            // The copies made so far all hang under top, so this frees them together.
            xmlFreeNode(top);
            return nullptr;
        }
        linkBefore(into, copy, nullptr);
        if (from->type == XML_ELEMENT_NODE && from->children) {
            from = from->children;
            into = copy;
            continue;
        }
        while (!from->next && from->parent != node) {
            from = from->parent;
            into = into->parent;
        }
        from = from->next;
    }
    return top;
}

namespace {

// An offset and count in UTF-16 units, checked against length.
bool checkRange(LONG offset, LONG count, std::size_t length)
{
    // The count may run past the end, and callers clip it. With length 5, offset 5 passes and
    // means the end, offset 6 fails, and offset 3 with count 10 passes though only 2 units remain.
    return offset >= 0 && count >= 0 && std::size_t(offset) <= length;
}

} // namespace

// Returns the COM object of node, making it if there is none, and null for null. The reference
// belongs to the caller, who takes it over with Attach or passes it on.
IXMLDOMNode* Wrap(xmlNodePtr node, const std::shared_ptr<Tree>& tree, DomDocument* owner)
{
    if (!node)
        return nullptr;
    // Reusing the object keeps COM identity, so two ways to the same node give the same pointer.
    // It also protects _private, which has room for one object only.
    if (node->_private) {
        IXMLDOMNode* existing = static_cast<NodeObject*>(node->_private)->AsNode();
        existing->AddRef();
        return existing;
    }
    switch (node->type) {
    case XML_DOCUMENT_NODE:
        // The owner itself stands for the document node, so it gets one more reference instead of
        // a new object.
        owner->AddRef();
        return owner;
    case XML_ELEMENT_NODE: return new ElementNode(node, tree, owner);
    case XML_ATTRIBUTE_NODE: return new AttributeNode(node, tree, owner);
    case XML_TEXT_NODE: return new TextLike<IXMLDOMText>(node, tree, owner);
    case XML_CDATA_SECTION_NODE: return new TextLike<IXMLDOMCDATASection>(node, tree, owner);
    case XML_COMMENT_NODE: return new CommentNode(node, tree, owner);
    case XML_PI_NODE: return new PINode(node, tree, owner);
    case XML_DTD_NODE: return new DocTypeNode(node, tree, owner);
    case XML_DOCUMENT_FRAG_NODE:
        return new PlainNode<IXMLDOMDocumentFragment>(node, tree, owner, IID_IXMLDOMDocumentFragment);
    case XML_ENTITY_REF_NODE:
        return new PlainNode<IXMLDOMEntityReference>(node, tree, owner, IID_IXMLDOMEntityReference);
    default: return new PlainNode<IXMLDOMNode>(node, tree, owner, IID_IXMLDOMNode);
    }
}

// Common ending of the calls that return a node. A null node becomes S_FALSE with a null result,
// so callers can pass a link such as node_->next unchecked.
HRESULT ReturnNode(xmlNodePtr node, const NodeObject& from, IXMLDOMNode** out)
{
    if (!out)
        return E_POINTER;
    *out = Wrap(node, from.OwnTree(), from.Owner());
    return *out ? S_OK : S_FALSE;
}

// Gets from an interface to its implementation by querying for a private id. Null and objects that
// do not answer to that id give null, which callers use to reject foreign nodes.
NodeObject* ObjectOf(IUnknown* node)
{
    if (!node)
        return nullptr;
    void* object = nullptr;
    if (win32::FAILED(node->QueryInterface(IID_NodeObject, &object)))
        return nullptr;
    auto* found = static_cast<NodeObject*>(object);
    // Gives back the reference the query added. The result is therefore borrowed and valid only
    // while the caller holds node.
    found->AsNode()->Release();
    return found;
}

// --- NodeObject ------------------------------------------------------------

NodeObject::NodeObject(xmlNodePtr node, std::shared_ptr<Tree> tree, DomDocument* owner)
    : node_(node), tree_(std::move(tree)), owner_(owner)
{
    // From here on Wrap finds this object, and HasLiveObjects keeps the node from being freed
    // under it.
    node_->_private = this;
    // The document is its own owner, and a reference to itself would keep it alive for good. Other
    // nodes do hold one, so their document outlives them.
    if (owner_ && static_cast<NodeObject*>(owner_) != this)
        owner_->AddRef();
}

NodeObject::~NodeObject()
{
    // Cleared first, because FreeIfUnused searches for live objects from this very node and would
    // otherwise find the one being destroyed.
    node_->_private = nullptr;
    // A linked node stays with its parent, and the document node is left to xmlFreeDoc in ~Tree.
    if (!node_->parent && node_->type != XML_DOCUMENT_NODE)
        tree_->FreeIfUnused(node_);
    if (owner_ && static_cast<NodeObject*>(owner_) != this)
        owner_->Release();
}

HRESULT NodeObject::NodeName(BSTR* name)
{
    switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: return ReturnText(name, qualifiedName(node_));
    case XML_TEXT_NODE: return ReturnText(name, u"#text");
    case XML_CDATA_SECTION_NODE: return ReturnText(name, u"#cdata-section");
    case XML_COMMENT_NODE: return ReturnText(name, u"#comment");
    case XML_DOCUMENT_NODE: return ReturnText(name, u"#document");
    case XML_DOCUMENT_FRAG_NODE: return ReturnText(name, u"#document-fragment");
    default: return ReturnXmlText(name, node_->name);
    }
}

std::u16string NodeObject::Content() const
{
    // The string returned is a fresh copy, so it must go back through xmlFree once it is
    // converted.
    xmlChar* content = xmlNodeGetContent(node_);
    std::u16string text = FromXml(content);
    xmlFree(content);
    return text;
}

HRESULT NodeObject::NodeValue(VARIANT* value)
{
    if (!value)
        return E_POINTER;
    com::VariantInit(value);
    if (!hasValue(node_)) {
        value->vt = com::VT_NULL;
        return S_FALSE;
    }
    value->vt = com::VT_BSTR;
    return ReturnText(&value->bstrVal, Content());
}

HRESULT NodeObject::PutNodeValue(const VARIANT& value)
{
    if (!hasValue(node_))
        return E_FAIL;
    rtl::WideString text;
    // An exception must not leave a COM method, so a variant that cannot be converted to text ends
    // as E_INVALIDARG.
    try {
        text = rtl::WideString(rtl::VarToStr(com::VariantToRtl(value)));
    } catch (...) {
        return E_INVALIDARG;
    }
    SetTextContent(ToXmlUtf8(std::u16string_view(text.data(), text.Length())));
    return S_OK;
}

// Character data and instructions hold a string, which is overwritten in place. Other kinds lose
// their children and get a single text node, or none when the text is empty.
void NodeObject::SetTextContent(const std::string& utf8)
{
    if (isCharacterData(node_) || node_->type == XML_PI_NODE) {
        // What the node's markup cannot hold is split, so that it parses again.
        const std::string content = node_->type == XML_COMMENT_NODE ? CommentSafe(utf8)
                                    : node_->type == XML_PI_NODE    ? InstructionSafe(utf8)
                                                                    : utf8;
        xmlNodeSetContentLen(node_, AsXmlChar(content), int(content.size()));
        return;
    }
    // Discard unlinks the first child each time, so the loop ends. Children that still have
    // objects live on as orphans.
    while (node_->children)
        Discard(node_->children, *tree_);
    if (utf8.empty())
        return;
    // The text is stored as it stands, so an & remains a plain character. xmlNodeSetContent would
    // read it as the start of an entity reference in an element.
    xmlNodePtr text = xmlNewDocTextLen(tree_->doc, AsXmlChar(utf8), int(utf8.size()));
    if (text)
        linkBefore(node_, text, nullptr);
}

HRESULT NodeObject::NodeType(DOMNodeType* type)
{
    if (!type)
        return E_POINTER;
    *type = typeOf(node_);
    return S_OK;
}

HRESULT NodeObject::ParentNode(IXMLDOMNode** parent)
{
    // libxml2 links an attribute to its element through parent, but in the DOM an attribute has no
    // parent.
    if (node_->type == XML_ATTRIBUTE_NODE)
        return ReturnNode(nullptr, *this, parent);
    return ReturnNode(node_->parent, *this, parent);
}

HRESULT NodeObject::ChildNodes(IXMLDOMNodeList** children)
{
    if (!children)
        return E_POINTER;
    *children = NewChildList(AsNode());
    return S_OK;
}

HRESULT NodeObject::FirstChild(IXMLDOMNode** child)
{
    return ReturnNode(node_->type == XML_ENTITY_REF_NODE ? nullptr : node_->children, *this, child);
}

HRESULT NodeObject::LastChild(IXMLDOMNode** child)
{
    return ReturnNode(node_->type == XML_ENTITY_REF_NODE ? nullptr : node_->last, *this, child);
}

HRESULT NodeObject::PreviousSibling(IXMLDOMNode** sibling)
{
    // Attributes are chained through prev and next as well, yet in the DOM they are not siblings.
    return ReturnNode(node_->type == XML_ATTRIBUTE_NODE ? nullptr : node_->prev, *this, sibling);
}

HRESULT NodeObject::NextSibling(IXMLDOMNode** sibling)
{
    return ReturnNode(node_->type == XML_ATTRIBUTE_NODE ? nullptr : node_->next, *this, sibling);
}

HRESULT NodeObject::Attributes(IXMLDOMNamedNodeMap** attributes)
{
    if (!attributes)
        return E_POINTER;
    *attributes = nullptr;
    if (node_->type != XML_ELEMENT_NODE)
        return S_FALSE;
    *attributes = NewAttributeMap(AsNode());
    return S_OK;
}

// An empty or null refChild appends; otherwise it must be a child of this node. newChild has to
// come from the same xmlDoc, since linkBefore does not carry nodes between documents. A node
// linked elsewhere is moved.
HRESULT NodeObject::InsertBefore(IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** inserted)
{
    if (inserted)
        *inserted = nullptr;
    NodeObject* child = ObjectOf(newChild);
    if (!newChild)
        return E_INVALIDARG;
    if (!child || child->tree_->doc != tree_->doc)
        return E_INVALIDARG;
    xmlNodePtr ref = nullptr;
    if (refChild.vt == com::VT_UNKNOWN || refChild.vt == com::VT_DISPATCH) {
        if (refChild.punkVal) {
            NodeObject* refObject = ObjectOf(refChild.punkVal);
            // An attribute's parent is its element, so the parent test alone would accept it
            // although it sits in a different chain.
            if (!refObject || refObject->node_->parent != node_ || refObject->node_->type == XML_ATTRIBUTE_NODE)
                return E_INVALIDARG;
            ref = refObject->node_;
        }
    } else if (refChild.vt != com::VT_EMPTY && refChild.vt != com::VT_NULL)
        return E_INVALIDARG;

    xmlNodePtr node = child->node_;
    // Tested before anything is unlinked, so a refusal here leaves newChild where it was.
    if (!allowedUnder(node_, node) || wouldCycle(node_, node))
        return E_FAIL;
    if (ref == node) {
        // Before itself: nothing moves.
    } else if (node->type == XML_DOCUMENT_FRAG_NODE) {
        // Links the fragment's first child before the same ref each time, which keeps their order:
        // x and y before r give x, y, r. The fragment itself ends up empty.
        while (xmlNodePtr moving = node->children) {
            if (!allowedUnder(node_, moving))
                return E_FAIL;
            xmlUnlinkNode(moving);
            linkBefore(node_, moving, ref);
            // The element's namespace may have been declared at its old place, so it is matched to
            // a declaration in scope here, or one is added.
            if (moving->type == XML_ELEMENT_NODE)
                xmlReconciliateNs(tree_->doc, moving);
        }
    } else {
        if (node->parent || node->prev || node->next)
            xmlUnlinkNode(node);
        linkBefore(node_, node, ref);
        // Tells the tree that node has a parent again, since it may have been on record as an
        // orphan.
        tree_->Place(node);
        if (node->type == XML_ELEMENT_NODE && node->nsDef == nullptr && node->ns)
            xmlReconciliateNs(tree_->doc, node);
    }
    if (inserted) {
        *inserted = newChild;
        newChild->AddRef();
    }
    return S_OK;
}

// Unlinks the old child, inserts the new one where it stood and, if that fails, links the old one
// back. Only after success is the old child given to the tree as an orphan.
HRESULT NodeObject::ReplaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** replaced)
{
    if (replaced)
        *replaced = nullptr;
    NodeObject* old = ObjectOf(oldChild);
    if (!old || old->node_->parent != node_ || old->node_->type == XML_ATTRIBUTE_NODE)
        return E_INVALIDARG;
    // Replacing a node with itself changes nothing. The second test catches the same node reached
    // through a different interface pointer.
    if (newChild == oldChild || ObjectOf(newChild) == old) {
        if (replaced) {
            *replaced = oldChild;
            oldChild->AddRef();
        }
        return S_OK;
    }
    // Room for an element under the document while the old one still sits there.
    TComInterface<IXMLDOMNode> keep(oldChild);
    VARIANT before{};
    // Read before unlinking, which clears it. If it is null, before stays empty and InsertBefore
    // appends.
    xmlNodePtr next = old->node_->next;
    xmlUnlinkNode(old->node_);
    HRESULT hr;
    {
        TComInterface<IXMLDOMNode> nextNode;
        if (next) {
            nextNode.Attach(Wrap(next, tree_, Owner()));
            before.vt = com::VT_UNKNOWN;
            before.punkVal = nextNode;
        }
        // newChild may be the next sibling itself. It then equals the reference and nothing has to
        // move: replacing a by b in the list a, b leaves just b.
        hr = InsertBefore(newChild, before, nullptr);
    }
    if (win32::FAILED(hr)) {
        // Put the old child back where it was.
        if (next && next->parent == node_)
            linkBefore(node_, old->node_, next);
        else
            linkBefore(node_, old->node_, nullptr);
        return hr;
    }
    // The old subtree may rely on namespaces declared above its former place, so it gets its own
    // declarations before it goes its own way.
    if (old->node_->type == XML_ELEMENT_NODE)
        xmlReconciliateNs(tree_->doc, old->node_);
    tree_->Adopt(old->node_);
    if (replaced)
        *replaced = keep.Detach();
    return S_OK;
}

HRESULT NodeObject::RemoveChild(IXMLDOMNode* child, IXMLDOMNode** removed)
{
    if (removed)
        *removed = nullptr;
    NodeObject* object = ObjectOf(child);
    if (!object || object->node_->parent != node_ || object->node_->type == XML_ATTRIBUTE_NODE)
        return E_INVALIDARG;
    xmlUnlinkNode(object->node_);
    if (object->node_->type == XML_ELEMENT_NODE)
        xmlReconciliateNs(tree_->doc, object->node_);
    // The caller's reference keeps the object, and with it the node, alive during the unlinking;
    // from here the tree accounts for the node.
    tree_->Adopt(object->node_);
    if (removed) {
        *removed = child;
        child->AddRef();
    }
    return S_OK;
}

HRESULT NodeObject::HasChildNodes(VARIANT_BOOL* has)
{
    if (!has)
        return E_POINTER;
    *has = node_->children && node_->type != XML_ENTITY_REF_NODE ? com::VARIANT_TRUE : com::VARIANT_FALSE;
    return *has ? S_OK : S_FALSE;
}

HRESULT NodeObject::OwnerDocument(IXMLDOMDocument** document)
{
    if (!document)
        return E_POINTER;
    *document = nullptr;
    if (node_->type == XML_DOCUMENT_NODE || !owner_)
        return S_FALSE;
    *document = owner_;
    owner_->AddRef();
    return S_OK;
}

HRESULT NodeObject::CloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone)
{
    if (!clone)
        return E_POINTER;
    *clone = nullptr;
    // A cloned document gets a libxml2 document and a DomDocument of its own, while clones of
    // other kinds stay in this tree, unlinked.
    if (node_->type == XML_DOCUMENT_NODE) {
        xmlDocPtr copy = xmlCopyDoc(tree_->doc, deep ? 1 : 0);
        if (!copy)
            return win32::E_OUTOFMEMORY;
        *clone = new DomDocument(copy);
        return S_OK;
    }
    xmlNodePtr copy = CopyNode(node_, tree_->doc, deep != com::VARIANT_FALSE);
    if (!copy)
        return win32::E_OUTOFMEMORY;
    // Adopted because the copy has no parent to free it. As a listed orphan it can go as soon as
    // its last object is released.
    tree_->Adopt(copy);
    *clone = Wrap(copy, tree_, owner_);
    return S_OK;
}

HRESULT NodeObject::NodeTypeString(BSTR* type)
{
    // Indexed by the DOMNodeType value, so the order must match that enumeration: NODE_ELEMENT is
    // 1 and NODE_NOTATION, the last, is 12.
    static const char16_t* const names[] = {u"",        u"element",          u"attribute",    u"text",
                                            u"cdatasection", u"entityreference", u"entity",
                                            u"processinginstruction", u"comment", u"document",
                                            u"documenttype", u"documentfragment", u"notation"};
    return ReturnText(type, names[typeOf(node_)]);
}

HRESULT NodeObject::Text(BSTR* text)
{
    // A document's text is that of its root element, so comments and instructions beside the root
    // do not count.
    if (node_->type == XML_DOCUMENT_NODE) {
        xmlNodePtr root = xmlDocGetRootElement(tree_->doc);
        if (!root)
            return ReturnText(text, u"");
        xmlChar* content = xmlNodeGetContent(root);
        HRESULT hr = ReturnXmlText(text, content);
        xmlFree(content);
        return hr;
    }
    return ReturnText(text, Content());
}

HRESULT NodeObject::PutText(BSTR text)
{
    if (node_->type == XML_DOCUMENT_NODE || node_->type == XML_DTD_NODE || node_->type == XML_ENTITY_REF_NODE)
        return E_FAIL;
    SetTextContent(ToXmlUtf8(text));
    return S_OK;
}

HRESULT NodeObject::Xml(BSTR* xml)
{
    if (!xml)
        return E_POINTER;
    ErrorCapture capture;
    xmlBufferPtr buffer = NewGrowingBuffer();
    if (!buffer)
        return win32::E_OUTOFMEMORY;
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
    if (!save) {
        xmlBufferFree(buffer);
        return E_FAIL;
    }
    if (node_->type == XML_DOCUMENT_NODE)
        xmlSaveDoc(save, tree_->doc);
    else
        xmlSaveTree(save, node_);
    // Closing flushes the pending output, so the buffer is complete only after this.
    xmlSaveClose(save);
    std::string_view text(reinterpret_cast<const char*>(xmlBufferContent(buffer)), std::size_t(xmlBufferLength(buffer)));
    // libxml2 writes an attribute as it stands inside a tag, with a space in front, which does not
    // belong to the node's own markup.
    if (node_->type == XML_ATTRIBUTE_NODE && !text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // text merely points into buffer, so it must be converted before the buffer is freed.
    HRESULT hr = ReturnText(xml, FromUtf8(text));
    xmlBufferFree(buffer);
    return hr;
}

HRESULT NodeObject::NamespaceURI(BSTR* uri)
{
    // The kind is tested before ns is read, because xmlDoc and xmlDtd have other fields in that
    // place.
    const bool named = node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE;
    return ReturnXmlText(uri, named && node_->ns ? node_->ns->href : nullptr);
}

HRESULT NodeObject::Prefix(BSTR* prefix)
{
    const bool named = node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE;
    return ReturnXmlText(prefix, named && node_->ns ? node_->ns->prefix : nullptr);
}

HRESULT NodeObject::BaseName(BSTR* name)
{
    // node_->name is the local part, as libxml2 keeps the prefix in ns. Kinds known by fixed names
    // such as #text have no base name.
    const bool named = node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE
        || node_->type == XML_PI_NODE || node_->type == XML_ENTITY_REF_NODE;
    return ReturnXmlText(name, named ? node_->name : nullptr);
}

// --- XPath -------------------------------------------------------------------

namespace {

// Registers each xmlns:prefix='uri' of a SelectionNamespaces text.
bool registerNamespaces(xmlXPathContextPtr context, const std::string& declarations)
{
    std::size_t at = 0;
    // For xmlns:a='u' the part after the five letters of xmlns is :a, the uri is u, and at moves
    // past the closing quote to 11, where the search goes on. A missing = or quote makes the whole
    // text invalid.
    while ((at = declarations.find("xmlns", at)) != std::string::npos) {
        std::size_t nameEnd = declarations.find('=', at);
        if (nameEnd == std::string::npos)
            return false;
        std::string name = declarations.substr(at + 5, nameEnd - at - 5);
        std::size_t open = declarations.find_first_of("'\"", nameEnd);
        if (open == std::string::npos)
            return false;
        // Searches for the same quote that opened the value, so the other kind may occur inside
        // it.
        std::size_t close = declarations.find(declarations[open], open + 1);
        if (close == std::string::npos)
            return false;
        const std::string uri = declarations.substr(open + 1, close - open - 1);
        // A default xmlns has no prefix to register. XPath 1.0 takes unprefixed names as having no
        // namespace, so it is passed over.
        if (!name.empty() && name[0] == ':')
            xmlXPathRegisterNs(context, AsXmlChar(name.substr(1)), AsXmlChar(uri));
        at = close + 1;
    }
    return true;
}

} // namespace

// A namespace node of a result stands as its declaring attribute, xmlns:p
// or xmlns, outside the tree.
xmlNodePtr NodeObject::namespaceNode(xmlNsPtr ns)
{
    // The xmlNs is freed together with the XPath result and is not laid out like an xmlNode, so it
    // cannot be wrapped. The attribute made in its place has no other owner and is therefore
    // adopted.
    const std::string name = ns->prefix ? "xmlns:" + std::string(reinterpret_cast<const char*>(ns->prefix)) : "xmlns";
    auto* attribute = reinterpret_cast<xmlNodePtr>(xmlNewDocProp(tree_->doc, AsXmlChar(name), ns->href));
    if (attribute)
        tree_->Adopt(attribute);
    return attribute;
}

// Evaluates query with this node as the context and returns the matches as a fixed list. An
// expression that yields no node set, such as count(//a), gives E_FAIL just as a syntax error
// does, while no match gives an empty list and S_OK.
HRESULT NodeObject::SelectNodes(BSTR query, IXMLDOMNodeList** nodes)
{
    if (!nodes)
        return E_POINTER;
    *nodes = nullptr;
    ErrorCapture capture;
    xmlXPathContextPtr context = xmlXPathNewContext(tree_->doc);
    if (!context)
        return win32::E_OUTOFMEMORY;
    context->node = node_;
    if (owner_ && !registerNamespaces(context, owner_->SelectionNamespaces())) {
        xmlXPathFreeContext(context);
        return E_FAIL;
    }
    xmlXPathObjectPtr result;
    {
        // The block ends the lifetime of hidden right after the evaluation, before any result is
        // wrapped.
        DeclarationHidden hidden(tree_->doc);
        result = xmlXPathEvalExpression(AsXmlChar(ToUtf8(query)), context);
    }
    xmlXPathFreeContext(context);
    if (!result || result->type != XPATH_NODESET) {
        xmlXPathFreeObject(result);
        return E_FAIL;
    }
    std::vector<TComInterface<IXMLDOMNode>> found;
    // An empty result can come without a node set at all, so null here means no match, not an
    // error.
    if (result->nodesetval) {
        found.reserve(std::size_t(result->nodesetval->nodeNr));
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNodePtr node = result->nodesetval->nodeTab[i];
            // xmlNs and xmlNode have their type field in the same place, so it can be read before
            // it is known which of them this is.
            if (node->type == XML_NAMESPACE_DECL)
                node = namespaceNode(reinterpret_cast<xmlNsPtr>(node));
            if (!node) {
                xmlXPathFreeObject(result);
                return win32::E_OUTOFMEMORY;
            }
            TComInterface<IXMLDOMNode> object;
            object.Attach(Wrap(node, tree_, owner_));
            found.push_back(std::move(object));
        }
    }
    xmlXPathFreeObject(result);
    *nodes = NewStaticList(std::move(found));
    return S_OK;
}

HRESULT NodeObject::SelectSingleNode(BSTR query, IXMLDOMNode** node)
{
    if (!node)
        return E_POINTER;
    *node = nullptr;
    TComInterface<IXMLDOMNodeList> list;
    if (HRESULT hr = SelectNodes(query, &list); win32::FAILED(hr))
        return hr;
    // Without a match get_item gives S_FALSE and null. A node it returns carries its own reference
    // and so outlives the list.
    return list->get_item(0, node);
}

// --- character data ----------------------------------------------------------

HRESULT NodeObject::Length(LONG* length)
{
    // The length is in UTF-16 units, as in a BSTR, although libxml2 stores UTF-8: a character
    // outside the basic plane counts as 2.
    if (!length)
        return E_POINTER;
    *length = LONG(Content().size());
    return S_OK;
}

HRESULT NodeObject::SubstringData(LONG offset, LONG count, BSTR* data)
{
    const std::u16string text = Content();
    if (!checkRange(offset, count, text.size()))
        return E_INVALIDARG;
    return ReturnText(data, std::u16string_view(text).substr(std::size_t(offset), std::size_t(count)));
}

HRESULT NodeObject::ReplaceData(LONG offset, LONG count, BSTR data)
{
    std::u16string text = Content();
    if (!checkRange(offset, count, text.size()))
        return E_INVALIDARG;
    // With count 0 this inserts, and with null data it deletes. For hello, offset 1, count 99 and
    // data i, the count is cut to 4 and the result is hi.
    text.replace(std::size_t(offset), std::min(std::size_t(count), text.size() - std::size_t(offset)),
                 data ? std::u16string_view(data, com::SysStringLen(data)) : std::u16string_view());
    SetTextContent(ToXmlUtf8(text));
    return S_OK;
}

HRESULT NodeObject::SplitText(LONG offset, IXMLDOMText** rest)
{
    if (rest)
        *rest = nullptr;
    const std::u16string text = Content();
    if (!checkRange(offset, 0, text.size()))
        return E_INVALIDARG;
    const std::string tail = ToXmlUtf8(std::u16string_view(text).substr(std::size_t(offset)));
    xmlNodePtr second = node_->type == XML_CDATA_SECTION_NODE
        ? xmlNewCDataBlock(tree_->doc, AsXmlChar(tail), int(tail.size()))
        : xmlNewDocTextLen(tree_->doc, AsXmlChar(tail), int(tail.size()));
    if (!second)
        return win32::E_OUTOFMEMORY;
    // Shortened only once the second node exists, so a failed allocation leaves the text whole.
    // For hello and offset 2, this node keeps he and second holds llo.
    SetTextContent(ToXmlUtf8(std::u16string_view(text).substr(0, std::size_t(offset))));
    if (node_->parent) {
        // A null next appends. Linking by hand matters, because libxml2's own sibling calls would
        // merge two text halves again.
        linkBefore(node_->parent, second, node_->next);
    } else
        tree_->Adopt(second);
    TComInterface<IXMLDOMNode> object;
    object.Attach(Wrap(second, tree_, owner_));
    // The query adds the caller's reference, and object's own ends with the function. Without
    // rest, a half that has no parent is freed at that point.
    if (rest)
        return object->QueryInterface(IID_IXMLDOMText, reinterpret_cast<void**>(rest));
    return S_OK;
}

// --- elements ----------------------------------------------------------------

namespace {

// The attribute of element with this qualified name.
xmlAttrPtr findAttribute(xmlNodePtr element, const std::string& name)
{
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        if (a->ns && a->ns->prefix) {
            const std::string prefix = reinterpret_cast<const char*>(a->ns->prefix);
            // For a:id the lengths agree as 4 = 1 + 1 + 2, then the name must start with a: and
            // end with id. The length test makes sure the colon found is the one after the prefix.
            if (name.size() == prefix.size() + 1 + std::size_t(xmlStrlen(a->name)) && name.rfind(prefix + ":", 0) == 0
                && xmlStrEqual(AsXmlChar(name.substr(prefix.size() + 1)), a->name))
                return a;
        } else if (xmlStrEqual(a->name, AsXmlChar(name)))
            return a;
    }
    return nullptr;
}

} // namespace

HRESULT NodeObject::GetAttribute(BSTR name, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    com::VariantInit(value);
    // Set before the lookup, so a missing attribute leaves VT_NULL along with S_FALSE.
    value->vt = com::VT_NULL;
    xmlAttrPtr attribute = findAttribute(node_, ToUtf8(name));
    if (!attribute)
        return S_FALSE;
    xmlChar* content = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
    value->vt = com::VT_BSTR;
    HRESULT hr = ReturnXmlText(&value->bstrVal, content);
    xmlFree(content);
    return hr;
}

// An existing attribute keeps its node and gets a new value, xmlns:p declares a namespace, and
// other names make a new attribute. The value is converted and the name checked before the element
// changes.
HRESULT NodeObject::SetAttribute(BSTR name, const VARIANT& value)
{
    rtl::WideString text;
    try {
        text = rtl::WideString(rtl::VarToStr(com::VariantToRtl(value)));
    } catch (...) {
        return E_INVALIDARG;
    }
    const std::string qname = ToUtf8(name);
    if (xmlValidateQName(AsXmlChar(qname), 0) != 0)
        return E_FAIL;
    const std::string utf8 = ToXmlUtf8(std::u16string_view(text.data(), text.Length()));
    if (xmlAttrPtr existing = findAttribute(node_, qname)) {
        auto* attribute = reinterpret_cast<xmlNodePtr>(existing);
        // Only the children are exchanged, so an object that stands for this attribute shows the
        // new value.
        while (attribute->children)
            Discard(attribute->children, *tree_);
        if (xmlNodePtr textNode = xmlNewDocTextLen(tree_->doc, AsXmlChar(utf8), int(utf8.size())))
            linkBefore(attribute, textNode, nullptr);
        return S_OK;
    }
    const std::size_t colon = qname.find(':');
    xmlAttrPtr made;
    if (colon != std::string::npos) {
        // For a:id the prefix a must already be declared in scope. Names starting with xmlns: are
        // let past the check, as they are declarations themselves.
        xmlNsPtr ns = xmlSearchNs(tree_->doc, node_, AsXmlChar(qname.substr(0, colon)));
        if (!ns && qname.rfind("xmlns:", 0) != 0)
            return E_FAIL;
        // Declarations live in the element's nsDef list, apart from its attributes. xmlNewNs
        // returns null if this element already declares the prefix, which ends as E_FAIL.
        if (qname.rfind("xmlns:", 0) == 0)
            return xmlNewNs(node_, AsXmlChar(utf8), AsXmlChar(qname.substr(6))) ? S_OK : E_FAIL;
        made = xmlNewNsProp(node_, ns, AsXmlChar(qname.substr(colon + 1)), AsXmlChar(utf8));
    } else
        made = xmlNewProp(node_, AsXmlChar(qname), AsXmlChar(utf8));
    return made ? S_OK : E_FAIL;
}

HRESULT NodeObject::RemoveAttribute(BSTR name)
{
    xmlAttrPtr attribute = findAttribute(node_, ToUtf8(name));
    if (!attribute)
        return S_FALSE;
    // If the attribute has an object, Discard keeps the node as an orphan, so the object stays
    // usable.
    Discard(reinterpret_cast<xmlNodePtr>(attribute), *tree_);
    return S_OK;
}

HRESULT NodeObject::GetAttributeNode(BSTR name, IXMLDOMAttribute** attribute)
{
    if (!attribute)
        return E_POINTER;
    *attribute = nullptr;
    xmlAttrPtr found = findAttribute(node_, ToUtf8(name));
    if (!found)
        return S_FALSE;
    TComInterface<IXMLDOMNode> object;
    object.Attach(Wrap(reinterpret_cast<xmlNodePtr>(found), tree_, owner_));
    return object->QueryInterface(IID_IXMLDOMAttribute, reinterpret_cast<void**>(attribute));
}

HRESULT NodeObject::SetAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced)
{
    if (replaced)
        *replaced = nullptr;
    NodeObject* object = ObjectOf(attribute);
    if (!object || object->node_->type != XML_ATTRIBUTE_NODE || object->tree_->doc != tree_->doc)
        return E_INVALIDARG;
    xmlNodePtr node = object->node_;
    // Already in place. Going on would find the attribute as its own predecessor and unlink it.
    if (node->parent == node_)
        return S_OK;
    if (node->parent)
        return E_FAIL; // it belongs to another element
    TComInterface<IXMLDOMNode> old;
    if (xmlAttrPtr existing = findAttribute(node_, ToUtf8(qualifiedName(node)))) {
        // Wrapped before it is unlinked, so an object holds the node through the change. If the
        // caller does not take it and no one else holds it, the release of old frees it as an
        // unused orphan.
        old.Attach(Wrap(reinterpret_cast<xmlNodePtr>(existing), tree_, owner_));
        xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(existing));
        tree_->Adopt(reinterpret_cast<xmlNodePtr>(existing));
    }
    // Append to the attribute list by hand: xmlAddChild would free a
    // same-named attribute behind our back.
    node->parent = node_;
    node->prev = nullptr;
    node->next = nullptr;
    if (!node_->properties)
        node_->properties = reinterpret_cast<xmlAttrPtr>(node);
    else {
        xmlAttrPtr last = node_->properties;
        while (last->next)
            last = last->next;
        last->next = reinterpret_cast<xmlAttrPtr>(node);
        node->prev = reinterpret_cast<xmlNodePtr>(last);
    }
    tree_->Place(node);
    if (old && replaced)
        return old->QueryInterface(IID_IXMLDOMAttribute, reinterpret_cast<void**>(replaced));
    return S_OK;
}

HRESULT NodeObject::RemoveAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed)
{
    if (removed)
        *removed = nullptr;
    NodeObject* object = ObjectOf(attribute);
    // The parent test matters because xmlUnlinkNode would take the attribute off whichever element
    // has it.
    if (!object || object->node_->type != XML_ATTRIBUTE_NODE || object->node_->parent != node_)
        return E_INVALIDARG;
    xmlUnlinkNode(object->node_);
    tree_->Adopt(object->node_);
    if (removed) {
        *removed = attribute;
        attribute->AddRef();
    }
    return S_OK;
}

// Returns a fixed list in document order, without this node itself. Names are compared as written,
// prefix included, so b does not match a:b, while * matches each element.
HRESULT NodeObject::ElementsByTagName(BSTR name, IXMLDOMNodeList** elements)
{
    if (!elements)
        return E_POINTER;
    const std::u16string wanted(name ? std::u16string(name, com::SysStringLen(name)) : std::u16string());
    std::vector<TComInterface<IXMLDOMNode>> found;
    xmlNodePtr root = node_;
    for (xmlNodePtr node = root->children; node;) {
        if (node->type == XML_ELEMENT_NODE && (wanted == u"*" || qualifiedName(node) == wanted)) {
            TComInterface<IXMLDOMNode> object;
            object.Attach(Wrap(node, tree_, owner_));
            found.push_back(std::move(object));
        }
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        // Goes back up to the nearest node with a next sibling, but not beyond root's children,
        // which keeps the search inside this subtree.
        while (!node->next && node->parent != root)
            node = node->parent;
        node = node->next;
    }
    *elements = NewStaticList(std::move(found));
    return S_OK;
}

HRESULT NodeObject::Normalize()
{
    // Merges each run of adjacent text nodes into its first, throughout.
    xmlNodePtr root = node_;
    for (xmlNodePtr node = root->children; node;) {
        if (node->type == XML_TEXT_NODE) {
            // For a run of a, b and c the first node ends up holding abc. Objects for b and c keep
            // their own text, as Discard turns those nodes into orphans.
            while (node->next && node->next->type == XML_TEXT_NODE) {
                xmlNodePtr next = node->next;
                xmlNodeAddContent(node, next->content);
                Discard(next, *tree_);
            }
            if (!node->content || !*node->content) {
                xmlNodePtr empty = node;
                // The next stop is chosen before the discard, which may free the empty node
                // together with its links.
                node = node->next ? node->next : node->parent;
                const bool climbed = !empty->next;
                Discard(empty, *tree_);
                if (!climbed)
                    continue;
                if (node == root)
                    break;
                // node is now a parent whose children are all done, so the step onward is made
                // here. Falling through would descend into it again.
                while (!node->next && node->parent != root)
                    node = node->parent;
                node = node->next;
                continue;
            }
        }
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (!node->next && node->parent != root)
            node = node->parent;
        node = node->next;
    }
    return S_OK;
}

} // namespace msxml::detail
