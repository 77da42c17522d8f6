// Hostile documents: entity expansion, depth, DTDs, external entities.
#include "ListeningSocket.h"
#include "XmlTestSupport.h"
#include "testsupport/TempFolder.h"

#include <string>

using namespace xmltest;

namespace {

std::u16string Repeat(std::u16string_view text, int times)
{
    std::u16string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

} // namespace

// Each document is well-formed and small to write out, so a refusal can only come from a limit on
// expansion or depth.
TEST(XmlSecurity, ExpansionAndDepthFailAsParseErrors)
{
    // Every level holds ten references to the level below: lol1 is 10 copies of lol, lol2 is 100,
    // and lol9 would be 10^9 copies, or 3 billion characters.
    std::u16string laughs = u"<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    laughs += u"<!ENTITY lol1 \"" + Repeat(u"&lol;", 10) + u"\">";
    for (int i = 2; i <= 9; ++i)
        laughs += u"<!ENTITY lol" + std::u16string(1, char16_t(u'0' + i)) + u" \""
            + Repeat(u"&lol" + std::u16string(1, char16_t(u'0' + i - 1)) + u";", 10) + u"\">";
    laughs += u"]><lolz>&lol9;</lolz>";

    // One level of entity is enough here: 150 references to 100000 characters make 15 million,
    // which a check on entity nesting alone would not notice.
    std::u16string quadratic = u"<!DOCTYPE q [<!ENTITY a \"" + Repeat(u"a", 100000) + u"\">]><q>"
        + Repeat(u"&a;", 150) + u"</q>";
    // 10000 nested elements with matching end tags and no DTD, so only the depth can be at fault.
    std::u16string deep = Repeat(u"<d>", 10000) + Repeat(u"</d>", 10000);

    // Pointers keep the initializer list from copying these long strings.
    for (std::u16string* hostile : {&laughs, &quadratic, &deep}) {
        auto doc = NewDocument();
        // DTDs are allowed first; otherwise the two entity documents would be refused for their
        // DOCTYPE and the limits would go untested.
        AllowDtd(doc);
        EXPECT_FALSE(LoadXml(doc, *hostile));
        EXPECT_NE(ErrorCode(doc), 0);
        EXPECT_FALSE(Reason(doc).empty());
        TComInterface<IXMLDOMElement> root;
        // A refused load must leave no partial tree behind: without a root element the getter
        // answers S_FALSE.
        EXPECT_EQ(doc->get_documentElement(&root), win32::S_FALSE);
    }
}

// libxml2 compares each attribute of an element with all before it, so an
// element may have only so many; namespace declarations count among them.
// Far past the limit, the start tag is refused before it is read whole.
TEST(XmlSecurity, AnElementWithTooManyAttributesIsAParseError)
{
    // The limit is read from a document rather than written here, so the cases stay on its edge
    // when the value changes.
    const int limit = MaxElementAttributes();
    ASSERT_GT(limit, 0);
    struct Case {
        const char* what;
        std::u16string text;
        bool loads;
    };
    // Both kinds of attribute are tried just past the limit and at twenty times it, because the
    // two distances are found in different ways but must give the same error.
    const Case cases[] = {
        {"at the limit", ElementWithAttributes(u"a", limit), true},
        {"one past", ElementWithAttributes(u"a", limit + 1), false},
        {"declarations one past", ElementWithAttributes(u"xmlns:p", limit + 1), false},
        {"far past", ElementWithAttributes(u"a", 20 * limit), false},
        {"declarations far past", ElementWithAttributes(u"xmlns:p", 20 * limit), false},
    };
    // The declarations in force around an element are not its own.
    std::u16string nested = ElementWithAttributes(u"xmlns:p", limit);
    // The helper's text ends in "/>". Those two characters are replaced by ">", a child and the
    // end tag, so the outer element holds exactly limit declarations and the child two attributes
    // of its own. Were inherited declarations counted, the child would come to limit + 2 and the
    // load would fail.
    nested.replace(nested.size() - 2, 2, u"><b xmlns:q='u' c='1'/></a>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = NewDocument();
        EXPECT_EQ(LoadXml(doc, c.text), c.loads) << Utf8(Reason(doc));
        if (!c.loads) {
            // The code and the property's name in the reason are both checked, so that some other
            // parse error cannot pass for this one.
            EXPECT_EQ(ErrorCode(doc), LONG(0xC00CE9F4));
            EXPECT_NE(Reason(doc).find(u"MaxElementAttributes"), std::u16string::npos) << Utf8(Reason(doc));
        }
    }
    auto doc = NewDocument();
    EXPECT_TRUE(LoadXml(doc, nested)) << Utf8(Reason(doc));
    // The error names the start tag's line, whichever way it was found.
    for (int count : {limit + 1, 20 * limit}) {
        auto far = NewDocument();
        EXPECT_FALSE(LoadXml(far, u"<r>\n\n" + ElementWithAttributes(u"a", count) + u"</r>"));
        TComInterface<IXMLDOMParseError> error;
        ASSERT_EQ(far->get_parseError(&error), win32::S_OK);
        LONG line = 0;
        error->get_line(&line);
        EXPECT_EQ(line, 3) << count;
    }
}

TEST(XmlSecurity, DoctypeOnlyWhenAllowed)
{
    // The entity is internal and harmless, so the DOCTYPE itself is the only ground for refusal.
    const std::u16string_view withDtd = u"<!DOCTYPE a [<!ENTITY e \"expanded\">]><a>&e;</a>";
    auto doc = NewDocument();
    // Nothing has been set on this document yet: prohibiting DTDs is the default.
    EXPECT_FALSE(LoadXml(doc, withDtd));
    EXPECT_EQ(Reason(doc), u"DTD is prohibited.");

    // The same document is used again, which also shows that a refused load does not spoil the
    // next one.
    AllowDtd(doc);
    ASSERT_TRUE(LoadXml(doc, withDtd));
    TComInterface<IXMLDOMElement> root;
    doc->get_documentElement(&root);
    // The root's text is the entity's value, so the declaration was not merely tolerated but used.
    EXPECT_EQ(TextOf(root), u"expanded");
    TComInterface<IXMLDOMDocumentType> type;
    EXPECT_EQ(doc->get_doctype(&type), win32::S_OK);
}

TEST(XmlSecurity, ExternalEntitiesOnlyLocalAndOnlyWhenAsked)
{
    testsupport::TempFolder folder("xxe");
    const auto secret = folder.File("secret.txt", "local secret");
    const std::u16string local = u"<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + rtl::detail::utf8ToUtf16(secret.string())
        + u"\">]><a>&x;</a>";
    const std::u16string passwd = u"<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>";

    // DTDs are allowed but resolveExternals is left at its default, so this part tests that
    // default.
    auto doc = NewDocument();
    AllowDtd(doc);
    for (const std::u16string* text : {&local, &passwd}) {
        // The result is ignored on purpose: the load may fail or leave the entity out, as long as
        // the file's content does not show up.
        LoadXml(doc, *text);
        EXPECT_EQ(XmlOf(doc).find(u"secret"), std::u16string::npos);
        // The password file normally starts with the root account's entry, so "root:" would give
        // its content away.
        EXPECT_EQ(XmlOf(doc).find(u"root:"), std::u16string::npos);
    }

    // From here on only this switch differs, so the text found below must come from it.
    ASSERT_EQ(doc->put_resolveExternals(com::VARIANT_TRUE), win32::S_OK);
    ASSERT_TRUE(LoadXml(doc, local)) << Utf8(Reason(doc));
    TComInterface<IXMLDOMElement> root;
    doc->get_documentElement(&root);
    EXPECT_EQ(TextOf(root), u"local secret");
}

TEST(XmlSecurity, NetworkEntitiesNeverConnect)
{
    ListeningSocket server;
    // Without a real port the URL would lead nowhere, and the checks for no contact would pass
    // without proving anything.
    ASSERT_NE(server.Port(), 0);
    const std::u16string url = u"http://127.0.0.1:" + rtl::detail::utf8ToUtf16(std::to_string(server.Port())) + u"/x";
    // Three ways to make a parser fetch something: a general entity used in the content, the
    // external DTD subset, and a parameter entity expanded inside the internal subset.
    const std::u16string documents[] = {
        u"<!DOCTYPE a [<!ENTITY x SYSTEM \"" + url + u"\">]><a>&x;</a>",
        u"<!DOCTYPE a SYSTEM \"" + url + u"\"><a/>",
        u"<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + url + u"\"> %p;]><a/>",
    };
    auto doc = NewDocument();
    AllowDtd(doc);
    // External entities are switched on, so a missing connection shows that network addresses are
    // refused even then.
    doc->put_resolveExternals(com::VARIANT_TRUE);
    for (const std::u16string& text : documents) {
        LoadXml(doc, text);
        // Checked after each document, so that a failure names the one that connected.
        EXPECT_FALSE(server.WasContacted()) << Utf8(text);
    }
    VARIANT_BOOL ok = com::VARIANT_TRUE;
    com::TOleVariant source;
    source.vt = com::VT_BSTR;
    source.bstrVal = com::SysAllocStringLen(url.data(), com::UINT(url.size()));
    // The URL is now the document's own source instead of something a DTD refers to; load must
    // fail without connecting either.
    EXPECT_EQ(doc->load(source, &ok), win32::S_FALSE);
    EXPECT_FALSE(server.WasContacted());
}

TEST(XmlSecurity, StylesheetDocumentFunctionOnlyWhenTheStylesheetAllowsIt)
{
    testsupport::TempFolder folder("xslt");
    const auto other = folder.File("other.xml", "<o>outside</o>");
    // The brackets are literal output around the value, so a successful run yields exactly
    // "[outside]".
    const std::u16string sheetText =
        u"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        u"<xsl:output method=\"text\"/><xsl:template match=\"/\">[<xsl:value-of select=\"document('"
        + rtl::detail::utf8ToUtf16(other.string()) + u"')/o\"/>]</xsl:template></xsl:stylesheet>";
    auto doc = NewDocument();
    auto sheet = NewDocument();
    ASSERT_TRUE(LoadXml(doc, u"<a/>"));
    ASSERT_TRUE(LoadXml(sheet, sheetText));

    BSTR result = nullptr;
    // The return value is not checked, since a refused document() may fail the transform or just
    // give nothing; only the other file's text must be absent.
    doc->transformNode(sheet, &result);
    EXPECT_EQ(Take(result).find(u"outside"), std::u16string::npos);

    // Allowed on the data document, it opens nothing to the stylesheet.
    ASSERT_EQ(doc->setProperty(Bstr(u"AllowDocumentFunction"), BoolVariant(true)), win32::S_OK);
    doc->transformNode(sheet, &result);
    EXPECT_EQ(Take(result).find(u"outside"), std::u16string::npos);

    // Taken back from the data document, so that the success below rests on the stylesheet's
    // permission alone.
    ASSERT_EQ(doc->setProperty(Bstr(u"AllowDocumentFunction"), BoolVariant(false)), win32::S_OK);
    ASSERT_EQ(sheet->setProperty(Bstr(u"AllowDocumentFunction"), BoolVariant(true)), win32::S_OK);
    ASSERT_EQ(doc->transformNode(sheet, &result), win32::S_OK);
    EXPECT_EQ(Take(result), u"[outside]");
}
