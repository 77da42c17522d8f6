// What every libxml2 call of this library shares: text conversion, the
// capture of libxml2's errors, the process-wide entity loader that keeps
// parses off the network and away from files unless a parse allows them,
// and the one parse function with the security settings.
#pragma once

#include "com/BStr.h"
#include "win32/WinTypes.h"

#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace msxml::detail {

using win32::HRESULT;

std::u16string FromXml(const xmlChar* text);
std::u16string FromUtf8(std::string_view text);
std::string ToUtf8(std::u16string_view text);
std::string ToUtf8(com::BSTR text);
const xmlChar* AsXmlChar(const std::string& utf8);

// text with every character XML 1.0 cannot hold (controls, NUL, unpaired
// surrogates, U+FFFE, U+FFFF) replaced by U+FFFD: what every writer of this
// library puts out, so that what it writes always parses again.
std::u16string CleanXmlText(std::u16string_view text);
// text with a space put between the two characters of each pair of them.
template <typename String>
String SplitPairs(String text, char first, char second)
{
    using Char = typename String::value_type;
    const Char pair[] = {Char(first), Char(second), Char(0)};
    for (std::size_t at = 0; (at = text.find(pair, at)) != String::npos;)
        text.insert(at + 1, 1, Char(' '));
    return text;
}
// Comment text as a comment can hold it: a space splits each "--" and
// follows a closing "-".
template <typename String>
String CommentSafe(String text)
{
    text = SplitPairs(std::move(text), '-', '-');
    if (!text.empty() && text.back() == typename String::value_type('-'))
        text += typename String::value_type(' ');
    return text;
}
// Instruction data as an instruction can hold it: a space splits each "?>".
template <typename String>
String InstructionSafe(String text)
{
    return SplitPairs(std::move(text), '?', '>');
}
// The UTF-8 of CleanXmlText(text): the content the DOM stores.
std::string ToXmlUtf8(std::u16string_view text);
std::string ToXmlUtf8(com::BSTR text);
// An empty buffer that doubles as it grows: libxml2 2.9's default grows a
// buffer by each write only, which makes writing a document quadratic.
xmlBufferPtr NewGrowingBuffer();

// S_OK and a new BSTR in *out; E_POINTER for a null out.
HRESULT ReturnText(com::BSTR* out, std::u16string_view text);
HRESULT ReturnXmlText(com::BSTR* out, const xmlChar* text);

// The fields of a parse error, as the parse-error object reports them.
struct ErrorInfo {
    std::int32_t code = 0; // 0: no error
    std::u16string reason;
    std::u16string url;
    std::u16string srcText;
    std::int32_t line = 0;
    std::int32_t linepos = 0;
    std::int32_t filepos = 0;

    bool Failed() const { return code != 0; }
};

// Error codes of our own checks; libxml2's errors report 0xC00C0000 plus
// libxml2's own code.
inline constexpr std::int32_t kErrorBase = std::int32_t(0xC00C0000);
inline constexpr std::int32_t kErrorDtdProhibited = std::int32_t(0xC00CE9F0);
inline constexpr std::int32_t kErrorExternalRefused = std::int32_t(0xC00CE9F1);
inline constexpr std::int32_t kErrorNotWellFormed = std::int32_t(0xC00CE9F2);
inline constexpr std::int32_t kErrorCallback = std::int32_t(0xC00CE9F3);
inline constexpr std::int32_t kErrorTooManyAttributes = std::int32_t(0xC00CE9F4);

// The most attributes, namespace declarations included, one element may
// have in a load ("MaxElementAttributes"): libxml2 2.9 looks for a
// duplicate attribute in time that grows with the square of their number.
inline constexpr int kMaxElementAttributes = 10000;

// While alive, libxml2's errors on this thread land here instead of being
// printed; the first error (not warning) is kept.
class ErrorCapture {
public:
    ErrorCapture();
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    // Records an error of our own unless one is there already.
    void Fail(std::int32_t code, std::u16string_view reason, std::int32_t line = 0);
    const ErrorInfo& First() const { return first_; }
    bool Failed() const { return first_.Failed(); }

    // Swallows libxml2's and libxslt's unstructured messages.
    static void onGeneric(void*, const char*, ...);

private:
    static void onError(void* self, xmlErrorPtr error);

    ErrorInfo first_;
    ErrorCapture* outer_;
};

// While alive, the entity loader of this thread may open local files
// (external entities, DTD subsets, schema imports, XSLT document()).
// Other URLs are refused whatever the setting.
class LocalFileAccess {
public:
    explicit LocalFileAccess(bool allowed);
    ~LocalFileAccess();
    LocalFileAccess(const LocalFileAccess&) = delete;
    LocalFileAccess& operator=(const LocalFileAccess&) = delete;

private:
    bool outer_;
};

// The local file path a URL or path names; empty for other schemes.
std::string LocalPathOf(const char* url);

// Sets up libxml2 once per process: the entity loader and silence.
void InitXml();

struct ParseSettings {
    bool prohibitDtd = true;
    bool resolveExternals = false;
    bool validateOnParse = false;
    bool preserveWhiteSpace = false;
};

// xmlCtxtReadMemory without its copy of the whole text: the parser pulls
// the bytes in pieces, as from a file, and holds only what it has not
// consumed yet. A large text then costs no second buffer of its size.
// Every parse of this library goes through here, with the attribute limit
// (kMaxElementAttributes): an element past it is a parse error, found while
// its start tag is read, before libxml2 compares the attributes.
xmlDocPtr ReadBytes(xmlParserCtxtPtr ctxt, std::string_view bytes, const char* url, const char* encoding,
                    int options);

// Parses bytes (encoding null: detected, else forced) into a new document
// that keeps its XML declaration as a processing-instruction node. Null
// with error filled on failure.
xmlDocPtr ParseDocument(std::string_view bytes, const std::string& url, const char* encoding,
                        const ParseSettings& settings, ErrorInfo& error);

// While alive, the XML declaration that the DOM keeps as the document's
// "xml" processing instruction is out of the tree, so that XPath and XSLT
// see the document as libxml2's own tools do.
class DeclarationHidden {
public:
    explicit DeclarationHidden(xmlDocPtr doc);
    ~DeclarationHidden();
    DeclarationHidden(const DeclarationHidden&) = delete;
    DeclarationHidden& operator=(const DeclarationHidden&) = delete;

private:
    xmlDocPtr doc_;
    xmlNodePtr declaration_ = nullptr;
    xmlNodePtr next_ = nullptr;
};

// The document's "xml" processing instruction, or null.
xmlNodePtr DeclarationOf(xmlDocPtr doc);

// Drops whitespace-only text nodes outside xml:space="preserve".
void StripWhiteSpace(xmlNodePtr root);

} // namespace msxml::detail
