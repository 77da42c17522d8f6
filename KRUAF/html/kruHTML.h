// A small object model for writing HTML 4.01 documents. Output has no line
// breaks or indentation and is in the system's ANSI code page. Nothing is
// escaped: callers give text and attribute values ready for HTML.
//
// Elements own the children added to them; Add and Get hand out handles
// that cannot delete what they point to.
#pragma once

#include "foundation/kruDisableDelete.h"
#include "foundation/kruGenericOwnedList.h"
#include "foundation/kruOwnershipPolicies.h"
#include "foundation/kruTypes.h"
#include "rtl/UString.h"

#include <map>
#include <memory>

namespace rtl {
class TStream;
}

namespace Nkruaf {

using TKRUTagAttributeValues = std::deque<rtl::UnicodeString>;
// Ordered by the names' code units; written in that order.
using TKRUTagAttributes = std::map<rtl::UnicodeString, TKRUTagAttributeValues>;

class TKRUHTMLElement;
using TKRUManagedElements = Nkrugenerics::TKRUGenericOwnedList<TKRUHTMLElement*, TKRUOwnObjectsPolicy>;

class TKRUHTMLElement {
public:
    // An empty tag writes no start or end tag.
    TKRUHTMLElement(const rtl::UnicodeString& tag, bool hasEndTag);
    virtual ~TKRUHTMLElement() = default;
    TKRUHTMLElement(const TKRUHTMLElement&) = delete;
    TKRUHTMLElement& operator=(const TKRUHTMLElement&) = delete;

    // Takes ownership of element and appends it.
    virtual bool AddChildElement(TKRUHTMLElement* element);
    unsigned GetChildElementCount() const { return unsigned(ChildElements.Count()); }
    // Null at or past the count.
    TKRUHTMLElement* GetChildElement(unsigned index) const;
    // The index-th child that is a T (or derives from one); null when fewer.
    template <class T>
    TKRUDisableDelete<T> GetTypedChildElement(unsigned index) const
    {
        for (TKRUHTMLElement* child : ChildElements)
            if (T* typed = dynamic_cast<T*>(child); typed && index-- == 0)
                return typed;
        return {};
    }

    int GetTagAttributeCount(const rtl::UnicodeString& name) const;
    // "" when the attribute is absent or index is at or past its count.
    rtl::UnicodeString GetTagAttributeValue(const rtl::UnicodeString& name, unsigned index) const;

    virtual void TagStartToStream(rtl::TStream* stream);
    virtual void ElementsToStream(rtl::TStream* stream);
    virtual void TagEndToStream(rtl::TStream* stream);
    // Start tag, content, end tag.
    virtual void ToStream(rtl::TStream* stream);

    // What the stream operations write, through the ANSI code page.
    rtl::UnicodeString TagStartAsString();
    rtl::UnicodeString ElementsAsString();
    rtl::UnicodeString TagEndAsString();
    rtl::UnicodeString AsString();

    // Values are joined by "; " in one attribute; add one by appending to
    // the list of its name.
    TKRUTagAttributes TagAttributes;

protected:
    // All output goes through here: text in the ANSI code page, no line end.
    static void WriteToStream(rtl::TStream* stream, const rtl::UnicodeString& text);
    const rtl::UnicodeString& GetTag() const { return Tag; }

private:
    rtl::UnicodeString Tag;
    bool HasEndTag;
    TKRUManagedElements ChildElements;
};

class TKRUHTMLText;
class TKRUHTMLLine;
class TKRUHTMLTable;
class TKRUHTMLImage;
class TKRUHTMLAnchor;
class TKRUHTMLMeta;
class TKRUHTMLRow;
class TKRUHTMLCell;

using TKRUProtectedLine = TKRUDisableDelete<TKRUHTMLLine>;
using TKRUProtectedText = TKRUDisableDelete<TKRUHTMLText>;
using TKRUProtectedTable = TKRUDisableDelete<TKRUHTMLTable>;
using TKRUProtectedImage = TKRUDisableDelete<TKRUHTMLImage>;
using TKRUProtectedAnchor = TKRUDisableDelete<TKRUHTMLAnchor>;
using TKRUProtectedMeta = TKRUDisableDelete<TKRUHTMLMeta>;
using TKRUProtectedRow = TKRUDisableDelete<TKRUHTMLRow>;
using TKRUProtectedCell = TKRUDisableDelete<TKRUHTMLCell>;

// An element with body content and presentation tags (b, i, ...) written
// inside its own tags, around the content.
class TKRUHTMLBaseBody : public TKRUHTMLElement {
public:
    TKRUHTMLBaseBody(const rtl::UnicodeString& tag, bool hasEndTag) : TKRUHTMLElement(tag, hasEndTag) {}

    void InsertPresentationTag(const rtl::UnicodeString& tag) { PresentationTags.push_back(tag); }

    TKRUProtectedLine AddLine();
    TKRUProtectedLine AddLine(const rtl::UnicodeString& tag);
    TKRUProtectedText AddText();
    TKRUProtectedText AddText(const rtl::UnicodeString& tag);
    TKRUProtectedTable AddTable();
    TKRUProtectedImage AddImage();
    TKRUProtectedAnchor AddAnchor();
    TKRUProtectedLine GetLine(unsigned index) const;
    // Lines and anchors count as texts.
    TKRUProtectedText GetText(unsigned index) const;

    void TagStartToStream(rtl::TStream* stream) override;
    void TagEndToStream(rtl::TStream* stream) override;

protected:
    // Null for an empty pointer.
    TKRUProtectedLine InternalAddLine(std::unique_ptr<TKRUHTMLLine> line);
    TKRUProtectedText InternalAddText(std::unique_ptr<TKRUHTMLText> text);

private:
    TKRUStringQ PresentationTags;
};

// Text after its children; without a tag only the text (and the
// presentation tags) is written.
class TKRUHTMLText : public TKRUHTMLBaseBody {
public:
    TKRUHTMLText() : TKRUHTMLBaseBody(rtl::UnicodeString(), false) {}
    explicit TKRUHTMLText(const rtl::UnicodeString& tag) : TKRUHTMLBaseBody(tag, true) {}

    void ElementsToStream(rtl::TStream* stream) override;

    rtl::UnicodeString Text;
};

// A text followed by a line break.
class TKRUHTMLLine : public TKRUHTMLText {
public:
    using TKRUHTMLText::TKRUHTMLText;

    void ElementsToStream(rtl::TStream* stream) override;
};

class TKRUHTMLAnchor : public TKRUHTMLText {
public:
    TKRUHTMLAnchor();
};

class TKRUHTMLBody : public TKRUHTMLBaseBody {
public:
    TKRUHTMLBody();
};

class TKRUHTMLCell : public TKRUHTMLBaseBody {
public:
    TKRUHTMLCell();
};

class TKRUHTMLRow : public TKRUHTMLElement {
public:
    TKRUHTMLRow();
    TKRUProtectedCell AddCell();
    TKRUProtectedCell GetCell(unsigned index) const;
};

class TKRUHTMLTable : public TKRUHTMLElement {
public:
    TKRUHTMLTable();
    TKRUProtectedRow AddRow();
    TKRUProtectedRow GetRow(unsigned index) const;
};

class TKRUHTMLMeta : public TKRUHTMLElement {
public:
    TKRUHTMLMeta();
};

class TKRUHTMLImage : public TKRUHTMLElement {
public:
    TKRUHTMLImage();
};

class TKRUHTMLTitle : public TKRUHTMLElement {
public:
    TKRUHTMLTitle();
    void ElementsToStream(rtl::TStream* stream) override;

    rtl::UnicodeString Text;
};

// The metas, then the title, which always comes last.
class TKRUHTMLHeader : public TKRUHTMLElement {
public:
    TKRUHTMLHeader();
    TKRUProtectedMeta AddMeta();
    TKRUProtectedMeta GetMeta(unsigned index) const;
    void ElementsToStream(rtl::TStream* stream) override;

    TKRUHTMLTitle Title;
};

class TKRUHTMLDocType : public TKRUHTMLElement {
public:
    TKRUHTMLDocType();
};

// The doctype, then html holding any children of its own, the head and the
// body.
class TKRUHTMLDoc : public TKRUHTMLElement {
public:
    TKRUHTMLDoc();
    void ElementsToStream(rtl::TStream* stream) override;
    void ToStream(rtl::TStream* stream) override;

    TKRUHTMLDocType DocType;
    TKRUHTMLHeader Header;
    TKRUHTMLBody Body;
};

} // namespace Nkruaf
