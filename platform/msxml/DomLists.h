// Node lists and the attribute map. Internal to the library.
#pragma once

#include "com/ComInterface.h"
#include "msxml/Msxml2.h"

#include <vector>

namespace msxml::detail {

// The live list of a node's children.
IXMLDOMNodeList* NewChildList(IXMLDOMNode* parent);
// A fixed list (query results).
IXMLDOMNodeList* NewStaticList(std::vector<com::TComInterface<IXMLDOMNode>> nodes);
// The live map of an element's attributes.
IXMLDOMNamedNodeMap* NewAttributeMap(IXMLDOMNode* element);
// An enumerator over fixed items, as VT_DISPATCH variants.
com::IEnumVARIANT* NewEnumerator(std::vector<com::TComInterface<IXMLDOMNode>> nodes, ULONG position = 0);

} // namespace msxml::detail
