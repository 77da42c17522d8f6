// Automation values: VARIANT with its VARTYPE tags, VARIANT_BOOL, one-
// dimensional SAFEARRAYs and the functions that initialise, clear and copy
// them, and the conversion to and from rtl::Variant.
#pragma once

#include "com/BStr.h"
#include "com/Unknown.h"
#include "rtl/Variant.h"

#include <cstdint>

namespace com {

class IDispatch;
struct SAFEARRAY;

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using SCODE = std::int32_t;
using DATE = double;
using CY = rtl::Currency;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_CY = 6;
inline constexpr VARTYPE VT_DATE = 7;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_I8 = 20;
inline constexpr VARTYPE VT_UI8 = 21;
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_UINT = 23;
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005);
inline constexpr HRESULT DISP_E_OVERFLOW = HRESULT(0x8002000A);
inline constexpr HRESULT DISP_E_BADVARTYPE = HRESULT(0x80020008);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = HRESULT(0x8002000D);
inline constexpr HRESULT DISP_E_BADINDEX = HRESULT(0x8002000B);

struct VARIANT {
    VARTYPE vt;
    std::uint16_t wReserved1;
    std::uint16_t wReserved2;
    std::uint16_t wReserved3;
    union {
        std::int64_t llVal;
        std::uint64_t ullVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::int32_t intVal;
        std::uint32_t uintVal;
        std::int16_t iVal;
        std::uint16_t uiVal;
        std::int8_t cVal;
        std::uint8_t bVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        std::int64_t cyVal; // the currency's raw value, units of 1/10000
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        VARIANT* pvarVal; // with VT_BYREF | VT_VARIANT
        void* byref;
    };
};
using VARIANTARG = VARIANT;

// Empties a variant without looking at what it held.
void VariantInit(VARIANT* value);
// Frees what the variant owns (BSTR, interface reference, array) and leaves
// it VT_EMPTY. DISP_E_BADVARTYPE for a tag it does not know (nothing freed),
// DISP_E_ARRAYISLOCKED for an array whose data is being accessed.
HRESULT VariantClear(VARIANT* value);
// Clears target and makes it a deep copy of source: a BSTR or an array is
// copied, an interface gets a reference of its own. By-reference variants
// are copied as the reference.
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);

// One-dimensional arrays of fixed-size elements (VT_UI1, VT_I2, VT_I4,
// VT_R8, VT_BOOL) or of VT_VARIANT or VT_BSTR, which the array owns.
struct SAFEARRAY {
    std::uint16_t cDims;
    std::uint16_t fFeatures;
    std::uint32_t cbElements;
    std::uint32_t cLocks;
    void* pvData;
    std::uint32_t cElements;
    std::int32_t lLbound;
    VARTYPE vt; // our own: the element type
};

// Null for an element type this implementation does not hold.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lowBound, std::uint32_t elements);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// Locks the array while *data points into it.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

// The rtl::Variant of a VARIANT: strings become WideString (varOleStr),
// VT_INT and VT_UINT the 32-bit integers, a byte array a varByte array,
// interfaces are held counted; by-reference values are read through.
// EVariantTypeCastError for a tag without such a form.
rtl::Variant VariantToRtl(const VARIANT& value);
// The VARIANT of an rtl::Variant, into a variant the caller has initialised
// (it is cleared first). Every string type becomes a BSTR; arrays of one
// dimension of the element types above carry over. DISP_E_BADVARTYPE for
// the others, E_OUTOFMEMORY when a BSTR cannot be had.
HRESULT VariantFromRtl(const rtl::Variant& value, VARIANT* out);

// A VARIANT that clears itself: for locals and out-arguments.
class TOleVariant : public VARIANT {
public:
    TOleVariant() { VariantInit(this); }
    TOleVariant(const TOleVariant& other) : TOleVariant() { VariantCopy(this, &other); }
    TOleVariant& operator=(const TOleVariant& other)
    {
        if (this != &other)
            VariantCopy(this, &other);
        return *this;
    }
    ~TOleVariant() { VariantClear(this); }
};

} // namespace com
