// The MSXML interfaces this project implements over libxml2: the DOM
// (nodes, lists, maps, documents, parse error, schema cache,
// implementation), the SAX2 reader with its handler interfaces, and the
// XML writer. Methods are declared in the COM order with COM types;
// Windows' 32-bit long is std::int32_t. The interface and class ids are
// this project's own.
#pragma once

#include "com/OAIdl.h"
#include "com/ObjIdl.h"

namespace msxml {

using com::BSTR;
using com::CLSID;
using com::HRESULT;
using com::IDispatch;
using com::IID;
using com::IUnknown;
using com::ULONG;
using com::VARIANT;
using com::VARIANT_BOOL;
using LONG = std::int32_t;

// Ids of this project: Data1 0x5253xxxx, the rest fixed.
constexpr com::GUID MakeId(std::uint32_t n)
{
    // The number goes into the low half of Data1: MakeId(0x0102) has Data1 0x52530102. It must fit
    // in 16 bits, or it would alter the 0x5253 part, and each interface or class needs a number of
    // its own, since nothing else tells the ids apart.
    return {0x52530000u | n, 0x4d58, 0x4d4c, {0x8a, 0x11, 0x52, 0x69, 0x6e, 0x67, 0x73, 0x66}};
}

// The values 1 to 12 are those of the W3C DOM, and libxml2's own node types use the same numbers
// for them. 0 is not a node type there. Since callers may pass these as plain numbers to
// createNode, they cannot be renumbered.
enum DOMNodeType : std::int32_t {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

// The interfaces refer to each other in circles: a node returns its document, and a document is a
// node. Pointers to incomplete types are enough for the declarations below.
class IXMLDOMNode;
class IXMLDOMNodeList;
class IXMLDOMNamedNodeMap;
class IXMLDOMDocument;
class IXMLDOMDocumentType;
class IXMLDOMImplementation;
class IXMLDOMElement;
class IXMLDOMAttribute;
class IXMLDOMDocumentFragment;
class IXMLDOMText;
class IXMLDOMComment;
class IXMLDOMCDATASection;
class IXMLDOMProcessingInstruction;
class IXMLDOMEntityReference;
class IXMLDOMParseError;
class IXMLDOMSchemaCollection;

// DOM interfaces count up from 0x0001, SAX and writer interfaces from 0x0101, and classes from
// 0x1000. The constants are inline, so every source file that includes this header shares a single
// definition.
inline constexpr IID IID_IXMLDOMNode = MakeId(0x0001);
inline constexpr IID IID_IXMLDOMNodeList = MakeId(0x0002);
inline constexpr IID IID_IXMLDOMNamedNodeMap = MakeId(0x0003);
inline constexpr IID IID_IXMLDOMDocument = MakeId(0x0004);
inline constexpr IID IID_IXMLDOMDocument2 = MakeId(0x0005);
inline constexpr IID IID_IXMLDOMDocument3 = MakeId(0x0006);
inline constexpr IID IID_IXMLDOMElement = MakeId(0x0007);
inline constexpr IID IID_IXMLDOMAttribute = MakeId(0x0008);
inline constexpr IID IID_IXMLDOMCharacterData = MakeId(0x0009);
inline constexpr IID IID_IXMLDOMText = MakeId(0x000a);
inline constexpr IID IID_IXMLDOMComment = MakeId(0x000b);
inline constexpr IID IID_IXMLDOMCDATASection = MakeId(0x000c);
inline constexpr IID IID_IXMLDOMProcessingInstruction = MakeId(0x000d);
inline constexpr IID IID_IXMLDOMDocumentType = MakeId(0x000e);
inline constexpr IID IID_IXMLDOMDocumentFragment = MakeId(0x000f);
inline constexpr IID IID_IXMLDOMEntityReference = MakeId(0x0010);
inline constexpr IID IID_IXMLDOMEntity = MakeId(0x0011);
inline constexpr IID IID_IXMLDOMNotation = MakeId(0x0012);
inline constexpr IID IID_IXMLDOMImplementation = MakeId(0x0013);
inline constexpr IID IID_IXMLDOMParseError = MakeId(0x0014);
inline constexpr IID IID_IXMLDOMSchemaCollection = MakeId(0x0015);

// Base of all node interfaces. Its methods come first in the table of each derived one, so adding
// or moving a method here shifts everything after it, and callers and implementations must be
// rebuilt together. By COM's rules an interface pointer handed out carries a reference for the
// caller to release, and a BSTR handed out is the caller's to free.
class IXMLDOMNode : public IDispatch {
public:
    // For elements and attributes this is the qualified name; nodes without a name of their own
    // have a fixed one in the DOM, such as "#text" or "#document".
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    // A VARIANT and not a BSTR, because elements and documents have no value in the DOM, which
    // differs from having an empty one.
    virtual HRESULT get_nodeValue(VARIANT* value) = 0;
    virtual HRESULT put_nodeValue(VARIANT value) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
    // In the DOM this list is live: removing child 0 while walking by index moves the old child 1
    // to index 0, so a simple counting loop skips it.
    virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_lastChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_previousSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
    // refChild is a VARIANT holding the node to insert before, or empty/null for the end.
    virtual HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** inserted) = 0;
    // The new node comes first and the old one second. Both have the same type, so the compiler
    // does not notice if they are swapped.
    virtual HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** replaced) = 0;
    virtual HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) = 0;
    // A node that already has a place in the tree is moved, not copied. For a document fragment it
    // is the children that move, and the fragment is left empty.
    virtual HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** appended) = 0;
    virtual HRESULT hasChildNodes(VARIANT_BOOL* has) = 0;
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) = 0;
    // The copy has no parent until it is inserted. Without deep an element is copied with its
    // attributes but not its children.
    virtual HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) = 0;
    virtual HRESULT get_nodeTypeString(BSTR* type) = 0;
    // The text of the whole subtree joined together, without markup; get_xml is the counterpart
    // that keeps the markup.
    virtual HRESULT get_text(BSTR* text) = 0;
    virtual HRESULT put_text(BSTR text) = 0;
    virtual HRESULT get_specified(VARIANT_BOOL* specified) = 0;
    virtual HRESULT get_definition(IXMLDOMNode** definition) = 0;
    virtual HRESULT get_nodeTypedValue(VARIANT* value) = 0;
    virtual HRESULT put_nodeTypedValue(VARIANT value) = 0;
    virtual HRESULT get_dataType(VARIANT* type) = 0;
    virtual HRESULT put_dataType(BSTR type) = 0;
    virtual HRESULT get_xml(BSTR* xml) = 0;
    virtual HRESULT transformNode(IXMLDOMNode* stylesheet, BSTR* result) = 0;
    // The query language and the prefixes a query may use are settings of the document,
    // "SelectionLanguage" and "SelectionNamespaces" in IXMLDOMDocument2::setProperty. Prefixes
    // declared in the XML itself do not count for a query.
    virtual HRESULT selectNodes(BSTR query, IXMLDOMNodeList** nodes) = 0;
    virtual HRESULT selectSingleNode(BSTR query, IXMLDOMNode** node) = 0;
    virtual HRESULT get_parsed(VARIANT_BOOL* parsed) = 0;
    // These three split up the qualified name: for x:item the prefix is "x", the base name is
    // "item", and the URI is what x is bound to.
    virtual HRESULT get_namespaceURI(BSTR* uri) = 0;
    virtual HRESULT get_prefix(BSTR* prefix) = 0;
    virtual HRESULT get_baseName(BSTR* name) = 0;
    // Unlike transformNode, which returns a string, this writes to the object held in output.
    virtual HRESULT transformNodeToObject(IXMLDOMNode* stylesheet, VARIANT output) = 0;

protected:
    // Protected and not virtual, here and in the other interfaces: delete through an interface
    // pointer does not compile, so Release is the way to let an object go.
    ~IXMLDOMNode() = default;
};

// Can be read in two ways: by index from 0, or with nextNode, which moves a position stored in the
// list. Two users of one list object share that position, and reset takes it back to before the
// first node.
class IXMLDOMNodeList : public IDispatch {
public:
    virtual HRESULT get_item(LONG index, IXMLDOMNode** item) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** next) = 0;
    virtual HRESULT reset() = 0;
    // The doubled underscore is right: the property is called _newEnum, and get_ is put in front.
    // The caller asks the returned IUnknown for IEnumVARIANT.
    virtual HRESULT get__newEnum(IUnknown** enumerator) = 0;

protected:
    ~IXMLDOMNodeList() = default;
};

// Nodes found by name, as for the attributes of an element. The order by index carries no meaning
// in the DOM, so code should not build on it.
class IXMLDOMNamedNodeMap : public IDispatch {
public:
    virtual HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) = 0;
    // The key is the node's own name. A node already there under that name gives way and comes
    // back in replaced.
    virtual HRESULT setNamedItem(IXMLDOMNode* item, IXMLDOMNode** replaced) = 0;
    virtual HRESULT removeNamedItem(BSTR name, IXMLDOMNode** removed) = 0;
    virtual HRESULT get_item(LONG index, IXMLDOMNode** item) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    // Looks up by base name and URI, so the prefix does not matter: a:id and b:id are the same
    // item when both prefixes stand for one URI.
    virtual HRESULT getQualifiedItem(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** item) = 0;
    virtual HRESULT removeQualifiedItem(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** removed) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** next) = 0;
    virtual HRESULT reset() = 0;
    virtual HRESULT get__newEnum(IUnknown** enumerator) = 0;

protected:
    ~IXMLDOMNamedNodeMap() = default;
};

// Says what went wrong in a load or validation and where. A code of 0 means there was no error, so
// the code is to be checked before the other values are used.
class IXMLDOMParseError : public IDispatch {
public:
    virtual HRESULT get_errorCode(LONG* code) = 0;
    virtual HRESULT get_url(BSTR* url) = 0;
    virtual HRESULT get_reason(BSTR* reason) = 0;
    virtual HRESULT get_srcText(BSTR* text) = 0;
    virtual HRESULT get_line(LONG* line) = 0;
    virtual HRESULT get_linepos(LONG* position) = 0;
    virtual HRESULT get_filepos(LONG* position) = 0;

protected:
    ~IXMLDOMParseError() = default;
};

class IXMLDOMImplementation : public IDispatch {
public:
    virtual HRESULT hasFeature(BSTR feature, BSTR version, VARIANT_BOOL* has) = 0;

protected:
    ~IXMLDOMImplementation() = default;
};

// The document is itself a node, the parent of the root element, and also the factory for the
// other nodes. A created node belongs to the document but is not part of the tree until it is
// inserted.
class IXMLDOMDocument : public IXMLDOMNode {
public:
    virtual HRESULT get_doctype(IXMLDOMDocumentType** type) = 0;
    virtual HRESULT get_implementation(IXMLDOMImplementation** implementation) = 0;
    virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0;
    // putref_ is COM's prefix for setting a property to an object, as put_ is for a plain value.
    virtual HRESULT putref_documentElement(IXMLDOMElement* element) = 0;
    virtual HRESULT createElement(BSTR tagName, IXMLDOMElement** element) = 0;
    virtual HRESULT createDocumentFragment(IXMLDOMDocumentFragment** fragment) = 0;
    virtual HRESULT createTextNode(BSTR data, IXMLDOMText** text) = 0;
    virtual HRESULT createComment(BSTR data, IXMLDOMComment** comment) = 0;
    virtual HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) = 0;
    virtual HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) = 0;
    virtual HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) = 0;
    virtual HRESULT createEntityReference(BSTR name, IXMLDOMEntityReference** reference) = 0;
    virtual HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** elements) = 0;
    // type: a DOMNodeType number or its name ("element"...).
    virtual HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) = 0;
    // An attribute counts as an id because a DTD or schema declares it with that type, not because
    // it is named "id".
    virtual HRESULT nodeFromID(BSTR id, IXMLDOMNode** node) = 0;
    // source: a path or file: URL, an IStream, or another document.
    virtual HRESULT load(VARIANT source, VARIANT_BOOL* loaded) = 0;
    virtual HRESULT get_readyState(LONG* state) = 0;
    virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;
    virtual HRESULT get_url(BSTR* url) = 0;
    virtual HRESULT get_async(VARIANT_BOOL* async) = 0;
    virtual HRESULT put_async(VARIANT_BOOL async) = 0;
    virtual HRESULT abort() = 0;
    // There are two results to check: the HRESULT tells whether the call worked, loaded whether
    // the text was well formed. Bad XML is described by get_parseError.
    virtual HRESULT loadXML(BSTR xml, VARIANT_BOOL* loaded) = 0;
    // target: a path, an IStream or another document.
    virtual HRESULT save(VARIANT target) = 0;
    // This setting and the two after it steer the parser, so they have to be set before load or
    // loadXML; a tree already built is not changed by them.
    virtual HRESULT get_validateOnParse(VARIANT_BOOL* validate) = 0;
    virtual HRESULT put_validateOnParse(VARIANT_BOOL validate) = 0;
    virtual HRESULT get_resolveExternals(VARIANT_BOOL* resolve) = 0;
    virtual HRESULT put_resolveExternals(VARIANT_BOOL resolve) = 0;
    virtual HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) = 0;
    virtual HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) = 0;
    virtual HRESULT put_onreadystatechange(VARIANT handler) = 0;
    virtual HRESULT put_ondataavailable(VARIANT handler) = 0;
    virtual HRESULT put_ontransformnode(VARIANT handler) = 0;

protected:
    ~IXMLDOMDocument() = default;
};

// Extends the document and keeps its whole method table, so a pointer to this can be used wherever
// an IXMLDOMDocument is expected. The reverse needs a QueryInterface with IID_IXMLDOMDocument2.
class IXMLDOMDocument2 : public IXMLDOMDocument {
public:
    virtual HRESULT get_namespaces(IXMLDOMSchemaCollection** namespaces) = 0;
    virtual HRESULT get_schemas(VARIANT* schemas) = 0;
    virtual HRESULT putref_schemas(VARIANT schemas) = 0;
    // Checks the tree as it stands now, including changes made since loading, where
    // validateOnParse acts during the load.
    virtual HRESULT validate(IXMLDOMParseError** error) = 0;
    // "SelectionLanguage", "SelectionNamespaces", "ProhibitDTD",
    // "AllowDocumentFunction", "AllowXsltScript", "NewParser",
    // "MaxElementDepth", "ResolveExternals"; getProperty also tells
    // "MaxElementAttributes", the most attributes an element may have in a
    // load.
    virtual HRESULT setProperty(BSTR name, VARIANT value) = 0;
    virtual HRESULT getProperty(BSTR name, VARIANT* value) = 0;

protected:
    ~IXMLDOMDocument2() = default;
};

class IXMLDOMDocument3 : public IXMLDOMDocument2 {
public:
    // Checks one node and what lies below it, where validate takes the whole document.
    virtual HRESULT validateNode(IXMLDOMNode* node, IXMLDOMParseError** error) = 0;
    // Copies a node from another document. The source stays where it is, and the copy belongs to
    // this document but still has to be inserted.
    virtual HRESULT importNode(IXMLDOMNode* node, VARIANT_BOOL deep, IXMLDOMNode** clone) = 0;

protected:
    ~IXMLDOMDocument3() = default;
};

class IXMLDOMElement : public IXMLDOMNode {
public:
    virtual HRESULT get_tagName(BSTR* name) = 0;
    // S_FALSE and a null variant when there is no such attribute.
    virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0;
    // Creates the attribute or overwrites its value, so no check for an existing one is needed
    // first.
    virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
    virtual HRESULT removeAttribute(BSTR name) = 0;
    virtual HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) = 0;
    // The attribute is matched by name; one that it displaces is returned in replaced.
    virtual HRESULT setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) = 0;
    virtual HRESULT removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) = 0;
    // Searches below this element only, where the document's method of the same name covers the
    // whole tree.
    virtual HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** elements) = 0;
    // Joins neighbouring text nodes, such as those left by splitText, so that the tree looks as it
    // would after saving and loading.
    virtual HRESULT normalize() = 0;

protected:
    ~IXMLDOMElement() = default;
};

// A node, but not a child of its element: in the DOM its parent is null, and it is found through
// the element's attribute methods or map, not among the child nodes.
class IXMLDOMAttribute : public IXMLDOMNode {
public:
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT get_value(VARIANT* value) = 0;
    virtual HRESULT put_value(VARIANT value) = 0;

protected:
    ~IXMLDOMAttribute() = default;
};

// Adds no methods; the separate type and id let a caller tell a fragment from other nodes. It
// holds nodes together until they are inserted.
class IXMLDOMDocumentFragment : public IXMLDOMNode {
protected:
    ~IXMLDOMDocumentFragment() = default;
};

// Offsets and counts are in UTF-16 code units.
class IXMLDOMCharacterData : public IXMLDOMNode {
public:
    virtual HRESULT get_data(BSTR* data) = 0;
    virtual HRESULT put_data(BSTR data) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    // A character outside the basic plane takes two units, so in a text made of one emoji the
    // length is 2, and offset 1 falls in the middle of the pair.
    virtual HRESULT substringData(LONG offset, LONG count, BSTR* data) = 0;
    virtual HRESULT appendData(BSTR data) = 0;
    virtual HRESULT insertData(LONG offset, BSTR data) = 0;
    virtual HRESULT deleteData(LONG offset, LONG count) = 0;
    // Equal to deleteData followed by insertData at the same offset: on "abcdef", offset 1, count
    // 2 and data "X" give "aXdef".
    virtual HRESULT replaceData(LONG offset, LONG count, BSTR data) = 0;

protected:
    ~IXMLDOMCharacterData() = default;
};

class IXMLDOMText : public IXMLDOMCharacterData {
public:
    // This node keeps the text before offset, and the rest becomes a new node right after it:
    // "abcdef" split at 2 leaves "ab" here and returns "cdef".
    virtual HRESULT splitText(LONG offset, IXMLDOMText** rest) = 0;

protected:
    ~IXMLDOMText() = default;
};

// Derives from the character data and not from the text interface, so a comment has the editing
// methods but no splitText.
class IXMLDOMComment : public IXMLDOMCharacterData {
protected:
    ~IXMLDOMComment() = default;
};

// Derives from the text interface, so code that handles text nodes takes CDATA sections too. The
// node type still differs: 4, not 3.
class IXMLDOMCDATASection : public IXMLDOMText {
protected:
    ~IXMLDOMCDATASection() = default;
};

// The target can be read but not changed; for another target a new instruction has to be created.
// In <?a b c?> the target is "a" and the data "b c".
class IXMLDOMProcessingInstruction : public IXMLDOMNode {
public:
    virtual HRESULT get_target(BSTR* name) = 0;
    virtual HRESULT get_data(BSTR* value) = 0;
    virtual HRESULT put_data(BSTR value) = 0;

protected:
    ~IXMLDOMProcessingInstruction() = default;
};

class IXMLDOMEntityReference : public IXMLDOMNode {
protected:
    ~IXMLDOMEntityReference() = default;
};

// The name is that of the root element the DOCTYPE announces. The two maps hold what the DTD
// declares and have the same interface as an attribute map.
class IXMLDOMDocumentType : public IXMLDOMNode {
public:
    virtual HRESULT get_name(BSTR* rootName) = 0;
    virtual HRESULT get_entities(IXMLDOMNamedNodeMap** entities) = 0;
    virtual HRESULT get_notations(IXMLDOMNamedNodeMap** notations) = 0;

protected:
    ~IXMLDOMDocumentType() = default;
};

class IXMLDOMEntity : public IXMLDOMNode {
public:
    // A VARIANT, so that an id the declaration does not have can be told from an empty one.
    virtual HRESULT get_publicId(VARIANT* id) = 0;
    virtual HRESULT get_systemId(VARIANT* id) = 0;
    // Matters for unparsed entities, the ones declared with NDATA; a parsed entity has no
    // notation.
    virtual HRESULT get_notationName(BSTR* name) = 0;

protected:
    ~IXMLDOMEntity() = default;
};

class IXMLDOMNotation : public IXMLDOMNode {
public:
    virtual HRESULT get_publicId(VARIANT* id) = 0;
    virtual HRESULT get_systemId(VARIANT* id) = 0;

protected:
    ~IXMLDOMNotation() = default;
};

// Schemas keyed by their target namespace. To walk through it, take a URI by index with
// get_namespaceURI and pass it to get. A document is given such a collection through
// putref_schemas.
class IXMLDOMSchemaCollection : public IDispatch {
public:
    // schema: a path or URL, or a document holding the schema.
    virtual HRESULT add(BSTR namespaceURI, VARIANT schema) = 0;
    virtual HRESULT get(BSTR namespaceURI, IXMLDOMNode** schema) = 0;
    virtual HRESULT remove(BSTR namespaceURI) = 0;
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT get_namespaceURI(LONG index, BSTR* uri) = 0;
    virtual HRESULT addCollection(IXMLDOMSchemaCollection* other) = 0;
    virtual HRESULT get__newEnum(IUnknown** enumerator) = 0;

protected:
    ~IXMLDOMSchemaCollection() = default;
};

// --- SAX2 (the automation flavour: strings by reference, VARIANT input) ---

class IVBSAXXMLReader;
// Declared early for the reader's typed handler properties. The lexical and declaration handlers
// need no such line, as the reader takes them by name as an IUnknown.
class IVBSAXContentHandler;
class IVBSAXDTDHandler;
class IVBSAXErrorHandler;
class IVBSAXEntityResolver;
class IVBSAXLocator;
class IVBSAXAttributes;

inline constexpr IID IID_IVBSAXXMLReader = MakeId(0x0101);
inline constexpr IID IID_IVBSAXContentHandler = MakeId(0x0102);
inline constexpr IID IID_IVBSAXDTDHandler = MakeId(0x0103);
inline constexpr IID IID_IVBSAXErrorHandler = MakeId(0x0104);
inline constexpr IID IID_IVBSAXLexicalHandler = MakeId(0x0105);
inline constexpr IID IID_IVBSAXDeclHandler = MakeId(0x0106);
inline constexpr IID IID_IVBSAXEntityResolver = MakeId(0x0107);
inline constexpr IID IID_IVBSAXAttributes = MakeId(0x0108);
inline constexpr IID IID_IVBSAXLocator = MakeId(0x0109);
inline constexpr IID IID_IMXWriter = MakeId(0x0110);

// Features: "prohibit-dtd" (true), "external-general-entities" and
// "external-parameter-entities" (false; local files only even when on),
// "namespaces" (true), "namespace-prefixes" (false). Properties:
// "lexical-handler" and "declaration-handler" (an IUnknown).
class IVBSAXXMLReader : public IDispatch {
public:
    // Features are switches and properties are objects or values; both are addressed by name, so a
    // misspelt name shows up at run time and not when compiling.
    virtual HRESULT getFeature(BSTR name, VARIANT_BOOL* value) = 0;
    virtual HRESULT putFeature(BSTR name, VARIANT_BOOL value) = 0;
    virtual HRESULT getProperty(BSTR name, VARIANT* value) = 0;
    virtual HRESULT putProperty(BSTR name, VARIANT value) = 0;
    virtual HRESULT get_entityResolver(IVBSAXEntityResolver** resolver) = 0;
    virtual HRESULT putref_entityResolver(IVBSAXEntityResolver* resolver) = 0;
    virtual HRESULT get_contentHandler(IVBSAXContentHandler** handler) = 0;
    // Handlers are to be set before parse, as events go out while it runs. One MXWriter object can
    // be given for several of them, since it answers QueryInterface for each.
    virtual HRESULT putref_contentHandler(IVBSAXContentHandler* handler) = 0;
    virtual HRESULT get_dtdHandler(IVBSAXDTDHandler** handler) = 0;
    virtual HRESULT putref_dtdHandler(IVBSAXDTDHandler* handler) = 0;
    virtual HRESULT get_errorHandler(IVBSAXErrorHandler** handler) = 0;
    virtual HRESULT putref_errorHandler(IVBSAXErrorHandler* handler) = 0;
    virtual HRESULT get_baseURL(BSTR* url) = 0;
    virtual HRESULT put_baseURL(BSTR url) = 0;
    virtual HRESULT get_secureBaseURL(BSTR* url) = 0;
    virtual HRESULT put_secureBaseURL(BSTR url) = 0;
    // input: XML text (BSTR), an IStream, a DOM document, or a byte array.
    virtual HRESULT parse(VARIANT input) = 0;
    // A local path or file: URL.
    virtual HRESULT parseURL(BSTR url) = 0;

protected:
    ~IVBSAXXMLReader() = default;
};

// A failed result from any handler method stops the parse, and parse
// returns that result.
class IVBSAXContentHandler : public IDispatch {
public:
    // In SAX the locator comes before startDocument, so that the handler can ask for a position in
    // every event that follows.
    virtual HRESULT putref_documentLocator(IVBSAXLocator* locator) = 0;
    virtual HRESULT startDocument() = 0;
    virtual HRESULT endDocument() = 0;
    // Comes before the startElement it belongs to, and endPrefixMapping after the matching
    // endElement. A handler that needs the strings later must copy them, as MXWriter does.
    virtual HRESULT startPrefixMapping(BSTR* prefix, BSTR* uri) = 0;
    virtual HRESULT endPrefixMapping(BSTR* prefix) = 0;
    virtual HRESULT startElement(BSTR* namespaceURI, BSTR* localName, BSTR* qName, IVBSAXAttributes* attributes) = 0;
    virtual HRESULT endElement(BSTR* namespaceURI, BSTR* localName, BSTR* qName) = 0;
    // One run of text may arrive in several calls, so a handler that wants the whole of it has to
    // collect until the next event of another kind.
    virtual HRESULT characters(BSTR* chars) = 0;
    virtual HRESULT ignorableWhitespace(BSTR* chars) = 0;
    virtual HRESULT processingInstruction(BSTR* target, BSTR* data) = 0;
    virtual HRESULT skippedEntity(BSTR* name) = 0;

protected:
    ~IVBSAXContentHandler() = default;
};

// Covers just the two kinds of declaration that basic SAX reports; the other declarations go to
// IVBSAXDeclHandler.
class IVBSAXDTDHandler : public IDispatch {
public:
    virtual HRESULT notationDecl(BSTR* name, BSTR* publicId, BSTR* systemId) = 0;
    virtual HRESULT unparsedEntityDecl(BSTR* name, BSTR* publicId, BSTR* systemId, BSTR* notationName) = 0;

protected:
    ~IVBSAXDTDHandler() = default;
};

class IVBSAXErrorHandler : public IDispatch {
public:
    // The returned value matters here: MXWriter hands the code back, so a failure code ends the
    // parse.
    virtual HRESULT error(IVBSAXLocator* locator, BSTR* message, LONG code) = 0;
    virtual HRESULT fatalError(IVBSAXLocator* locator, BSTR* message, LONG code) = 0;
    virtual HRESULT ignorableWarning(IVBSAXLocator* locator, BSTR* message, LONG code) = 0;

protected:
    ~IVBSAXErrorHandler() = default;
};

// Reports what does not change the document's content: comments, the limits of CDATA sections,
// entities and the DTD. Text inside a CDATA section still comes through characters of the content
// handler, between startCDATA and endCDATA.
class IVBSAXLexicalHandler : public IDispatch {
public:
    virtual HRESULT startDTD(BSTR* name, BSTR* publicId, BSTR* systemId) = 0;
    virtual HRESULT endDTD() = 0;
    virtual HRESULT startEntity(BSTR* name) = 0;
    virtual HRESULT endEntity(BSTR* name) = 0;
    virtual HRESULT startCDATA() = 0;
    virtual HRESULT endCDATA() = 0;
    virtual HRESULT comment(BSTR* chars) = 0;

protected:
    ~IVBSAXLexicalHandler() = default;
};

class IVBSAXDeclHandler : public IDispatch {
public:
    virtual HRESULT elementDecl(BSTR* name, BSTR* model) = 0;
    // valueDefault is the keyword, such as #IMPLIED or #FIXED, and value the default itself.
    // Either can be empty: a plain default has no keyword, and #IMPLIED has no value.
    virtual HRESULT attributeDecl(BSTR* elementName, BSTR* attributeName, BSTR* type, BSTR* valueDefault,
                                  BSTR* value) = 0;
    // For a parameter entity the name begins with "%", and MXWriter relies on that to write its
    // declaration.
    virtual HRESULT internalEntityDecl(BSTR* name, BSTR* value) = 0;
    virtual HRESULT externalEntityDecl(BSTR* name, BSTR* publicId, BSTR* systemId) = 0;

protected:
    ~IVBSAXDeclHandler() = default;
};

class IVBSAXEntityResolver : public IDispatch {
public:
    virtual HRESULT resolveEntity(BSTR* publicId, BSTR* systemId, VARIANT* input) = 0;

protected:
    ~IVBSAXEntityResolver() = default;
};

// Describes the place of the current event, so it gives meaningful answers only while a handler
// method is running.
class IVBSAXLocator : public IDispatch {
public:
    virtual HRESULT get_columnNumber(int* column) = 0;
    virtual HRESULT get_lineNumber(int* line) = 0;
    virtual HRESULT get_publicId(BSTR* id) = 0;
    virtual HRESULT get_systemId(BSTR* id) = 0;

protected:
    ~IVBSAXLocator() = default;
};

// The same data can be asked for by index from 0, by URI and local name, or by qualified name. The
// contents belong to the current startElement: a reader may refill the same object for the next
// element, so a handler copies what it wants to keep.
class IVBSAXAttributes : public IDispatch {
public:
    virtual HRESULT get_length(int* length) = 0;
    virtual HRESULT getURI(int index, BSTR* uri) = 0;
    virtual HRESULT getLocalName(int index, BSTR* localName) = 0;
    virtual HRESULT getQName(int index, BSTR* qName) = 0;
    virtual HRESULT getIndexFromName(BSTR uri, BSTR localName, int* index) = 0;
    virtual HRESULT getIndexFromQName(BSTR qName, int* index) = 0;
    virtual HRESULT getType(int index, BSTR* type) = 0;
    virtual HRESULT getTypeFromName(BSTR uri, BSTR localName, BSTR* type) = 0;
    virtual HRESULT getTypeFromQName(BSTR qName, BSTR* type) = 0;
    virtual HRESULT getValue(int index, BSTR* value) = 0;
    virtual HRESULT getValueFromName(BSTR uri, BSTR localName, BSTR* value) = 0;
    virtual HRESULT getValueFromQName(BSTR qName, BSTR* value) = 0;

protected:
    ~IVBSAXAttributes() = default;
};

// The XML writer. Its object also takes the SAX content, lexical, DTD,
// declaration and error handler interfaces, so a reader can write through it.
class IMXWriter : public IDispatch {
public:
    // Empty: write to a string that get_output returns; an IStream: write there.
    virtual HRESULT put_output(VARIANT destination) = 0;
    virtual HRESULT get_output(VARIANT* destination) = 0;
    // In MXWriter the encoding, version, standalone and declaration settings are used when
    // startDocument writes the declaration, so they have to be set before it. Indentation and
    // escaping are looked at with each event and can change in between.
    virtual HRESULT put_encoding(BSTR encoding) = 0;
    virtual HRESULT get_encoding(BSTR* encoding) = 0;
    virtual HRESULT put_byteOrderMark(VARIANT_BOOL write) = 0;
    virtual HRESULT get_byteOrderMark(VARIANT_BOOL* write) = 0;
    virtual HRESULT put_indent(VARIANT_BOOL indent) = 0;
    virtual HRESULT get_indent(VARIANT_BOOL* indent) = 0;
    virtual HRESULT put_standalone(VARIANT_BOOL standalone) = 0;
    virtual HRESULT get_standalone(VARIANT_BOOL* standalone) = 0;
    virtual HRESULT put_omitXMLDeclaration(VARIANT_BOOL omit) = 0;
    virtual HRESULT get_omitXMLDeclaration(VARIANT_BOOL* omit) = 0;
    virtual HRESULT put_version(BSTR version) = 0;
    virtual HRESULT get_version(BSTR* version) = 0;
    virtual HRESULT put_disableOutputEscaping(VARIANT_BOOL disable) = 0;
    virtual HRESULT get_disableOutputEscaping(VARIANT_BOOL* disable) = 0;
    // Sends buffered text to the stream. It is needed to see output before endDocument, which
    // flushes by itself; with string output it does nothing.
    virtual HRESULT flush() = 0;

protected:
    ~IMXWriter() = default;
};

// Classes. Only the 6.0 ones are registered; the others exist so that a
// walk over the versions finds them missing.
inline constexpr CLSID CLSID_msDOMDocument = MakeId(0x1000);
// The last two digits carry the version, as 0x1026 for 26 and 0x1060 for 60, and the leading digit
// the kind of class: 1 document, 2 reader, 3 writer, 4 schema cache.
inline constexpr CLSID CLSID_msDOMDocument26 = MakeId(0x1026);
inline constexpr CLSID CLSID_msDOMDocument30 = MakeId(0x1030);
inline constexpr CLSID CLSID_DOMDocument40 = MakeId(0x1040);
inline constexpr CLSID CLSID_DOMDocument60 = MakeId(0x1060);
inline constexpr CLSID CLSID_msSAXXMLReader = MakeId(0x2000);
inline constexpr CLSID CLSID_msSAXXMLReader30 = MakeId(0x2030);
inline constexpr CLSID CLSID_SAXXMLReader40 = MakeId(0x2040);
inline constexpr CLSID CLSID_SAXXMLReader60 = MakeId(0x2060);
inline constexpr CLSID CLSID_msMXXMLWriter = MakeId(0x3000);
inline constexpr CLSID CLSID_msMXXMLWriter30 = MakeId(0x3030);
inline constexpr CLSID CLSID_MXXMLWriter40 = MakeId(0x3040);
inline constexpr CLSID CLSID_MXXMLWriter60 = MakeId(0x3060);
inline constexpr CLSID CLSID_XMLSchemaCache = MakeId(0x4000);
inline constexpr CLSID CLSID_XMLSchemaCache30 = MakeId(0x4030);
inline constexpr CLSID CLSID_XMLSchemaCache40 = MakeId(0x4040);
inline constexpr CLSID CLSID_XMLSchemaCache60 = MakeId(0x4060);

} // namespace msxml
