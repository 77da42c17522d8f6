// The MSXML wrappers' base, the node wrapper and the node collections.
// A wrapper holds one counted reference to its object, as IUnknown, and
// asks for the typed interface on each call; copies share the object.
#pragma once

#include "com/ComInterface.h"
#include "msxml/Msxml2.h"
#include "rtl/UString.h"
#include "rtl/Variant.h"

namespace Nkruaf {

// The interfaces are named as in the imported type library.
using namespace msxml;
using rtl::WideString;
using TVariant = rtl::Variant;
using com::TComInterface;

// The MSXML version a wrapper asks for.
enum TKRUXMLVersion { xmlvAny = 0, xmlvIndependent = 10, xmlv26 = 26, xmlv30 = 30, xmlv40 = 40, xmlv60 = 60 };

class TKRUXMLDOMBase {
public:
    TKRUXMLDOMBase() = default;
    explicit TKRUXMLDOMBase(TComInterface<IUnknown> object) : XMLObject(std::move(object)) {}
    TKRUXMLDOMBase(const TKRUXMLDOMBase& other) = default;
    TKRUXMLDOMBase& operator=(const TKRUXMLDOMBase& other);
    virtual ~TKRUXMLDOMBase() = default;

    void Swap(TKRUXMLDOMBase& other);
    // Holds p (null unbinds) and lets go of the previous object.
    void SetXMLPtr(TComInterface<IUnknown> p) { XMLObject = std::move(p); }
    TComInterface<IUnknown> GetInterface() const { return XMLObject; }
    bool IsBound() const { return XMLObject; }

protected:
    // The object's interface iid; null when unbound, and a failed
    // QueryInterface goes through the result check.
    template <typename I>
    TComInterface<I> Query(const com::IID& iid) const
    {
        TComInterface<I> typed;
        if (XMLObject)
            checkQuery(XMLObject->QueryInterface(iid, reinterpret_cast<void**>(&typed)));
        return typed;
    }
    // The identity of intf (null for null), the failure checked.
    template <typename I>
    static TComInterface<IUnknown> Identity(I* intf)
    {
        TComInterface<IUnknown> unknown;
        if (intf)
            checkQuery(intf->QueryInterface(com::IID_IUnknown, reinterpret_cast<void**>(&unknown)));
        return unknown;
    }

protected:
    static void checkQuery(win32::HRESULT result);

private:
    TComInterface<IUnknown> XMLObject;
};

class TKRUXMLDOMNode : public TKRUXMLDOMBase {
public:
    TKRUXMLDOMNode() = default;
    explicit TKRUXMLDOMNode(TComInterface<IXMLDOMNode> intf) : TKRUXMLDOMBase(Identity<IXMLDOMNode>(intf)) {}
    ~TKRUXMLDOMNode() override = default;

    TComInterface<IXMLDOMNode> GetXMLDOMNodePtr() const { return Query<IXMLDOMNode>(IID_IXMLDOMNode); }

    WideString GetNodeName() const;
    WideString GetNodeTypeString() const;
    WideString GetBaseName() const;
    WideString GetText() const;
    void SetText(const WideString& text) const;
    TVariant GetNodeValue() const;
    void SetNodeValue(const TVariant& value);
    TVariant GetDataType() const;
    void SetDataType(const WideString& name) const;
    DOMNodeType GetNodeType() const;
    TVariant GetNodeTypedValue() const;
    void SetNodeTypedValue(const TVariant& value) const;
    WideString GetXML() const;
    bool GetHasChildNodes() const;
    // The platform's "specified": true for a node given explicitly.
    bool GetIsDefault() const;
    bool GetIsParsed() const;
    WideString GetNamespaceURI() const;
    WideString GetPrefix() const;
    TComInterface<IXMLDOMNode> GetParentNode() const;
    TComInterface<IXMLDOMNode> FirstChild() const;
    TComInterface<IXMLDOMNode> LastChild() const;
    TComInterface<IXMLDOMNode> PrevSibling() const;
    TComInterface<IXMLDOMNode> NextSibling() const;
    TComInterface<IXMLDOMDocument> GetOwnerDocument() const;
    TComInterface<IXMLDOMNode> GetDefinitionNode() const;
    TComInterface<IXMLDOMNodeList> GetNodes() const;
    TComInterface<IXMLDOMNamedNodeMap> GetAttributes() const;
    TComInterface<IXMLDOMNode> AppendChild(TComInterface<IXMLDOMNode> newChild) const;
    // refChild holds the node to insert before (empty: at the end).
    TComInterface<IXMLDOMNode> InsertBefore(TComInterface<IXMLDOMNode> newChild, const TVariant& refChild) const;
    // Right after refChild, which must be a child of this node (else
    // E_INVALIDARG through the check, and nothing moves).
    TComInterface<IXMLDOMNode> InsertAfter(TComInterface<IXMLDOMNode> newChild, const TVariant& refChild) const;
    TComInterface<IXMLDOMNode> ReplaceChild(TComInterface<IXMLDOMNode> newChild,
                                            TComInterface<IXMLDOMNode> oldChild) const;
    TComInterface<IXMLDOMNode> RemoveChild(TComInterface<IXMLDOMNode> child) const;
    TComInterface<IXMLDOMNode> Clone(bool deep) const;
    WideString TransformNode(TComInterface<IXMLDOMNode> stylesheet) const;
    void TransformNodeToObject(TComInterface<IXMLDOMNode> stylesheet, const TVariant& output) const;
    TComInterface<IXMLDOMNodeList> SelectNodes(const WideString& query) const;
    // Null when nothing matches.
    TComInterface<IXMLDOMNode> SelectNode(const WideString& query) const;
    // The text of attribute name; "" when there is none or no attributes.
    WideString GetNodeAttributeValue(const WideString& name) const;

protected:
    // The IXMLDOMNode of a node interface (null for null), the failure checked.
    template <typename I>
    static TComInterface<IXMLDOMNode> NodeOf(I* intf)
    {
        TComInterface<IXMLDOMNode> node;
        if (intf)
            checkQuery(intf->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&node)));
        return node;
    }

    // Create the node with the owner document and append it here.
    virtual TComInterface<IXMLDOMNode> DoAppendComment(const WideString& data) const;
    virtual TComInterface<IXMLDOMNode> DoAppendElement(const WideString& tagName) const;
    virtual TComInterface<IXMLDOMNode> DoAppendText(const WideString& data) const;
    virtual TComInterface<IXMLDOMNode> DoAppendProcessingInstruction(const WideString& target,
                                                                     const WideString& data) const;
    virtual TComInterface<IXMLDOMNode> DoAppendCDATASection(const WideString& data) const;
    virtual TComInterface<IXMLDOMNode> DoAppendEntityReference(const WideString& name) const;

private:
    template <typename I, typename Create>
    TComInterface<IXMLDOMNode> appendCreated(Create create) const;
};

class TKRUXMLDOMNodeList : public TKRUXMLDOMBase {
public:
    TKRUXMLDOMNodeList() = default;
    explicit TKRUXMLDOMNodeList(TComInterface<IXMLDOMNodeList> intf)
        : TKRUXMLDOMBase(Identity<IXMLDOMNodeList>(intf))
    {
    }

    TComInterface<IXMLDOMNodeList> GetXMLDOMNodeListPtr() const
    {
        return Query<IXMLDOMNodeList>(IID_IXMLDOMNodeList);
    }

    std::int32_t GetCount() const;
    TComInterface<IXMLDOMNode> GetNode(std::int32_t index) const;
    void Reset() const;
    TComInterface<IXMLDOMNode> NextNode() const;
    void GetEnumerator(IUnknown** out) const;
    TComInterface<IUnknown> GetEnumerator() const;
};

class TKRUXMLDOMNamedNodeMap : public TKRUXMLDOMBase {
public:
    TKRUXMLDOMNamedNodeMap() = default;
    explicit TKRUXMLDOMNamedNodeMap(TComInterface<IXMLDOMNamedNodeMap> intf)
        : TKRUXMLDOMBase(Identity<IXMLDOMNamedNodeMap>(intf))
    {
    }

    TComInterface<IXMLDOMNamedNodeMap> GetXMLDOMNamedNodeMapPtr() const
    {
        return Query<IXMLDOMNamedNodeMap>(IID_IXMLDOMNamedNodeMap);
    }

    TComInterface<IXMLDOMNode> GetNamedItem(const WideString& name) const;
    TComInterface<IXMLDOMNode> SetNamedItem(TComInterface<IXMLDOMNode> item) const;
    TComInterface<IXMLDOMNode> RemoveNamedItem(const WideString& name) const;
    TComInterface<IXMLDOMNode> GetNode(std::int32_t index) const;
    std::int32_t GetCount() const;
    TComInterface<IXMLDOMNode> GetQualifiedItem(const WideString& baseName, const WideString& namespaceURI) const;
    TComInterface<IXMLDOMNode> RemoveQualifiedItem(const WideString& baseName, const WideString& namespaceURI) const;
    void Reset() const;
    TComInterface<IXMLDOMNode> NextNode() const;
    void GetEnumerator(IUnknown** out) const;
    TComInterface<IUnknown> GetEnumerator() const;
};

} // namespace Nkruaf
