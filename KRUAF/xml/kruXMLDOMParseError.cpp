/*
 * Forwards the getters of an MSXML parse error and the operations of a schema collection to the
 * COM objects they wrap. A method fetches its typed interface from the wrapper, then goes through
 * KRU_XML_READ, which checks the result, or KRU_XML_WRITE, which ignores it unless the wrapper is
 * unbound. Text arguments travel as temporary BSTRs that live until the call returns.
 */
#include "xml/kruXMLDOMParseError.h"

#include "xml/kruXMLForward.h"

namespace Nkruaf {

using xmldetail::StringArg;
using xmldetail::TakeString;
using xmldetail::VariantArg;

// value starts at 0, so a failed call that writes nothing gives 0 once the check returns.
#define KRU_ERROR_NUMBER(call)                          \
    LONG value = 0;                                     \
    KRU_XML_READ(GetXMLDOMParseErrorPtr(), call);       \
    return value
// value must start null: TakeString frees whatever it holds, even after a failed call that left it
// unset.
#define KRU_ERROR_TEXT(call)                            \
    BSTR value = nullptr;                               \
    KRU_XML_READ(GetXMLDOMParseErrorPtr(), call);       \
    return TakeString(value)

std::int32_t TKRUXMLDOMParseError::GetErrorCode() const { KRU_ERROR_NUMBER(get_errorCode(&value)); }
WideString TKRUXMLDOMParseError::GetURL() const { KRU_ERROR_TEXT(get_url(&value)); }
WideString TKRUXMLDOMParseError::GetReason() const { KRU_ERROR_TEXT(get_reason(&value)); }
WideString TKRUXMLDOMParseError::GetSourceText() const { KRU_ERROR_TEXT(get_srcText(&value)); }
std::int32_t TKRUXMLDOMParseError::GetLine() const { KRU_ERROR_NUMBER(get_line(&value)); }
std::int32_t TKRUXMLDOMParseError::GetLinePosition() const { KRU_ERROR_NUMBER(get_linepos(&value)); }
std::int32_t TKRUXMLDOMParseError::GetFilePosition() const { KRU_ERROR_NUMBER(get_filepos(&value)); }

void TKRUXMLDOMSchemaCollection::Add(const WideString& namespaceURI, TVariant schema)
{
    KRU_XML_WRITE(GetXMLDOMSchemaCollectionPtr(), add(StringArg(namespaceURI), VariantArg(schema)));
}

TComInterface<IXMLDOMNode> TKRUXMLDOMSchemaCollection::Get(const WideString& namespaceURI)
{
    TComInterface<IXMLDOMNode> result;
    // A failed call that writes nothing leaves result null, so the caller must test it before use.
    KRU_XML_READ(GetXMLDOMSchemaCollectionPtr(), get(StringArg(namespaceURI), &result));
    return result;
}

void TKRUXMLDOMSchemaCollection::Remove(const WideString& namespaceURI)
{
    KRU_XML_WRITE(GetXMLDOMSchemaCollectionPtr(), remove(StringArg(namespaceURI)));
}

std::int32_t TKRUXMLDOMSchemaCollection::GetCount() const
{
    LONG count = 0;
    KRU_XML_READ(GetXMLDOMSchemaCollectionPtr(), get_length(&count));
    return count;
}

WideString TKRUXMLDOMSchemaCollection::GetItem(std::int32_t index) const
{
    BSTR uri = nullptr;
    KRU_XML_READ(GetXMLDOMSchemaCollectionPtr(), get_namespaceURI(index, &uri));
    return TakeString(uri);
}

void TKRUXMLDOMSchemaCollection::AddCollection(TComInterface<IXMLDOMSchemaCollection> other)
{
    KRU_XML_WRITE(GetXMLDOMSchemaCollectionPtr(), addCollection(other));
}

void TKRUXMLDOMSchemaCollection::AddCollection(const TKRUXMLDOMSchemaCollection& other)
{
    AddCollection(other.GetXMLDOMSchemaCollectionPtr());
}

void TKRUXMLDOMSchemaCollection::GetEnumerator(IUnknown** out) const
{
    // Sent as a writing call, so a failure shows only in *out, which keeps the caller's value
    // unless the object sets it.
    KRU_XML_WRITE(GetXMLDOMSchemaCollectionPtr(), get__newEnum(out));
}

TComInterface<IUnknown> TKRUXMLDOMSchemaCollection::GetEnumerator() const
{
    TComInterface<IUnknown> result;
    // The address argument picks the overload above; result starts null for the reason given
    // there.
    GetEnumerator(&result);
    return result;
}

} // namespace Nkruaf
