/*
 * Builds small element trees in memory and compares the exact text they write. AsString and
 * TagStartAsString give the markup, which is turned into UTF-8 and matched in full, so a change in
 * attribute order, tag nesting or line breaks fails a test. The last test checks lookups instead:
 * which child a typed index finds, and that indexes past the end give null.
 */
#include "html/kruHTML.h"

#include <gtest/gtest.h>

using namespace Nkruaf;
using rtl::UnicodeString;

namespace {

std::string Utf8(const UnicodeString& text)
{
    return text.ToUtf8();
}

} // namespace

TEST(HTMLBuilder, DocumentWritesDocTypeHeadTitleAndBody)
{
    TKRUHTMLDoc doc;
    doc.Header.Title.Text = u"T";
    TKRUProtectedMeta meta = doc.Header.AddMeta();
    // The attributes are added as name, then content, but the map writes them sorted, so the
    // expected text has content first.
    meta->TagAttributes[u"name"].push_back(u"author");
    meta->TagAttributes[u"content"].push_back(u"X");
    TKRUProtectedText text = doc.Body.AddText();
    text->Text = u"Hi";
    text->InsertPresentationTag(u"b");
    EXPECT_EQ(Utf8(doc.AsString()), "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head>"
                                    "<meta content=\"X\" name=\"author\"><title>T</title></head><body><b>Hi</b>"
                                    "</body></html>");
}

TEST(HTMLBuilder, AttributesInNameOrderWithValuesJoined)
{
    TKRUHTMLTable table;
    table.TagAttributes[u"style"].push_back(u"b: 2");
    table.TagAttributes[u"style"].push_back(u"a: 1");
    table.TagAttributes[u"border"].push_back(u"1");
    // An upper-case Z (0x5A) sorts before the b of border (0x62). One empty value still writes the
    // attribute, as Z="".
    table.TagAttributes[u"Z"].push_back(u"");
    EXPECT_EQ(Utf8(table.TagStartAsString()), "<table Z=\"\" border=\"1\" style=\"b: 2; a: 1\">");
    EXPECT_EQ(table.GetTagAttributeCount(u"style"), 2);
    EXPECT_EQ(table.GetTagAttributeValue(u"style", 1), u"a: 1");
    EXPECT_EQ(table.GetTagAttributeCount(u"absent"), 0);
    EXPECT_EQ(table.GetTagAttributeValue(u"absent", 0), u"");
    // Two values are stored, so index 2 is the first one past the end.
    EXPECT_EQ(table.GetTagAttributeValue(u"style", 2), u"");
}

TEST(HTMLBuilder, ElementKindsWriteTheirTags)
{
    TKRUHTMLText tagless;
    tagless.Text = u"x";
    tagless.InsertPresentationTag(u"b");
    tagless.InsertPresentationTag(u"i");
    TKRUHTMLLine line;
    line.Text = u"x";
    TKRUHTMLLine taggedLine(u"p");
    taggedLine.Text = u"a < b & c"; // written unchanged
    TKRUHTMLMeta meta;
    meta.TagAttributes[u"charset"].push_back(u"x");
    TKRUHTMLImage image;
    TKRUHTMLAnchor anchor;
    anchor.TagAttributes[u"href"].push_back(u"u");
    anchor.Text = u"go";
    TKRUHTMLTable table;
    // Each Add returns a handle to an element its parent already owns, so the chain may drop the
    // handles and the table keeps the whole tree.
    table.AddRow()->AddCell()->AddLine()->Text = u"c";
    const struct {
        TKRUHTMLElement* element;
        const char* expected;
    } cases[] = {
        {&tagless, "<b><i>x</i></b>"},
        {&line, "x<br>"},
        {&taggedLine, "<p>a < b & c<br></p>"},
        {&meta, "<meta charset=\"x\">"},
        {&image, "<img>"},
        {&anchor, "<a href=\"u\">go</a>"},
        {&table, "<table><tr><td>c<br></td></tr></table>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8(c.element->AsString()), c.expected);
}

TEST(HTMLBuilder, TypedLookupsCountDerivedKinds)
{
    TKRUHTMLBody body;
    TKRUProtectedText text = body.AddText();
    TKRUProtectedTable table = body.AddTable();
    TKRUProtectedLine line = body.AddLine();
    TKRUProtectedAnchor anchor = body.AddAnchor();
    EXPECT_EQ(body.GetChildElementCount(), 4u);
    EXPECT_EQ(body.GetText(0), text);
    EXPECT_EQ(body.GetText(1).Get(), line.Get());
    EXPECT_EQ(body.GetText(2).Get(), anchor.Get());
    EXPECT_TRUE(body.GetText(3).IsNull());
    EXPECT_EQ(body.GetLine(0), line);
    EXPECT_EQ(body.GetTypedChildElement<TKRUHTMLTable>(0), table);
    EXPECT_EQ(body.GetChildElement(1), table.Get());
    EXPECT_EQ(body.GetChildElement(4), nullptr);
    EXPECT_TRUE(table->GetRow(0).IsNull());
    TKRUProtectedRow row = table->AddRow();
    EXPECT_EQ(table->GetRow(0), row);
    TKRUProtectedCell cell = row->AddCell();
    EXPECT_EQ(row->GetCell(0), cell);
}
