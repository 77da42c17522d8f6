// Wrappers of the node kinds: element, attribute, document type,
// character data, text, CDATA section and comment.
#pragma once

#include "xml/kruXMLDOM.h"

namespace Nkruaf {

// Wraps an element node. It adds no field of its own: the node lives in the base class, and the
// typed interface is queried from it when a method needs it. The const on a method therefore
// covers the wrapper alone, and const methods can still change the tree.
class TKRUXMLDOMElement : public TKRUXMLDOMNode {
public:
    TKRUXMLDOMElement() = default;
    // NodeOf turns the typed pointer into the plain node the base takes; GetXMLDOMElementPtr later
    // gets the element interface back from that node.
    explicit TKRUXMLDOMElement(TComInterface<IXMLDOMElement> intf)
        : TKRUXMLDOMNode(NodeOf<IXMLDOMElement>(intf))
    {
    }

    TComInterface<IXMLDOMElement> GetXMLDOMElementPtr() const { return Query<IXMLDOMElement>(IID_IXMLDOMElement); }

    WideString GetTagName();
    // Null when there is no such attribute.
    TVariant GetAttribute(const WideString& name);
    // Creates the attribute if it is missing and otherwise overwrites its value.
    void SetAttribute(const WideString& name, const TVariant& value);
    void RemoveAttribute(const WideString& name);
    // Gives the node itself, where GetAttribute gives only its value; changes made through the
    // node show up in the element.
    TComInterface<IXMLDOMAttribute> GetAttributeNode(const WideString& name);
    // The attribute of the same name it replaced, or null.
    TComInterface<IXMLDOMAttribute> SetAttributeNode(TComInterface<IXMLDOMAttribute> attribute);
    // Holds the actual DOM call; the non-const overload forwards to it. An attribute that already
    // belongs to another element has to be removed there first.
    TComInterface<IXMLDOMAttribute> SetAttributeNode(TComInterface<IXMLDOMAttribute> attribute) const;
    // Returns the removed node, which can then be attached elsewhere.
    TComInterface<IXMLDOMAttribute> RemoveAttributeNode(TComInterface<IXMLDOMAttribute> attribute);
    TComInterface<IXMLDOMNodeList> GetElementsByTagName(const WideString& tagName);
    void Normalize();
    // Adds or replaces attribute name, its value set before it joins;
    // returns the attribute replaced, or null.
    TComInterface<IXMLDOMAttribute> AddAttribute(const WideString& name, const TVariant& value);

    // The append methods from here on make public the child kinds the DOM allows inside an
    // element: comment, element, text, processing instruction, CDATA section and entity reference.
    TComInterface<IXMLDOMNode> AppendComment(const WideString& data) const { return DoAppendComment(data); }
    TComInterface<IXMLDOMNode> AppendElement(const WideString& tagName) const { return DoAppendElement(tagName); }
    TComInterface<IXMLDOMNode> AppendText(const WideString& data) const { return DoAppendText(data); }
    TComInterface<IXMLDOMNode> AppendProcessingInstruction(const WideString& target, const WideString& data) const
    {
        return DoAppendProcessingInstruction(target, data);
    }
    TComInterface<IXMLDOMNode> AppendCDATASection(const WideString& data) const { return DoAppendCDATASection(data); }
    TComInterface<IXMLDOMNode> AppendEntityReference(const WideString& name) const
    {
        return DoAppendEntityReference(name);
    }
};

// Wraps an attribute as a node in its own right. In the DOM an attribute is not a child of its
// element, so it is reached through the element's attribute methods and not by walking child
// nodes.
class TKRUXMLDOMAttribute : public TKRUXMLDOMNode {
public:
    TKRUXMLDOMAttribute() = default;
    explicit TKRUXMLDOMAttribute(TComInterface<IXMLDOMAttribute> intf)
        : TKRUXMLDOMNode(NodeOf<IXMLDOMAttribute>(intf))
    {
    }

    TComInterface<IXMLDOMAttribute> GetXMLDOMAttributePtr() const
    {
        return Query<IXMLDOMAttribute>(IID_IXMLDOMAttribute);
    }

    WideString GetName() const;
    TVariant GetValue() const;
    // Replaces the whole value, including any text or entity reference children appended earlier.
    void SetValue(const TVariant& value) const;

    // An attribute may contain only text and entity references, so just these two append methods
    // are offered; appended text extends the value.
    TComInterface<IXMLDOMNode> AppendText(const WideString& data) const { return DoAppendText(data); }
    TComInterface<IXMLDOMNode> AppendEntityReference(const WideString& name) const
    {
        return DoAppendEntityReference(name);
    }
};

// Gives read access only: there is no setter here, as the DOM does not let a document type be
// edited through this interface.
class TKRUXMLDOMDocumentType : public TKRUXMLDOMNode {
public:
    TKRUXMLDOMDocumentType() = default;
    explicit TKRUXMLDOMDocumentType(TComInterface<IXMLDOMDocumentType> intf);

    TComInterface<IXMLDOMDocumentType> GetXMLDOMDocumentTypePtr() const
    {
        return Query<IXMLDOMDocumentType>(IID_IXMLDOMDocumentType);
    }

    WideString GetName() const;
    TComInterface<IXMLDOMNamedNodeMap> GetEntities() const;
    TComInterface<IXMLDOMNamedNodeMap> GetNotations() const;
};

// Offsets and counts in UTF-16 units, from 0.
class TKRUXMLDOMCharacterData : public TKRUXMLDOMNode {
public:
    TKRUXMLDOMCharacterData() = default;
    explicit TKRUXMLDOMCharacterData(TComInterface<IXMLDOMCharacterData> intf);

    TComInterface<IXMLDOMCharacterData> GetXMLDOMCharacterDataPtr() const
    {
        return Query<IXMLDOMCharacterData>(IID_IXMLDOMCharacterData);
    }

    WideString GetData() const;
    void SetData(const WideString& data) const;
    // A character outside the Basic Multilingual Plane counts as 2, so an offset can fall between
    // the halves of a surrogate pair.
    std::int32_t GetLength() const;
    WideString SubString(std::int32_t offset, std::int32_t count) const;
    void Append(const WideString& data) const;
    void Insert(std::int32_t offset, const WideString& data) const;
    // A count reaching past the end deletes up to the end.
    void Delete(std::int32_t offset, std::int32_t count) const;
    void Replace(std::int32_t offset, std::int32_t count, const WideString& data) const;

protected:
    // Lets a derived class pass on a node it has already converted from its own interface. It is
    // protected because it does not check the node's kind, so outside code must start from a typed
    // pointer.
    explicit TKRUXMLDOMCharacterData(TComInterface<IXMLDOMNode> node) : TKRUXMLDOMNode(std::move(node)) {}
};

// Adds splitting to the character data methods, and is the base for CDATA sections too.
class TKRUXMLDOMText : public TKRUXMLDOMCharacterData {
public:
    TKRUXMLDOMText() = default;
    explicit TKRUXMLDOMText(TComInterface<IXMLDOMText> intf);

    TComInterface<IXMLDOMText> GetXMLDOMTextPtr() const { return Query<IXMLDOMText>(IID_IXMLDOMText); }

    // The right-hand part, a new text node after this one.
    TComInterface<IXMLDOMText> SplitText(std::int32_t offset) const;

protected:
    // Same role as the protected constructor of the base, here for TKRUXMLDOMCDATASection.
    explicit TKRUXMLDOMText(TComInterface<IXMLDOMNode> node) : TKRUXMLDOMCharacterData(std::move(node)) {}
};

// Derives from the text wrapper as IXMLDOMCDATASection derives from IXMLDOMText, so the editing
// methods and SplitText apply unchanged. XML does not allow "]]>" inside a section's data.
class TKRUXMLDOMCDATASection : public TKRUXMLDOMText {
public:
    TKRUXMLDOMCDATASection() = default;
    explicit TKRUXMLDOMCDATASection(TComInterface<IXMLDOMCDATASection> intf);

    TComInterface<IXMLDOMCDATASection> GetXMLDOMCDATASectionPtr() const
    {
        return Query<IXMLDOMCDATASection>(IID_IXMLDOMCDATASection);
    }
};

// Derives from character data and not from text, so it can be edited but not split. XML does not
// allow "--" inside a comment.
class TKRUXMLDOMComment : public TKRUXMLDOMCharacterData {
public:
    TKRUXMLDOMComment() = default;
    explicit TKRUXMLDOMComment(TComInterface<IXMLDOMComment> intf);

    TComInterface<IXMLDOMComment> GetXMLDOMCommentPtr() const { return Query<IXMLDOMComment>(IID_IXMLDOMComment); }
};

} // namespace Nkruaf
