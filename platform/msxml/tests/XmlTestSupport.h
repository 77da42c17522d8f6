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
    // The length is passed along, so the view needs no terminator and may contain null characters.
    Bstr(std::u16string_view text) : b_(com::SysAllocStringLen(text.data(), com::UINT(text.size()))) {}
    ~Bstr() { com::SysFreeString(b_); }
    // A copy would hold the same string and free it a second time.
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    // Lends the string without giving it up. A temporary Bstr lives until the end of the full
    // expression, so it can be passed straight into a call.
    operator BSTR() const { return b_; }

private:
    BSTR b_;
};

// Takes a BSTR out-argument's text and frees it.
inline std::u16string Take(BSTR text)
{
    // SysStringLen reads the stored length, so embedded nulls survive; a null BSTR gives an empty
    // string. The caller's pointer is dead afterwards.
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
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so need a
    // void function.
    EXPECT_EQ(CreateMsxmlObject(CLSID_DOMDocument60, IID_IXMLDOMDocument3, reinterpret_cast<void**>(&doc)),
              win32::S_OK);
    return doc;
}

inline bool LoadXml(IXMLDOMDocument* doc, std::u16string_view xml)
{
    VARIANT_BOOL ok = com::VARIANT_FALSE;
    const HRESULT hr = doc->loadXML(Bstr(xml), &ok);
    // The two answers must agree: S_OK goes with true and S_FALSE with false, so each load in the
    // tests checks this as well.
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

// Describes the document's latest load, so read it before loading again.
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
    // VARIANT_TRUE is -1 and not 1, hence the explicit choice instead of a cast from bool.
    v.boolVal = on ? com::VARIANT_TRUE : com::VARIANT_FALSE;
    return v;
}

inline void AllowDtd(IXMLDOMDocument2* doc)
{
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(doc->setProperty(Bstr(u"ProhibitDTD"), BoolVariant(false)), win32::S_OK);
}

// The limit of attributes an element may have in a load.
inline int MaxElementAttributes()
{
    com::TOleVariant limit;
    EXPECT_EQ(NewDocument()->getProperty(Bstr(u"MaxElementAttributes"), &limit), win32::S_OK);
    // lVal is meaningful only when the variant holds a VT_I4.
    EXPECT_EQ(limit.vt, com::VT_I4);
    return limit.lVal;
}

// An empty element "a" with count attributes prefix0="u", prefix1="u"...
inline std::u16string ElementWithAttributes(std::u16string_view prefix, int count)
{
    // With the prefix "xmlns:p" and a count of 2 this gives <a xmlns:p0='u' xmlns:p1='u'/>, so one
    // helper makes plain attributes and declarations alike.
    std::u16string text = u"<a";
    for (int i = 0; i < count; ++i)
        text.append(u" ").append(prefix).append(rtl::detail::utf8ToUtf16(std::to_string(i))).append(u"='u'");
    return text + u"/>";
}

inline TComInterface<IXMLDOMNode> Select(IXMLDOMNode* node, std::u16string_view query)
{
    TComInterface<IXMLDOMNode> found;
    // SUCCEEDED also accepts S_FALSE, so a query without a match is no test failure but returns an
    // empty interface.
    EXPECT_TRUE(win32::SUCCEEDED(node->selectSingleNode(Bstr(query), &found)));
    return found;
}

} // namespace xmltest
