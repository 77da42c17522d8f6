/*
 * Forwards calls on the wrappers to the MSXML object they hold: the typed interface is asked for
 * afresh, arguments are converted, the call runs under the result check and the outcome comes back
 * as a framework value. Small macros and helpers carry this pattern. When a failure is answered
 * with No, a method goes on with the value its local started with, such as null or 0. Beyond plain
 * forwarding, the code adds insertion after a given child, attribute lookup by name, and creating
 * and appending a node in one step.
 */
#include "xml/kruXMLDOM.h"

#include "xml/kruXMLForward.h"

namespace Nkruaf {

using xmldetail::StringArg;
using xmldetail::TakeString;
using xmldetail::TakeVariant;
using xmldetail::VariantArg;

// Copy and swap: copy takes its reference first and then leaves with the old object, so the old
// one is released after the new one is held, and assigning a wrapper to itself works.
TKRUXMLDOMBase& TKRUXMLDOMBase::operator=(const TKRUXMLDOMBase& other)
{
    TKRUXMLDOMBase copy(other);
    Swap(copy);
    return *this;
}

void TKRUXMLDOMBase::Swap(TKRUXMLDOMBase& other)
{
    if (&other == this)
        return;
    // mine keeps this wrapper's object alive while SetXMLPtr drops the reference to it; otherwise
    // it could be freed before other gets it.
    TComInterface<IUnknown> mine = GetInterface();
    SetXMLPtr(other.GetInterface());
    other.SetXMLPtr(mine);
}

// Lets the header's templates use the check without including it. The result is dropped, so after
// a No the typed pointer just stays null. The box shows the macro's argument text, here the word
// result, and this place rather than the caller's.
void TKRUXMLDOMBase::checkQuery(win32::HRESULT result)
{
    KRU_CHECK_HR(result);
}

// --- TKRUXMLDOMNode ------------------------------------------------------------

namespace {

// The member pointer get picks the property, so one body serves the string getters. value starts
// as null, which by COM's convention is an empty string. text, file and line come from the macro
// below, so the box names the getter and not this helper.
rtl::WideString readString(const TComInterface<IXMLDOMNode>& node, HRESULT (IXMLDOMNode::*get)(BSTR*),
                           const char16_t* text, const char* file, int line)
{
    BSTR value = nullptr;
    xmldetail::ForwardChecked(node, text, file, line, [&](IXMLDOMNode* p) { return (p->*get)(&value); });
    return TakeString(value);
}

} // namespace

#define KRU_NODE_STRING(method) \
    readString(GetXMLDOMNodePtr(), &IXMLDOMNode::method, u"" #method, __FILE__, __LINE__)

WideString TKRUXMLDOMNode::GetNodeName() const { return KRU_NODE_STRING(get_nodeName); }
WideString TKRUXMLDOMNode::GetNodeTypeString() const { return KRU_NODE_STRING(get_nodeTypeString); }
WideString TKRUXMLDOMNode::GetBaseName() const { return KRU_NODE_STRING(get_baseName); }
WideString TKRUXMLDOMNode::GetText() const { return KRU_NODE_STRING(get_text); }
WideString TKRUXMLDOMNode::GetXML() const { return KRU_NODE_STRING(get_xml); }
WideString TKRUXMLDOMNode::GetNamespaceURI() const { return KRU_NODE_STRING(get_namespaceURI); }
WideString TKRUXMLDOMNode::GetPrefix() const { return KRU_NODE_STRING(get_prefix); }

void TKRUXMLDOMNode::SetText(const WideString& text) const
{
    KRU_XML_WRITE(GetXMLDOMNodePtr(), put_text(StringArg(text)));
}

TVariant TKRUXMLDOMNode::GetNodeValue() const
{
    // Zeroed, which makes it VT_EMPTY, so TakeVariant gets a valid VARIANT even if the call stores
    // nothing.
    com::VARIANT value{};
    KRU_XML_READ(GetXMLDOMNodePtr(), get_nodeValue(&value));
    return TakeVariant(value);
}

void TKRUXMLDOMNode::SetNodeValue(const TVariant& value)
{
    KRU_XML_WRITE(GetXMLDOMNodePtr(), put_nodeValue(VariantArg(value)));
}

TVariant TKRUXMLDOMNode::GetDataType() const
{
    com::VARIANT value{};
    KRU_XML_READ(GetXMLDOMNodePtr(), get_dataType(&value));
    return TakeVariant(value);
}

void TKRUXMLDOMNode::SetDataType(const WideString& name) const
{
    KRU_XML_WRITE(GetXMLDOMNodePtr(), put_dataType(StringArg(name)));
}

DOMNodeType TKRUXMLDOMNode::GetNodeType() const
{
    DOMNodeType type = NODE_INVALID;
    // Keeps NODE_INVALID as the answer on failure, whatever the call may have left in type.
    if (!KRU_XML_READ(GetXMLDOMNodePtr(), get_nodeType(&type)))
        return NODE_INVALID;
    return type;
}

TVariant TKRUXMLDOMNode::GetNodeTypedValue() const
{
    com::VARIANT value{};
    KRU_XML_READ(GetXMLDOMNodePtr(), get_nodeTypedValue(&value));
    return TakeVariant(value);
}

void TKRUXMLDOMNode::SetNodeTypedValue(const TVariant& value) const
{
    KRU_XML_WRITE(GetXMLDOMNodePtr(), put_nodeTypedValue(VariantArg(value)));
}

namespace {

// True needs both a forwarded call that worked and a flag other than VARIANT_FALSE. COM's true is
// -1, so a comparison with 1 would miss it.
bool readFlag(const TComInterface<IXMLDOMNode>& node, HRESULT (IXMLDOMNode::*get)(VARIANT_BOOL*),
              const char16_t* text, const char* file, int line)
{
    VARIANT_BOOL flag = com::VARIANT_FALSE;
    return xmldetail::ForwardChecked(node, text, file, line, [&](IXMLDOMNode* p) { return (p->*get)(&flag); })
        && flag != com::VARIANT_FALSE;
}

} // namespace

bool TKRUXMLDOMNode::GetHasChildNodes() const
{
    return readFlag(GetXMLDOMNodePtr(), &IXMLDOMNode::hasChildNodes, u"hasChildNodes", __FILE__, __LINE__);
}

bool TKRUXMLDOMNode::GetIsDefault() const
{
    return readFlag(GetXMLDOMNodePtr(), &IXMLDOMNode::get_specified, u"get_specified", __FILE__, __LINE__);
}

bool TKRUXMLDOMNode::GetIsParsed() const
{
    return readFlag(GetXMLDOMNodePtr(), &IXMLDOMNode::get_parsed, u"get_parsed", __FILE__, __LINE__);
}

// Makes up a whole method body: it declares result, runs call and returns. The call text names
// &result itself, so the local can't be renamed here alone. A null return can mean a relative that
// doesn't exist, such as the parent of a document, as well as a failed call.
#define KRU_NODE_GET(Type, call)                    \
    TComInterface<Type> result;                     \
    KRU_XML_READ(GetXMLDOMNodePtr(), call);         \
    return result

TComInterface<IXMLDOMNode> TKRUXMLDOMNode::GetParentNode() const { KRU_NODE_GET(IXMLDOMNode, get_parentNode(&result)); }
TComInterface<IXMLDOMNode> TKRUXMLDOMNode::FirstChild() const { KRU_NODE_GET(IXMLDOMNode, get_firstChild(&result)); }
TComInterface<IXMLDOMNode> TKRUXMLDOMNode::LastChild() const { KRU_NODE_GET(IXMLDOMNode, get_lastChild(&result)); }
TComInterface<IXMLDOMNode> TKRUXMLDOMNode::PrevSibling() const
{
    KRU_NODE_GET(IXMLDOMNode, get_previousSibling(&result));
}
TComInterface<IXMLDOMNode> TKRUXMLDOMNode::NextSibling() const { KRU_NODE_GET(IXMLDOMNode, get_nextSibling(&result)); }
TComInterface<IXMLDOMDocument> TKRUXMLDOMNode::GetOwnerDocument() const
{
    KRU_NODE_GET(IXMLDOMDocument, get_ownerDocument(&result));
}
TComInterface<IXMLDOMNode> TKRUXMLDOMNode::GetDefinitionNode() const
{
    KRU_NODE_GET(IXMLDOMNode, get_definition(&result));
}
TComInterface<IXMLDOMNodeList> TKRUXMLDOMNode::GetNodes() const { KRU_NODE_GET(IXMLDOMNodeList, get_childNodes(&result)); }
TComInterface<IXMLDOMNamedNodeMap> TKRUXMLDOMNode::GetAttributes() const
{
    KRU_NODE_GET(IXMLDOMNamedNodeMap, get_attributes(&result));
}
// As the DOM has it, a newChild that already sits in a tree is moved, not copied.
TComInterface<IXMLDOMNode> TKRUXMLDOMNode::AppendChild(TComInterface<IXMLDOMNode> newChild) const
{
    KRU_NODE_GET(IXMLDOMNode, appendChild(newChild, &result));
}
TComInterface<IXMLDOMNode> TKRUXMLDOMNode::InsertBefore(TComInterface<IXMLDOMNode> newChild,
                                                        const TVariant& refChild) const
{
    KRU_NODE_GET(IXMLDOMNode, insertBefore(newChild, VariantArg(refChild), &result));
}
TComInterface<IXMLDOMNode> TKRUXMLDOMNode::ReplaceChild(TComInterface<IXMLDOMNode> newChild,
                                                        TComInterface<IXMLDOMNode> oldChild) const
{
    KRU_NODE_GET(IXMLDOMNode, replaceChild(newChild, oldChild, &result));
}
TComInterface<IXMLDOMNode> TKRUXMLDOMNode::RemoveChild(TComInterface<IXMLDOMNode> child) const
{
    KRU_NODE_GET(IXMLDOMNode, removeChild(child, &result));
}
// A clone has no parent until it's appended; without deep, an element keeps its attributes but not
// its children.
TComInterface<IXMLDOMNode> TKRUXMLDOMNode::Clone(bool deep) const
{
    KRU_NODE_GET(IXMLDOMNode, cloneNode(deep ? com::VARIANT_TRUE : com::VARIANT_FALSE, &result));
}
TComInterface<IXMLDOMNodeList> TKRUXMLDOMNode::SelectNodes(const WideString& query) const
{
    KRU_NODE_GET(IXMLDOMNodeList, selectNodes(StringArg(query), &result));
}
TComInterface<IXMLDOMNode> TKRUXMLDOMNode::SelectNode(const WideString& query) const
{
    KRU_NODE_GET(IXMLDOMNode, selectSingleNode(StringArg(query), &result));
}

// Built from the DOM's insertBefore: the node goes before refChild's next sibling, or at the end
// when there is none. With children a, b, c, inserting x after b finds c and gives a, b, x, c;
// after c it is appended.
TComInterface<IXMLDOMNode> TKRUXMLDOMNode::InsertAfter(TComInterface<IXMLDOMNode> newChild,
                                                       const TVariant& refChild) const
{
    const rtl::TVarType type = refChild.VType();
    // Other variant types leave held null and end in E_INVALIDARG, an empty one included, although
    // InsertBefore takes empty as the end.
    IUnknown* held = type == rtl::varUnknown || type == rtl::varDispatch ? refChild.ToInterface<IUnknown>() : nullptr;
    TComInterface<IXMLDOMNode> ref;
    const HRESULT found = held ? held->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&ref))
                               : win32::E_INVALIDARG;
    if (!KRU_CHECK_HR(found))
        return {};
    // Only a child of this node can be the reference: anything else would
    // put the new child somewhere unexpected.
    TKRUXMLDOMNode refNode(ref);
    TComInterface<IXMLDOMNode> parent = refNode.GetParentNode();
    // COM promises equal pointers for one object through IUnknown alone, so the parent is brought
    // to its identity before the comparison. The null test matters too: a detached refChild has no
    // parent and an unbound wrapper holds null, and the two would compare as equal.
    TComInterface<IUnknown> parentIdentity = Identity<IXMLDOMNode>(parent);
    if (!KRU_CHECK_HR(parentIdentity && parentIdentity == GetInterface() ? win32::S_OK : win32::E_INVALIDARG))
        return {};
    TComInterface<IXMLDOMNode> next = refNode.NextSibling();
    if (!next)
        return AppendChild(newChild);
    return InsertBefore(newChild, TVariant(static_cast<IXMLDOMNode*>(next)));
}

WideString TKRUXMLDOMNode::TransformNode(TComInterface<IXMLDOMNode> stylesheet) const
{
    BSTR result = nullptr;
    KRU_XML_READ(GetXMLDOMNodePtr(), transformNode(stylesheet, &result));
    return TakeString(result);
}

void TKRUXMLDOMNode::TransformNodeToObject(TComInterface<IXMLDOMNode> stylesheet, const TVariant& output) const
{
    KRU_XML_WRITE(GetXMLDOMNodePtr(), transformNodeToObject(stylesheet, VariantArg(output)));
}

WideString TKRUXMLDOMNode::GetNodeAttributeValue(const WideString& name) const
{
    // Nodes that can't have attributes, such as text, give a null map, and an unknown name gives a
    // null node; both end as "" before a call is made on an unbound wrapper. An attribute that is
    // present but empty gives "" as well.
    TKRUXMLDOMNamedNodeMap attributes(GetAttributes());
    if (!attributes.IsBound())
        return WideString();
    TKRUXMLDOMNode attribute(attributes.GetNamedItem(name));
    if (!attribute.IsBound())
        return WideString();
    return attribute.GetText();
}

// Shared by the DoAppend methods: create gets the owner document and an out pointer of type I, the
// new node is asked for IXMLDOMNode, and AppendChild puts it last. Failing before that returns
// null with nothing appended. A document node has no owner document in the DOM, so calling this on
// one ends in E_POINTER.
template <typename I, typename Create>
TComInterface<IXMLDOMNode> TKRUXMLDOMNode::appendCreated(Create create) const
{
    TComInterface<IXMLDOMDocument> owner = GetOwnerDocument();
    TComInterface<I> made;
    if (!KRU_CHECK_HR(owner ? create(static_cast<IXMLDOMDocument*>(owner), &made) : win32::E_POINTER))
        return {};
    TComInterface<IXMLDOMNode> node;
    // A null made after a success code is treated as a failure too.
    if (!KRU_CHECK_HR(made ? made->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&node)) : win32::E_POINTER))
        return {};
    return AppendChild(node);
}

// The lambda returns the raw HRESULT and leaves the checking to appendCreated; the template
// argument has to match the out type of the create call.
TComInterface<IXMLDOMNode> TKRUXMLDOMNode::DoAppendComment(const WideString& data) const
{
    return appendCreated<IXMLDOMComment>(
        [&](IXMLDOMDocument* doc, IXMLDOMComment** out) { return doc->createComment(StringArg(data), out); });
}

TComInterface<IXMLDOMNode> TKRUXMLDOMNode::DoAppendElement(const WideString& tagName) const
{
    return appendCreated<IXMLDOMElement>(
        [&](IXMLDOMDocument* doc, IXMLDOMElement** out) { return doc->createElement(StringArg(tagName), out); });
}

TComInterface<IXMLDOMNode> TKRUXMLDOMNode::DoAppendText(const WideString& data) const
{
    return appendCreated<IXMLDOMText>(
        [&](IXMLDOMDocument* doc, IXMLDOMText** out) { return doc->createTextNode(StringArg(data), out); });
}

TComInterface<IXMLDOMNode> TKRUXMLDOMNode::DoAppendProcessingInstruction(const WideString& target,
                                                                         const WideString& data) const
{
    return appendCreated<IXMLDOMProcessingInstruction>(
        [&](IXMLDOMDocument* doc, IXMLDOMProcessingInstruction** out) {
            return doc->createProcessingInstruction(StringArg(target), StringArg(data), out);
        });
}

TComInterface<IXMLDOMNode> TKRUXMLDOMNode::DoAppendCDATASection(const WideString& data) const
{
    return appendCreated<IXMLDOMCDATASection>([&](IXMLDOMDocument* doc, IXMLDOMCDATASection** out) {
        return doc->createCDATASection(StringArg(data), out);
    });
}

TComInterface<IXMLDOMNode> TKRUXMLDOMNode::DoAppendEntityReference(const WideString& name) const
{
    return appendCreated<IXMLDOMEntityReference>([&](IXMLDOMDocument* doc, IXMLDOMEntityReference** out) {
        return doc->createEntityReference(StringArg(name), out);
    });
}

// --- TKRUXMLDOMNodeList --------------------------------------------------------

std::int32_t TKRUXMLDOMNodeList::GetCount() const
{
    LONG count = 0;
    KRU_XML_READ(GetXMLDOMNodeListPtr(), get_length(&count));
    return count;
}

// Indexes start at 0, and MSXML gives null for one past the end: with three nodes, 0 to 2 return a
// node and 3 returns null.
TComInterface<IXMLDOMNode> TKRUXMLDOMNodeList::GetNode(std::int32_t index) const
{
    TComInterface<IXMLDOMNode> result;
    KRU_XML_READ(GetXMLDOMNodeListPtr(), get_item(index, &result));
    return result;
}

// The position lives in the MSXML list, not in the wrapper, so copies of this wrapper share it: a
// Reset or NextNode through one moves the others.
void TKRUXMLDOMNodeList::Reset() const
{
    KRU_XML_WRITE(GetXMLDOMNodeListPtr(), reset());
}

TComInterface<IXMLDOMNode> TKRUXMLDOMNodeList::NextNode() const
{
    TComInterface<IXMLDOMNode> result;
    KRU_XML_READ(GetXMLDOMNodeListPtr(), nextNode(&result));
    return result;
}

// Hands out a counted reference, which the caller releases; the overload below takes it into a
// TComInterface that does so by itself.
void TKRUXMLDOMNodeList::GetEnumerator(IUnknown** out) const
{
    KRU_XML_WRITE(GetXMLDOMNodeListPtr(), get__newEnum(out));
}

TComInterface<IUnknown> TKRUXMLDOMNodeList::GetEnumerator() const
{
    TComInterface<IUnknown> result;
    GetEnumerator(&result);
    return result;
}

// --- TKRUXMLDOMNamedNodeMap ----------------------------------------------------

#define KRU_MAP_GET(call)                                   \
    TComInterface<IXMLDOMNode> result;                      \
    KRU_XML_READ(GetXMLDOMNamedNodeMapPtr(), call);         \
    return result

TComInterface<IXMLDOMNode> TKRUXMLDOMNamedNodeMap::GetNamedItem(const WideString& name) const
{
    KRU_MAP_GET(getNamedItem(StringArg(name), &result));
}
// In an element's attribute map, an item whose name is already there is replaced.
TComInterface<IXMLDOMNode> TKRUXMLDOMNamedNodeMap::SetNamedItem(TComInterface<IXMLDOMNode> item) const
{
    KRU_MAP_GET(setNamedItem(item, &result));
}
TComInterface<IXMLDOMNode> TKRUXMLDOMNamedNodeMap::RemoveNamedItem(const WideString& name) const
{
    KRU_MAP_GET(removeNamedItem(StringArg(name), &result));
}
TComInterface<IXMLDOMNode> TKRUXMLDOMNamedNodeMap::GetNode(std::int32_t index) const
{
    KRU_MAP_GET(get_item(index, &result));
}
// Matches the local name plus the namespace, so the prefix used in the text doesn't matter; for
// p:id the baseName is id.
TComInterface<IXMLDOMNode> TKRUXMLDOMNamedNodeMap::GetQualifiedItem(const WideString& baseName,
                                                                    const WideString& namespaceURI) const
{
    KRU_MAP_GET(getQualifiedItem(StringArg(baseName), StringArg(namespaceURI), &result));
}
TComInterface<IXMLDOMNode> TKRUXMLDOMNamedNodeMap::RemoveQualifiedItem(const WideString& baseName,
                                                                       const WideString& namespaceURI) const
{
    KRU_MAP_GET(removeQualifiedItem(StringArg(baseName), StringArg(namespaceURI), &result));
}
TComInterface<IXMLDOMNode> TKRUXMLDOMNamedNodeMap::NextNode() const
{
    KRU_MAP_GET(nextNode(&result));
}

std::int32_t TKRUXMLDOMNamedNodeMap::GetCount() const
{
    LONG count = 0;
    KRU_XML_READ(GetXMLDOMNamedNodeMapPtr(), get_length(&count));
    return count;
}

void TKRUXMLDOMNamedNodeMap::Reset() const
{
    KRU_XML_WRITE(GetXMLDOMNamedNodeMapPtr(), reset());
}

void TKRUXMLDOMNamedNodeMap::GetEnumerator(IUnknown** out) const
{
    KRU_XML_WRITE(GetXMLDOMNamedNodeMapPtr(), get__newEnum(out));
}

TComInterface<IUnknown> TKRUXMLDOMNamedNodeMap::GetEnumerator() const
{
    TComInterface<IUnknown> result;
    GetEnumerator(&result);
    return result;
}

} // namespace Nkruaf
