/*
 * Converts text between UTF-16, BSTRs and libxml2's UTF-8, and runs libxml2 parses with errors
 * captured, file access gated and attributes limited. ParseDocument sets up an ErrorCapture and a
 * LocalFileAccess, hooks the parser's DTD callback, hands the bytes to ReadBytes, then strips
 * blank text and puts the XML declaration back as a first node. The current capture, the file
 * permission and the attribute watch are thread-local, each saving the outer value, so nested uses
 * on a thread must end in reverse order. Constructing an ErrorCapture calls InitXml, which
 * installs the process-wide entity loader that reads the first two of them.
 */
#include "msxml/XmlSupport.h"

#include "rtl/UString.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace msxml::detail {

std::u16string FromUtf8(std::string_view text)
{
    return rtl::detail::utf8ToUtf16(text);
}

// A null pointer, libxml2's sign for an absent value, becomes an empty string, so callers cannot
// tell absent from empty here.
std::u16string FromXml(const xmlChar* text)
{
    return text ? FromUtf8(reinterpret_cast<const char*>(text)) : std::u16string();
}

std::string ToUtf8(std::u16string_view text)
{
    return rtl::detail::utf16ToUtf8(text);
}

// Takes the BSTR's stored length instead of looking for a terminator, so a NUL inside the text
// does not cut it short. A null BSTR counts as empty.
std::string ToUtf8(com::BSTR text)
{
    return text ? ToUtf8(std::u16string_view(text, com::SysStringLen(text))) : std::string();
}

// The pointer borrows utf8's buffer: it is good only while that string lives unchanged, and for a
// temporary only until the end of the full expression.
const xmlChar* AsXmlChar(const std::string& utf8)
{
    return reinterpret_cast<const xmlChar*>(utf8.c_str());
}

namespace {

// A character of the Basic Multilingual Plane that XML 1.0 can hold; the
// others come as surrogate pairs.
bool isXmlUnit(char16_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

} // namespace

// Each replaced unit gives exactly one U+FFFD and pairs are copied whole, so the result is as long
// as the input and the reserve suffices: "a", 0x0001, "b" becomes "a", U+FFFD, "b".
std::u16string CleanXmlText(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // The i + 1 test comes before the look at text[i + 1], so a high surrogate at the very end
        // reads nothing past the view. An unpaired one falls to isXmlUnit, whose ranges leave out
        // D800 to DFFF.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += c;
            out += text[++i];
        } else
            out += isXmlUnit(c) ? c : u'\uFFFD';
    }
    return out;
}

std::string ToXmlUtf8(std::u16string_view text)
{
    return ToUtf8(CleanXmlText(text));
}

std::string ToXmlUtf8(com::BSTR text)
{
    return text ? ToXmlUtf8(std::u16string_view(text, com::SysStringLen(text))) : std::string();
}

// Null when libxml2 cannot allocate; otherwise the caller owns the buffer and frees it with
// xmlBufferFree.
xmlBufferPtr NewGrowingBuffer()
{
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer)
        xmlBufferSetAllocationScheme(buffer, XML_BUFFER_ALLOC_DOUBLEIT);
    return buffer;
}

// The caller owns the BSTR. Once out is not null, *out is written either way: it holds null when
// E_OUTOFMEMORY comes back.
HRESULT ReturnText(com::BSTR* out, std::u16string_view text)
{
    if (!out)
        return win32::E_POINTER;
    *out = com::SysAllocStringLen(text.data(), com::UINT(text.size()));
    return *out ? win32::S_OK : win32::E_OUTOFMEMORY;
}

HRESULT ReturnXmlText(com::BSTR* out, const xmlChar* text)
{
    return ReturnText(out, FromXml(text));
}

namespace {

// The innermost live capture of this thread, or null. entityLoader has no parameter that could
// carry it, so it looks here.
thread_local ErrorCapture* currentCapture = nullptr;
// Each thread starts with files refused, until a LocalFileAccess on that same thread says
// otherwise.
thread_local bool localFilesAllowed = false;

// libxml2 ends its messages with a line break, which would otherwise show up in the reason text.
std::u16string trimmedMessage(const char* message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return FromUtf8(text);
}

// The line the parser stood on, and its byte offset.
void fillPosition(xmlParserCtxtPtr ctxt, ErrorInfo& info)
{
    if (!ctxt || !ctxt->input || !ctxt->input->base || !ctxt->input->cur)
        return;
    const xmlChar* base = ctxt->input->base;
    const xmlChar* cur = ctxt->input->cur;
    const xmlChar* end = ctxt->input->end ? ctxt->input->end : cur;
    // Outside this range the pointer differences and the scans below would leave the buffer, so
    // the position fields stay as they were.
    if (cur < base || cur > end)
        return;
    // consumed counts the bytes dropped from the front of the buffer so far: with 4096 of them and
    // cur 10 past base, filepos is 4106.
    info.filepos = std::int32_t(ctxt->input->consumed + (cur - base));
    // Goes back to just after the last '\n', or to base when the buffer no longer holds the line's
    // beginning.
    const xmlChar* start = cur;
    while (start > base && start[-1] != '\n')
        --start;
    const xmlChar* stop = cur;
    // The 1024 is measured from the line's start and bounds only the way forward: if cur is
    // already further in than that, the text ends at cur.
    while (stop < end && *stop != '\n' && *stop != '\r' && stop - start < 1024)
        ++stop;
    info.srcText = FromUtf8(std::string_view(reinterpret_cast<const char*>(start), std::size_t(stop - start)));
}

// Serves the external loads of all threads, so the thread's own flag decides. A refusal is
// recorded before libxml2 can report the failed load, which makes it the error that is kept unless
// an earlier one exists.
xmlParserInputPtr entityLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt)
{
    (void)id;
    const std::string path = url ? LocalPathOf(url) : std::string();
    if (!localFilesAllowed || path.empty()) {
        if (currentCapture)
            currentCapture->Fail(kErrorExternalRefused,
                                 u"Access to the external resource \"" + FromUtf8(url ? url : "") + u"\" is not allowed.");
        return nullptr;
    }
    return xmlNewInputFromFile(ctxt, path.c_str());
}

} // namespace

// outer_ is taken before currentCapture changes, which links nested captures into a stack. A
// capture must therefore be destroyed on the thread that made it, innermost first.
ErrorCapture::ErrorCapture() : outer_(currentCapture)
{
    InitXml();
    currentCapture = this;
    // libxml2 hands this pointer back as onError's self; the object must not move or die while
    // registered, which the destructor ensures by registering outer_ or nothing.
    xmlSetStructuredErrorFunc(this, &ErrorCapture::onError);
    xmlSetGenericErrorFunc(nullptr, &ErrorCapture::onGeneric);
}

ErrorCapture::~ErrorCapture()
{
    currentCapture = outer_;
    xmlSetStructuredErrorFunc(outer_, outer_ ? &ErrorCapture::onError : nullptr);
}

void ErrorCapture::Fail(std::int32_t code, std::u16string_view reason, std::int32_t line)
{
    if (first_.Failed())
        return;
    first_.code = code;
    first_.reason = reason;
    first_.line = line;
}

// Warnings are below XML_ERR_ERROR and are dropped, since any recorded error makes ParseDocument
// fail.
void ErrorCapture::onError(void* self, xmlErrorPtr error)
{
    auto* capture = static_cast<ErrorCapture*>(self);
    if (!capture || !error || error->level < XML_ERR_ERROR || capture->first_.Failed())
        return;
    ErrorInfo& info = capture->first_;
    // The mask keeps libxml2's code out of the upper half: its tag mismatch, 76, becomes
    // 0xC00C004C, a negative number as a signed 32-bit value.
    info.code = kErrorBase | (error->code & 0xFFFF);
    info.reason = trimmedMessage(error->message);
    info.url = FromUtf8(error->file ? error->file : "");
    info.line = error->line;
    // For parser errors libxml2 puts the column in int2.
    info.linepos = error->int2;
    // ctxt is an untyped pointer whose real struct depends on the module that raised the error.
    // Only for these domains is it read as a parser context.
    if (error->domain == XML_FROM_PARSER || error->domain == XML_FROM_NAMESPACE || error->domain == XML_FROM_IO
        || error->domain == XML_FROM_DTD || error->domain == XML_FROM_VALID)
        fillPosition(static_cast<xmlParserCtxtPtr>(error->ctxt), info);
}

void ErrorCapture::onGeneric(void*, const char*, ...) {}

// The saved value lets a nested scope narrow as well as widen the permission: a false inside a
// true refuses files until the inner object ends.
LocalFileAccess::LocalFileAccess(bool allowed) : outer_(localFilesAllowed)
{
    localFilesAllowed = allowed;
}

LocalFileAccess::~LocalFileAccess()
{
    localFilesAllowed = outer_;
}

std::string LocalPathOf(const char* url)
{
    std::string_view text(url);
    if (text.rfind("file://", 0) == 0) {
        text.remove_prefix(7);
        // Removes the nine letters of "localhost" but leaves the slash, which the next test
        // requires as the start of the path.
        if (text.rfind("localhost/", 0) == 0)
            text.remove_prefix(9);
        if (text.empty() || text.front() != '/')
            return {};
        // The temporary string supplies the terminating NUL that the view lacks. The result is
        // libxml2's allocation, hence the copy and the xmlFree.
        char* unescaped = xmlURIUnescapeString(std::string(text).c_str(), 0, nullptr);
        if (!unescaped)
            return {};
        std::string path(unescaped);
        xmlFree(unescaped);
        return path;
    }
    if (text.rfind("file:", 0) == 0)
        return text.size() > 5 && text[5] == '/' ? std::string(text.substr(5)) : std::string();
    // A scheme ("http:", "ftp:") before any slash: not a local path.
    const std::size_t colon = text.find(':');
    // Without any slash find gives npos, which is greater than every colon position, so "urn:x" is
    // refused too. In "./a:b" the slash comes first and the text stays a path.
    if (colon != std::string_view::npos && text.find('/') > colon)
        return {};
    return std::string(text);
}

// Any thread may call this first; others arriving meanwhile wait in call_once until the setup is
// complete.
void InitXml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xsltSetGenericErrorFunc(nullptr, &ErrorCapture::onGeneric);
        xmlSetExternalEntityLoader(entityLoader);
    });
}

namespace {

// Hung on the parser context's _private, because a SAX callback gets no other data of ours. It
// lives on ParseDocument's stack, where the context is freed before it goes.
struct ParseState {
    bool prohibitDtd;
    ErrorCapture* capture;
    internalSubsetSAXFunc internalSubset;
};

// Runs when the parser meets a DOCTYPE. With DTDs prohibited it stops before the wrapped handler
// has built anything; otherwise that handler does its normal work.
void onInternalSubset(void* ctx, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* state = static_cast<ParseState*>(ctxt->_private);
    if (state->prohibitDtd) {
        // Recorded before the stop, so that this reason is the first error and not a follow-on
        // one.
        state->capture->Fail(kErrorDtdProhibited, u"DTD is prohibited.");
        xmlStopParser(ctxt);
        return;
    }
    state->internalSubset(ctx, name, externalId, systemId);
}

// The quote around the version in a declaration at the start of text, so
// that a rewrite keeps the file's own quoting; '"' when none is found.
char declarationQuoteIn(std::string_view text)
{
    // Skips a UTF-8 byte order mark, which would hide the "<?xml" that follows it.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (!text.starts_with("<?xml"))
        return '"';
    const std::size_t at = text.find_first_of("\"'", 5);
    // A quote found only after "?>" belongs to the content and says nothing about the declaration.
    return at != std::string_view::npos && at < text.find("?>") ? text[at] : '"';
}

// The XML declaration as libxml2 read it, for the "xml" PI node.
std::string declarationOf(xmlDocPtr doc, const std::string& declaredEncoding, char quote)
{
    const auto pseudoAttribute = [quote](const char* name, std::string_view value) {
        return std::string(name) + '=' + quote + std::string(value) + quote;
    };
    // With quote ' and everything given, the result reads version='1.0' encoding='UTF-8'
    // standalone='yes'.
    std::string data = pseudoAttribute("version", doc->version ? reinterpret_cast<const char*>(doc->version) : "1.0");
    if (!declaredEncoding.empty())
        data += ' ' + pseudoAttribute("encoding", declaredEncoding);
    // libxml2 stores 1 for yes and 0 for no; negative values mean that no standalone was given.
    if (doc->standalone >= 0)
        data += ' ' + pseudoAttribute("standalone", doc->standalone ? "yes" : "no");
    return data;
}

// The encoding a declaration at the start of UTF-8 text names, if any.
std::string declaredEncodingIn(std::string_view text)
{
    if (text.rfind("<?xml", 0) != 0)
        return {};
    const std::size_t end = text.find("?>");
    // Cut at "?>", so that the word "encoding" in the content is not taken for the declaration's.
    // If there is no "?>", end is npos and the whole text is searched.
    const std::string_view decl = text.substr(0, end);
    const std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos)
        return {};
    const std::size_t open = decl.find_first_of("\"'", at);
    if (open == std::string_view::npos)
        return {};
    // Looks for the same kind of quote that opened the value.
    const std::size_t close = decl.find(decl[open], open + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(decl.substr(open + 1, close - open - 1));
}

} // namespace

namespace {

// One parse's watch on its elements' attributes: the parser's own element
// handlers, which it wraps, and the namespace bindings in force outside each
// open element.
struct AttributeWatch {
    xmlParserCtxtPtr ctxt;
    std::string_view rest; // the bytes the parser has not pulled yet
    startElementNsSAX2Func startElement;
    endElementNsSAX2Func endElement;
    // Counts of namespace stack entries. The 0 is for the root element; after that the last one is
    // what was in force when the innermost open element began its content, so anything above it
    // belongs to the start tag being read.
    std::vector<int> outside{0};
    AttributeWatch* outer;
};

// The element handlers receive the parser's own data, not the watch, and find it here.
thread_local AttributeWatch* currentWatch = nullptr;

void failTooManyAttributes(xmlParserCtxtPtr ctxt)
{
    if (currentCapture)
        currentCapture->Fail(kErrorTooManyAttributes,
                             u"An element has more attributes than a load accepts (MaxElementAttributes: "
                                 + FromUtf8(std::to_string(kMaxElementAttributes)) + u").",
                             ctxt->input ? ctxt->input->line : 0);
}

// Whether the start tag being read has already gone past the limit, judged
// from the parser's arrays: libxml2 2.9 grows its attribute array (five
// entries an attribute) to twice what it holds plus ten, and pushes each
// namespace declaration (two entries) as it reads it.
bool startTagTooLong(const AttributeWatch& watch)
{
    const xmlParserCtxtPtr ctxt = watch.ctxt;
    // With a limit of 10000, the array test trips above 100020 entries, and the namespace test
    // above 20000 new stack entries, which are 10000 declarations.
    return ctxt->maxatts > 2 * (5 * kMaxElementAttributes + 10)
        || ctxt->nsNr - watch.outside.back() > 2 * kMaxElementAttributes;
}

void onWatchedStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                    int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                    const xmlChar** attributes)
{
    AttributeWatch& watch = *currentWatch;
    // The exact test, made once the whole tag is known: 10000 passes, 10001 fails. startTagTooLong
    // only looks when the parser asks for more bytes.
    if (nbNamespaces + nbAttributes > kMaxElementAttributes) {
        failTooManyAttributes(watch.ctxt);
        xmlStopParser(watch.ctxt);
        return;
    }
    // nsNr now includes this element's own declarations, which makes it the baseline for its
    // children.
    watch.outside.push_back(watch.ctxt->nsNr);
    if (watch.startElement)
        watch.startElement(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                           attributes);
}

void onWatchedEnd(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri)
{
    AttributeWatch& watch = *currentWatch;
    // The bottom entry stays, so that startTagTooLong can call back() at any time.
    if (watch.outside.size() > 1)
        watch.outside.pop_back();
    if (watch.endElement)
        watch.endElement(ctx, localname, prefix, uri);
}

} // namespace

// Wraps the context's element handlers for one parse and puts them back afterwards. The bytes are
// not copied as a whole, so the caller must keep them until this returns.
xmlDocPtr ReadBytes(xmlParserCtxtPtr ctxt, std::string_view bytes, const char* url, const char* encoding,
                    int options)
{
    auto read = [](void* context, char* buffer, int length) {
        auto* watch = static_cast<AttributeWatch*>(context);
        // The parser cannot be stopped from here; it ends at the missing input.
        if (startTagTooLong(*watch)) {
            failTooManyAttributes(watch->ctxt);
            return -1;
        }
        std::string_view& rest = watch->rest;
        // With 10 bytes left and a buffer of 4 the calls give 4, 4, 2 and then 0, which ends the
        // input. A negative length would turn into a huge size, hence the test.
        const std::size_t count = std::min(rest.size(), std::size_t(length > 0 ? length : 0));
        if (count != 0) // an empty view may have no data at all
            std::memcpy(buffer, rest.data(), count);
        rest.remove_prefix(count);
        return int(count);
    };
    // The initializer reads the original handlers, so it has to come before the two assignments
    // that replace them.
    AttributeWatch watch{ctxt, bytes, ctxt->sax->startElementNs, ctxt->sax->endElementNs, {0}, currentWatch};
    ctxt->sax->startElementNs = onWatchedStart;
    ctxt->sax->endElementNs = onWatchedEnd;
    currentWatch = &watch;
    xmlDocPtr doc = xmlCtxtReadIO(ctxt, read, nullptr, &watch, url, encoding, options);
    // Goes back to the watch of an enclosing parse, if this one was started inside another.
    currentWatch = watch.outer;
    ctxt->sax->startElementNs = watch.startElement;
    ctxt->sax->endElementNs = watch.endElement;
    return doc;
}

// On success the caller owns the document and frees it with xmlFreeDoc; error then stays in its
// cleared state.
xmlDocPtr ParseDocument(std::string_view bytes, const std::string& url, const char* encoding,
                        const ParseSettings& settings, ErrorInfo& error)
{
    // Declared before any libxml2 call below, since its constructor also runs InitXml.
    ErrorCapture capture;
    // Prohibiting DTDs overrides resolveExternals: both settings must agree before a file may be
    // opened.
    LocalFileAccess files(!settings.prohibitDtd && settings.resolveExternals);
    error = ErrorInfo();
    // filepos is a 32-bit signed number, so larger texts are refused up front.
    if (bytes.size() > std::size_t(INT32_MAX)) {
        error.code = kErrorNotWellFormed;
        error.reason = u"The document is too large.";
        return nullptr;
    }
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        error.code = kErrorNotWellFormed;
        error.reason = u"Out of memory.";
        return nullptr;
    }
    // Saves the default handler, which onInternalSubset calls, before it is replaced.
    ParseState state{settings.prohibitDtd, &capture, ctxt->sax->internalSubset};
    ctxt->_private = &state;
    ctxt->sax->internalSubset = onInternalSubset;

    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // When DTDs are prohibited, resolveExternals and validateOnParse have no effect. Otherwise
    // NOENT puts an entity's content in place of its reference.
    if (!settings.prohibitDtd) {
        options |= XML_PARSE_NOENT;
        if (settings.resolveExternals)
            options |= XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR;
        if (settings.validateOnParse)
            options |= XML_PARSE_DTDVALID;
    }
    // A forced encoding wins over the declared one, so text already converted may still name
    // ISO-8859-1 in its declaration.
    if (encoding)
        options |= XML_PARSE_IGNORE_ENC;
    xmlDocPtr doc = ReadBytes(ctxt, bytes, url.empty() ? nullptr : url.c_str(), encoding, options);
    const bool valid = !(options & XML_PARSE_DTDVALID) || ctxt->valid;
    // Read before the context is freed. xmlStopParser sets disableSAX, so a stopped parse counts
    // as failed.
    const bool wellFormed = ctxt->wellFormed && !ctxt->disableSAX;
    xmlFreeParserCtxt(ctxt);

    // Covers a failure for which no error reached the capture, so that null never comes back
    // without a code.
    if (!capture.Failed() && (!doc || !wellFormed || !valid))
        capture.Fail(kErrorNotWellFormed, u"The document is not well-formed.");
    // A recorded error rejects the parse even if libxml2 built a tree; doc may also be null here,
    // which xmlFreeDoc accepts.
    if (capture.Failed()) {
        xmlFreeDoc(doc);
        error = capture.First();
        if (error.url.empty())
            error.url = FromUtf8(url);
        return nullptr;
    }

    // The document itself is the root of the walk, as its children are what the walk starts from.
    if (!settings.preserveWhiteSpace)
        StripWhiteSpace(xmlDocGetRootElement(doc) ? reinterpret_cast<xmlNodePtr>(doc) : nullptr);
    // libxml2 uses -1 for no declaration and -2 for one without standalone. With a forced
    // encoding, the declared name is read from the bytes themselves.
    if (doc->standalone != -1) {
        // A declaration was there: keep it as the document's first node.
        std::string declared = encoding ? declaredEncodingIn(bytes)
                                        : (doc->encoding ? reinterpret_cast<const char*>(doc->encoding) : "");
        const std::string data = declarationOf(doc, declared, declarationQuoteIn(bytes));
        xmlNodePtr pi = xmlNewDocPI(doc, BAD_CAST "xml", AsXmlChar(data));
        if (pi && doc->children)
            xmlAddPrevSibling(doc->children, pi);
        else if (pi)
            xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), pi);
    }
    return doc;
}

xmlNodePtr DeclarationOf(xmlDocPtr doc)
{
    for (xmlNodePtr node = doc ? doc->children : nullptr; node; node = node->next)
        if (node->type == XML_PI_NODE && xmlStrEqual(node->name, BAD_CAST "xml"))
            return node;
    return nullptr;
}

// next_ marks the place to return to; null means the declaration was the last node. Until the
// destructor runs, the document must stay alive and next_ must stay in it, because the node is
// linked back through them.
DeclarationHidden::DeclarationHidden(xmlDocPtr doc) : doc_(doc), declaration_(DeclarationOf(doc))
{
    if (declaration_) {
        next_ = declaration_->next;
        xmlUnlinkNode(declaration_);
    }
}

DeclarationHidden::~DeclarationHidden()
{
    if (!declaration_)
        return;
    if (next_)
        xmlAddPrevSibling(next_, declaration_);
    else
        xmlAddChild(reinterpret_cast<xmlNodePtr>(doc_), declaration_);
}

namespace {

// xml:space on an element: 1 preserve, 0 default, -1 not given.
int spaceSetting(xmlNodePtr element)
{
    // xmlGetNsProp returns a copy, freed below. A value other than the two known ones counts as
    // not given, so the parent's setting holds.
    xmlChar* value = xmlGetNsProp(element, BAD_CAST "space", XML_XML_NAMESPACE);
    if (!value)
        return -1;
    const int setting = xmlStrEqual(value, BAD_CAST "preserve") ? 1 : xmlStrEqual(value, BAD_CAST "default") ? 0 : -1;
    xmlFree(value);
    return setting;
}

bool isBlank(const xmlChar* text)
{
    if (!text)
        return true;
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

} // namespace

// Gathers the blank nodes first and frees them after the walk, because the walk still needs their
// next and parent links.
void StripWhiteSpace(xmlNodePtr root)
{
    if (!root)
        return;
    // Depth-first without recursion; one preserve flag per element entered.
    std::vector<xmlNodePtr> blanks;
    std::vector<bool> preserve{false};
    xmlNodePtr node = root->children;
    while (node) {
        // Only elements with children are entered, so each step down has one flag to pop. Entity
        // references are passed over; their children belong to the declaration.
        if (node->type == XML_ELEMENT_NODE && node->children) {
            const int setting = spaceSetting(node);
            // Without a setting of its own, an element inherits its parent's; "default" switches
            // stripping on again inside a preserved part.
            preserve.push_back(setting == -1 ? preserve.back() : setting == 1);
            node = node->children;
            continue;
        }
        // CDATA sections have another node type and stay, even when blank.
        if (node->type == XML_TEXT_NODE && !preserve.back() && isBlank(node->content))
            blanks.push_back(node);
        // Climbs until there is a next sibling, popping the flag of each element left. At a
        // top-level node the climb stops, and a missing sibling ends the walk.
        while (!node->next && node->parent != root) {
            node = node->parent;
            preserve.pop_back();
        }
        node = node->next;
    }
    for (xmlNodePtr blank : blanks) {
        xmlUnlinkNode(blank);
        xmlFreeNode(blank);
    }
}

} // namespace msxml::detail
