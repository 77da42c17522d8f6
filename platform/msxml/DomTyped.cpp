// Typed values (the datatypes namespace's dt attribute) and XSLT.
#include "msxml/DomDocument.h"

#include "com/ObjIdl.h"

#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdlib>
#include <iconv.h>
#include <cstring>
#include <vector>

namespace msxml::detail {

using com::TComInterface;
using win32::E_FAIL;
using win32::E_INVALIDARG;
using win32::E_POINTER;
using win32::S_FALSE;
using win32::S_OK;

namespace {

// The namespace that marks a dt attribute as a data type. Lookups go by this URI, so the prefix
// used in a document does not matter.
const xmlChar* const kDataTypes = BAD_CAST "urn:schemas-microsoft-com:datatypes";
// The names PutDataType accepts. A name added here also needs its own branch in NodeTypedValue,
// where whatever is left over after the listed cases is decoded as hex.
const char* const kKnownTypes[] = {"string", "int", "i4", "r8", "number", "boolean", "bin.base64", "bin.hex"};

// Empty for a node that is no element and for an element without the attribute, so callers treat
// both as untyped.
std::string dataTypeOf(xmlNodePtr node)
{
    if (node->type != XML_ELEMENT_NODE)
        return {};
    // xmlGetNsProp returns an allocated copy, or null when the attribute is absent. The copy must
    // be freed after text is built from it.
    xmlChar* type = xmlGetNsProp(node, BAD_CAST "dt", kDataTypes);
    std::string text = type ? reinterpret_cast<const char*>(type) : "";
    xmlFree(type);
    return text;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits them as four 6-bit digits, with '=' for digits that
// have no input byte. The bytes 4D 61 give n = 0x4D6100, digits 19, 22 and 4, and so "TWE=".
std::string encodeBase64(const std::uint8_t* data, std::size_t size)
{
    std::string out;
    // Each started group of three bytes takes four characters: 2 bytes reserve 4, 4 bytes reserve
    // 8.
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const std::uint32_t n = std::uint32_t(data[i]) << 16 | (i + 1 < size ? data[i + 1] << 8 : 0)
            | (i + 2 < size ? data[i + 2] : 0);
        out += kBase64[n >> 18 & 63];
        out += kBase64[n >> 12 & 63];
        out += i + 1 < size ? kBase64[n >> 6 & 63] : '=';
        out += i + 2 < size ? kBase64[n & 63] : '=';
    }
    return out;
}

// False for text that is no base64 (whitespace is skipped).
bool decodeBase64(const std::string& text, std::vector<std::uint8_t>& out)
{
    std::uint32_t bits = 0;
    int count = 0;
    bool ended = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        // Padding is not counted; it just ends the data. The number of digits left over decides
        // the tail below, so "TWE" decodes like "TWE=".
        if (c == '=') {
            ended = true;
            continue;
        }
        const char* at = std::strchr(kBase64, c);
        // strchr also finds the terminating zero of the table, so a zero character needs its own
        // test. A digit after '=' is rejected too.
        if (!at || !c || ended)
            return false;
        bits = bits << 6 | std::uint32_t(at - kBase64);
        if (++count == 4) {
            out.push_back(std::uint8_t(bits >> 16));
            out.push_back(std::uint8_t(bits >> 8));
            out.push_back(std::uint8_t(bits));
            bits = 0;
            count = 0;
        }
    }
    // One leftover digit carries 6 bits, too few for a byte.
    if (count == 1)
        return false;
    // Two digits hold 12 bits, of which the low 4 are filler: "TQ==" gives 19 << 6 | 16 = 1232,
    // and 1232 >> 4 is 0x4D.
    if (count == 2)
        out.push_back(std::uint8_t(bits >> 4));
    // Three digits hold 18 bits: two bytes and 2 filler bits. "TWE=" gives 0x13584, which shifted
    // by 10 is 0x4D and by 2 ends in 0x61.
    if (count == 3) {
        out.push_back(std::uint8_t(bits >> 10));
        out.push_back(std::uint8_t(bits >> 2));
    }
    return true;
}

// Takes digit pairs in either case. Unlike decodeBase64 it skips no whitespace, so a line break in
// the text makes it fail. Empty text gives no bytes and succeeds.
bool decodeHex(const std::string& text, std::vector<std::uint8_t>& out)
{
    if (text.size() % 2)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        // strtoul alone would accept a sign or leading blank, such as "+5" or " 5", so both
        // characters are tested first.
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return false;
        out.push_back(std::uint8_t(std::strtoul(pair, &end, 16)));
    }
    return true;
}

// The variant is written once the array exists, so on failure it stays as the caller set it up. On
// success the array belongs to whoever clears the variant.
HRESULT returnBytes(const std::vector<std::uint8_t>& bytes, VARIANT* value)
{
    com::SAFEARRAY* array = com::SafeArrayCreateVector(com::VT_UI1, 0, std::uint32_t(bytes.size()));
    if (!array)
        return win32::E_OUTOFMEMORY;
    if (!bytes.empty())
        std::memcpy(array->pvData, bytes.data(), bytes.size());
    value->vt = com::VT_ARRAY | com::VT_UI1;
    value->parray = array;
    return S_OK;
}

// The bytes of a byte array variant.
bool bytesOf(const VARIANT& value, std::vector<std::uint8_t>& bytes)
{
    // The type must match exactly: a byte array passed by reference or an array of another element
    // type is refused.
    if (value.vt != (com::VT_ARRAY | com::VT_UI1) || !value.parray)
        return false;
    const auto* data = static_cast<const std::uint8_t*>(value.parray->pvData);
    bytes.assign(data, data + value.parray->cElements);
    return true;
}

} // namespace

HRESULT NodeObject::DataType(VARIANT* type)
{
    if (!type)
        return E_POINTER;
    // Set up before the lookup, so the variant is valid on each path after the null check.
    com::VariantInit(type);
    const std::string name = dataTypeOf(node_);
    if (name.empty()) {
        type->vt = com::VT_NULL;
        return S_FALSE;
    }
    type->vt = com::VT_BSTR;
    return ReturnText(&type->bstrVal, FromUtf8(name));
}

// Checks the name before the node, so an unknown name gives E_INVALIDARG even on a node that could
// not carry a type. An empty name is not in the table either, so a type cannot be cleared this
// way.
HRESULT NodeObject::PutDataType(BSTR type)
{
    const std::string name = ToUtf8(type);
    bool known = false;
    for (const char* k : kKnownTypes)
        known = known || name == k;
    if (!known)
        return E_INVALIDARG;
    if (node_->type != XML_ELEMENT_NODE)
        return E_FAIL;
    // Reuses a declaration already in scope. Otherwise one is added on this element; xmlNewNs
    // returns null if the element already declares the prefix dt for something else, and the call
    // then fails.
    xmlNsPtr ns = xmlSearchNsByHref(tree_->doc, node_, kDataTypes);
    if (!ns)
        ns = xmlNewNs(node_, kDataTypes, BAD_CAST "dt");
    return ns && xmlSetNsProp(node_, ns, BAD_CAST "dt", AsXmlChar(name)) ? S_OK : E_FAIL;
}

// Reads the text content and converts it by the declared type. Text that does not fit the type
// gives E_FAIL with the variant left empty.
HRESULT NodeObject::NodeTypedValue(VARIANT* value)
{
    if (!value)
        return E_POINTER;
    const std::string type = dataTypeOf(node_);
    if (type.empty() || type == "string") {
        // Nodes other than elements are untyped here and answer with their plain node value.
        if (node_->type != XML_ELEMENT_NODE)
            return NodeValue(value);
        com::VariantInit(value);
        value->vt = com::VT_BSTR;
        return ReturnText(&value->bstrVal, Content());
    }
    com::VariantInit(value);
    const std::string text = ToUtf8(Content());
    if (type == "int" || type == "i4") {
        char* end = nullptr;
        const long long n = std::strtoll(text.c_str(), &end, 10);
        // Empty text must be tested by itself, as strtoll would return 0 with *end at the
        // terminator. Numbers too big for long long are clamped to its limits, so the 32-bit range
        // test catches them as well. "12x" fails on *end.
        if (text.empty() || *end || n < INT32_MIN || n > INT32_MAX)
            return E_FAIL;
        value->vt = com::VT_I4;
        value->lVal = std::int32_t(n);
        return S_OK;
    }
    if (type == "r8") {
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        if (text.empty() || *end)
            return E_FAIL;
        value->vt = com::VT_R8;
        value->dblVal = d;
        return S_OK;
    }
    // Handed out as the text itself, so no digits are lost to a binary format.
    if (type == "number") {
        value->vt = com::VT_BSTR;
        return ReturnText(&value->bstrVal, FromUtf8(text));
    }
    if (type == "boolean") {
        // Compared exactly: "True" or " 1" fails.
        if (text != "0" && text != "1" && text != "true" && text != "false")
            return E_FAIL;
        value->vt = com::VT_BOOL;
        value->boolVal = text == "1" || text == "true" ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return S_OK;
    }
    std::vector<std::uint8_t> bytes;
    if (!(type == "bin.base64" ? decodeBase64(text, bytes) : decodeHex(text, bytes)))
        return E_FAIL;
    return returnBytes(bytes, value);
}

// Builds the whole text before touching the node, so a value that cannot be converted leaves the
// old content in place.
HRESULT NodeObject::PutNodeTypedValue(const VARIANT& value)
{
    const std::string type = dataTypeOf(node_);
    std::string text;
    if (type == "bin.base64" || type == "bin.hex") {
        std::vector<std::uint8_t> bytes;
        if (!bytesOf(value, bytes))
            return E_INVALIDARG;
        if (type == "bin.base64")
            text = encodeBase64(bytes.data(), bytes.size());
        else {
            // High half first: 0xAF becomes "af", which decodeHex reads back.
            static const char digits[] = "0123456789abcdef";
            for (std::uint8_t b : bytes) {
                text += digits[b >> 4];
                text += digits[b & 15];
            }
        }
    } else {
        // A failed conversion throws, while callers of this method expect an HRESULT.
        try {
            const rtl::Variant v = com::VariantToRtl(value);
            if (type == "boolean")
                text = v.ToBool() ? "1" : "0";
            else if (type == "int" || type == "i4")
                text = std::to_string(v.ToInt());
            else
                text = ToXmlUtf8(rtl::VarToStr(v).c_str());
        } catch (...) {
            return E_INVALIDARG;
        }
    }
    // Tested after the conversion, so a bad value reports E_INVALIDARG even on these nodes.
    if (node_->type == XML_DOCUMENT_NODE || node_->type == XML_DTD_NODE)
        return E_FAIL;
    SetTextContent(text);
    return S_OK;
}

// --- XSLT ----------------------------------------------------------------------

namespace {

// bytes in the named encoding as text; empty when they do not convert.
std::u16string decoded(const std::string& bytes, const std::string& encoding)
{
    if (encoding.empty() || xmlStrcasecmp(AsXmlChar(encoding), BAD_CAST "UTF-8") == 0)
        return FromUtf8(bytes);
    const iconv_t converter = ::iconv_open("UTF-8", encoding.c_str());
    if (converter == iconv_t(-1))
        return {};
    // Leaves room for four output bytes per input byte, since iconv fails when the output is full
    // and that would count here as text that does not convert.
    std::string utf8(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* out = utf8.data();
    std::size_t outLeft = utf8.size();
    const bool whole = ::iconv(converter, &in, &inLeft, &out, &outLeft) != std::size_t(-1);
    ::iconv_close(converter);
    if (!whole)
        return {};
    // Cuts the unused end: 10 input bytes get a buffer of 44, and if 12 were written outLeft is 32
    // and 12 remain.
    utf8.resize(utf8.size() - outLeft);
    return FromUtf8(utf8);
}

} // namespace

// Compiles a copy of the sheet's whole document, whichever of its nodes was passed, runs it with
// restricted file and network rights, and serialises the result. The outputs are filled in only
// after a run without errors.
bool NodeObject::transformed(IXMLDOMNode* stylesheet, std::string& bytes, std::string& encoding)
{
    NodeObject* sheet = ObjectOf(stylesheet);
    if (!sheet)
        return false;
    // The stylesheet's own document decides: a data document must not let
    // any stylesheet applied to it read files.
    const bool allowDocument = sheet->Owner() && sheet->Owner()->AllowDocumentFunction();
    ErrorCapture capture;
    // Must stand before the compile step, which already loads xsl:import and xsl:include. The
    // preferences set further down belong to the transform context and apply later.
    LocalFileAccess files(allowDocument);
    // Compiling changes the tree and takes ownership of it, so the caller's document must not be
    // handed over.
    xmlDocPtr sheetDoc = xmlCopyDoc(sheet->OwnTree()->doc, 1);
    if (!sheetDoc)
        return false;
    if (xmlNodePtr declaration = DeclarationOf(sheetDoc)) {
        xmlUnlinkNode(declaration);
        xmlFreeNode(declaration);
    }
    xsltStylesheetPtr compiled = xsltParseStylesheetDoc(sheetDoc);
    // On failure the copy still belongs to us. On success it is freed together with the
    // stylesheet.
    if (!compiled) {
        xmlFreeDoc(sheetDoc);
        return false;
    }
    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    if (!allowDocument)
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_FILE, xsltSecurityForbid);

    xsltTransformContextPtr context = xsltNewTransformContext(compiled, tree_->doc);
    bool ok = false;
    if (context)
        xsltSetTransformErrorFunc(context, nullptr, &ErrorCapture::onGeneric);
    // Nothing runs unless the preferences were attached to the context.
    if (context && xsltSetCtxtSecurityPrefs(prefs, context) == 0) {
        xmlDocPtr output;
        {
            DeclarationHidden hidden(tree_->doc);
            output = xsltApplyStylesheetUser(compiled, tree_->doc, nullptr, nullptr, nullptr, context);
        }
        // libxslt can return a tree even after an error, so a non-null output is not enough.
        // xsl:message with terminate="yes" shows up in the state.
        if (output && context->state == XSLT_STATE_OK && !capture.Failed()) {
            xmlChar* text = nullptr;
            int size = 0;
            ok = xsltSaveResultToString(&text, &size, output, compiled) == 0;
            // An empty result succeeds with a null text and size 0.
            if (ok)
                bytes.assign(text ? reinterpret_cast<const char*>(text) : "", std::size_t(size));
            xmlFree(text);
            const xmlChar* named = nullptr;
            // Looks through the importing sheet first and then its imports, so an encoding set in
            // an imported sheet is found too. When none is named the string is empty, which
            // decoded reads as UTF-8.
            XSLT_GET_IMPORT_PTR(named, compiled, encoding)
            encoding = named ? reinterpret_cast<const char*>(named) : "";
        }
        xmlFreeDoc(output);
    }
    if (context)
        xsltFreeTransformContext(context);
    // Freed after the context, which holds a pointer to them.
    xsltFreeSecurityPrefs(prefs);
    xsltFreeStylesheet(compiled);
    return ok;
}

HRESULT NodeObject::TransformNode(IXMLDOMNode* stylesheet, BSTR* result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    // transformed reports just true or false, so a bad argument is sorted out here to get its own
    // code.
    if (!ObjectOf(stylesheet))
        return E_INVALIDARG;
    std::string bytes, encoding;
    return transformed(stylesheet, bytes, encoding) ? ReturnText(result, decoded(bytes, encoding)) : E_FAIL;
}

HRESULT NodeObject::TransformNodeToObject(IXMLDOMNode* stylesheet, const VARIANT& output)
{
    // punkVal is read for both types: IDispatch derives from IUnknown, and the variant's members
    // share their storage.
    if (!ObjectOf(stylesheet) || (output.vt != com::VT_UNKNOWN && output.vt != com::VT_DISPATCH) || !output.punkVal)
        return E_INVALIDARG;
    TComInterface<IXMLDOMDocument> document;
    TComInterface<com::IStream> stream;
    // The stream is asked for only if the object is no document, so an object offering both is
    // loaded as a document.
    if (win32::FAILED(output.punkVal->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(&document)))
        && win32::FAILED(output.punkVal->QueryInterface(com::IID_IStream, reinterpret_cast<void**>(&stream))))
        return E_INVALIDARG;
    std::string bytes, encoding;
    if (!transformed(stylesheet, bytes, encoding))
        return E_FAIL;
    if (stream) {
        // A stream may take less than offered, so the rest is sent again. Zero bytes written
        // counts as failure, or the loop would never end. The bytes go out in the sheet's own
        // encoding.
        for (std::size_t done = 0; done < bytes.size();) {
            com::ULONG written = 0;
            if (win32::FAILED(stream->Write(bytes.data() + done, com::ULONG(bytes.size() - done), &written))
                || written == 0)
                return E_FAIL;
            done += written;
        }
        return S_OK;
    }
    // A result that is no document (text output, say) leaves it empty.
    const std::u16string text = decoded(bytes, encoding);
    // The length is passed along, so the text is not cut at an embedded zero.
    com::BSTR xml = com::SysAllocStringLen(text.data(), com::UINT(text.size()));
    com::VARIANT_BOOL loaded = com::VARIANT_FALSE;
    const HRESULT hr = document->loadXML(xml, &loaded);
    com::SysFreeString(xml);
    // A parse failure can come back as a success code with loaded false, which is turned into
    // E_FAIL.
    return win32::FAILED(hr) ? hr : loaded ? S_OK : E_FAIL;
}

} // namespace msxml::detail
