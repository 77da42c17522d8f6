/*
 * Turns XML into calls on COM SAX handlers, from text, bytes, a stream, a local file or a DOM
 * tree. parse and parseURL bring the input to bytes for parseBytes, which runs libxml2 with the
 * callbacks below; a DOM document goes to walk, which makes the events from its nodes. Both paths
 * share a Run with the attribute list, open prefixes, name cache and first failure. Handlers other
 * than the error handler are called through Run::Call, so a failing result or an exception ends
 * the parse. An error in the XML itself is reported once, after the read has ended.
 */
#include "msxml/SaxReader.h"

#include "com/ComInterface.h"
#include "msxml/ComObject.h"
#include "msxml/DomObjects.h"
#include "rtl/Streams.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace msxml::detail {

using com::TComInterface;
using win32::E_FAIL;
using win32::E_INVALIDARG;
using win32::E_NOINTERFACE;
using win32::E_POINTER;
using win32::S_FALSE;
using win32::S_OK;

namespace {

// Appends the UTF-16 form of UTF-8 that libxml2 produced (so valid).
void appendUtf16(std::u16string& buffer, const char* text, std::size_t length)
{
    // No sequence gives more UTF-16 units than it has bytes.
    const std::size_t start = buffer.size();
    // The size here is only an upper bound; the last resize cuts the buffer to the units written.
    // start keeps the text that was there before, as appendQualified builds a name in several
    // calls.
    buffer.resize(start + length);
    char16_t* out = buffer.data() + start;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            *out++ = char16_t(c);
            continue;
        }
        // The lead byte tells how many continuation bytes follow, and the mask strips its length
        // bits. For the bytes C3 A9, C3 & 1F is 3, then 3 << 6 | 29 gives E9, so two bytes become
        // one unit.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        for (; more > 0 && p < end; --more)
            c = c << 6 | (*p++ & 0x3F);
        // Code points past FFFF need a surrogate pair. 1F600 less 10000 is F600; its top bits, 3D,
        // give D83D and its low ten bits, 200, give DE00.
        if (c >= 0x10000) {
            *out++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else
            *out++ = char16_t(c);
    }
    buffer.resize(std::size_t(out - buffer.data()));
}

void appendUtf16(std::u16string& buffer, const xmlChar* text)
{
    if (text)
        appendUtf16(buffer, reinterpret_cast<const char*>(text), std::strlen(reinterpret_cast<const char*>(text)));
}

// prefix:local, or local alone without a prefix.
void appendQualified(std::u16string& buffer, const xmlChar* prefix, const xmlChar* local)
{
    if (prefix) {
        appendUtf16(buffer, prefix);
        buffer += u':';
    }
    appendUtf16(buffer, local);
}

// Text converted into a buffer the thread reuses: an event's only
// allocation is then its BSTR.
template <typename Append>
std::u16string_view converted(Append append)
{
    // The view returned points into this buffer and holds only until the next call on the same
    // thread, so a caller must copy it at once, as Arg does into its BSTR. append must not itself
    // call converted, which would clear the text being built.
    thread_local std::u16string buffer;
    buffer.clear();
    append(buffer);
    return buffer;
}

BSTR newBstr(std::u16string_view text)
{
    return com::SysAllocStringLen(text.data(), com::UINT(text.size()));
}

// A BSTR argument made from UTF-8 or UTF-16 text, freed after the call.
class Arg {
public:
    explicit Arg(std::u16string_view text) : b_(newBstr(text)) {}
    explicit Arg(const xmlChar* text) : Arg(converted([&](std::u16string& out) { appendUtf16(out, text); })) {}
    Arg(const xmlChar* text, int length)
        : Arg(converted([&](std::u16string& out) {
              appendUtf16(out, reinterpret_cast<const char*>(text), std::size_t(length));
          }))
    {
    }
    // A qualified name.
    Arg(const xmlChar* prefix, const xmlChar* local)
        : Arg(converted([&](std::u16string& out) { appendQualified(out, prefix, local); }))
    {
    }
    // Frees whatever b_ holds by then, which is the handler's string if the call put another one
    // in place.
    ~Arg() { com::SysFreeString(b_); }
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    // Handlers take their text as BSTR*, so & on an Arg gives the slot itself, not the address of
    // the Arg. The slot lasts only as long as the Arg, which is why the Args are made inside the
    // lambda that makes the call.
    BSTR* operator&() { return &b_; }

private:
    BSTR b_;
};

// Position source given to the content and error handlers. While ctxt is set the numbers come live
// from libxml2; otherwise the stored pair is given, which is -1 and -1 until Stop is called, and
// so throughout a walk of a DOM tree.
class Locator final : public ComObject<IVBSAXLocator> {
public:
    Locator() : ComObject(IID_IVBSAXLocator) {}

    HRESULT get_columnNumber(int* column) override
    {
        if (!column)
            return E_POINTER;
        *column = ctxt ? xmlSAX2GetColumnNumber(ctxt) : column_;
        return S_OK;
    }
    HRESULT get_lineNumber(int* line) override
    {
        if (!line)
            return E_POINTER;
        *line = ctxt ? xmlSAX2GetLineNumber(ctxt) : line_;
        return S_OK;
    }
    HRESULT get_publicId(BSTR* id) override { return ReturnText(id, u""); }
    HRESULT get_systemId(BSTR* id) override { return ReturnText(id, systemId); }

    // Where the parser stands; after the parse, where it stopped.
    void Stop(int line, int column)
    {
        ctxt = nullptr;
        line_ = line;
        column_ = column;
    }

    // Borrowed from parseBytes, which sets it to null before freeing the context: a handler may
    // hold a reference to the locator past the parse and still ask it for a position.
    xmlParserCtxtPtr ctxt = nullptr;
    std::u16string systemId;

private:
    int line_ = -1;
    int column_ = -1;
};

struct Attribute {
    std::u16string uri, local, qname, value;
};

// One list serves all elements of a parse and is refilled by each start tag, so a handler that
// keeps the pointer sees the attributes of a later element. Slots from count_ on may hold text of
// earlier elements; hence the COM getters check against count_ and not items_.size().
class Attributes final : public ComObject<IVBSAXAttributes>, public AttributeView {
public:
    Attributes() : ComObject(IID_IVBSAXAttributes) {}

    // The list of the next element. The slots and their strings stay
    // allocated from one element to the next.
    void Clear() { count_ = 0; }
    Attribute& Add()
    {
        if (count_ == items_.size())
            items_.emplace_back();
        Attribute& added = items_[count_++];
        added.uri.clear();
        added.local.clear();
        added.qname.clear();
        added.value.clear();
        return added;
    }

    std::size_t Count() const override { return count_; }
    std::u16string_view QName(std::size_t index) const override { return items_[index].qname; }
    std::u16string_view Value(std::size_t index) const override { return items_[index].value; }

    HRESULT get_length(int* length) override
    {
        if (!length)
            return E_POINTER;
        *length = int(count_);
        return S_OK;
    }
    HRESULT getURI(int index, BSTR* uri) override { return field(index, &Attribute::uri, uri); }
    HRESULT getLocalName(int index, BSTR* name) override { return field(index, &Attribute::local, name); }
    HRESULT getQName(int index, BSTR* name) override { return field(index, &Attribute::qname, name); }
    HRESULT getIndexFromName(BSTR uri, BSTR local, int* index) override
    {
        if (!index)
            return E_POINTER;
        *index = find(text(uri), text(local));
        return *index >= 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT getIndexFromQName(BSTR qname, int* index) override
    {
        if (!index)
            return E_POINTER;
        *index = findQ(text(qname));
        return *index >= 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT getType(int index, BSTR* type) override
    {
        if (index < 0 || std::size_t(index) >= count_)
            return E_INVALIDARG;
        return ReturnText(type, u"CDATA");
    }
    HRESULT getTypeFromName(BSTR uri, BSTR local, BSTR* type) override
    {
        // find gives -1 on a miss, which getType turns into E_INVALIDARG; the getValue lookups
        // below rely on the check in field in the same way.
        return getType(find(text(uri), text(local)), type);
    }
    HRESULT getTypeFromQName(BSTR qname, BSTR* type) override { return getType(findQ(text(qname)), type); }
    HRESULT getValue(int index, BSTR* value) override { return field(index, &Attribute::value, value); }
    HRESULT getValueFromName(BSTR uri, BSTR local, BSTR* value) override
    {
        return getValue(find(text(uri), text(local)), value);
    }
    HRESULT getValueFromQName(BSTR qname, BSTR* value) override { return getValue(findQ(text(qname)), value); }

private:
    static std::u16string text(BSTR b) { return b ? std::u16string(b, com::SysStringLen(b)) : std::u16string(); }
    HRESULT field(int index, std::u16string Attribute::*member, BSTR* out)
    {
        if (!out)
            return E_POINTER;
        if (index < 0 || std::size_t(index) >= count_)
            return E_INVALIDARG;
        return ReturnText(out, items_[std::size_t(index)].*member);
    }
    int find(const std::u16string& uri, const std::u16string& local) const
    {
        for (std::size_t i = 0; i < count_; ++i)
            if (items_[i].uri == uri && items_[i].local == local)
                return int(i);
        return -1;
    }
    int findQ(const std::u16string& qname) const
    {
        for (std::size_t i = 0; i < count_; ++i)
            if (items_[i].qname == qname)
                return int(i);
        return -1;
    }

    std::vector<Attribute> items_;
    std::size_t count_ = 0;
};

// The BSTRs of element names, made once per name and parse instead of
// once per tag. A name's strings come from the parser's dictionary and
// keep their addresses, which are the key; the text is compared as well,
// so an address used again for another name never gives a stale one. The
// name arguments are in/out: after a handler replaced or changed one, the
// strings are dropped and made afresh next time. (A replacement may reuse
// the freed string's address, so the text is checked, not only the
// address.)
class ElementNames {
public:
    ElementNames() = default;
    ~ElementNames()
    {
        for (auto& [key, entry] : entries_)
            release(entry);
    }
    ElementNames(const ElementNames&) = delete;
    ElementNames& operator=(const ElementNames&) = delete;

    // call(&uri, &localName, &qName) with the element's names.
    template <typename F>
    HRESULT Pass(const xmlChar* uri, const xmlChar* prefix, const xmlChar* local, F&& call)
    {
        // The start and end tag of an element pass through here with the same names, so both can
        // use one cached entry. With no entry to be had, the names are made for this call alone
        // and freed by the Args.
        Entry* entry = find(uri, prefix, local);
        if (!entry) {
            Arg u(uri), l(local), q(prefix, local);
            return call(&u, &l, &q);
        }
        BSTR given[3] = {entry->names[0], entry->names[1], entry->names[2]};
        const HRESULT hr = call(&given[0], &given[1], &given[2]);
        bool intact = true;
        for (int i = 0; i < 3; ++i) {
            if (given[i] != entry->names[i]) {
                // The handler freed ours; what it gave back is ours to free.
                com::SysFreeString(given[i]);
                // Cleared so that release below does not free a string the handler has already
                // freed; SysFreeString ignores null.
                entry->names[i] = nullptr;
                intact = false;
            } else if (std::u16string_view(given[i], com::SysStringLen(given[i])) != entry->texts[i])
                intact = false;
        }
        if (!intact) {
            release(*entry);
            entries_.erase(Key{uri, prefix, local});
        }
        return hr;
    }

private:
    // Far more names than any real vocabulary; past it names are made per tag.
    static constexpr std::size_t MaxEntries = 4096;

    struct Key {
        const xmlChar* uri;
        const xmlChar* prefix;
        const xmlChar* local;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const
        {
            const std::hash<const void*> hash;
            // The factors keep equal addresses from cancelling out: for a name such as a:a, prefix
            // and local may be one pointer, and a plain XOR of the two hashes would be 0.
            return hash(key.uri) ^ (hash(key.prefix) * 31) ^ (hash(key.local) * 1009);
        }
    };
    struct Entry {
        std::string uri, prefix, local; // the text the names were made from
        std::u16string texts[3];         // uri, local, qualified
        // Owned by ElementNames, not by Entry: there is no destructor here, so an entry can be
        // moved into the map without a double free, but an erase must be preceded by release.
        BSTR names[3];                   // the same as handed out
    };

    static std::string_view text(const xmlChar* name)
    {
        return name ? std::string_view(reinterpret_cast<const char*>(name)) : std::string_view();
    }
    static void release(Entry& entry)
    {
        for (BSTR name : entry.names)
            com::SysFreeString(name);
    }

    Entry* find(const xmlChar* uri, const xmlChar* prefix, const xmlChar* local)
    {
        const Key key{uri, prefix, local};
        if (auto found = entries_.find(key); found != entries_.end()) {
            Entry& entry = found->second;
            if (entry.uri == text(uri) && entry.prefix == text(prefix) && entry.local == text(local))
                return &entry;
            release(entry);
            entries_.erase(found);
        }
        if (entries_.size() >= MaxEntries)
            return nullptr;
        Entry entry{std::string(text(uri)), std::string(text(prefix)), std::string(text(local)), {}, {}};
        appendUtf16(entry.texts[0], uri);
        appendUtf16(entry.texts[1], local);
        appendQualified(entry.texts[2], prefix, local);
        for (int i = 0; i < 3; ++i)
            entry.names[i] = newBstr(entry.texts[i]);
        return &entries_.emplace(key, std::move(entry)).first->second;
    }

    std::unordered_map<Key, Entry, KeyHash> entries_;
};

class SaxReader;

// One parse: where the events go and how it ended.
struct Run {
    SaxReader* reader;
    ErrorCapture* capture;
    TComInterface<Locator> locator;
    TComInterface<Attributes> attributes;
    std::vector<std::vector<std::u16string>> prefixes; // per open element
    // Set only for a parse by libxml2. In walk it stays null, so Fail just records the result and
    // the node loop stops on failure.
    xmlParserCtxtPtr ctxt = nullptr;
    // A handler's failure or exception; errors in the XML go to capture instead, so that
    // parseBytes can tell the two apart.
    HRESULT failure = S_OK;
    bool fatalReported = false;
    ElementNames names;

    // Records the first failure and stops the parser.
    void Fail(HRESULT hr)
    {
        if (win32::SUCCEEDED(failure))
            failure = hr;
        if (ctxt)
            xmlStopParser(ctxt);
    }
    // Calls a handler; its failure or exception stops the parse.
    template <typename F>
    void Call(F&& call)
    {
        // Once a handler has failed no more are called, neither for callbacks libxml2 still makes
        // while it stops nor for the rest of a callback in progress.
        if (win32::FAILED(failure))
            return;
        try {
            const HRESULT hr = call();
            if (win32::FAILED(hr))
                Fail(hr);
        } catch (...) {
            // An exception must not unwind through libxml2's C frames, so it ends here as E_FAIL.
            Fail(E_FAIL);
        }
    }
};

// An attribute of the next element into the list.
void addAttribute(Attributes& list, const xmlChar* uri, const xmlChar* prefix, const xmlChar* local,
                  const char* value, std::size_t valueLength)
{
    Attribute& added = list.Add();
    appendUtf16(added.uri, uri);
    appendUtf16(added.local, local);
    appendQualified(added.qname, prefix, local);
    appendUtf16(added.value, value, valueLength);
}

// An xmlns declaration, listed when namespace-prefixes is on.
void addDeclaration(Attributes& list, const std::u16string& prefix, const std::u16string& uri)
{
    // uri and local stay empty, as Add left them. The prefix a gives the name xmlns:a, and an
    // empty prefix, the default namespace, gives plain xmlns.
    Attribute& added = list.Add();
    added.qname = prefix.empty() ? u"xmlns" : u"xmlns:" + prefix;
    added.value = uri;
}

class SaxReader final : public ComObject<IVBSAXXMLReader> {
public:
    SaxReader() : ComObject(IID_IVBSAXXMLReader) { InitXml(); }

    HRESULT getFeature(BSTR name, VARIANT_BOOL* value) override
    {
        if (!value)
            return E_POINTER;
        bool* flag = feature(name);
        if (!flag)
            return E_INVALIDARG;
        *value = *flag ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return S_OK;
    }
    HRESULT putFeature(BSTR name, VARIANT_BOOL value) override
    {
        bool* flag = feature(name);
        if (!flag)
            return E_INVALIDARG;
        *flag = value != com::VARIANT_FALSE;
        return S_OK;
    }
    HRESULT getProperty(BSTR name, VARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        com::VariantInit(value);
        const std::string property = ToUtf8(name);
        const bool isLexical = named(property, "lexical-handler");
        if (!isLexical && !named(property, "declaration-handler"))
            return E_INVALIDARG;
        IUnknown* handler = isLexical ? static_cast<IUnknown*>(lexical) : static_cast<IUnknown*>(declaration);
        // With no handler set the result is still S_OK, as VT_UNKNOWN holding null. Otherwise the
        // VARIANT carries its own reference, which the caller releases.
        value->vt = com::VT_UNKNOWN;
        value->punkVal = handler;
        if (handler)
            handler->AddRef();
        return S_OK;
    }
    HRESULT putProperty(BSTR name, VARIANT value) override
    {
        const std::string property = ToUtf8(name);
        // VT_EMPTY, VT_NULL and a null object pointer all leave given null, which makes take drop
        // the current handler; other types are refused. A VT_DISPATCH value can be read through
        // punkVal because IDispatch derives from IUnknown and both pointers share the union.
        IUnknown* given = (value.vt == com::VT_UNKNOWN || value.vt == com::VT_DISPATCH) ? value.punkVal : nullptr;
        if (!given && value.vt != com::VT_EMPTY && value.vt != com::VT_NULL && value.vt != com::VT_UNKNOWN
            && value.vt != com::VT_DISPATCH)
            return E_INVALIDARG;
        if (named(property, "lexical-handler"))
            return take(given, IID_IVBSAXLexicalHandler, lexical);
        if (named(property, "declaration-handler"))
            return take(given, IID_IVBSAXDeclHandler, declaration);
        return E_INVALIDARG;
    }
    HRESULT get_entityResolver(IVBSAXEntityResolver** r) override { return give(resolver, r); }
    HRESULT putref_entityResolver(IVBSAXEntityResolver* r) override { return set(resolver, r); }
    HRESULT get_contentHandler(IVBSAXContentHandler** h) override { return give(content, h); }
    HRESULT putref_contentHandler(IVBSAXContentHandler* h) override { return set(content, h); }
    HRESULT get_dtdHandler(IVBSAXDTDHandler** h) override { return give(dtd, h); }
    HRESULT putref_dtdHandler(IVBSAXDTDHandler* h) override { return set(dtd, h); }
    HRESULT get_errorHandler(IVBSAXErrorHandler** h) override { return give(errors, h); }
    HRESULT putref_errorHandler(IVBSAXErrorHandler* h) override { return set(errors, h); }
    HRESULT get_baseURL(BSTR* url) override { return ReturnText(url, baseUrl_); }
    HRESULT put_baseURL(BSTR url) override
    {
        baseUrl_ = FromUtf8(ToUtf8(url));
        return S_OK;
    }
    HRESULT get_secureBaseURL(BSTR* url) override { return ReturnText(url, secureBaseUrl_); }
    HRESULT put_secureBaseURL(BSTR url) override
    {
        secureBaseUrl_ = FromUtf8(ToUtf8(url));
        return S_OK;
    }
    HRESULT parse(VARIANT input) override;
    HRESULT parseURL(BSTR url) override;

    TComInterface<IVBSAXContentHandler> content;
    TComInterface<IVBSAXDTDHandler> dtd;
    TComInterface<IVBSAXErrorHandler> errors;
    TComInterface<IVBSAXEntityResolver> resolver;
    TComInterface<IVBSAXLexicalHandler> lexical;
    TComInterface<IVBSAXDeclHandler> declaration;
    // While true, a DOCTYPE ends the parse, and the two external flags have no effect.
    bool prohibitDtd = true;
    bool externalGeneral = false;
    bool externalParameter = false;
    bool namespaces = true;
    bool namespacePrefixes = false;

private:
    // A feature or property by its short name or its full SAX2 URI.
    static bool named(const std::string& name, const char* shortName)
    {
        // Only the end of a long name is compared: whatever stands before /namespaces, the name is
        // taken as namespaces. The size test asks for at least one character before the slash.
        const std::string tail = std::string("/") + shortName;
        return name == shortName || (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0);
    }

    bool* feature(BSTR name)
    {
        const std::string n = ToUtf8(name);
        if (named(n, "prohibit-dtd"))
            return &prohibitDtd;
        if (named(n, "external-general-entities"))
            return &externalGeneral;
        if (named(n, "external-parameter-entities"))
            return &externalParameter;
        if (named(n, "namespaces"))
            return &namespaces;
        if (named(n, "namespace-prefixes"))
            return &namespacePrefixes;
        return nullptr;
    }
    template <typename I>
    static HRESULT give(const TComInterface<I>& held, I** out)
    {
        if (!out)
            return E_POINTER;
        *out = held;
        if (*out)
            (*out)->AddRef();
        return S_OK;
    }
    template <typename I>
    static HRESULT set(TComInterface<I>& held, I* value)
    {
        held = value;
        return S_OK;
    }
    template <typename I>
    static HRESULT take(IUnknown* given, const IID& iid, TComInterface<I>& held)
    {
        if (!given) {
            held.Release();
            return S_OK;
        }
        // The old handler stays in place if the object lacks the interface, since held is changed
        // only after QueryInterface has succeeded. The caller sees E_INVALIDARG, not
        // E_NOINTERFACE.
        TComInterface<I> typed;
        if (win32::FAILED(given->QueryInterface(iid, reinterpret_cast<void**>(&typed))))
            return E_INVALIDARG;
        held = typed;
        return S_OK;
    }

    HRESULT parseBytes(std::string_view bytes, const std::string& url, const char* encoding);
    HRESULT walk(xmlDocPtr doc);

    std::u16string baseUrl_;
    std::u16string secureBaseUrl_;
};

Run& runOf(void* ctx)
{
    // ctx is the parser context, libxml2's default user data, which the xmlSAX2 functions called
    // from the callbacks need as well. That leaves _private to carry the Run; parseBytes sets it
    // before the read.
    return *static_cast<Run*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

// --- libxml2 SAX2 callbacks ---------------------------------------------------

void onStartDocument(void* ctx)
{
    // libxml2's own function makes the document on which the later DTD callbacks hang their
    // declarations. The handler gets the locator before startDocument, so it can ask for positions
    // from the first event on.
    xmlSAX2StartDocument(ctx);
    Run& run = runOf(ctx);
    if (auto& h = run.reader->content) {
        run.Call([&] { return h->putref_documentLocator(run.locator); });
        run.Call([&] { return h->startDocument(); });
    }
}

void onEndDocument(void* ctx)
{
    xmlSAX2EndDocument(ctx);
    Run& run = runOf(ctx);
    if (auto& h = run.reader->content)
        run.Call([&] { return h->endDocument(); });
}

void onStartElement(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                    const xmlChar** nsList, int nbAttributes, int, const xmlChar** attributes)
{
    Run& run = runOf(ctx);
    auto& h = run.reader->content;
    std::vector<std::u16string> declared;
    run.attributes->Clear();
    for (int i = 0; i < nbNamespaces; ++i) {
        // nsList holds prefix and URI in turn; the prefix is null for a default namespace. The
        // mapping events go out before startElement, so a handler knows the prefixes that the
        // element itself may use.
        const std::u16string p = FromXml(nsList[2 * i]);
        const std::u16string u = FromXml(nsList[2 * i + 1]);
        declared.push_back(p);
        if (h)
            run.Call([&] {
                Arg a(p), b(u);
                return h->startPrefixMapping(&a, &b);
            });
        if (run.reader->namespacePrefixes)
            addDeclaration(*run.attributes, p, u);
    }
    for (int i = 0; i < nbAttributes; ++i) {
        // Five pointers describe an attribute: local name, prefix, URI, start and end of the
        // value. The value has no closing zero, so its length is the difference: a start at byte
        // 10 and an end at 13 give 3.
        const xmlChar** a = attributes + 5 * i;
        addAttribute(*run.attributes, a[2], a[1], a[0], reinterpret_cast<const char*>(a[3]), std::size_t(a[4] - a[3]));
    }
    // Pushed for elements without declarations and without a content handler too, so that the pop
    // in onEndElement finds this element's own list.
    run.prefixes.push_back(std::move(declared));
    if (h)
        run.Call([&] {
            return run.names.Pass(uri, prefix, local, [&](BSTR* u, BSTR* l, BSTR* q) {
                return h->startElement(u, l, q, run.attributes);
            });
        });
}

void onEndElement(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri)
{
    Run& run = runOf(ctx);
    auto& h = run.reader->content;
    if (h)
        run.Call([&] {
            return run.names.Pass(uri, prefix, local, [&](BSTR* u, BSTR* l, BSTR* q) { return h->endElement(u, l, q); });
        });
    if (run.prefixes.empty())
        return;
    const std::vector<std::u16string> declared = std::move(run.prefixes.back());
    run.prefixes.pop_back();
    // Mappings end after the element, in reverse of their declaration: declared a then b, ended b
    // then a.
    if (h)
        for (auto p = declared.rbegin(); p != declared.rend(); ++p)
            run.Call([&] {
                Arg a(*p);
                return h->endPrefixMapping(&a);
            });
}

void onCharacters(void* ctx, const xmlChar* text, int length)
{
    Run& run = runOf(ctx);
    if (auto& h = run.reader->content)
        run.Call([&] {
            // length counts bytes, and the text is not zero-terminated. libxml2 may deliver one
            // run of text in several calls, so a handler must join the pieces.
            Arg t(text, length);
            return h->characters(&t);
        });
}

void onCdata(void* ctx, const xmlChar* text, int length)
{
    Run& run = runOf(ctx);
    if (auto& l = run.reader->lexical)
        run.Call([&] { return l->startCDATA(); });
    // The text goes out as ordinary characters, so a client without a lexical handler gets it too.
    // The lexical handler is looked up again afterwards, since a handler called in between may
    // have replaced it.
    onCharacters(ctx, text, length);
    if (auto& l = run.reader->lexical)
        run.Call([&] { return l->endCDATA(); });
}

void onComment(void* ctx, const xmlChar* text)
{
    Run& run = runOf(ctx);
    if (auto& l = run.reader->lexical)
        run.Call([&] {
            Arg t(text);
            return l->comment(&t);
        });
}

void onPI(void* ctx, const xmlChar* target, const xmlChar* data)
{
    Run& run = runOf(ctx);
    if (auto& h = run.reader->content)
        run.Call([&] {
            Arg t(target), d(data);
            return h->processingInstruction(&t, &d);
        });
}

void onInternalSubset(void* ctx, const xmlChar* name, const xmlChar* publicId, const xmlChar* systemId)
{
    Run& run = runOf(ctx);
    if (run.reader->prohibitDtd) {
        // The check comes before the DTD is recorded or startDTD is sent. The error goes to
        // capture and not to run.failure, so parseBytes treats it as an error of the document: it
        // is passed to fatalError and its code is returned.
        run.capture->Fail(kErrorDtdProhibited, u"DTD is prohibited.");
        xmlStopParser(run.ctxt);
        return;
    }
    xmlSAX2InternalSubset(ctx, name, publicId, systemId);
    if (auto& l = run.reader->lexical)
        run.Call([&] {
            Arg n(name), p(publicId), s(systemId);
            return l->startDTD(&n, &p, &s);
        });
}

void onExternalSubset(void* ctx, const xmlChar* name, const xmlChar* publicId, const xmlChar* systemId)
{
    // When external loading is on, this reads the external subset through these same callbacks, so
    // its declarations arrive before endDTD.
    xmlSAX2ExternalSubset(ctx, name, publicId, systemId);
    Run& run = runOf(ctx);
    if (auto& l = run.reader->lexical)
        run.Call([&] { return l->endDTD(); });
}

void onEntityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                  xmlChar* content)
{
    // Recorded whether or not there is a declaration handler, because the parser looks up entities
    // in this document when it expands references.
    xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
    Run& run = runOf(ctx);
    auto& d = run.reader->declaration;
    if (!d)
        return;
    // A parameter entity p is shown as %p, which keeps it apart from a general entity of the same
    // name. Unparsed entities are left out below, as onUnparsedEntityDecl reports them to the DTD
    // handler.
    const bool parameter = type == XML_INTERNAL_PARAMETER_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY;
    const std::u16string shown = (parameter ? u"%" : u"") + FromXml(name);
    if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY)
        run.Call([&] {
            Arg n(shown), v(content);
            return d->internalEntityDecl(&n, &v);
        });
    else if (type != XML_EXTERNAL_GENERAL_UNPARSED_ENTITY)
        run.Call([&] {
            Arg n(shown), p(publicId), s(systemId);
            return d->externalEntityDecl(&n, &p, &s);
        });
}

void onElementDecl(void* ctx, const xmlChar* name, int type, xmlElementContentPtr content)
{
    xmlSAX2ElementDecl(ctx, name, type, content);
    Run& run = runOf(ctx);
    auto& d = run.reader->declaration;
    if (!d)
        return;
    std::string model;
    if (type == XML_ELEMENT_TYPE_EMPTY)
        model = "EMPTY";
    else if (type == XML_ELEMENT_TYPE_ANY)
        model = "ANY";
    else if (content) {
        char buffer[5000] = {};
        // The final 1 asks for enclosing parentheses. A model too long for the buffer is shortened
        // by libxml2, not written past its end.
        xmlSnprintfElementContent(buffer, sizeof buffer, content, 1);
        model = buffer;
    }
    run.Call([&] {
        Arg n(name), m(FromUtf8(model));
        return d->elementDecl(&n, &m);
    });
}

void onAttributeDecl(void* ctx, const xmlChar* element, const xmlChar* name, int type, int def,
                     const xmlChar* defaultValue, xmlEnumerationPtr tree)
{
    Run& run = runOf(ctx);
    // Indexed by libxml2's attribute type, which starts at 1. The enumeration slot is empty
    // because its type is just the list of values: a and b give (a|b), while a notation type gives
    // NOTATION(a|b).
    static const char16_t* const types[] = {u"",       u"CDATA",   u"ID",       u"IDREF",       u"IDREFS",
                                            u"ENTITY", u"ENTITIES", u"NMTOKEN", u"NMTOKENS", u"", u"NOTATION"};
    std::u16string typeText = type >= 1 && type <= 10 ? types[type] : u"";
    if (type == XML_ATTRIBUTE_ENUMERATION || type == XML_ATTRIBUTE_NOTATION) {
        std::u16string list;
        for (xmlEnumerationPtr e = tree; e; e = e->next)
            list += (list.empty() ? u"" : u"|") + FromXml(e->name);
        typeText += u"(" + list + u")";
    }
    const char16_t* mode = def == XML_ATTRIBUTE_REQUIRED ? u"#REQUIRED"
        : def == XML_ATTRIBUTE_IMPLIED                   ? u"#IMPLIED"
        : def == XML_ATTRIBUTE_FIXED                     ? u"#FIXED"
                                                         : u"";
    const std::u16string defaultText = FromXml(defaultValue);
    // This call takes over tree, so the list of values above must be read first, and it has to run
    // even without a declaration handler or the tree would leak.
    xmlSAX2AttributeDecl(ctx, element, name, type, def, defaultValue, tree);
    if (auto& d = run.reader->declaration)
        run.Call([&] {
            Arg e(element), n(name), t(typeText), m(mode), v(defaultText);
            return d->attributeDecl(&e, &n, &t, &m, &v);
        });
}

void onNotationDecl(void* ctx, const xmlChar* name, const xmlChar* publicId, const xmlChar* systemId)
{
    xmlSAX2NotationDecl(ctx, name, publicId, systemId);
    Run& run = runOf(ctx);
    if (auto& h = run.reader->dtd)
        run.Call([&] {
            Arg n(name), p(publicId), s(systemId);
            return h->notationDecl(&n, &p, &s);
        });
}

void onUnparsedEntityDecl(void* ctx, const xmlChar* name, const xmlChar* publicId, const xmlChar* systemId,
                          const xmlChar* notation)
{
    xmlSAX2UnparsedEntityDecl(ctx, name, publicId, systemId, notation);
    Run& run = runOf(ctx);
    if (auto& h = run.reader->dtd)
        run.Call([&] {
            Arg n(name), p(publicId), s(systemId), o(notation);
            return h->unparsedEntityDecl(&n, &p, &s, &o);
        });
}

// Passes the first fatal error to the error handler.
void reportFatal(Run& run, const ErrorInfo& info)
{
    if (run.fatalReported)
        return;
    run.fatalReported = true;
    if (auto& h = run.reader->errors) {
        // The parse has failed already and its code is settled, so neither the handler's result
        // nor an exception from it changes anything.
        try {
            Arg message(info.reason);
            h->fatalError(run.locator, &message, info.code);
        } catch (...) {
        }
    }
}

void onCharactersText(Run& run, const xmlChar* text)
{
    if (auto& h = run.reader->content)
        run.Call([&] {
            Arg t(text);
            return h->characters(&t);
        });
}

HRESULT SaxReader::parseBytes(std::string_view bytes, const std::string& url, const char* encoding)
{
    if (bytes.size() > std::size_t(INT32_MAX))
        return E_INVALIDARG;
    ErrorCapture capture;
    LocalFileAccess files(!prohibitDtd && (externalGeneral || externalParameter));
    TComInterface<SaxReader> self(this); // handlers may drop the last other reference
    // The values follow the order of Run's fields; walk fills its Run the same way, so a field
    // added in the middle has to be matched in both places.
    Run run{this, &capture, {}, {}, {}, nullptr, S_OK, false, {}};
    run.locator.Attach(new Locator());
    run.attributes.Attach(new Attributes());
    run.locator->systemId = FromUtf8(url);

    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return win32::E_OUTOFMEMORY;
    xmlSAXHandler sax;
    // Fills in libxml2's tree-building callbacks, of which those below are replaced. The others,
    // such as the entity lookup, keep working on the document that the declaration callbacks fill.
    // The replacements for elements, text, comments and PIs add no nodes, so no tree of the
    // content is built.
    xmlSAXVersion(&sax, 2);
    sax.startDocument = onStartDocument;
    sax.endDocument = onEndDocument;
    sax.startElementNs = onStartElement;
    sax.endElementNs = onEndElement;
    sax.characters = onCharacters;
    sax.ignorableWhitespace = onCharacters;
    sax.cdataBlock = onCdata;
    sax.comment = onComment;
    sax.processingInstruction = onPI;
    sax.internalSubset = onInternalSubset;
    sax.externalSubset = onExternalSubset;
    sax.entityDecl = onEntityDecl;
    sax.elementDecl = onElementDecl;
    sax.attributeDecl = onAttributeDecl;
    sax.notationDecl = onNotationDecl;
    sax.unparsedEntityDecl = onUnparsedEntityDecl;
    sax.serror = nullptr;
    *ctxt->sax = sax;
    ctxt->_private = &run;
    run.ctxt = ctxt;
    run.locator->ctxt = ctxt;

    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if (!prohibitDtd)
        options |= XML_PARSE_NOENT;
    if (!prohibitDtd && externalParameter)
        options |= XML_PARSE_DTDLOAD;
    // A BSTR has been converted to UTF-8 by now, so the encoding named in its XML declaration,
    // UTF-16 for instance, no longer fits the bytes and must not be followed.
    if (encoding)
        options |= XML_PARSE_IGNORE_ENC;
    xmlDocPtr skeleton = ReadBytes(ctxt, bytes, url.empty() ? nullptr : url.c_str(), encoding, options);
    const bool wellFormed = ctxt->wellFormed;
    run.locator->ctxt = nullptr;
    run.ctxt = nullptr;
    xmlFreeDoc(skeleton);
    // xmlFreeParserCtxt does not free myDoc, so a document left on the context is freed by hand.
    // xmlFreeDoc accepts null, which covers a read that returned none.
    xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);

    // Tested first, because a stop forced by a handler is not an error of the document and must
    // not be reported to the error handler as one.
    if (win32::FAILED(run.failure))
        return run.failure; // a handler's own failure
    if (capture.Failed() || !wellFormed) {
        ErrorInfo info = capture.First();
        // Covers a parse that ended as not well-formed without a captured error, so that a failing
        // code is returned and the message is not empty.
        if (!info.Failed()) {
            info.code = kErrorNotWellFormed;
            info.reason = u"The document is not well-formed.";
        }
        // The context is gone, so the locator is given the position of the error before the error
        // handler can ask for it.
        run.locator->Stop(info.line, info.linepos);
        reportFatal(run, info);
        return info.code;
    }
    return S_OK;
}

HRESULT SaxReader::parse(VARIANT input)
{
    if (input.vt == com::VT_BSTR)
        return parseBytes(ToUtf8(input.bstrVal), ToUtf8(baseUrl_), "UTF-8");
    // No encoding is passed for bytes, which leaves it to the byte order mark or the XML
    // declaration; only a BSTR has a known one.
    if (input.vt == (com::VT_ARRAY | com::VT_UI1) && input.parray)
        return parseBytes(std::string_view(static_cast<const char*>(input.parray->pvData), input.parray->cElements),
                          ToUtf8(baseUrl_), nullptr);
    if ((input.vt == com::VT_UNKNOWN || input.vt == com::VT_DISPATCH) && input.punkVal) {
        // A DOM document of this library is walked as it stands, without writing it out and
        // parsing again. Other nodes fall through to the stream query.
        if (NodeObject* node = ObjectOf(input.punkVal); node && node->Node()->type == XML_DOCUMENT_NODE)
            return walk(node->OwnTree()->doc);
        TComInterface<com::IStream> stream;
        if (win32::SUCCEEDED(input.punkVal->QueryInterface(com::IID_IStream, reinterpret_cast<void**>(&stream)))) {
            std::string bytes;
            char buffer[65536];
            for (;;) {
                com::ULONG read = 0;
                const HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
                if (win32::FAILED(hr))
                    return hr;
                // Appended before the end is tested, because S_FALSE may come with the last bytes.
                // A stream of 70000 bytes can give 65536, then 4464, and ends on that S_FALSE or
                // on a following read of 0.
                bytes.append(buffer, read);
                if (read == 0 || hr == S_FALSE)
                    break;
            }
            return parseBytes(bytes, ToUtf8(baseUrl_), nullptr);
        }
    }
    return E_INVALIDARG;
}

HRESULT SaxReader::parseURL(BSTR url)
{
    const std::string text = ToUtf8(url);
    const std::string path = LocalPathOf(text.c_str());
    if (path.empty())
        return E_INVALIDARG; // never the network
    std::string bytes;
    try {
        rtl::TFileStream file(rtl::UnicodeString(FromUtf8(path)), rtl::fmOpenRead | rtl::fmShareDenyNone);
        const std::int64_t size = file.Size();
        if (size > INT32_MAX)
            return E_INVALIDARG;
        bytes.resize(std::size_t(size));
        file.ReadBuffer(bytes.data(), int(size));
    } catch (const rtl::Exception&) {
        return E_FAIL;
    }
    // The local path, not the URL as given, becomes the locator's system id and the document's
    // address for the read.
    return parseBytes(bytes, path, nullptr);
}

// The events of a DOM document, from a walk of its tree; its declaration
// PI is not passed on.
HRESULT SaxReader::walk(xmlDocPtr doc)
{
    TComInterface<SaxReader> self(this);
    ErrorCapture capture;
    Run run{this, &capture, {}, {}, {}, nullptr, S_OK, false, {}};
    run.locator.Attach(new Locator());
    run.attributes.Attach(new Attributes());
    auto& h = content;
    // Counterpart of onStartElement for a tree node, with the same order of events: mappings, then
    // the element. It pushes one list onto run.prefixes and end pops one, so the two must stay
    // paired.
    auto start = [&](xmlNodePtr e) {
        std::vector<std::u16string> declared;
        run.attributes->Clear();
        for (xmlNsPtr ns = e->nsDef; ns; ns = ns->next) {
            const std::u16string p = FromXml(ns->prefix), u = FromXml(ns->href);
            declared.push_back(p);
            if (h)
                run.Call([&] {
                    Arg a(p), b(u);
                    return h->startPrefixMapping(&a, &b);
                });
            if (namespacePrefixes)
                addDeclaration(*run.attributes, p, u);
        }
        for (xmlAttrPtr a = e->properties; a; a = a->next) {
            // xmlNodeGetContent returns a new string with the content of the attribute's child
            // nodes joined; addAttribute copies it, so it can be freed right after.
            xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
            const char* text = value ? reinterpret_cast<const char*>(value) : "";
            addAttribute(*run.attributes, a->ns ? a->ns->href : nullptr, a->ns ? a->ns->prefix : nullptr, a->name,
                         text, std::strlen(text));
            xmlFree(value);
        }
        run.prefixes.push_back(std::move(declared));
        if (h)
            run.Call([&] {
                // Names in a tree need not come from one dictionary, so equal names at different
                // addresses get an entry each; the limit in ElementNames bounds their number.
                return run.names.Pass(e->ns ? e->ns->href : nullptr, e->ns ? e->ns->prefix : nullptr, e->name,
                                      [&](BSTR* u, BSTR* l, BSTR* q) { return h->startElement(u, l, q, run.attributes); });
            });
    };
    auto end = [&](xmlNodePtr e) {
        if (h)
            run.Call([&] {
                return run.names.Pass(e->ns ? e->ns->href : nullptr, e->ns ? e->ns->prefix : nullptr, e->name,
                                      [&](BSTR* u, BSTR* l, BSTR* q) { return h->endElement(u, l, q); });
            });
        const std::vector<std::u16string> declared = std::move(run.prefixes.back());
        run.prefixes.pop_back();
        if (h)
            for (auto p = declared.rbegin(); p != declared.rend(); ++p)
                run.Call([&] {
                    Arg a(*p);
                    return h->endPrefixMapping(&a);
                });
    };
    if (h) {
        run.Call([&] { return h->putref_documentLocator(run.locator); });
        run.Call([&] { return h->startDocument(); });
    }
    xmlNodePtr root = reinterpret_cast<xmlNodePtr>(doc);
    // Walks without recursion, so deep nesting costs no stack. For an element a holding an empty b
    // and then the text t: start a, start b, end b, text t; t has no next node, so the climb below
    // ends a, and with nothing after a the walk finishes.
    for (xmlNodePtr node = root->children; node && win32::SUCCEEDED(run.failure);) {
        switch (node->type) {
        case XML_ELEMENT_NODE:
            start(node);
            if (node->children) {
                node = node->children;
                continue;
            }
            // No child will climb back to this element, so it is ended here.
            end(node);
            break;
        case XML_TEXT_NODE:
            onCharactersText(run, node->content);
            break;
        case XML_CDATA_SECTION_NODE:
            if (lexical)
                run.Call([&] { return lexical->startCDATA(); });
            onCharactersText(run, node->content);
            if (lexical)
                run.Call([&] { return lexical->endCDATA(); });
            break;
        case XML_COMMENT_NODE:
            if (lexical)
                run.Call([&] {
                    Arg t(node->content);
                    return lexical->comment(&t);
                });
            break;
        case XML_PI_NODE:
            // The XML declaration stands in the tree as a PI named xml directly under the
            // document; the parent test limits the exception to that level.
            if (h && !(node->parent == root && xmlStrEqual(node->name, BAD_CAST "xml")))
                run.Call([&] {
                    Arg t(node->name), d(node->content);
                    return h->processingInstruction(&t, &d);
                });
            break;
        // DTD and entity reference nodes give no events, so the DTD and declaration handlers are
        // not called in a walk.
        default:
            break;
        }
        // Ends each ancestor whose last child is done. The document node is not an element, so the
        // climb stops below it.
        while (!node->next && node->parent != root) {
            node = node->parent;
            end(node);
        }
        node = node->next;
    }
    // After a failure Call does nothing, so endDocument is sent only for a complete walk.
    if (h)
        run.Call([&] { return h->endDocument(); });
    return run.failure;
}

} // namespace

IVBSAXXMLReader* NewSaxReader()
{
    return new SaxReader();
}

} // namespace msxml::detail
