// Wrappers of a parse error and of a schema collection.
#pragma once

#include "xml/kruXMLDOM.h"

namespace Nkruaf {

class TKRUXMLDOMParseError : public TKRUXMLDOMBase {
public:
    TKRUXMLDOMParseError() = default;
    explicit TKRUXMLDOMParseError(TComInterface<IXMLDOMParseError> intf)
        : TKRUXMLDOMBase(Identity<IXMLDOMParseError>(intf))
    {
    }

    TComInterface<IXMLDOMParseError> GetXMLDOMParseErrorPtr() const
    {
        return Query<IXMLDOMParseError>(IID_IXMLDOMParseError);
    }

    // 0 when there is no error.
    std::int32_t GetErrorCode() const;
    WideString GetURL() const;
    WideString GetReason() const;
    WideString GetSourceText() const;
    std::int32_t GetLine() const;
    std::int32_t GetLinePosition() const;
    std::int32_t GetFilePosition() const;
};

class TKRUXMLDOMSchemaCollection : public TKRUXMLDOMBase {
public:
    TKRUXMLDOMSchemaCollection() = default;
    explicit TKRUXMLDOMSchemaCollection(TComInterface<IXMLDOMSchemaCollection> intf)
        : TKRUXMLDOMBase(Identity<IXMLDOMSchemaCollection>(intf))
    {
    }

    TComInterface<IXMLDOMSchemaCollection> GetXMLDOMSchemaCollectionPtr() const
    {
        return Query<IXMLDOMSchemaCollection>(IID_IXMLDOMSchemaCollection);
    }

    // schema: a path, or a document holding the schema. A refused schema
    // is not reported.
    void Add(const WideString& namespaceURI, TVariant schema);
    TComInterface<IXMLDOMNode> Get(const WideString& namespaceURI);
    void Remove(const WideString& namespaceURI);
    std::int32_t GetCount() const;
    // The namespace URI at index.
    WideString GetItem(std::int32_t index) const;
    void AddCollection(TComInterface<IXMLDOMSchemaCollection> other);
    void AddCollection(const TKRUXMLDOMSchemaCollection& other);
    void GetEnumerator(IUnknown** out) const;
    TComInterface<IUnknown> GetEnumerator() const;
};

} // namespace Nkruaf
