/*
 * Drives the DOM document through its COM interfaces: loading and parse errors, saving, tree
 * edits, typed values, XPath, schemas, XSLT and enumeration. A test loads literal XML into
 * documents of its own, makes its calls, and compares the HRESULTs and the serialized text with
 * expected values. Root, Text and Node shorten the calls; the two VARIANT helpers only borrow what
 * they are given. Interface pointers that are used twice as an out parameter are released in
 * between.
 */
#include "XmlTestSupport.h"
#include "testsupport/TempFolder.h"

#include <fstream>
#include <set>
#include <sstream>

using namespace xmltest;

namespace {

// The HRESULT is dropped, so a document without a root element is noticed only when the caller
// uses the pointer.
TComInterface<IXMLDOMElement> Root(IXMLDOMDocument* doc)
{
    TComInterface<IXMLDOMElement> root;
    doc->get_documentElement(&root);
    return root;
}

// Binary mode keeps line ends and non-ASCII bytes exactly as saved. A file that cannot be opened
// reads as an empty string and fails the comparison.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Stores the pointer without copying the text, so the BSTR must outlive the VARIANT. A temporary
// Bstr inside the same call expression lives long enough.
VARIANT Text(BSTR text)
{
    VARIANT v{};
    v.vt = com::VT_BSTR;
    v.bstrVal = text;
    return v;
}

// Takes no reference of its own: the caller's pointer has to keep the object alive during the
// call.
VARIANT Node(IUnknown* node)
{
    VARIANT v{};
    v.vt = com::VT_UNKNOWN;
    v.punkVal = node;
    return v;
}

} // namespace

TEST(DomDocument, OnlyThe60ClassesExist)
{
    void* object = nullptr;
    for (const CLSID& missing : {CLSID_msDOMDocument, CLSID_msDOMDocument26, CLSID_msDOMDocument30, CLSID_DOMDocument40})
        EXPECT_EQ(CreateMsxmlObject(missing, IID_IXMLDOMDocument, &object), HRESULT(0x80040154));
    auto doc = NewDocument();
    // A document that has loaded nothing yet already reports state 4.
    LONG state = 0;
    EXPECT_EQ(doc->get_readyState(&state), win32::S_OK);
    EXPECT_EQ(state, 4);
}

TEST(DomDocument, ParseErrorFields)
{
    auto doc = NewDocument();
    // The end tag on the second line does not match, which gives the fields below a known line and
    // source text.
    EXPECT_FALSE(LoadXml(doc, u"<a>\n  <b></c>\n</a>"));
    TComInterface<IXMLDOMParseError> error;
    ASSERT_EQ(doc->get_parseError(&error), win32::S_OK);
    LONG code = 0, line = 0, linepos = 0, filepos = 0;
    BSTR reason = nullptr, src = nullptr;
    EXPECT_EQ(error->get_errorCode(&code), win32::S_OK);
    // Codes are built on 0xC00C0000, so they are negative as signed 32-bit numbers.
    EXPECT_LT(code, 0);
    error->get_line(&line);
    error->get_linepos(&linepos);
    error->get_filepos(&filepos);
    error->get_reason(&reason);
    error->get_srcText(&src);
    EXPECT_EQ(line, 2);
    EXPECT_GT(linepos, 0);
    // The first line, "<a>\n", takes 4 bytes, so an offset beyond 4 lies on the second line.
    EXPECT_GT(filepos, 4);
    EXPECT_NE(Take(reason).find(u"mismatch"), std::u16string::npos);
    // The whole line with its indentation, but without the line break.
    EXPECT_EQ(Take(src), u"  <b></c>");

    // A good load clears it.
    ASSERT_TRUE(LoadXml(doc, u"<a/>"));
    error.Release();
    doc->get_parseError(&error);
    // S_FALSE together with code 0 is how the object says that there is no error.
    EXPECT_EQ(error->get_errorCode(&code), win32::S_FALSE);
    EXPECT_EQ(code, 0);

    // No text at all, an element left open, two root elements, and text without a root.
    for (std::u16string_view bad : {u"", u"<a>", u"<a></a><b/>", u"text"})
        EXPECT_FALSE(LoadXml(doc, bad)) << Utf8(std::u16string(bad));
}

TEST(DomDocument, WhiteSpaceKeptOnlyWhenAsked)
{
    // The blanks before <b> and between </b> and <c> may go. Those around the x share a node with
    // it, and those around <d/> are under xml:space="preserve", so both stay in either case.
    const std::u16string_view text = u"<a> <b> x </b>\n <c xml:space=\"preserve\"> <d/> </c></a>";
    const struct {
        bool preserve;
        std::u16string_view xml;
    } cases[] = {
        {false, u"<a><b> x </b><c xml:space=\"preserve\"> <d/> </c></a>"},
        {true, u"<a> <b> x </b>\n <c xml:space=\"preserve\"> <d/> </c></a>"},
    };
    for (const auto& c : cases) {
        auto doc = NewDocument();
        // Set before loading, since blank nodes are dropped during the load and a later change
        // could not bring them back.
        doc->put_preserveWhiteSpace(c.preserve ? com::VARIANT_TRUE : com::VARIANT_FALSE);
        ASSERT_TRUE(LoadXml(doc, text));
        EXPECT_EQ(XmlOf(Root(doc)), c.xml);
    }
}

TEST(DomDocument, DeclarationStaysAndNamesTheSavedEncoding)
{
    testsupport::TempFolder folder("decl");
    auto doc = NewDocument();
    // The text comes in as UTF-16, so the declared encoding does not limit it: the euro sign loads
    // although Latin-1 has no such character.
    ASSERT_TRUE(LoadXml(doc, u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\u00e9\u20ac</a>"));
    TComInterface<IXMLDOMNode> first;
    // The declaration is kept as a node, ahead of the root element.
    doc->get_firstChild(&first);
    DOMNodeType type = NODE_INVALID;
    first->get_nodeType(&type);
    EXPECT_EQ(type, NODE_PROCESSING_INSTRUCTION);
    BSTR name = nullptr;
    first->get_nodeName(&name);
    EXPECT_EQ(Take(name), u"xml");
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the declaration.
    EXPECT_EQ(XmlOf(doc).rfind(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0), 0u);

    const std::u16string path = folder.Wide(u"out.xml");
    Bstr target(path);
    ASSERT_EQ(doc->save(Text(target)), win32::S_OK);
    // Latin-1 bytes, with a character reference for what Latin-1 lacks.
    EXPECT_EQ(ReadFile(folder.path("out.xml")),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xe9&#8364;</a>\n");

    auto back = NewDocument();
    VARIANT_BOOL ok = com::VARIANT_FALSE;
    // Now the bytes have to be decoded by the encoding they declare, and the reference turned back
    // into the euro sign.
    ASSERT_EQ(back->load(Text(target), &ok), win32::S_OK);
    EXPECT_EQ(TextOf(Root(back)), u"\u00e9\u20ac");

    // Without a declaration: UTF-8 and none written.
    ASSERT_TRUE(LoadXml(doc, u"<a>\u00e9</a>"));
    ASSERT_EQ(doc->save(Text(target)), win32::S_OK);
    EXPECT_EQ(ReadFile(folder.path("out.xml")), "<a>\xc3\xa9</a>\n");
}

// COM lets clients compare objects by their IUnknown pointer, so a node reached by navigation and
// the same node found by XPath must give the same one.
TEST(DomDocument, NodesKeepTheirIdentity)
{
    auto doc = NewDocument();
    ASSERT_TRUE(LoadXml(doc, u"<a><b/></a>"));
    TComInterface<IXMLDOMNode> first, again;
    Root(doc)->get_firstChild(&first);
    // again is only a holder here: it receives an IUnknown pointer and is used for nothing but the
    // comparison.
    Select(doc, u"/a/b")->QueryInterface(com::IID_IUnknown, reinterpret_cast<void**>(&again));
    TComInterface<IUnknown> firstUnknown;
    first->QueryInterface(com::IID_IUnknown, reinterpret_cast<void**>(&firstUnknown));
    EXPECT_EQ(static_cast<IUnknown*>(firstUnknown), static_cast<IUnknown*>(again));

    TComInterface<IXMLDOMNode> none;
    // A missing child is S_FALSE with a null pointer, not a failure.
    EXPECT_EQ(first->get_firstChild(&none), win32::S_FALSE);
    EXPECT_FALSE(none);
}

TEST(DomDocument, InsertBeforeChecksItsReference)
{
    auto doc = NewDocument();
    // The comment after the root is not part of the root's own serialization, so the texts
    // compared below end at </a>.
    ASSERT_TRUE(LoadXml(doc, u"<a><b/><c/></a><!--end-->"));
    auto root = Root(doc);
    auto b = Select(doc, u"/a/b");
    auto c = Select(doc, u"/a/c");
    TComInterface<IXMLDOMElement> d;
    // A created element belongs to the document but has no parent until it is inserted.
    doc->createElement(Bstr(u"d"), &d);

    // A reference that is no child of this node moves nothing.
    EXPECT_EQ(b->insertBefore(d, Node(c), nullptr), win32::E_INVALIDARG);
    EXPECT_EQ(XmlOf(root), u"<a><b/><c/></a>");

    TComInterface<IXMLDOMNode> inserted;
    ASSERT_EQ(root->insertBefore(d, Node(c), &inserted), win32::S_OK);
    EXPECT_EQ(XmlOf(root), u"<a><b/><d/><c/></a>");
    // Moving an existing child, and refusing cycles and a second root.
    ASSERT_EQ(root->insertBefore(c, Node(b), nullptr), win32::S_OK);
    EXPECT_EQ(XmlOf(root), u"<a><c/><b/><d/></a>");
    // b lies inside root, so taking root as its child would make a cycle.
    EXPECT_EQ(b->appendChild(root, nullptr), win32::E_FAIL);
    TComInterface<IXMLDOMElement> second;
    doc->createElement(Bstr(u"second"), &second);
    EXPECT_EQ(doc->appendChild(second, nullptr), win32::E_FAIL);

    TComInterface<IXMLDOMNode> removed;
    ASSERT_EQ(root->removeChild(c, &removed), win32::S_OK);
    // The new node comes first and the old one second. Without c the children are b, d; c takes
    // b's place, which gives c, d.
    ASSERT_EQ(root->replaceChild(removed, b, nullptr), win32::S_OK);
    EXPECT_EQ(XmlOf(root), u"<a><c/><d/></a>");
    // b is out of the tree but alive while held.
    EXPECT_EQ(XmlOf(b), u"<b/>");
}

TEST(DomDocument, CloneAttributesAndFragments)
{
    auto doc = NewDocument();
    ASSERT_TRUE(LoadXml(doc, u"<a x=\"1\"><b>t</b></a>"));
    auto root = Root(doc);
    TComInterface<IXMLDOMNode> shallow, deep;
    // A shallow clone keeps the attributes and drops the children; a deep one copies both.
    ASSERT_EQ(root->cloneNode(com::VARIANT_FALSE, &shallow), win32::S_OK);
    ASSERT_EQ(root->cloneNode(com::VARIANT_TRUE, &deep), win32::S_OK);
    EXPECT_EQ(XmlOf(shallow), u"<a x=\"1\"/>");
    EXPECT_EQ(XmlOf(deep), u"<a x=\"1\"><b>t</b></a>");
    TComInterface<IXMLDOMNode> parent;
    // A clone starts outside the tree, even though its source has a parent.
    EXPECT_EQ(deep->get_parentNode(&parent), win32::S_FALSE);

    // Replacing an attribute hands back the old one.
    com::TOleVariant value;
    // A missing attribute gives S_FALSE and VT_NULL, which tells it apart from one with an empty
    // value.
    EXPECT_EQ(root->getAttribute(Bstr(u"missing"), &value), win32::S_FALSE);
    EXPECT_EQ(value.vt, com::VT_NULL);
    TComInterface<IXMLDOMAttribute> attribute, old;
    doc->createAttribute(Bstr(u"x"), &attribute);
    // The value is set as plain text; the escapes appear only when the element is serialized.
    attribute->put_text(Bstr(u"2 & <3>"));
    ASSERT_EQ(root->setAttributeNode(attribute, &old), win32::S_OK);
    ASSERT_TRUE(old);
    EXPECT_EQ(TextOf(old), u"1");
    EXPECT_EQ(XmlOf(root), u"<a x=\"2 &amp; &lt;3&gt;\"><b>t</b></a>");
    TComInterface<IXMLDOMNamedNodeMap> attributes;
    root->get_attributes(&attributes);
    LONG length = 0;
    attributes->get_length(&length);
    // Still 1, because the new x took the place of the old one instead of standing beside it.
    EXPECT_EQ(length, 1);

    TComInterface<IXMLDOMDocumentFragment> fragment;
    doc->createDocumentFragment(&fragment);
    TComInterface<IXMLDOMElement> p, q;
    doc->createElement(Bstr(u"p"), &p);
    doc->createElement(Bstr(u"q"), &q);
    // Appending a fragment moves its children p and q in order; the fragment itself never shows up
    // in the result.
    fragment->appendChild(p, nullptr);
    fragment->appendChild(q, nullptr);
    ASSERT_EQ(root->appendChild(fragment, nullptr), win32::S_OK);
    EXPECT_EQ(XmlOf(root), u"<a x=\"2 &amp; &lt;3&gt;\"><b>t</b><p/><q/></a>");
}

TEST(DomDocument, CharacterDataSplitAndNormalize)
{
    auto doc = NewDocument();
    ASSERT_TRUE(LoadXml(doc, u"<a>h\u00e9llo \U0001F600 world</a>"));
    auto root = Root(doc);
    TComInterface<IXMLDOMNode> first;
    root->get_firstChild(&first);
    TComInterface<IXMLDOMText> text;
    ASSERT_EQ(first->QueryInterface(IID_IXMLDOMText, reinterpret_cast<void**>(&text)), win32::S_OK);
    LONG length = 0;
    text->get_length(&length);
    EXPECT_EQ(length, 14); // UTF-16 units: the emoji counts two

    BSTR part = nullptr;
    ASSERT_EQ(text->substringData(1, 4, &part), win32::S_OK);
    EXPECT_EQ(Take(part), u"\u00e9llo");
    // Offset 15 is past the end of the 14 units, and a negative offset is refused in the same way.
    EXPECT_EQ(text->substringData(15, 1, &part), win32::E_INVALIDARG);
    EXPECT_EQ(text->substringData(-1, 1, &part), win32::E_INVALIDARG);
    ASSERT_EQ(text->replaceData(0, 1, Bstr(u"H")), win32::S_OK);
    ASSERT_EQ(text->appendData(Bstr(u"!")), win32::S_OK);
    // Units 5 to 7 are the first space and both halves of the emoji. The second space remains, so
    // one is left between the words.
    ASSERT_EQ(text->deleteData(5, 3), win32::S_OK);
    EXPECT_EQ(TextOf(text), u"H\u00e9llo world!");

    TComInterface<IXMLDOMText> rest;
    // The original node keeps the first 5 units, and the rest becomes a new sibling right after
    // it.
    ASSERT_EQ(text->splitText(5, &rest), win32::S_OK);
    EXPECT_EQ(TextOf(text), u"H\u00e9llo");
    EXPECT_EQ(TextOf(rest), u" world!");
    TComInterface<IXMLDOMNodeList> children;
    // The list is live: the same object counts 2 after the split and 1 after normalize.
    root->get_childNodes(&children);
    children->get_length(&length);
    EXPECT_EQ(length, 2);

    TComInterface<IXMLDOMText> empty;
    // Gives normalize an empty node to remove, besides the two neighbours it has to join.
    doc->createTextNode(Bstr(u""), &empty);
    root->appendChild(empty, nullptr);
    ASSERT_EQ(root->normalize(), win32::S_OK);
    children->get_length(&length);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(TextOf(root), u"H\u00e9llo world!");
    // The split-off node left the tree but stays usable.
    EXPECT_EQ(TextOf(rest), u" world!");
}

TEST(DomDocument, XPathWithNamespaces)
{
    auto doc = NewDocument();
    // The i elements without a prefix are in urn:one through the default namespace. XPath 1.0
    // takes an unprefixed name as one in no namespace, so the queries need prefixes of their own.
    ASSERT_TRUE(LoadXml(doc, u"<r xmlns=\"urn:one\" xmlns:t=\"urn:two\"><i n=\"1\"/><t:i n=\"2\"/><i n=\"3\"/></r>"));
    com::TOleVariant namespaces;
    namespaces.vt = com::VT_BSTR;
    // The prefixes differ from the document's on purpose, as only the URIs have to match. Both
    // kinds of quotes are used.
    namespaces.bstrVal = com::SysAllocString(u"xmlns:o='urn:one' xmlns:x=\"urn:two\"");
    ASSERT_EQ(doc->setProperty(Bstr(u"SelectionNamespaces"), namespaces), win32::S_OK);

    TComInterface<IXMLDOMNodeList> list;
    ASSERT_EQ(doc->selectNodes(Bstr(u"/o:r/o:i/@n"), &list), win32::S_OK);
    LONG length = 0;
    list->get_length(&length);
    // The i elements with n 1 and 3; the one with n 2 is in urn:two.
    EXPECT_EQ(length, 2);
    EXPECT_EQ(TextOf(Select(doc, u"//x:i")), u"");
    EXPECT_EQ(XmlOf(Select(doc, u"//x:i/@n")), u"n=\"2\"");

    TComInterface<IXMLDOMNode> none;
    // A valid query without a match gives S_FALSE, while the broken expression below gives E_FAIL.
    EXPECT_EQ(doc->selectSingleNode(Bstr(u"//nothing"), &none), win32::S_FALSE);
    EXPECT_EQ(doc->selectSingleNode(Bstr(u"//o:i[@n='9']"), &none), win32::S_FALSE);
    EXPECT_EQ(doc->selectSingleNode(Bstr(u"//["), &none), win32::E_FAIL);
    EXPECT_EQ(doc->setProperty(Bstr(u"SelectionLanguage"), Text(Bstr(u"XSLPattern"))), win32::E_FAIL);
}

// The type set on an element decides how its text turns into a VARIANT and back.
TEST(DomDocument, TypedValues)
{
    auto doc = NewDocument();
    ASSERT_TRUE(LoadXml(doc, u"<a/>"));
    auto root = Root(doc);
    EXPECT_EQ(root->put_dataType(Bstr(u"dateTime.tz")), win32::E_INVALIDARG);

    ASSERT_EQ(root->put_dataType(Bstr(u"bin.base64")), win32::S_OK);
    // The bounds 0 and 3 are inclusive, so the array has four bytes: 250, 251, 252 and 253.
    rtl::Variant bytes = rtl::VarArrayCreate({0, 3}, rtl::varByte);
    for (int i = 0; i < 4; ++i)
        bytes.PutElement(rtl::Variant(std::uint8_t(250 + i)), {i});
    com::TOleVariant value;
    com::VariantFromRtl(bytes, &value);
    ASSERT_EQ(root->put_nodeTypedValue(value), win32::S_OK);
    // FA FB FC gives "+vv8", and the single byte FD left over gives "/Q" with two padding signs.
    EXPECT_EQ(TextOf(root), u"+vv8/Q==");
    com::TOleVariant back;
    ASSERT_EQ(root->get_nodeTypedValue(&back), win32::S_OK);
    ASSERT_EQ(back.vt, com::VT_ARRAY | com::VT_UI1);
    // The last byte, 250 + 3, after the way through Base64 text and back.
    EXPECT_EQ(com::VariantToRtl(back).GetElement({3}).ToInt(), 253);

    const struct {
        std::u16string_view type, text;
        com::VARTYPE vt;
    } cases[] = {{u"int", u"-42", com::VT_I4},     {u"r8", u"2.5", com::VT_R8},
                 {u"boolean", u"1", com::VT_BOOL}, {u"bin.hex", u"0aff", com::VT_ARRAY | com::VT_UI1},
                 {u"string", u"s", com::VT_BSTR}};
    for (const auto& c : cases) {
        // One element serves all cases, so each one first replaces the type left by the one
        // before.
        root->put_dataType(Bstr(c.type));
        root->put_text(Bstr(c.text));
        com::TOleVariant typed;
        ASSERT_EQ(root->get_nodeTypedValue(&typed), win32::S_OK) << Utf8(std::u16string(c.type));
        EXPECT_EQ(typed.vt, c.vt);
    }
    root->put_dataType(Bstr(u"int"));
    // The text itself is accepted; only reading it as an int fails.
    root->put_text(Bstr(u"twelve"));
    com::TOleVariant bad;
    EXPECT_EQ(root->get_nodeTypedValue(&bad), win32::E_FAIL);
}

TEST(DomDocument, SchemaValidation)
{
    auto schemaDoc = NewDocument();
    ASSERT_TRUE(LoadXml(schemaDoc,
                        u"<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:s\" "
                        u"elementFormDefault=\"qualified\"><xs:element name=\"n\" type=\"xs:int\"/></xs:schema>"));
    TComInterface<IXMLDOMSchemaCollection> cache;
    ASSERT_EQ(CreateMsxmlObject(CLSID_XMLSchemaCache60, IID_IXMLDOMSchemaCollection, reinterpret_cast<void**>(&cache)),
              win32::S_OK);
    ASSERT_EQ(cache->add(Bstr(u"urn:s"), Node(schemaDoc)), win32::S_OK);
    // The schema's target namespace is urn:s, so it cannot be added under another name, and the
    // collection still holds one entry.
    EXPECT_EQ(cache->add(Bstr(u"urn:other"), Node(schemaDoc)), win32::E_FAIL);
    LONG length = 0;
    cache->get_length(&length);
    EXPECT_EQ(length, 1);

    auto doc = NewDocument();
    ASSERT_EQ(doc->putref_schemas(Node(cache)), win32::S_OK);
    // With this flag on, a load checks the document against the attached collection, so a
    // well-formed text can fail to load.
    doc->put_validateOnParse(com::VARIANT_TRUE);
    ASSERT_TRUE(LoadXml(doc, u"<n xmlns=\"urn:s\">12</n>"));
    EXPECT_FALSE(LoadXml(doc, u"<n xmlns=\"urn:s\">twelve</n>"));
    EXPECT_FALSE(Reason(doc).empty());

    doc->put_validateOnParse(com::VARIANT_FALSE);
    // The same text loads once the flag is off, which leaves an invalid document for validate to
    // judge.
    ASSERT_TRUE(LoadXml(doc, u"<n xmlns=\"urn:s\">twelve</n>"));
    TComInterface<IXMLDOMParseError> error;
    EXPECT_EQ(doc->validate(&error), win32::S_FALSE);
    // Changes the value through the DOM, so validate must look at the tree as it is now and not at
    // the loaded text.
    Root(doc)->put_text(Bstr(u"7"));
    error.Release();
    EXPECT_EQ(doc->validate(&error), win32::S_OK);
}

// Saving, cloning or freeing with one call frame for each level would need 100000 frames; the
// chain is this deep so that such recursion would show.
TEST(DomDocument, DeepChainSavedClonedFreed)
{
    constexpr int depth = 100000;
    auto doc = NewDocument();
    TComInterface<IXMLDOMElement> top;
    ASSERT_EQ(doc->createElement(Bstr(u"e"), &top), win32::S_OK);
    doc->appendChild(top, nullptr);
    TComInterface<IXMLDOMNode> last(top);
    // Starts at 1 because top is the first of the depth elements. The chain is built by hand,
    // since the parser would refuse such a text.
    for (int i = 1; i < depth; ++i) {
        TComInterface<IXMLDOMElement> next;
        doc->createElement(Bstr(u"e"), &next);
        ASSERT_EQ(last->appendChild(next, nullptr), win32::S_OK);
        // Moves down to the new element, so that the next one is nested inside it.
        last = TComInterface<IXMLDOMNode>(next.operator IXMLDOMElement*());
    }
    const std::u16string xml = XmlOf(doc);
    // <e></e> has 7 characters and the innermost <e/> has 4, hence minus 3; the 1 is the line
    // break after the root. That makes 699998.
    EXPECT_EQ(xml.size(), std::size_t(depth) * 7 - 3 + 1);
    TComInterface<IXMLDOMNode> clone;
    ASSERT_EQ(top->cloneNode(com::VARIANT_TRUE, &clone), win32::S_OK);
    // A node's own text has no line break at the end, so the clone is one character shorter.
    EXPECT_EQ(XmlOf(clone).size(), xml.size() - 1);
    // Too deep for the parser's own limit: a parse error, not a crash.
    auto other = NewDocument();
    EXPECT_FALSE(LoadXml(other, xml));
}

TEST(DomDocument, ListsEnumerateAndWalk)
{
    auto doc = NewDocument();
    ASSERT_TRUE(LoadXml(doc, u"<r><a/><b/><c/></r>"));
    TComInterface<IXMLDOMNodeList> children;
    Root(doc)->get_childNodes(&children);
    TComInterface<IUnknown> unknown;
    ASSERT_EQ(children->get__newEnum(&unknown), win32::S_OK);
    TComInterface<com::IEnumVARIANT> items;
    ASSERT_EQ(unknown->QueryInterface(com::IID_IEnumVARIANT, reinterpret_cast<void**>(&items)), win32::S_OK);
    // Passes over a, so two items are left.
    EXPECT_EQ(items->Skip(1), win32::S_OK);
    TComInterface<com::IEnumVARIANT> clone;
    // The clone is taken after the skip and keeps a position of its own, apart from the Next
    // below.
    ASSERT_EQ(items->Clone(&clone), win32::S_OK);
    com::TOleVariant got[3];
    ULONG fetched = 0;
    // Asks for three when two are left: both are delivered, and S_FALSE says that there were fewer
    // than asked for.
    EXPECT_EQ(items->Next(3, got, &fetched), win32::S_FALSE);
    EXPECT_EQ(fetched, 2u);
    ASSERT_EQ(got[0].vt, com::VT_DISPATCH);
    // The variant holds an IDispatch pointer, which the cast turns back into the node interface
    // derived from it.
    EXPECT_EQ(XmlOf(static_cast<IXMLDOMNode*>(got[0].pdispVal)), u"<b/>");
    EXPECT_EQ(clone->Skip(5), win32::S_FALSE);

    // nextNode walks the live list; reset starts over.
    TComInterface<IXMLDOMNode> node;
    // The list's own position is separate from the enumerators': it starts at a although items has
    // run to the end.
    EXPECT_EQ(children->nextNode(&node), win32::S_OK);
    EXPECT_EQ(XmlOf(node), u"<a/>");
    children->reset();
    // Emptied before reuse, so the check after it sees what the call delivered and not the earlier
    // node.
    node.Release();
    children->nextNode(&node);
    EXPECT_EQ(XmlOf(node), u"<a/>");
}

namespace {

LONG Count(IXMLDOMNode* node, std::u16string_view query)
{
    // Counts through selectNodes, so a query sees the document exactly as clients do.
    TComInterface<IXMLDOMNodeList> list;
    EXPECT_EQ(node->selectNodes(Bstr(query), &list), win32::S_OK) << Utf8(std::u16string(query));
    // Remains -1 when no list comes back, so a failed query cannot pass for one without matches.
    LONG length = -1;
    if (list)
        list->get_length(&length);
    return length;
}

// Copies each attribute and node as it stands, so a difference in the output comes from the input
// the transformation was given.
const char16_t* const kIdentitySheet =
    u"<?xml version=\"1.0\"?><xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    u"<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>"
    u"</xsl:template></xsl:stylesheet>";

} // namespace

TEST(DomDocument, WrittenTextAlwaysParsesAgain)
{
    // Characters XML 1.0 cannot hold, wherever text goes in, come out as
    // U+FFFD, as the MX writer writes them.
    const std::u16string forbidden[] = {u"\u0001", u"\u0008", u"\u000B", u"\u000C", u"\u001F",
                                        std::u16string(1, u'\0'), u"\xD800", u"\xDC81", u"\uFFFE", u"\uFFFF"};
    testsupport::TempFolder folder("clean");
    for (const std::u16string& c : forbidden) {
        // Names the failing character by its number, as most of these cannot be printed.
        SCOPED_TRACE(int(c[0]));
        // With letters on both sides, a text cut short at the character would be noticed as well.
        const std::u16string text = u"a" + c + u"b";
        auto doc = NewDocument();
        ASSERT_TRUE(LoadXml(doc, u"<r><e/></r>"));
        auto root = Root(doc);
        TComInterface<IXMLDOMNode> e = Select(doc, u"/r/e"), added;
        ASSERT_EQ(e->put_text(Bstr(text)), win32::S_OK);
        ASSERT_EQ(root->setAttribute(Bstr(u"v"), Text(Bstr(text))), win32::S_OK);
        TComInterface<IXMLDOMComment> comment;
        TComInterface<IXMLDOMCDATASection> cdata;
        TComInterface<IXMLDOMProcessingInstruction> pi;
        ASSERT_EQ(doc->createComment(Bstr(text), &comment), win32::S_OK);
        ASSERT_EQ(doc->createCDATASection(Bstr(text), &cdata), win32::S_OK);
        ASSERT_EQ(doc->createProcessingInstruction(Bstr(u"p"), Bstr(text), &pi), win32::S_OK);
        // The casts give the three interfaces one common type, which the list in braces needs.
        for (IXMLDOMNode* child : {static_cast<IXMLDOMNode*>(comment), static_cast<IXMLDOMNode*>(cdata),
                                   static_cast<IXMLDOMNode*>(pi)}) {
            added.Release();
            ASSERT_EQ(root->appendChild(child, &added), win32::S_OK);
        }
        // One U+FFFD for the one bad unit, already visible in the DOM before anything is written.
        EXPECT_EQ(TextOf(e), u"a\uFFFDb");

        auto again = NewDocument();
        // Checks the written text through both outputs: the string here, and the saved file below.
        EXPECT_TRUE(LoadXml(again, XmlOf(doc))) << Utf8(Reason(again));
        const std::u16string path = folder.Wide(u"out.xml");
        Bstr target(path);
        ASSERT_EQ(doc->save(Text(target)), win32::S_OK);
        VARIANT_BOOL loaded = com::VARIANT_FALSE;
        EXPECT_EQ(again->load(Text(target), &loaded), win32::S_OK) << Utf8(Reason(again));
        EXPECT_EQ(TextOf(Select(again, u"/r/e")), u"a\uFFFDb");
    }
}

// Comment text and instruction data that their markup cannot hold, made or
// changed through the DOM, are split by a space, as the MX writer splits
// them: the document still parses.
TEST(DomDocument, MarkupTheNodeCannotHoldIsSplit)
{
    auto doc = NewDocument();
    ASSERT_TRUE(LoadXml(doc, u"<r/>"));
    auto root = Root(doc);
    TComInterface<IXMLDOMComment> comment, changed;
    TComInterface<IXMLDOMProcessingInstruction> pi;
    TComInterface<IXMLDOMNode> added;
    // The space between the first two hyphens gives "a- -b-", and one after the closing hyphen
    // gives "a- -b- ".
    ASSERT_EQ(doc->createComment(Bstr(u"a--b-"), &comment), win32::S_OK);
    ASSERT_EQ(doc->createComment(Bstr(u"fine"), &changed), win32::S_OK);
    // Goes through put_data instead of creation, so that changed text is covered too: "--" becomes
    // "- - ".
    ASSERT_EQ(changed->put_data(Bstr(u"--")), win32::S_OK);
    // Only the pair "?>" is split, which gives "x? >y".
    ASSERT_EQ(doc->createProcessingInstruction(Bstr(u"p"), Bstr(u"x?>y"), &pi), win32::S_OK);
    for (IXMLDOMNode* child :
         {static_cast<IXMLDOMNode*>(comment), static_cast<IXMLDOMNode*>(changed), static_cast<IXMLDOMNode*>(pi)}) {
        added.Release();
        ASSERT_EQ(root->appendChild(child, &added), win32::S_OK);
    }
    auto again = NewDocument();
    ASSERT_TRUE(LoadXml(again, XmlOf(doc))) << Utf8(Reason(again));
    // The positions follow the order of appending: the first comment is the created one, the
    // second the changed one.
    EXPECT_EQ(TextOf(Select(again, u"/r/comment()[1]")), u"a- -b- ");
    EXPECT_EQ(TextOf(Select(again, u"/r/comment()[2]")), u"- - ");
    EXPECT_EQ(TextOf(Select(again, u"/r/processing-instruction('p')")), u"x? >y");
}

// Queries and transformations must see the document without the node that stands for its
// declaration, and the DOM must have it back afterwards.
TEST(DomDocument, XPathAndXsltDoNotSeeTheDeclaration)
{
    auto doc = NewDocument();
    ASSERT_TRUE(LoadXml(doc, u"<?xml version='1.0'?>\n<a x=\"1\"><!--c--><b>t</b><?p d?></a>"));
    // The counts xmllint gives for the same file.
    EXPECT_EQ(Count(doc, u"/node()"), 1);
    // The a element, the comment, b, its text and the p instruction. The attribute is not on the
    // child axis and does not count.
    EXPECT_EQ(Count(doc, u"//node()"), 5);
    EXPECT_EQ(Count(doc, u"//processing-instruction()"), 1);
    // The DOM still shows it, in its place.
    TComInterface<IXMLDOMNode> first;
    doc->get_firstChild(&first);
    // Still first, and still with the single quotes of the loaded text.
    EXPECT_EQ(XmlOf(first), u"<?xml version='1.0'?>");

    auto sheet = NewDocument();
    ASSERT_TRUE(LoadXml(sheet, kIdentitySheet));
    BSTR result = nullptr;
    ASSERT_EQ(doc->transformNode(sheet, &result), win32::S_OK);
    // xsltproc's bytes for the same sheet and file.
    EXPECT_EQ(Take(result), u"<?xml version=\"1.0\"?>\n<a x=\"1\"><!--c--><b>t</b><?p d?></a>\n");

    auto output = NewDocument();
    ASSERT_EQ(doc->transformNodeToObject(sheet, Node(output)), win32::S_OK);
    EXPECT_EQ(XmlOf(Root(output)), u"<a x=\"1\"><!--c--><b>t</b><?p d?></a>");
    // The declaration has to be back in its place after the queries and both transformations.
    EXPECT_EQ(XmlOf(doc).rfind(u"<?xml version='1.0'?>", 0), 0u);
}

// A result in the encoding its xsl:output names reads as the same text.
TEST(DomDocument, TransformResultsReadInTheirOwnEncoding)
{
    auto doc = NewDocument();
    ASSERT_TRUE(LoadXml(doc, u"<a>caf\u00E9 \u20AC</a>"));
    // One encoding that holds both characters in UTF-8, one that lacks the euro sign, and one with
    // two-byte units.
    for (const char16_t* encoding : {u"UTF-8", u"ISO-8859-1", u"UTF-16"}) {
        SCOPED_TRACE(Utf8(encoding));
        auto sheet = NewDocument();
        ASSERT_TRUE(LoadXml(sheet, std::u16string(u"<xsl:stylesheet version='1.0' "
                                                  u"xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                                  u"<xsl:output method='xml' encoding='") +
                                       encoding +
                                       u"'/><xsl:template match='/'><b><xsl:value-of select='a'/></b>"
                                       u"</xsl:template></xsl:stylesheet>"));
        BSTR result = nullptr;
        ASSERT_EQ(doc->transformNode(sheet, &result), win32::S_OK);
        // The search stops before the euro sign, because its form depends on the encoding.
        const std::u16string text = Take(result);
        // Latin-1 writes the euro sign as a character reference.
        EXPECT_NE(text.find(u"<b>caf\u00E9 "), std::u16string::npos) << Utf8(text);
        auto output = NewDocument();
        ASSERT_EQ(doc->transformNodeToObject(sheet, Node(output)), win32::S_OK);
        // In the parsed result a character reference has become the character again, so here all
        // three must match in full.
        EXPECT_EQ(TextOf(Root(output)), u"caf\u00E9 \u20AC");
    }
}

TEST(DomDocument, NamespaceAxisAsLibxml2GivesIt)
{
    auto doc = NewDocument();
    ASSERT_TRUE(LoadXml(doc, u"<r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\"><a:x/></r>"));
    // xmllint: the xml namespace and both prefixes, on each element.
    EXPECT_EQ(Count(doc, u"//namespace::*"), 6);
    TComInterface<IXMLDOMNodeList> list;
    ASSERT_EQ(doc->selectNodes(Bstr(u"/r/namespace::*"), &list), win32::S_OK);
    // A set, because XPath does not fix the order of namespace nodes.
    std::set<std::u16string> declared;
    // nextNode ends the loop with something other than S_OK, and node is emptied before each new
    // call.
    for (TComInterface<IXMLDOMNode> node; list->nextNode(&node) == win32::S_OK; node.Release())
        declared.insert(XmlOf(node));
    EXPECT_EQ(declared, (std::set<std::u16string>{u"xmlns:a=\"urn:a\"", u"xmlns:b=\"urn:b\"",
                                                  u"xmlns:xml=\"http://www.w3.org/XML/1998/namespace\""}));
}

TEST(DomDocument, DeclarationKeepsItsQuotingAndTellsTheDepthLimit)
{
    // Single quotes, double quotes, and all three parts of a declaration. Each must come out as it
    // went in.
    for (const char16_t* declaration : {u"<?xml version='1.0'?>", u"<?xml version=\"1.0\"?>",
                                        u"<?xml version='1.0' encoding='UTF-8' standalone='yes'?>"}) {
        auto doc = NewDocument();
        ASSERT_TRUE(LoadXml(doc, declaration + std::u16string(u"<a/>")));
        // Serializing adds a line break after the declaration and one after the root, though the
        // loaded text had neither.
        EXPECT_EQ(XmlOf(doc), declaration + std::u16string(u"\n<a/>\n"));
    }
    auto doc = NewDocument();
    com::TOleVariant depth;
    // Nothing is set beforehand, so this reads the value that a new document reports by itself.
    ASSERT_EQ(doc->getProperty(Bstr(u"MaxElementDepth"), &depth), win32::S_OK);
    EXPECT_EQ(depth.vt, com::VT_I4);
    EXPECT_EQ(depth.lVal, 256);
}
