// Automation interfaces: IDispatch, whose late binding by name this
// implementation does not offer (its interfaces are called through their
// vtables), and IEnumVARIANT. Methods are declared in the COM order.
#pragma once

#include "com/OleAuto.h"

namespace com {

using DISPID = std::int32_t;
using LCID = std::uint32_t;

inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumVARIANT = {0x00020404, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class ITypeInfo; // never handed out

struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    std::uint32_t cArgs;
    std::uint32_t cNamedArgs;
};

struct EXCEPINFO {
    std::uint16_t wCode;
    std::uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    std::uint32_t dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID locale, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, OLECHAR** names, std::uint32_t count, LCID locale, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID locale, std::uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, std::uint32_t* argError) = 0;

protected:
    ~IDispatch() = default;
};

// Implements IDispatch's four methods for an interface I derived from it:
// no type information, no calls by name.
template <typename I>
class TDispatchStub : public I {
public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        if (!count)
            return win32::E_POINTER;
        *count = 0;
        return win32::S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return win32::E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return win32::E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override
    {
        return win32::E_NOTIMPL;
    }

protected:
    ~TDispatchStub() = default;
};

class IEnumVARIANT : public IUnknown {
public:
    // Up to count items into the caller's initialised variants; S_FALSE
    // when fewer were left.
    virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
    // S_FALSE when fewer than count were left to skip.
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    // An enumerator of its own at the same position.
    virtual HRESULT Clone(IEnumVARIANT** clone) = 0;

protected:
    ~IEnumVARIANT() = default;
};

} // namespace com
