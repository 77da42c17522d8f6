/*
 * Carries calls on the element, attribute, document type and character data wrappers over to the
 * MSXML DOM interfaces. A method gets the typed interface from its Get...Ptr accessor, passes
 * strings and variants through StringArg or VariantArg, and collects a result in a local that
 * starts out empty. BSTR and VARIANT results leave through TakeString and TakeVariant, interface
 * results as smart pointers. No result is cached here, so a read asks the DOM again, and offsets
 * and counts reach it unchecked.
 */
#include "xml/kruXMLDOMNodes.h"

#include "xml/kruXMLDOMDocument.h"
#include "xml/kruXMLForward.h"

namespace Nkruaf {

using xmldetail::StringArg;
using xmldetail::TakeString;
using xmldetail::TakeVariant;
using xmldetail::VariantArg;

// --- element -------------------------------------------------------------------

WideString TKRUXMLDOMElement::GetTagName()
{
    // Under COM rules the caller owns a returned BSTR, so the raw pointer goes straight to
    // TakeString; starting at null keeps it from being garbage when the call stores nothing.
    BSTR name = nullptr;
    KRU_XML_READ(GetXMLDOMElementPtr(), get_tagName(&name));
    return TakeString(name);
}

TVariant TKRUXMLDOMElement::GetAttribute(const WideString& name)
{
    // Zeroed, the VARIANT is VT_EMPTY, a valid value even if the call writes nothing to it.
    com::VARIANT value{};
    KRU_XML_READ(GetXMLDOMElementPtr(), getAttribute(StringArg(name), &value));
    return TakeVariant(value);
}

void TKRUXMLDOMElement::SetAttribute(const WideString& name, const TVariant& value)
{
    KRU_XML_WRITE(GetXMLDOMElementPtr(), setAttribute(StringArg(name), VariantArg(value)));
}

// An attribute that has a default in the DTD comes back with that default once removed.
void TKRUXMLDOMElement::RemoveAttribute(const WideString& name)
{
    KRU_XML_WRITE(GetXMLDOMElementPtr(), removeAttribute(StringArg(name)));
}

TComInterface<IXMLDOMAttribute> TKRUXMLDOMElement::GetAttributeNode(const WideString& name)
{
    TComInterface<IXMLDOMAttribute> result;
    KRU_XML_READ(GetXMLDOMElementPtr(), getAttributeNode(StringArg(name), &result));
    return result;
}

TComInterface<IXMLDOMAttribute> TKRUXMLDOMElement::SetAttributeNode(TComInterface<IXMLDOMAttribute> attribute) const
{
    TComInterface<IXMLDOMAttribute> result;
    // Uses the reading macro although the element changes, because the replaced attribute comes
    // back through an out parameter.
    KRU_XML_READ(GetXMLDOMElementPtr(), setAttributeNode(attribute, &result));
    return result;
}

TComInterface<IXMLDOMAttribute> TKRUXMLDOMElement::SetAttributeNode(TComInterface<IXMLDOMAttribute> attribute)
{
    // The cast to const selects the other overload; without it the call would resolve to this same
    // method and recurse without end.
    return static_cast<const TKRUXMLDOMElement*>(this)->SetAttributeNode(std::move(attribute));
}

TComInterface<IXMLDOMAttribute> TKRUXMLDOMElement::RemoveAttributeNode(TComInterface<IXMLDOMAttribute> attribute)
{
    TComInterface<IXMLDOMAttribute> result;
    KRU_XML_READ(GetXMLDOMElementPtr(), removeAttributeNode(attribute, &result));
    return result;
}

// Searches descendants at any depth, not just direct children; the name "*" matches every element.
TComInterface<IXMLDOMNodeList> TKRUXMLDOMElement::GetElementsByTagName(const WideString& tagName)
{
    TComInterface<IXMLDOMNodeList> result;
    KRU_XML_READ(GetXMLDOMElementPtr(), getElementsByTagName(StringArg(tagName), &result));
    return result;
}

// Merges neighbouring text nodes throughout the subtree, so a text node the caller still holds may
// no longer be part of the tree.
void TKRUXMLDOMElement::Normalize()
{
    KRU_XML_WRITE(GetXMLDOMElementPtr(), normalize());
}

TComInterface<IXMLDOMAttribute> TKRUXMLDOMElement::AddAttribute(const WideString& name, const TVariant& value)
{
    // DOM attributes are made by a document, so the element's owner is wrapped here; this binds to
    // the existing document and creates none.
    TKRUXMLDOMDocument document(GetOwnerDocument());
    TKRUXMLDOMAttribute attribute(document.CreateAttribute(name));
    attribute.SetValue(value);
    // With id="3" already present, AddAttribute("id", 7) gives a separate id node the value 7,
    // swaps it in here and returns the old node, which still holds 3.
    return SetAttributeNode(attribute.GetXMLDOMAttributePtr());
}

// --- attribute -----------------------------------------------------------------

WideString TKRUXMLDOMAttribute::GetName() const
{
    BSTR name = nullptr;
    KRU_XML_READ(GetXMLDOMAttributePtr(), get_name(&name));
    return TakeString(name);
}

TVariant TKRUXMLDOMAttribute::GetValue() const
{
    com::VARIANT value{};
    KRU_XML_READ(GetXMLDOMAttributePtr(), get_value(&value));
    return TakeVariant(value);
}

void TKRUXMLDOMAttribute::SetValue(const TVariant& value) const
{
    KRU_XML_WRITE(GetXMLDOMAttributePtr(), put_value(VariantArg(value)));
}

// --- document type -------------------------------------------------------------

TKRUXMLDOMDocumentType::TKRUXMLDOMDocumentType(TComInterface<IXMLDOMDocumentType> intf)
    : TKRUXMLDOMNode(NodeOf<IXMLDOMDocumentType>(intf))
{
}

// The name that follows DOCTYPE, which in a valid document is that of the root element.
WideString TKRUXMLDOMDocumentType::GetName() const
{
    BSTR name = nullptr;
    KRU_XML_READ(GetXMLDOMDocumentTypePtr(), get_name(&name));
    return TakeString(name);
}

// Holds general entities only; the DOM leaves parameter entities out of this map.
TComInterface<IXMLDOMNamedNodeMap> TKRUXMLDOMDocumentType::GetEntities() const
{
    TComInterface<IXMLDOMNamedNodeMap> result;
    KRU_XML_READ(GetXMLDOMDocumentTypePtr(), get_entities(&result));
    return result;
}

TComInterface<IXMLDOMNamedNodeMap> TKRUXMLDOMDocumentType::GetNotations() const
{
    TComInterface<IXMLDOMNamedNodeMap> result;
    KRU_XML_READ(GetXMLDOMDocumentTypePtr(), get_notations(&result));
    return result;
}

// --- character data ------------------------------------------------------------

TKRUXMLDOMCharacterData::TKRUXMLDOMCharacterData(TComInterface<IXMLDOMCharacterData> intf)
    : TKRUXMLDOMNode(NodeOf<IXMLDOMCharacterData>(intf))
{
}

WideString TKRUXMLDOMCharacterData::GetData() const
{
    BSTR data = nullptr;
    KRU_XML_READ(GetXMLDOMCharacterDataPtr(), get_data(&data));
    return TakeString(data);
}

void TKRUXMLDOMCharacterData::SetData(const WideString& data) const
{
    KRU_XML_WRITE(GetXMLDOMCharacterDataPtr(), put_data(StringArg(data)));
}

std::int32_t TKRUXMLDOMCharacterData::GetLength() const
{
    // LONG is 32 bits wide on Windows, so returning it as int32_t loses nothing.
    LONG length = 0;
    KRU_XML_READ(GetXMLDOMCharacterDataPtr(), get_length(&length));
    return length;
}

// A count that runs past the end is cut short by the DOM: on "abcdef", (2, 3) gives "cde" and (4,
// 9) gives "ef".
WideString TKRUXMLDOMCharacterData::SubString(std::int32_t offset, std::int32_t count) const
{
    BSTR data = nullptr;
    KRU_XML_READ(GetXMLDOMCharacterDataPtr(), substringData(offset, count, &data));
    return TakeString(data);
}

void TKRUXMLDOMCharacterData::Append(const WideString& data) const
{
    KRU_XML_WRITE(GetXMLDOMCharacterDataPtr(), appendData(StringArg(data)));
}

// Existing text from offset onwards moves right: Insert(2, "cd") turns "abef" into "abcdef". An
// offset equal to the length appends.
void TKRUXMLDOMCharacterData::Insert(std::int32_t offset, const WideString& data) const
{
    KRU_XML_WRITE(GetXMLDOMCharacterDataPtr(), insertData(offset, StringArg(data)));
}

void TKRUXMLDOMCharacterData::Delete(std::int32_t offset, std::int32_t count) const
{
    KRU_XML_WRITE(GetXMLDOMCharacterDataPtr(), deleteData(offset, count));
}

// The new text need not be count units long: Replace(1, 3, "X") turns "abcdef" into "aXef".
void TKRUXMLDOMCharacterData::Replace(std::int32_t offset, std::int32_t count, const WideString& data) const
{
    KRU_XML_WRITE(GetXMLDOMCharacterDataPtr(), replaceData(offset, count, StringArg(data)));
}

// --- text, CDATA, comment ------------------------------------------------------

TKRUXMLDOMText::TKRUXMLDOMText(TComInterface<IXMLDOMText> intf)
    : TKRUXMLDOMCharacterData(NodeOf<IXMLDOMText>(intf))
{
}

// Shortens this node as well: splitting "abcdef" at 2 leaves "ab" here and returns a node with
// "cdef".
TComInterface<IXMLDOMText> TKRUXMLDOMText::SplitText(std::int32_t offset) const
{
    TComInterface<IXMLDOMText> result;
    KRU_XML_READ(GetXMLDOMTextPtr(), splitText(offset, &result));
    return result;
}

// Hands the base a plain node, which selects its protected constructor rather than the one for
// IXMLDOMText.
TKRUXMLDOMCDATASection::TKRUXMLDOMCDATASection(TComInterface<IXMLDOMCDATASection> intf)
    : TKRUXMLDOMText(NodeOf<IXMLDOMCDATASection>(intf))
{
}

TKRUXMLDOMComment::TKRUXMLDOMComment(TComInterface<IXMLDOMComment> intf)
    : TKRUXMLDOMCharacterData(NodeOf<IXMLDOMComment>(intf))
{
}

} // namespace Nkruaf
