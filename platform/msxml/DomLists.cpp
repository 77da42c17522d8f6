/*
 * Presents a node's children, an element's attributes and fixed sets of nodes as COM collections.
 * The child list and the attribute map store no nodes: they look into the libxml2 tree on each
 * call, so they show it as it is now, and they turn what they find into COM objects through
 * ReturnNode or Wrap. The static list and the enumerators instead hold references taken when they
 * are made. nextNode is an index into get_item, so it follows whichever of the two rules its
 * collection has.
 */
#include "msxml/DomLists.h"

#include "msxml/ComObject.h"
#include "msxml/DomObjects.h"

namespace msxml::detail {

using com::TComInterface;
using win32::E_INVALIDARG;
using win32::E_NOINTERFACE;
using win32::E_POINTER;
using win32::S_FALSE;
using win32::S_OK;

namespace {

// Holds its own references to the nodes, so a walk neither skips nor repeats one when the tree
// changes in the meantime.
class Enumerator final : public ComObject<com::IEnumVARIANT, com::IEnumVARIANT> {
public:
    Enumerator(std::vector<TComInterface<IXMLDOMNode>> nodes, ULONG position)
        : ComObject(com::IID_IEnumVARIANT), nodes_(std::move(nodes)), position_(position)
    {
    }

    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override
    {
        if (!items && count)
            return E_POINTER;
        ULONG done = 0;
        // Stops at whichever ends first, the request or the nodes. With 3 nodes, position 2 and
        // count 5, one item is delivered, done ends at 1 and the result is S_FALSE.
        for (; done < count && position_ < nodes_.size(); ++done, ++position_) {
            com::VariantClear(&items[done]);
            items[done].vt = com::VT_DISPATCH;
            items[done].pdispVal = nodes_[position_];
            // The variant holds a raw pointer, so the reference handed to the caller has to be
            // added by hand.
            nodes_[position_]->AddRef();
        }
        if (fetched)
            *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        const ULONG left = ULONG(nodes_.size()) - position_;
        // Clamped so that the position cannot pass the end: with 4 nodes, position 3 and count 5,
        // left is 1, the position becomes 4 and the result is S_FALSE.
        position_ += std::min(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        position_ = 0;
        return S_OK;
    }
    // The clone starts at the current position and then moves independently, since both the nodes
    // and the position are copied.
    HRESULT Clone(com::IEnumVARIANT** clone) override
    {
        if (!clone)
            return E_POINTER;
        *clone = new Enumerator(nodes_, position_);
        return S_OK;
    }

private:
    std::vector<TComInterface<IXMLDOMNode>> nodes_;
    // Index of the next node to deliver. It must not exceed the node count, since Skip subtracts
    // it from that count in unsigned arithmetic.
    ULONG position_;
};

// nextNode and reset over get_item, for the lists and the map.
template <typename I>
class Walkable : public ComObject<I> {
public:
    using ComObject<I>::ComObject;

    // Advances only when get_item delivers a node, so calls at the end keep giving S_FALSE. In a
    // live list the cursor is a plain index: with children a, b, c and cursor 1, removing a makes
    // the next call return c.
    HRESULT nextNode(IXMLDOMNode** next) override
    {
        if (!next)
            return E_POINTER;
        HRESULT hr = this->get_item(cursor_, next);
        if (hr == S_OK)
            ++cursor_;
        return hr;
    }
    HRESULT reset() override
    {
        cursor_ = 0;
        return S_OK;
    }

private:
    LONG cursor_ = 0;
};

// Shared by both lists: the enumerator over get_item.
class ListBase : public Walkable<IXMLDOMNodeList> {
public:
    ListBase() : Walkable(IID_IXMLDOMNodeList) {}
    HRESULT get__newEnum(IUnknown** enumerator) override
    {
        if (!enumerator)
            return E_POINTER;
        // References are collected up front, so the enumerator keeps the items of this moment even
        // when the list itself is live.
        std::vector<TComInterface<IXMLDOMNode>> items;
        LONG length = 0;
        get_length(&length);
        for (LONG i = 0; i < length; ++i) {
            TComInterface<IXMLDOMNode> item;
            get_item(i, &item);
            items.push_back(item);
        }
        *enumerator = NewEnumerator(std::move(items));
        return S_OK;
    }
};

class StaticList final : public ListBase {
public:
    explicit StaticList(std::vector<TComInterface<IXMLDOMNode>> nodes) : nodes_(std::move(nodes)) {}

    HRESULT get_item(LONG index, IXMLDOMNode** item) override
    {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        // The sign is tested first, because a negative index cast to size_t would turn into a huge
        // number.
        if (index < 0 || std::size_t(index) >= nodes_.size())
            return S_FALSE;
        *item = nodes_[std::size_t(index)];
        (*item)->AddRef();
        return S_OK;
    }
    HRESULT get_length(LONG* length) override
    {
        if (!length)
            return E_POINTER;
        *length = LONG(nodes_.size());
        return S_OK;
    }

private:
    std::vector<TComInterface<IXMLDOMNode>> nodes_;
};

// Each call walks the sibling chain from its start, so get_item(2) takes two steps and later items
// cost more than early ones.
class ChildList final : public ListBase {
public:
    explicit ChildList(IXMLDOMNode* parent) : parent_(parent), object_(ObjectOf(parent)) {}

    HRESULT get_item(LONG index, IXMLDOMNode** item) override
    {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        if (index < 0)
            return S_FALSE;
        xmlNodePtr child = first();
        for (LONG i = 0; child && i < index; ++i)
            child = child->next;
        // A chain that ended early leaves child null, which ReturnNode answers with a null item
        // and S_FALSE.
        return ReturnNode(child, *object_, item);
    }
    HRESULT get_length(LONG* length) override
    {
        if (!length)
            return E_POINTER;
        *length = 0;
        for (xmlNodePtr child = first(); child; child = child->next)
            ++*length;
        return S_OK;
    }

private:
    // What hangs below an entity reference belongs to the entity's declaration, so such a node
    // counts as childless here, as it does in NodeObject::FirstChild.
    xmlNodePtr first() const
    {
        xmlNodePtr node = object_->Node();
        return node->type == XML_ENTITY_REF_NODE ? nullptr : node->children;
    }

    TComInterface<IXMLDOMNode> parent_;
    // Borrowed: the reference in parent_ is what keeps this pointer valid, so the two must stay
    // together.
    NodeObject* object_;
};

// Access by plain name goes through the element's own methods, while access by index or namespace
// works on the libxml2 attributes directly. Both act on the same tree, so neither has to tell the
// other about a change.
class AttributeMap final : public Walkable<IXMLDOMNamedNodeMap> {
public:
    explicit AttributeMap(IXMLDOMNode* element)
        : Walkable(IID_IXMLDOMNamedNodeMap), element_(element), object_(ObjectOf(element))
    {
    }

    HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) override
    {
        TComInterface<IXMLDOMElement> element;
        element_->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element));
        if (!item)
            return E_POINTER;
        TComInterface<IXMLDOMAttribute> attribute;
        HRESULT hr = element->getAttributeNode(name, &attribute);
        *item = attribute.Detach();
        return hr;
    }
    HRESULT setNamedItem(IXMLDOMNode* item, IXMLDOMNode** replaced) override
    {
        if (replaced)
            *replaced = nullptr;
        TComInterface<IXMLDOMAttribute> attribute;
        // Null and nodes that do not answer as attributes are refused before the element is
        // touched.
        if (!item || win32::FAILED(item->QueryInterface(IID_IXMLDOMAttribute, reinterpret_cast<void**>(&attribute))))
            return E_INVALIDARG;
        TComInterface<IXMLDOMElement> element;
        element_->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element));
        TComInterface<IXMLDOMAttribute> old;
        HRESULT hr = element->setAttributeNode(attribute, &old);
        if (replaced)
            *replaced = old.Detach();
        return hr;
    }
    HRESULT removeNamedItem(BSTR name, IXMLDOMNode** removed) override
    {
        if (removed)
            *removed = nullptr;
        TComInterface<IXMLDOMNode> item;
        // Looking the name up first lets a missing attribute end as S_FALSE with nothing changed,
        // and yields the node that removeAttributeNode needs.
        if (getNamedItem(name, &item) != S_OK)
            return S_FALSE;
        TComInterface<IXMLDOMElement> element;
        element_->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element));
        TComInterface<IXMLDOMAttribute> attribute;
        item->QueryInterface(IID_IXMLDOMAttribute, reinterpret_cast<void**>(&attribute));
        TComInterface<IXMLDOMAttribute> gone;
        HRESULT hr = element->removeAttributeNode(attribute, &gone);
        if (removed)
            *removed = gone.Detach();
        return hr;
    }
    HRESULT get_item(LONG index, IXMLDOMNode** item) override
    {
        if (!item)
            return E_POINTER;
        // A negative index starts from null and so leaves the same way as one past the end, with
        // S_FALSE.
        xmlAttrPtr a = index < 0 ? nullptr : object_->Node()->properties;
        for (LONG i = 0; a && i < index; ++i)
            a = a->next;
        return ReturnNode(reinterpret_cast<xmlNodePtr>(a), *object_, item);
    }
    HRESULT get_length(LONG* length) override
    {
        if (!length)
            return E_POINTER;
        *length = 0;
        for (xmlAttrPtr a = object_->Node()->properties; a; a = a->next)
            ++*length;
        return S_OK;
    }
    HRESULT getQualifiedItem(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** item) override
    {
        if (!item)
            return E_POINTER;
        const std::string name = ToUtf8(baseName);
        const std::string uri = ToUtf8(namespaceURI);
        xmlAttrPtr a = xmlHasNsProp(object_->Node(), AsXmlChar(name), uri.empty() ? nullptr : AsXmlChar(uri));
        // xmlHasNsProp can also return an attribute declaration from the DTD, which is not a node
        // of this element, so the type is checked before the cast.
        return ReturnNode(a && a->type == XML_ATTRIBUTE_NODE ? reinterpret_cast<xmlNodePtr>(a) : nullptr, *object_, item);
    }
    HRESULT removeQualifiedItem(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** removed) override
    {
        if (removed)
            *removed = nullptr;
        TComInterface<IXMLDOMNode> item;
        if (getQualifiedItem(baseName, namespaceURI, &item) != S_OK)
            return S_FALSE;
        NodeObject* attribute = ObjectOf(item);
        xmlUnlinkNode(attribute->Node());
        // Adopt makes the tree responsible for the unlinked attribute. item still holds its
        // object, so the node cannot vanish before the caller gets it.
        object_->OwnTree()->Adopt(attribute->Node());
        if (removed)
            *removed = item.Detach();
        return S_OK;
    }
    HRESULT get__newEnum(IUnknown** enumerator) override
    {
        if (!enumerator)
            return E_POINTER;
        std::vector<TComInterface<IXMLDOMNode>> items;
        for (xmlAttrPtr a = object_->Node()->properties; a; a = a->next) {
            TComInterface<IXMLDOMNode> item;
            // Wrap returns a reference that is already counted, so Attach takes it over without
            // adding another.
            item.Attach(Wrap(reinterpret_cast<xmlNodePtr>(a), object_->OwnTree(), object_->Owner()));
            items.push_back(std::move(item));
        }
        *enumerator = NewEnumerator(std::move(items));
        return S_OK;
    }

private:
    TComInterface<IXMLDOMNode> element_;
    NodeObject* object_;
};

} // namespace

IXMLDOMNodeList* NewChildList(IXMLDOMNode* parent)
{
    return new ChildList(parent);
}

IXMLDOMNodeList* NewStaticList(std::vector<TComInterface<IXMLDOMNode>> nodes)
{
    return new StaticList(std::move(nodes));
}

IXMLDOMNamedNodeMap* NewAttributeMap(IXMLDOMNode* element)
{
    return new AttributeMap(element);
}

com::IEnumVARIANT* NewEnumerator(std::vector<TComInterface<IXMLDOMNode>> nodes, ULONG position)
{
    return new Enumerator(std::move(nodes), position);
}

} // namespace msxml::detail
