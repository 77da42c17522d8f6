// An INI-style store held in an XML document, with nested sections:
//
//   <?xml version='1.0'?>
//   <Configuration Product="Demo">
//     <Section Name="Main"><Item Name="Width">640</Item></Section>
//   </Configuration>
//
// (written without the line breaks). The INI operations look section
// names up under the current node, which SetCurrentPath selects by a
// backslash path. Names are compared literally, case-sensitive.
//
// Sections and items are found through an index by name, so that a section
// of many items is read and written in linear time; it follows the changes
// made through this class, not those made to the document directly.
#pragma once

#include "rtl/IniFiles.h"
#include "xml/kruXMLDOMDocument.h"

#include <map>
#include <unordered_map>
#include <utility>

namespace Nkruaf {

class TKRUXMLIniFile : public rtl::TCustomIniFile {
public:
    // Loads FileName when it exists; a file that cannot be loaded raises
    // EKRUXMLException naming it and the parse error, and is left alone.
    // A missing file, or an empty FileName (a store in memory only), gives
    // a new document whose root carries Product when that is not empty.
    TKRUXMLIniFile(const rtl::UnicodeString& FileName, const rtl::UnicodeString& Product);
    // Saves as UpdateFile does; a failure is traced, not thrown.
    ~TKRUXMLIniFile() override;

    rtl::UnicodeString ReadString(const rtl::UnicodeString& Section, const rtl::UnicodeString& Ident,
                                  const rtl::UnicodeString& Default) override;
    // A text the file could not give back (one holding a character XML
    // cannot hold, NUL included) or a section deeper than a load accepts
    // is refused with EIniFileException "Unable to write to %s" before
    // anything changes.
    void WriteString(const rtl::UnicodeString& Section, const rtl::UnicodeString& Ident,
                     const rtl::UnicodeString& Value) override;
    // The listings append to Strings without clearing it.
    void ReadSection(const rtl::UnicodeString& Section, rtl::TStrings* Strings) override;
    // A Section element without a name raises EKRUXMLException.
    void ReadSections(rtl::TStrings* Strings) override;
    void ReadSectionValues(const rtl::UnicodeString& Section, rtl::TStrings* Strings) override;
    void EraseSection(const rtl::UnicodeString& Section) override;
    void DeleteKey(const rtl::UnicodeString& Section, const rtl::UnicodeString& Ident) override;
    // Saves when the document changed since it was loaded or last saved;
    // a failed save raises EIniFileException "Unable to write to %s".
    void UpdateFile() override;

    // Whether the section exists under the current node, even empty. It
    // hides the base class's test, which wants a key in the section.
    bool SectionExists(const rtl::UnicodeString& Section);
    // The section under the current node, or null.
    TComInterface<IXMLDOMNode> GetSectionNode(const rtl::UnicodeString& Section) const;
    TComInterface<IXMLDOMNode> GetSectionItemNode(const rtl::UnicodeString& Section,
                                                  const rtl::UnicodeString& Ident) const;

    // A leading or doubled "\" starts again at the root; other segments
    // are looked up from the current node. A missing section raises
    // EKRUXMLException "Invalid XML Section: '%s'" and changes nothing.
    void SetCurrentPath(const rtl::UnicodeString& Path);
    rtl::UnicodeString GetCurrentPath() const { return CurrentPath; }
    // Creates the missing sections along Path (empty segments skipped),
    // Description going to the last one when it is created; the current
    // path stays as it was. Refuses as WriteString does.
    void CreateSection(const rtl::UnicodeString& Path, const rtl::UnicodeString& Description);

    const TKRUXMLDOMDocument& GetDocument() const { return Document; }

private:
    TComInterface<IXMLDOMNode> CreateXMLNode(const rtl::UnicodeString& Tag, const rtl::UnicodeString& Name,
                                             const rtl::UnicodeString& Description);
    TComInterface<IXMLDOMNode> CreateRootNode();
    TComInterface<IXMLDOMNode> rootNode() const;
    // Raises EIniFileException "Unable to write to %s" unless kept.
    void refuseUnless(bool kept) const;
    // Whether the file can hold text and give it back unchanged.
    bool keepsText(const rtl::UnicodeString& text) const;
    // Whether levels more elements below parent stay within the depth
    // that loading the file accepts.
    bool keepsDepth(const TKRUXMLDOMNode& parent, int levels);
    void walkCreating(rtl::UnicodeString path, const rtl::UnicodeString& Description);

    // The child elements of one tag under one parent by name: the first of
    // each name and how many bear it. Listed on the first lookup there, then
    // kept up to date by the elements added and removed here.
    struct Namesakes {
        TComInterface<IXMLDOMNode> first;
        std::size_t count = 0;
    };
    struct ChildIndex {
        TComInterface<IUnknown> parent; // keeps the object the key names alive
        std::unordered_map<WideString, Namesakes> byName;
    };
    ChildIndex& childIndex(const TKRUXMLDOMNode& parent, const WideString& tag) const;
    // The first child element Tag of parent whose Name is exactly name.
    TComInterface<IXMLDOMNode> findChild(const TKRUXMLDOMNode& parent, const WideString& tag,
                                         const WideString& name) const;
    // Records a child element just placed last under parent.
    void addChild(const TKRUXMLDOMNode& parent, const WideString& tag, const WideString& name,
                  const TComInterface<IXMLDOMNode>& child);
    // Removes the first child element Tag of parent named name, when there
    // is one, with all it holds; the next of that name takes its place.
    void removeChild(const TKRUXMLDOMNode& parent, const WideString& tag, const WideString& name);
    // Drops the indexes of node and of the sections in it.
    void forgetIndexes(const TKRUXMLDOMNode& node);

    TKRUXMLDOMDocument Document;
    rtl::UnicodeString Product;
    rtl::UnicodeString CurrentPath;
    TKRUXMLDOMNode CurrentNode;
    // The document's text as last loaded or saved, to skip needless saves.
    WideString savedXML;
    // The deepest element a load accepts; asked of the document once.
    int maxDepth = 0;
    // By parent object and tag.
    mutable std::map<std::pair<IUnknown*, WideString>, ChildIndex> childIndexes;
};

} // namespace Nkruaf
