// Short forms for the DOM tests: BSTR arguments, results as UTF-16 text,
// and a loaded document.
#pragma once

#include "com/ComInterface.h"
#include "msxml/MsxmlClasses.h"

#include <gtest/gtest.h>

#include <string>

namespace xmltest {

using com::TComInterface;
using namespace msxml;

// A BSTR argument that frees itself.
class Bstr {
public:
    Bstr(std::u16string_view text) : b_(com::SysAllocStringLen(text.data(), com::UINT(text.size()))) {}
    ~Bstr() { com::SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return b_; }

private:
    BSTR b_;
};

// Takes a BSTR out-argument's text and frees it.
inline std::u16string Take(BSTR text)
{
    std::u16string s = text ? std::u16string(text, com::SysStringLen(text)) : std::u16string();
    com::SysFreeString(text);
    return s;
}

inline std::string Utf8(const std::u16string& text)
{
    return rtl::detail::utf16ToUtf8(text);
}

inline TComInterface<IXMLDOMDocument3> NewDocument()
{
    TComInterface<IXMLDOMDocument3> doc;
    EXPECT_EQ(CreateMsxmlObject(CLSID_DOMDocument60, IID_IXMLDOMDocument3, reinterpret_cast<void**>(&doc)),
              win32::S_OK);
    return doc;
}

inline bool LoadXml(IXMLDOMDocument* doc, std::u16string_view xml)
{
    VARIANT_BOOL ok = com::VARIANT_FALSE;
    const HRESULT hr = doc->loadXML(Bstr(xml), &ok);
    EXPECT_EQ(hr, ok ? win32::S_OK : win32::S_FALSE);
    return ok == com::VARIANT_TRUE;
}

inline std::u16string XmlOf(IXMLDOMNode* node)
{
    BSTR text = nullptr;
    EXPECT_EQ(node->get_xml(&text), win32::S_OK);
    return Take(text);
}

inline std::u16string TextOf(IXMLDOMNode* node)
{
    BSTR text = nullptr;
    EXPECT_EQ(node->get_text(&text), win32::S_OK);
    return Take(text);
}

inline std::u16string Reason(IXMLDOMDocument* doc)
{
    TComInterface<IXMLDOMParseError> error;
    doc->get_parseError(&error);
    BSTR reason = nullptr;
    error->get_reason(&reason);
    return Take(reason);
}

inline LONG ErrorCode(IXMLDOMDocument* doc)
{
    TComInterface<IXMLDOMParseError> error;
    doc->get_parseError(&error);
    LONG code = 0;
    error->get_errorCode(&code);
    return code;
}

inline VARIANT BoolVariant(bool on)
{
    VARIANT v{};
    v.vt = com::VT_BOOL;
    v.boolVal = on ? com::VARIANT_TRUE : com::VARIANT_FALSE;
    return v;
}

inline void AllowDtd(IXMLDOMDocument2* doc)
{
    ASSERT_EQ(doc->setProperty(Bstr(u"ProhibitDTD"), BoolVariant(false)), win32::S_OK);
}

inline TComInterface<IXMLDOMNode> Select(IXMLDOMNode* node, std::u16string_view query)
{
    TComInterface<IXMLDOMNode> found;
    EXPECT_TRUE(win32::SUCCEEDED(node->selectSingleNode(Bstr(query), &found)));
    return found;
}

} // namespace xmltest
