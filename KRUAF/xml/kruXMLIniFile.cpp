/*
 * Keeps INI sections and keys as nested Section and Item elements of an XML document, and writes
 * the file only when the document's text has changed. Lookups by name start at CurrentNode and go
 * through childIndexes, so code that adds or removes a section or item must tell the index as
 * well, or later lookups miss it or return a detached node. Writing checks its arguments first,
 * then makes the missing elements, then sets the text. The listings walk the document instead of
 * the index, so they also show namesakes that a lookup passes over.
 */
#include "xml/kruXMLIniFile.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krufileutils.h"
#include "foundation/Krustrutils.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "win32/DebugOutput.h"
#include "xml/kruXMLDOMNodes.h"
#include "xml/kruXMLDOMParseError.h"

namespace Nkruaf {

using rtl::UnicodeString;

namespace {

const WideString NameAttribute(u"Name");

bool isElement(const TKRUXMLDOMNode& node, const WideString& tag)
{
    // The type test matters because a processing instruction also reports its target as node name
    // and could equal tag.
    return node.GetNodeType() == NODE_ELEMENT && node.GetNodeName() == tag;
}

// Calls visit with every child element Tag of parent, in document order.
template <typename Visit>
void forEachChild(const TKRUXMLDOMNode& parent, const WideString& tag, Visit visit)
{
    // An unbound parent has no children, so listing a missing section adds nothing and raises
    // nothing.
    if (!parent.IsBound())
        return;
    // The next sibling is read from child after visit returns, so visit must not remove or move
    // the child it is given.
    for (TKRUXMLDOMNode child(parent.FirstChild()); child.IsBound(); child = TKRUXMLDOMNode(child.NextSibling())) {
        if (isElement(child, tag))
            visit(child);
    }
}

// The first element Tag named name after node among its siblings.
TComInterface<IXMLDOMNode> nextNamesake(const TKRUXMLDOMNode& node, const WideString& tag, const WideString& name)
{
    for (TKRUXMLDOMNode next(node.NextSibling()); next.IsBound(); next = TKRUXMLDOMNode(next.NextSibling())) {
        if (isElement(next, tag) && next.GetNodeAttributeValue(NameAttribute) == name)
            return next.GetXMLDOMNodePtr();
    }
    return {};
}

const WideString SectionTag(u"Section");
const WideString ItemTag(u"Item");

} // namespace

// The key is the node's own object rather than its wrapper, so two wrappers of one node share an
// index. The reference stays valid while other indexes are added to the map, but not once
// forgetIndexes drops this one.
TKRUXMLIniFile::ChildIndex& TKRUXMLIniFile::childIndex(const TKRUXMLDOMNode& parent, const WideString& tag) const
{
    TComInterface<IUnknown> identity = parent.GetInterface();
    auto [at, added] = childIndexes.try_emplace({identity.operator IUnknown*(), tag});
    ChildIndex& index = at->second;
    if (added) {
        // Without this reference a released node's address could be reused by another node, which
        // would then find the wrong index.
        index.parent = identity;
        forEachChild(parent, tag, [&](const TKRUXMLDOMNode& child) {
            Namesakes& namesakes = index.byName[child.GetNodeAttributeValue(NameAttribute)];
            // Only the first of a name is kept and the rest are counted: items Width, Height,
            // Width give Width a count of 2 with first at the earlier one.
            if (namesakes.count++ == 0)
                namesakes.first = child.GetXMLDOMNodePtr();
        });
    }
    return index;
}

TComInterface<IXMLDOMNode> TKRUXMLIniFile::findChild(const TKRUXMLDOMNode& parent, const WideString& tag,
                                                     const WideString& name) const
{
    if (!parent.IsBound())
        return {};
    const ChildIndex& index = childIndex(parent, tag);
    const auto found = index.byName.find(name);
    return found != index.byName.end() ? found->second.first : TComInterface<IXMLDOMNode>();
}

void TKRUXMLIniFile::addChild(const TKRUXMLDOMNode& parent, const WideString& tag, const WideString& name,
                              const TComInterface<IXMLDOMNode>& child)
{
    // An index not made yet finds the child in the document when it is.
    const auto at = childIndexes.find({parent.GetInterface().operator IUnknown*(), tag});
    if (at == childIndexes.end())
        return;
    // The child was placed last, so an earlier namesake stays first and only the count grows.
    Namesakes& namesakes = at->second.byName[name];
    if (namesakes.count++ == 0)
        namesakes.first = child;
}

void TKRUXMLIniFile::removeChild(const TKRUXMLDOMNode& parent, const WideString& tag, const WideString& name)
{
    // DeleteKey passes an unbound parent when the section does not exist; there is then nothing to
    // remove.
    if (!parent.IsBound())
        return;
    ChildIndex& index = childIndex(parent, tag);
    const auto found = index.byName.find(name);
    if (found == index.byName.end())
        return;
    // Holds its own reference, since erasing or replacing the index entry below releases the one
    // kept there.
    const TKRUXMLDOMNode child(found->second.first);
    // The successor must be found while child still has siblings, that is before RemoveChild. With
    // a count of 2 it drops to 1 and first moves on to the later namesake; with a count of 1 the
    // name goes, so findChild returns null for it.
    if (--found->second.count == 0)
        index.byName.erase(found);
    else
        found->second.first = nextNamesake(child, tag, name);
    // The indexes below child hold references to its nodes and would keep the removed subtree
    // alive.
    forgetIndexes(child);
    parent.RemoveChild(child.GetXMLDOMNodePtr());
}

void TKRUXMLIniFile::forgetIndexes(const TKRUXMLDOMNode& node)
{
    TComInterface<IUnknown> identity = node.GetInterface();
    childIndexes.erase({identity.operator IUnknown*(), ItemTag});
    // A section is only reached through its parent's index, so one without
    // an index of sections has no index in it.
    if (childIndexes.erase({identity.operator IUnknown*(), SectionTag}))
        forEachChild(node, SectionTag, [&](const TKRUXMLDOMNode& section) { forgetIndexes(section); });
}

TKRUXMLIniFile::TKRUXMLIniFile(const UnicodeString& FileName, const UnicodeString& Product)
    : rtl::TCustomIniFile(FileName), Document(true, xmlvAny, true), Product(Product), CurrentPath(u"\\")
{
    // These settings steer parsing, so they come before the load. A synchronous load also means
    // that the result and the parse error are complete when LoadFromFile returns.
    Document.SetASync(false);
    Document.SetPreserveWhiteSpace(true);
    Document.SetValidateOnParse(true);
    if (!FileName.IsEmpty() && FileExists(FileName)) {
        if (!Document.LoadFromFile(FileName)) {
            const TKRUXMLDOMParseError error(Document.GetParseError());
            throw EKRUXMLException(u"Unable to load " + FileName + u": " + UnicodeString(error.GetReason()).Trim()
                                   + u" (line " + rtl::IntToStr(error.GetLine()) + u")");
        }
        // Set only for a loaded file, so a new document with a file name is written by the first
        // UpdateFile even when nothing was stored in it.
        savedXML = Document.GetXML();
    }
    // A loaded document brings its own root; only a new one gets one here. Either way CurrentNode
    // starts at the root, matching the initial CurrentPath.
    TComInterface<IXMLDOMNode> root = rootNode();
    CurrentNode = TKRUXMLDOMNode(root ? root : CreateRootNode());
}

TKRUXMLIniFile::~TKRUXMLIniFile()
{
    // An exception leaving a destructor would end the program, so a failed save is only traced.
    try {
        UpdateFile();
    } catch (const rtl::Exception& e) {
        win32::OutputDebugStringW(e.Message.c_str());
    }
}

TComInterface<IXMLDOMNode> TKRUXMLIniFile::rootNode() const
{
    TComInterface<IXMLDOMElement> root = Document.GetRootNode();
    return root ? TKRUXMLDOMElement(root).GetXMLDOMNodePtr() : TComInterface<IXMLDOMNode>();
}

TComInterface<IXMLDOMNode> TKRUXMLIniFile::CreateRootNode()
{
    // Goes in before the root because XML allows the declaration only at the very start.
    Document.AppendProcessingInstruction(u"xml", u"version='1.0'");
    TKRUXMLDOMElement root(TComInterface<IXMLDOMElement>(Document.CreateElement(u"Configuration")));
    if (!Product.IsEmpty())
        root.SetAttribute(u"Product", TVariant(WideString(Product)));
    return Document.AppendChild(root.GetXMLDOMNodePtr());
}

TComInterface<IXMLDOMNode> TKRUXMLIniFile::CreateXMLNode(const UnicodeString& Tag, const UnicodeString& Name,
                                                         const UnicodeString& Description)
{
    TKRUXMLDOMElement element(Document.CreateElement(WideString(Tag)));
    element.SetAttribute(NameAttribute, TVariant(WideString(Name)));
    if (!Description.IsEmpty())
        element.SetAttribute(u"Description", TVariant(WideString(Description)));
    // Appends below CurrentNode without touching the index; the caller records the element with
    // addChild once it is in its final place.
    return CurrentNode.AppendChild(element.GetXMLDOMNodePtr());
}

TComInterface<IXMLDOMNode> TKRUXMLIniFile::GetSectionNode(const UnicodeString& Section) const
{
    return findChild(CurrentNode, SectionTag, WideString(Section));
}

TComInterface<IXMLDOMNode> TKRUXMLIniFile::GetSectionItemNode(const UnicodeString& Section,
                                                              const UnicodeString& Ident) const
{
    // A missing section gives an unbound wrapper, for which findChild returns null, so callers
    // need no separate test.
    return findChild(TKRUXMLDOMNode(GetSectionNode(Section)), ItemTag, WideString(Ident));
}

bool TKRUXMLIniFile::SectionExists(const UnicodeString& Section)
{
    return GetSectionNode(Section);
}

UnicodeString TKRUXMLIniFile::ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                                         const UnicodeString& Default)
{
    TKRUXMLDOMNode item(GetSectionItemNode(Section, Ident));
    // Default stands in for a missing item only; an item that exists with empty text reads as
    // empty.
    return item.IsBound() ? UnicodeString(item.GetText()) : Default;
}

void TKRUXMLIniFile::refuseUnless(bool kept) const
{
    if (!kept)
        throw rtl::EIniFileException(rtl::SIniFileWriteError, {FileName()});
}

bool TKRUXMLIniFile::keepsText(const UnicodeString& text) const
{
    // The document replaces what XML cannot hold (controls, NUL, unpaired
    // surrogates); a text it would change is one it could not give back.
    return UnicodeString(TKRUXMLDOMText(Document.CreateText(WideString(text))).GetText()) == text;
}

bool TKRUXMLIniFile::keepsDepth(const TKRUXMLDOMNode& parent, int levels)
{
    if (maxDepth == 0)
        maxDepth = Document.GetProperty(u"MaxElementDepth").ToInt();
    // Counts parent and its ancestors up to the root element, leaving out the document node. For a
    // new item in a section directly below the root, levels is 1 and the walk adds the section and
    // the root, giving 3.
    int depth = levels;
    for (TKRUXMLDOMNode node = parent; node.IsBound() && node.GetNodeType() != NODE_DOCUMENT;
         node = TKRUXMLDOMNode(node.GetParentNode()))
        ++depth;
    return depth <= maxDepth;
}

void TKRUXMLIniFile::WriteString(const UnicodeString& Section, const UnicodeString& Ident,
                                 const UnicodeString& Value)
{
    // All three texts are tested before the first change, so a refusal leaves no empty section or
    // item behind.
    refuseUnless(keepsText(Section) && keepsText(Ident) && keepsText(Value));
    TKRUXMLDOMNode item(GetSectionItemNode(Section, Ident));
    if (!item.IsBound()) {
        TKRUXMLDOMNode section(GetSectionNode(Section));
        // The item goes below its section, a new one below the current node.
        refuseUnless(section.IsBound() ? keepsDepth(section, 1) : keepsDepth(CurrentNode, 2));
        if (!section.IsBound()) {
            section = TKRUXMLDOMNode(CreateXMLNode(u"Section", Section, UnicodeString()));
            // Must be recorded, or an existing index would miss the section and the next write
            // would create a second one.
            addChild(CurrentNode, SectionTag, WideString(Section), section.GetXMLDOMNodePtr());
        }
        // Made under the current node, then moved into its section.
        item = TKRUXMLDOMNode(section.AppendChild(CreateXMLNode(u"Item", Ident, UnicodeString())));
        // Recorded under the section only; its brief stay under the current node is never indexed.
        addChild(section, ItemTag, WideString(Ident), item.GetXMLDOMNodePtr());
    }
    // Reached for found and new items alike, so an existing item needs no depth check and just has
    // its text replaced.
    item.SetText(WideString(Value));
}

void TKRUXMLIniFile::ReadSection(const UnicodeString& Section, rtl::TStrings* Strings)
{
    forEachChild(TKRUXMLDOMNode(GetSectionNode(Section)), ItemTag, [&](const TKRUXMLDOMNode& item) {
        const UnicodeString name(item.GetNodeAttributeValue(NameAttribute));
        if (!name.IsEmpty())
            Strings->Add(name);
    });
}

void TKRUXMLIniFile::ReadSections(rtl::TStrings* Strings)
{
    forEachChild(CurrentNode, SectionTag, [&](const TKRUXMLDOMNode& section) {
        const UnicodeString name(section.GetNodeAttributeValue(NameAttribute));
        // Names listed before the nameless section have already been added to Strings when this is
        // thrown.
        if (name.IsEmpty())
            throw EKRUXMLException(rtl::LoadResString(E_XMLIniFileSectionNameAttribMissing));
        Strings->Add(name);
    });
}

void TKRUXMLIniFile::ReadSectionValues(const UnicodeString& Section, rtl::TStrings* Strings)
{
    forEachChild(TKRUXMLDOMNode(GetSectionNode(Section)), ItemTag, [&](const TKRUXMLDOMNode& item) {
        // Namesakes are each passed on in document order, whereas ReadString sees only the first.
        Strings->SetValues(UnicodeString(item.GetNodeAttributeValue(NameAttribute)), UnicodeString(item.GetText()));
    });
}

void TKRUXMLIniFile::EraseSection(const UnicodeString& Section)
{
    removeChild(CurrentNode, SectionTag, WideString(Section));
}

void TKRUXMLIniFile::DeleteKey(const UnicodeString& Section, const UnicodeString& Ident)
{
    removeChild(TKRUXMLDOMNode(GetSectionNode(Section)), ItemTag, WideString(Ident));
}

void TKRUXMLIniFile::UpdateFile()
{
    if (FileName().IsEmpty())
        return;
    // The text is taken once and becomes savedXML only after a successful save, so after a failure
    // the next UpdateFile, or the destructor, tries again.
    const WideString xml = Document.GetXML();
    if (xml == savedXML)
        return;
    if (!Document.Save(TVariant(WideString(FileName()))))
        throw rtl::EIniFileException(rtl::SIniFileWriteError, {FileName()});
    savedXML = xml;
}

void TKRUXMLIniFile::SetCurrentPath(const UnicodeString& Path)
{
    if (KRUStringCompare(Path, CurrentPath) == 0)
        return;
    // Walked on a copy so that a missing section changes nothing.
    TKRUXMLDOMNode node = CurrentNode;
    UnicodeString rest = Path;
    while (!rest.IsEmpty()) {
        // String positions start at 1. For "\A\B" this selects the root, then A and B are looked
        // up in turn. In "A\\B" the text left after A is "\B", so the walk returns to the root and
        // looks for B there.
        if (rest[1] == u'\\') {
            node = TKRUXMLDOMNode(rootNode());
            rest = rest.SubString(2, rest.Length());
            continue;
        }
        const int slash = rest.Pos(u"\\");
        const UnicodeString segment = slash ? rest.SubString(1, slash - 1) : rest;
        rest = slash ? rest.SubString(slash + 1, rest.Length()) : UnicodeString();
        TComInterface<IXMLDOMNode> section = findChild(node, SectionTag, WideString(segment));
        if (!section)
            throw EKRUXMLException(rtl::Format(rtl::LoadResString(E_XMLIniFileSectionInvalid), {Path}));
        node = TKRUXMLDOMNode(section);
    }
    CurrentNode = node;
    CurrentPath = Path;
}

void TKRUXMLIniFile::CreateSection(const UnicodeString& Path, const UnicodeString& Description)
{
    if (Path.IsEmpty())
        return;
    const UnicodeString previous = CurrentPath;
    const auto restore = [&] {
        // walkCreating moves CurrentNode but not CurrentPath, so the equality test in
        // SetCurrentPath would otherwise return at once without walking.
        CurrentPath = UnicodeString();
        SetCurrentPath(previous);
    };
    try {
        walkCreating(Path, Description);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TKRUXMLIniFile::walkCreating(UnicodeString path, const UnicodeString& Description)
{
    // Needs a non-empty path, which CreateSection ensures. Only this first backslash goes to the
    // root: unlike in SetCurrentPath, a doubled one further on is just an empty segment, so "A\\B"
    // means B inside A.
    if (path[1] == u'\\') {
        CurrentNode = TKRUXMLDOMNode(rootNode());
        path = path.SubString(2, path.Length());
    }
    // Empty segments are skipped: a nameless section would break ReadSections.
    std::vector<UnicodeString> segments;
    while (!path.IsEmpty()) {
        const int slash = path.Pos(u"\\");
        const UnicodeString segment = slash ? path.SubString(1, slash - 1) : path;
        path = slash ? path.SubString(slash + 1, path.Length()) : UnicodeString();
        if (!segment.IsEmpty())
            segments.push_back(segment);
    }
    // Every segment is tested before any section is made, so a refused path is not left half
    // created.
    for (const UnicodeString& segment : segments)
        refuseUnless(keepsText(segment));
    // Relies on CurrentNode already being the starting point. Two segments from the root give a
    // depth of 3, whether or not some of them exist.
    refuseUnless(keepsText(Description) && keepsDepth(CurrentNode, int(segments.size())));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // GetSectionNode and CreateXMLNode both work below CurrentNode, which moves one section
        // down at the end of each pass.
        TComInterface<IXMLDOMNode> section = GetSectionNode(segments[i]);
        if (!section) {
            section = CreateXMLNode(u"Section", segments[i], i + 1 == segments.size() ? Description : UnicodeString());
            addChild(CurrentNode, SectionTag, WideString(segments[i]), section);
        }
        CurrentNode = TKRUXMLDOMNode(section);
    }
}

} // namespace Nkruaf
