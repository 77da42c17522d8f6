// The SAX reader object. Internal to the library.
#pragma once

#include "msxml/Msxml2.h"

#include <cstddef>
#include <string_view>

namespace msxml::detail {

// The reader's attribute list read in place, without a BSTR per field: the
// writer's short cut when the reader feeds it.
class AttributeView {
public:
    virtual std::size_t Count() const = 0;
    virtual std::u16string_view QName(std::size_t index) const = 0;
    virtual std::u16string_view Value(std::size_t index) const = 0;

protected:
    ~AttributeView() = default;
};

IVBSAXXMLReader* NewSaxReader();

} // namespace msxml::detail
