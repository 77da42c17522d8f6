/*
 * Builds an HTML page as a tree of elements and writes it to a stream. An element is written in
 * three steps, start tag, contents and end tag, and the derived kinds override a step to add text,
 * presentation tags or fixed parts such as the title. The Add methods create a child, put it into
 * the parent's list and return a handle to it. The string forms run the same writers into a string
 * stream, so both outputs come from one path.
 */
#include "html/kruHTML.h"

#include "foundation/Krustreamutils.h"
#include "rtl/Streams.h"

namespace Nkruaf {

namespace {

const rtl::UnicodeString AnchorTag(u"a");
const rtl::UnicodeString BodyTag(u"body");
const rtl::UnicodeString CellTag(u"td");
const rtl::UnicodeString RowTag(u"tr");
const rtl::UnicodeString TableTag(u"table");
const rtl::UnicodeString MetaTag(u"meta");
const rtl::UnicodeString ImageTag(u"img");
const rtl::UnicodeString TitleTag(u"title");
const rtl::UnicodeString HeadTag(u"head");
const rtl::UnicodeString HtmlTag(u"html");
// Holds the whole declaration as the tag name, since the start tag writer just puts angle brackets
// around it.
const rtl::UnicodeString DocTypeTag(u"!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"");

// What write puts into a stream, read back through the ANSI code page.
template <class Write>
rtl::UnicodeString writtenText(Write write)
{
    rtl::TStringStream stream;
    write(&stream);
    return stream.DataString();
}

template <class T>
TKRUDisableDelete<T> added(TKRUHTMLElement& parent)
{
    T* element = new T;
    parent.AddChildElement(element);
    return element;
}

} // namespace

// ------------------------------------------------------------------ element

TKRUHTMLElement::TKRUHTMLElement(const rtl::UnicodeString& tag, bool hasEndTag) : Tag(tag), HasEndTag(hasEndTag) {}

bool TKRUHTMLElement::AddChildElement(TKRUHTMLElement* element)
{
    return ChildElements.Add(element);
}

TKRUHTMLElement* TKRUHTMLElement::GetChildElement(unsigned index) const
{
    // An index past the end gives null instead of reaching outside the list.
    return index < ChildElements.Count() ? ChildElements[index] : nullptr;
}

// Counts the values stored under one name, not the attributes; an unknown name gives 0.
int TKRUHTMLElement::GetTagAttributeCount(const rtl::UnicodeString& name) const
{
    const auto it = TagAttributes.find(name);
    return it == TagAttributes.end() ? 0 : int(it->second.size());
}

// An unknown name and an index past the last value both give an empty string, so
// GetTagAttributeCount is needed to tell a missing value from an empty one.
rtl::UnicodeString TKRUHTMLElement::GetTagAttributeValue(const rtl::UnicodeString& name, unsigned index) const
{
    const auto it = TagAttributes.find(name);
    if (it == TagAttributes.end() || index >= it->second.size())
        return {};
    return it->second[index];
}

// An element without a tag writes neither start nor end tag, only its contents. Several values
// under one name share one attribute: "x" and "y" under class become class="x; y".
void TKRUHTMLElement::TagStartToStream(rtl::TStream* stream)
{
    if (Tag.IsEmpty())
        return;
    rtl::UnicodeString text = u"<" + Tag;
    for (const auto& [name, values] : TagAttributes) {
        text += u" " + name + u"=\"";
        for (std::size_t i = 0; i < values.size(); ++i)
            text += (i ? u"; " : u"") + values[i];
        text += u"\"";
    }
    WriteToStream(stream, text + u">");
}

void TKRUHTMLElement::ElementsToStream(rtl::TStream* stream)
{
    for (TKRUHTMLElement* child : ChildElements) {
        // Calls the three steps and not the child's ToStream, so whatever a class adds in ToStream
        // itself, as the document does with its doctype, is left out for a child.
        child->TagStartToStream(stream);
        child->ElementsToStream(stream);
        child->TagEndToStream(stream);
    }
}

void TKRUHTMLElement::TagEndToStream(rtl::TStream* stream)
{
    // Has to skip the same empty tag as the start writer, or an end tag would appear without its
    // start.
    if (!Tag.IsEmpty() && HasEndTag)
        WriteToStream(stream, u"</" + Tag + u">");
}

void TKRUHTMLElement::ToStream(rtl::TStream* stream)
{
    TagStartToStream(stream);
    ElementsToStream(stream);
    TagEndToStream(stream);
}

rtl::UnicodeString TKRUHTMLElement::TagStartAsString()
{
    return writtenText([this](rtl::TStream* s) { TagStartToStream(s); });
}

rtl::UnicodeString TKRUHTMLElement::ElementsAsString()
{
    return writtenText([this](rtl::TStream* s) { ElementsToStream(s); });
}

rtl::UnicodeString TKRUHTMLElement::TagEndAsString()
{
    return writtenText([this](rtl::TStream* s) { TagEndToStream(s); });
}

rtl::UnicodeString TKRUHTMLElement::AsString()
{
    return writtenText([this](rtl::TStream* s) { ToStream(s); });
}

// Tags and text in these classes go out through here, so a change affects the whole output.
void TKRUHTMLElement::WriteToStream(rtl::TStream* stream, const rtl::UnicodeString& text)
{
    WriteLn(stream, text, rtl::UnicodeString());
}

// ---------------------------------------------------------------- body kinds

TKRUProtectedLine TKRUHTMLBaseBody::AddLine()
{
    return InternalAddLine(std::make_unique<TKRUHTMLLine>());
}

TKRUProtectedLine TKRUHTMLBaseBody::AddLine(const rtl::UnicodeString& tag)
{
    return InternalAddLine(std::make_unique<TKRUHTMLLine>(tag));
}

TKRUProtectedText TKRUHTMLBaseBody::AddText()
{
    return InternalAddText(std::make_unique<TKRUHTMLText>());
}

TKRUProtectedText TKRUHTMLBaseBody::AddText(const rtl::UnicodeString& tag)
{
    return InternalAddText(std::make_unique<TKRUHTMLText>(tag));
}

TKRUProtectedLine TKRUHTMLBaseBody::InternalAddLine(std::unique_ptr<TKRUHTMLLine> line)
{
    if (!line)
        return {};
    // The child list takes a plain pointer, so the unique_ptr must give the element up first, or
    // it would delete it on return while the list still held it.
    TKRUHTMLLine* added = line.release();
    AddChildElement(added);
    return added;
}

TKRUProtectedText TKRUHTMLBaseBody::InternalAddText(std::unique_ptr<TKRUHTMLText> text)
{
    // A null text adds no child and returns an empty handle.
    if (!text)
        return {};
    TKRUHTMLText* added = text.release();
    AddChildElement(added);
    return added;
}

TKRUProtectedTable TKRUHTMLBaseBody::AddTable()
{
    return added<TKRUHTMLTable>(*this);
}

TKRUProtectedImage TKRUHTMLBaseBody::AddImage()
{
    return added<TKRUHTMLImage>(*this);
}

TKRUProtectedAnchor TKRUHTMLBaseBody::AddAnchor()
{
    return added<TKRUHTMLAnchor>(*this);
}

TKRUProtectedLine TKRUHTMLBaseBody::GetLine(unsigned index) const
{
    return GetTypedChildElement<TKRUHTMLLine>(index);
}

TKRUProtectedText TKRUHTMLBaseBody::GetText(unsigned index) const
{
    return GetTypedChildElement<TKRUHTMLText>(index);
}

// Presentation tags open inside the element's own tag, in list order. They are written even when
// the element has no tag, because the base method then returns without output.
void TKRUHTMLBaseBody::TagStartToStream(rtl::TStream* stream)
{
    TKRUHTMLElement::TagStartToStream(stream);
    for (const rtl::UnicodeString& tag : PresentationTags)
        WriteToStream(stream, u"<" + tag + u">");
}

// Closes in reverse order, before the element's own end tag, so the nesting holds: "b" and "i" in
// a cell give <td><b><i> and then </i></b></td>.
void TKRUHTMLBaseBody::TagEndToStream(rtl::TStream* stream)
{
    for (auto it = PresentationTags.rbegin(); it != PresentationTags.rend(); ++it)
        WriteToStream(stream, u"</" + *it + u">");
    TKRUHTMLElement::TagEndToStream(stream);
}

// Children come before the element's own text, so an anchor with an image and a text shows the
// image first.
void TKRUHTMLText::ElementsToStream(rtl::TStream* stream)
{
    TKRUHTMLBaseBody::ElementsToStream(stream);
    WriteToStream(stream, Text);
}

void TKRUHTMLLine::ElementsToStream(rtl::TStream* stream)
{
    TKRUHTMLText::ElementsToStream(stream);
    // Part of the contents, so the break follows the text but stands before any presentation or
    // end tag.
    WriteToStream(stream, u"<br>");
}

TKRUHTMLAnchor::TKRUHTMLAnchor() : TKRUHTMLText(AnchorTag) {}
TKRUHTMLBody::TKRUHTMLBody() : TKRUHTMLBaseBody(BodyTag, true) {}
TKRUHTMLCell::TKRUHTMLCell() : TKRUHTMLBaseBody(CellTag, true) {}

// ------------------------------------------------------------ tables, head

TKRUHTMLRow::TKRUHTMLRow() : TKRUHTMLElement(RowTag, true) {}

TKRUProtectedCell TKRUHTMLRow::AddCell()
{
    return added<TKRUHTMLCell>(*this);
}

TKRUProtectedCell TKRUHTMLRow::GetCell(unsigned index) const
{
    return GetTypedChildElement<TKRUHTMLCell>(index);
}

TKRUHTMLTable::TKRUHTMLTable() : TKRUHTMLElement(TableTag, true) {}

TKRUProtectedRow TKRUHTMLTable::AddRow()
{
    return added<TKRUHTMLRow>(*this);
}

TKRUProtectedRow TKRUHTMLTable::GetRow(unsigned index) const
{
    return GetTypedChildElement<TKRUHTMLRow>(index);
}

// The false argument suppresses the end tag, as HTML has none for meta and img.
TKRUHTMLMeta::TKRUHTMLMeta() : TKRUHTMLElement(MetaTag, false) {}
TKRUHTMLImage::TKRUHTMLImage() : TKRUHTMLElement(ImageTag, false) {}
TKRUHTMLTitle::TKRUHTMLTitle() : TKRUHTMLElement(TitleTag, true) {}

// The title's own text follows its children, in the same order as for text elements.
void TKRUHTMLTitle::ElementsToStream(rtl::TStream* stream)
{
    TKRUHTMLElement::ElementsToStream(stream);
    WriteToStream(stream, Text);
}

TKRUHTMLHeader::TKRUHTMLHeader() : TKRUHTMLElement(HeadTag, true) {}

TKRUProtectedMeta TKRUHTMLHeader::AddMeta()
{
    return added<TKRUHTMLMeta>(*this);
}

TKRUProtectedMeta TKRUHTMLHeader::GetMeta(unsigned index) const
{
    return GetTypedChildElement<TKRUHTMLMeta>(index);
}

// The title is a member and not in the child list, so it has to be written here. It follows the
// meta elements and appears even when its text is empty.
void TKRUHTMLHeader::ElementsToStream(rtl::TStream* stream)
{
    TKRUHTMLElement::ElementsToStream(stream);
    Title.ToStream(stream);
}

TKRUHTMLDocType::TKRUHTMLDocType() : TKRUHTMLElement(DocTypeTag, false) {}

// ------------------------------------------------------------------ document

TKRUHTMLDoc::TKRUHTMLDoc() : TKRUHTMLElement(HtmlTag, true) {}

// Header and body are members too; children added to the document directly are written ahead of
// both.
void TKRUHTMLDoc::ElementsToStream(rtl::TStream* stream)
{
    TKRUHTMLElement::ElementsToStream(stream);
    Header.ToStream(stream);
    Body.ToStream(stream);
}

// The doctype must stand before the html tag, so it cannot be one of the document's contents. It
// has no children by default and no end tag, which leaves a single declaration.
void TKRUHTMLDoc::ToStream(rtl::TStream* stream)
{
    DocType.ToStream(stream);
    TKRUHTMLElement::ToStream(stream);
}

} // namespace Nkruaf
