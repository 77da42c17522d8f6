/*
 * Wraps the MSXML SAX reader and MXXMLWriter objects in C++ classes that take and return the
 * library's own string and variant types. Initialize creates the COM object for a requested
 * version and stores it with SetXMLPtr; the other methods fetch the typed interface and make one
 * COM call through KRU_XML_READ or KRU_XML_WRITE. Arguments pass through StringArg, VariantArg or
 * flagOf, and results come back through TakeString or TakeVariant. To connect the two classes, the
 * writer's interface is queried for a handler interface, which is then set on the reader.
 */
#include "xml/kruSAXXML.h"

#include "xml/kruXMLForward.h"
#include "xml/kruXMLVersions.h"

namespace Nkruaf {

using xmldetail::StringArg;
using xmldetail::TakeString;
using xmldetail::TakeVariant;
using xmldetail::VariantArg;

namespace {

// COM's true is -1, with all bits set, so a C++ bool converted to 1 would not equal VARIANT_TRUE.
com::VARIANT_BOOL flagOf(bool value)
{
    return value ? com::VARIANT_TRUE : com::VARIANT_FALSE;
}

} // namespace

// --- reader --------------------------------------------------------------------

TKRUSAXXMLReader::TKRUSAXXMLReader(TKRUXMLVersion version, bool orNewer)
{
    // A constructor cannot return the result, so the object exists even when Initialize returns
    // false and no COM reader was stored.
    Initialize(version, orNewer);
}

// The table pairs each version with its class id; VersionQueue makes the candidates from it
// according to version and orNewer, and CreateFirst is asked for one offering IVBSAXXMLReader. On
// failure it returns false before SetXMLPtr, so an object stored earlier stays in place.
bool TKRUSAXXMLReader::Initialize(TKRUXMLVersion version, bool orNewer)
{
    TComInterface<IUnknown> made = xmldetail::CreateFirst(
        xmldetail::VersionQueue(version, orNewer,
                                {{xmlv60, CLSID_SAXXMLReader60},
                                 {xmlv40, CLSID_SAXXMLReader40},
                                 {xmlv30, CLSID_msSAXXMLReader30},
                                 {xmlvIndependent, CLSID_msSAXXMLReader}}),
        {IID_IVBSAXXMLReader});
    if (!made)
        return false;
    SetXMLPtr(made);
    return true;
}

bool TKRUSAXXMLReader::GetFeature(const WideString& name) const
{
    // A failed read gives false as well, so the caller cannot tell it from a feature that is
    // switched off.
    VARIANT_BOOL value = com::VARIANT_FALSE;
    return KRU_XML_READ(GetSAXXMLReaderPtr(), getFeature(StringArg(name), &value)) && value != com::VARIANT_FALSE;
}

void TKRUSAXXMLReader::SetFeature(const WideString& name, bool value)
{
    KRU_XML_WRITE(GetSAXXMLReaderPtr(), putFeature(StringArg(name), flagOf(value)));
}

TVariant TKRUSAXXMLReader::GetProperty(const WideString& name) const
{
    // Zeroed memory is a valid VT_EMPTY variant, so TakeVariant has something defined to work on
    // even if the call fails and writes nothing.
    com::VARIANT value{};
    KRU_XML_READ(GetSAXXMLReaderPtr(), getProperty(StringArg(name), &value));
    return TakeVariant(value);
}

void TKRUSAXXMLReader::SetProperty(const WideString& name, const TVariant& value)
{
    KRU_XML_WRITE(GetSAXXMLReaderPtr(), putProperty(StringArg(name), VariantArg(value)));
}

// Defines the getter and setter for one kind of handler. The getter lets COM write straight into
// the empty result, which stays null if nothing is written; the setter passes the interface by
// reference, the COM form of assigning an object.
#define KRU_READER_HANDLER(Type, Get, Set, get, putref)                      \
    TComInterface<Type> TKRUSAXXMLReader::Get() const                         \
    {                                                                         \
        TComInterface<Type> result;                                           \
        KRU_XML_READ(GetSAXXMLReaderPtr(), get(&result));                     \
        return result;                                                        \
    }                                                                         \
    void TKRUSAXXMLReader::Set(TComInterface<Type> handler)                   \
    {                                                                         \
        KRU_XML_WRITE(GetSAXXMLReaderPtr(), putref(handler));                 \
    }

KRU_READER_HANDLER(IVBSAXEntityResolver, GetEntityResolver, SetEntityResolver, get_entityResolver,
                   putref_entityResolver)
KRU_READER_HANDLER(IVBSAXContentHandler, GetContentHandler, SetContentHandler, get_contentHandler,
                   putref_contentHandler)
KRU_READER_HANDLER(IVBSAXDTDHandler, GetDTDHandler, SetDTDHandler, get_dtdHandler, putref_dtdHandler)
KRU_READER_HANDLER(IVBSAXErrorHandler, GetErrorHandler, SetErrorHandler, get_errorHandler, putref_errorHandler)

WideString TKRUSAXXMLReader::GetBaseURL() const
{
    // Starts as null so that a failed call leaves TakeString a null BSTR, not an undefined
    // pointer.
    BSTR url = nullptr;
    KRU_XML_READ(GetSAXXMLReaderPtr(), get_baseURL(&url));
    return TakeString(url);
}

// Can be const because it changes the COM reader and no member of this wrapper.
void TKRUSAXXMLReader::SetBaseURL(const WideString& url) const
{
    KRU_XML_WRITE(GetSAXXMLReaderPtr(), put_baseURL(StringArg(url)));
}

WideString TKRUSAXXMLReader::GetSecureBaseURL() const
{
    BSTR url = nullptr;
    KRU_XML_READ(GetSAXXMLReaderPtr(), get_secureBaseURL(&url));
    return TakeString(url);
}

void TKRUSAXXMLReader::SetSecureBaseURL(const WideString& url) const
{
    KRU_XML_WRITE(GetSAXXMLReaderPtr(), put_secureBaseURL(StringArg(url)));
}

// The content reaches the caller through the handlers set on the reader, which have to be in place
// before this call. Nothing is returned, so code that needs the HRESULT calls parse on the
// interface itself.
void TKRUSAXXMLReader::Parse(const TVariant& input)
{
    KRU_XML_WRITE(GetSAXXMLReaderPtr(), parse(VariantArg(input)));
}

void TKRUSAXXMLReader::ParseURL(const WideString& url)
{
    KRU_XML_WRITE(GetSAXXMLReaderPtr(), parseURL(StringArg(url)));
}

// --- writer --------------------------------------------------------------------

TKRUMXWriter::TKRUMXWriter(TKRUXMLVersion version, bool orNewer)
{
    Initialize(version, orNewer);
}

// Works like the reader's Initialize, with the writer's class ids and IMXWriter as the interface
// required.
bool TKRUMXWriter::Initialize(TKRUXMLVersion version, bool orNewer)
{
    TComInterface<IUnknown> made = xmldetail::CreateFirst(
        xmldetail::VersionQueue(version, orNewer,
                                {{xmlv60, CLSID_MXXMLWriter60},
                                 {xmlv40, CLSID_MXXMLWriter40},
                                 {xmlv30, CLSID_msMXXMLWriter30},
                                 {xmlvIndependent, CLSID_msMXXMLWriter}}),
        {IID_IMXWriter});
    if (!made)
        return false;
    SetXMLPtr(made);
    return true;
}

// If no destination was set, MSXML returns the text written so far as a string, which is how a
// finished document is picked up after a parse.
TVariant TKRUMXWriter::GetOutput() const
{
    com::VARIANT value{};
    KRU_XML_READ(GetMXWriterPtr(), get_output(&value));
    return TakeVariant(value);
}

void TKRUMXWriter::SetOutput(const TVariant& destination)
{
    KRU_XML_WRITE(GetMXWriterPtr(), put_output(VariantArg(destination)));
}

WideString TKRUMXWriter::GetEncoding() const
{
    BSTR text = nullptr;
    KRU_XML_READ(GetMXWriterPtr(), get_encoding(&text));
    return TakeString(text);
}

void TKRUMXWriter::SetEncoding(const WideString& encoding)
{
    KRU_XML_WRITE(GetMXWriterPtr(), put_encoding(StringArg(encoding)));
}

WideString TKRUMXWriter::GetVersion() const
{
    BSTR text = nullptr;
    KRU_XML_READ(GetMXWriterPtr(), get_version(&text));
    return TakeString(text);
}

void TKRUMXWriter::SetVersion(const WideString& version)
{
    KRU_XML_WRITE(GetMXWriterPtr(), put_version(StringArg(version)));
}

// Defines the accessor pair for one on/off setting. As with the reader's features, a failed read
// counts as false; the setter goes through flagOf to send a proper VARIANT_BOOL.
#define KRU_WRITER_FLAG(Get, Set, get, put)                                           \
    bool TKRUMXWriter::Get() const                                                    \
    {                                                                                 \
        VARIANT_BOOL value = com::VARIANT_FALSE;                                      \
        return KRU_XML_READ(GetMXWriterPtr(), get(&value)) && value != com::VARIANT_FALSE; \
    }                                                                                 \
    void TKRUMXWriter::Set(bool value)                                                \
    {                                                                                 \
        KRU_XML_WRITE(GetMXWriterPtr(), put(flagOf(value)));                          \
    }

// Each line expands to two methods, so a new flag needs one line here and two declarations in the
// class.
KRU_WRITER_FLAG(GetWriteBOM, SetWriteBOM, get_byteOrderMark, put_byteOrderMark)
KRU_WRITER_FLAG(GetIndent, SetIndent, get_indent, put_indent)
KRU_WRITER_FLAG(GetStandalone, SetStandalone, get_standalone, put_standalone)
KRU_WRITER_FLAG(GetOmitXMLDeclaration, SetOmitXMLDeclaration, get_omitXMLDeclaration, put_omitXMLDeclaration)
KRU_WRITER_FLAG(GetDisableOutputEscaping, SetDisableOutputEscaping, get_disableOutputEscaping,
                put_disableOutputEscaping)

void TKRUMXWriter::Flush()
{
    // Makes the writer pass on what it still holds in its buffer, which matters when the output is
    // a stream.
    KRU_XML_WRITE(GetMXWriterPtr(), flush());
}

} // namespace Nkruaf
