// How the MSXML wrappers forward a call: fetch the typed interface, make
// the call, convert what comes back. A call on an unbound wrapper is a
// failed call (E_POINTER), never a null dereference.
#pragma once

#include "com/ComInterface.h"
#include "com/OleAuto.h"
#include "rtl/UString.h"
#include "rtl/Variant.h"
#include "xml/kruXMLCheck.h"

namespace Nkruaf::xmldetail {

// The text of a BSTR the callee allocated; frees it.
inline rtl::WideString TakeString(com::BSTR text)
{
    rtl::WideString result = com::WideStringFromBSTR(text);
    com::SysFreeString(text);
    return result;
}

// The value of a VARIANT the callee filled; clears it. A value without an
// rtl form (never made by these objects) reads as Empty.
inline rtl::Variant TakeVariant(com::VARIANT& value)
{
    rtl::Variant result;
    try {
        result = com::VariantToRtl(value);
    } catch (const rtl::EVariantError&) {
    }
    com::VariantClear(&value);
    return result;
}

// A VARIANT argument holding value; cleared when it goes.
class VariantArg : public com::TOleVariant {
public:
    explicit VariantArg(const rtl::Variant& value) { com::VariantFromRtl(value, this); }
};

// A BSTR argument holding text; freed when it goes.
class StringArg {
public:
    explicit StringArg(const rtl::WideString& text) : text_(com::SysAllocString(text)) {}
    ~StringArg() { com::SysFreeString(text_); }
    StringArg(const StringArg&) = delete;
    StringArg& operator=(const StringArg&) = delete;
    operator com::BSTR() const { return text_; }

private:
    com::BSTR text_;
};

template <typename I, typename F>
bool ForwardChecked(const com::TComInterface<I>& intf, const char16_t* text, const char* file, int line, F call)
{
    return CheckComResult(intf ? call(static_cast<I*>(intf)) : win32::E_POINTER, text, file, line);
}

template <typename I, typename F>
void ForwardUnchecked(const com::TComInterface<I>& intf, const char16_t* text, const char* file, int line, F call)
{
    if (intf)
        call(static_cast<I*>(intf));
    else
        CheckComResult(win32::E_POINTER, text, file, line);
}

} // namespace Nkruaf::xmldetail

// A reading call: its result goes through the check.
#define KRU_XML_READ(intf, call) \
    ::Nkruaf::xmldetail::ForwardChecked(intf, u"" #call, __FILE__, __LINE__, [&](auto* p_) { return p_->call; })
// A writing call: its result is not looked at.
#define KRU_XML_WRITE(intf, call) \
    ::Nkruaf::xmldetail::ForwardUnchecked(intf, u"" #call, __FILE__, __LINE__, [&](auto* p_) { return p_->call; })
