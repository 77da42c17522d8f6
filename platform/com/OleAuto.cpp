/*
 * Manages the ownership of VARIANT and SAFEARRAY values and converts them to and from
 * rtl::Variant. Clearing and copying recurse between the two kinds, since a variant can hold an
 * array and an array can hold variants. Arrays start zeroed, which lets a half-filled one be
 * destroyed like a full one. Conversions look types up in kTypes; VariantToRtl throws for a type
 * without a counterpart, while VariantFromRtl returns DISP_E_BADVARTYPE.
 */
#include "com/OleAuto.h"

#include "com/OAIdl.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace com {

using win32::E_INVALIDARG;
using win32::E_OUTOFMEMORY;
using win32::E_POINTER;
using win32::S_OK;

namespace {

// Bytes per element, or 0 for a type an array cannot hold.
std::uint32_t elementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_UI1:
    case VT_I1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
        return 4;
    case VT_R8:
    case VT_I8:
    case VT_UI8:
    case VT_DATE:
    case VT_CY:
        return 8;
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// Tags whose value VariantClear and VariantCopy may treat as plain bytes. The range also takes in
// VT_BSTR and the interface tags, so callers must deal with those first; a null interface pointer
// in VariantClear passes through here as nothing to release.
bool knownScalar(VARTYPE vt)
{
    return vt <= VT_UINT && vt != VT_VARIANT && vt != 14 && vt != 15;
}

void clearElements(SAFEARRAY* array)
{
    if (array->vt == VT_BSTR) {
        auto* items = static_cast<BSTR*>(array->pvData);
        for (std::uint32_t i = 0; i < array->cElements; ++i)
            SysFreeString(items[i]);
    } else if (array->vt == VT_VARIANT) {
        auto* items = static_cast<VARIANT*>(array->pvData);
        for (std::uint32_t i = 0; i < array->cElements; ++i)
            VariantClear(&items[i]);
    }
}

} // namespace

void VariantInit(VARIANT* value)
{
    std::memset(value, 0, sizeof *value);
}

HRESULT VariantClear(VARIANT* value)
{
    if (!value)
        return E_POINTER;
    const VARTYPE vt = value->vt;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            // Tested here because the result of SafeArrayDestroy is not looked at: without this
            // the reset below would lose the pointer to an array that is still locked.
            if (value->parray && value->parray->cLocks)
                return DISP_E_ARRAYISLOCKED;
            SafeArrayDestroy(value->parray);
        } else if (vt == VT_BSTR)
            SysFreeString(value->bstrVal);
        else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && value->punkVal)
            value->punkVal->Release();
        else if (!knownScalar(vt))
            return DISP_E_BADVARTYPE;
    }
    // Resetting the tag to VT_EMPTY means a second VariantClear finds nothing to free; on the
    // error returns above the value is left as it was.
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source)
{
    if (!target || !source)
        return E_POINTER;
    if (target == source)
        return S_OK;
    // The copy is completed before target is touched. So a failure leaves target's old value in
    // place, and source may lie inside an array that target owns. The bitwise copy shares source's
    // pointers until the branches below replace them or add a reference.
    VARIANT copy = *source;
    const VARTYPE vt = source->vt;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            copy.parray = nullptr;
            if (source->parray) {
                if (HRESULT hr = SafeArrayCopy(source->parray, &copy.parray); win32::FAILED(hr))
                    return hr;
            }
        } else if (vt == VT_BSTR) {
            if (source->bstrVal) {
                copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
                if (!copy.bstrVal)
                    return E_OUTOFMEMORY;
            }
        } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
            if (copy.punkVal)
                copy.punkVal->AddRef();
        } else if (!knownScalar(vt))
            return DISP_E_BADVARTYPE;
    }
    // Target can refuse to be cleared when its array is locked; the finished copy then has to be
    // released here, as nobody else holds it.
    if (HRESULT hr = VariantClear(target); win32::FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *target = copy;
    return S_OK;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lowBound, std::uint32_t elements)
{
    const std::uint32_t size = elementSize(vt);
    // The total byte size must fit in 32 bits: for VT_R8, at 8 bytes each, 536870911 elements pass
    // and one more is refused.
    if (size == 0 || elements > std::numeric_limits<std::uint32_t>::max() / size)
        return nullptr;
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!array)
        return nullptr;
    // Zeroed memory reads as null BSTRs or VT_EMPTY variants, which clearElements can walk before
    // the slots are filled. An empty array still gets room for one element, so a null pvData means
    // failure alone.
    array->pvData = std::calloc(elements ? elements : 1, size);
    if (!array->pvData) {
        std::free(array);
        return nullptr;
    }
    array->cDims = 1;
    array->cbElements = size;
    array->cElements = elements;
    array->lLbound = lowBound;
    array->vt = vt;
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    if (array->cLocks)
        return DISP_E_ARRAYISLOCKED;
    clearElements(array);
    std::free(array->pvData);
    std::free(array);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy)
{
    if (!source || !copy)
        return E_INVALIDARG;
    *copy = nullptr;
    // The new array starts with no locks, whatever the source holds. elementSize accepts no
    // interface types, so strings and variants are the two kinds of element that need more than a
    // byte copy.
    SAFEARRAY* made = SafeArrayCreateVector(source->vt, source->lLbound, source->cElements);
    if (!made)
        return E_OUTOFMEMORY;
    if (source->vt == VT_BSTR) {
        auto* from = static_cast<BSTR*>(source->pvData);
        auto* to = static_cast<BSTR*>(made->pvData);
        for (std::uint32_t i = 0; i < source->cElements; ++i) {
            if (from[i] && !(to[i] = SysAllocStringLen(from[i], SysStringLen(from[i])))) {
                SafeArrayDestroy(made);
                return E_OUTOFMEMORY;
            }
        }
    } else if (source->vt == VT_VARIANT) {
        auto* from = static_cast<VARIANT*>(source->pvData);
        auto* to = static_cast<VARIANT*>(made->pvData);
        for (std::uint32_t i = 0; i < source->cElements; ++i) {
            if (HRESULT hr = VariantCopy(&to[i], &from[i]); win32::FAILED(hr)) {
                SafeArrayDestroy(made);
                return hr;
            }
        }
    } else
        std::memcpy(made->pvData, source->pvData, std::size_t(source->cElements) * source->cbElements);
    *copy = made;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim != 1)
        return DISP_E_BADINDEX;
    *bound = array->lLbound;
    return S_OK;
}

// The upper bound is inclusive: lower bound 1 with 3 elements gives 3, and lower bound 0 with none
// gives -1.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim != 1)
        return DISP_E_BADINDEX;
    *bound = std::int32_t(std::int64_t(array->lLbound) + array->cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt)
{
    if (!array || !vt)
        return E_INVALIDARG;
    *vt = array->vt;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    // The caller gets the array's own memory, not a copy. Until a matching SafeArrayUnaccessData,
    // SafeArrayDestroy and VariantClear answer DISP_E_ARRAYISLOCKED.
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

namespace {

struct TypePair {
    VARTYPE vt;
    rtl::TVarType varType;
};

// The tags both sides share.
constexpr TypePair kTypes[] = {
    {VT_EMPTY, rtl::varEmpty},       {VT_NULL, rtl::varNull},       {VT_I2, rtl::varSmallint},
    {VT_I4, rtl::varInteger},        {VT_R4, rtl::varSingle},       {VT_R8, rtl::varDouble},
    {VT_CY, rtl::varCurrency},       {VT_DATE, rtl::varDate},       {VT_BSTR, rtl::varOleStr},
    {VT_DISPATCH, rtl::varDispatch}, {VT_ERROR, rtl::varError},     {VT_BOOL, rtl::varBoolean},
    {VT_UNKNOWN, rtl::varUnknown},   {VT_I1, rtl::varShortInt},     {VT_UI1, rtl::varByte},
    {VT_UI2, rtl::varWord},          {VT_UI4, rtl::varLongWord},    {VT_I8, rtl::varInt64},
    {VT_UI8, rtl::varUInt64},        {VT_INT, rtl::varInteger},     {VT_UINT, rtl::varLongWord},
};

rtl::TVarType rtlTypeOf(VARTYPE vt)
{
    for (const TypePair& pair : kTypes)
        if (pair.vt == vt)
            return pair.varType;
    return rtl::varTypeMask; // none
}

VARTYPE vtOf(rtl::TVarType varType)
{
    if (varType == rtl::varUString || varType == rtl::varString)
        return VT_BSTR;
    // The first match wins, so the order of kTypes matters: varInteger gives VT_I4 and not the
    // later VT_INT, and varLongWord gives VT_UI4. A VT_INT value that goes to rtl and back
    // therefore returns as VT_I4.
    for (const TypePair& pair : kTypes)
        if (pair.varType == varType)
            return pair.vt;
    return VT_TYPEMASK; // none
}

[[noreturn]] void noRtlForm(VARTYPE vt)
{
    throw rtl::EVariantTypeCastError(rtl::UnicodeString(u"Variant type ") + rtl::IntToStr(int(vt))
                                     + u" has no rtl::Variant form");
}

// A scalar read from where p points, as a variant of tag vt.
rtl::Variant scalarAt(VARTYPE vt, const void* p)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    // v borrows the element's bytes, including a BSTR pointer, so it must not be cleared: the
    // string still belongs to the array. A VARIANT element is converted in place instead and
    // copies nothing here.
    std::memcpy(&v.llVal, p, vt == VT_VARIANT ? 0 : elementSize(vt));
    if (vt == VT_VARIANT)
        return VariantToRtl(*static_cast<const VARIANT*>(p));
    return VariantToRtl(v);
}

} // namespace

rtl::Variant VariantToRtl(const VARIANT& value)
{
    const VARTYPE vt = value.vt;
    if (vt & VT_BYREF) {
        const VARTYPE base = vt & ~VT_BYREF;
        if (!value.byref)
            noRtlForm(vt);
        if (base == VT_VARIANT)
            return VariantToRtl(*value.pvarVal);
        // The reference points to the variable that holds the array pointer, so one dereference
        // gives an ordinary array variant. inner borrows that array and is not cleared.
        if (base & VT_ARRAY) {
            VARIANT inner = value;
            inner.vt = base;
            inner.parray = *static_cast<SAFEARRAY**>(value.byref);
            return VariantToRtl(inner);
        }
        if (base == VT_BSTR || base == VT_UNKNOWN || base == VT_DISPATCH) {
            VARIANT inner = value;
            inner.vt = base;
            inner.byref = *static_cast<void**>(value.byref);
            return VariantToRtl(inner);
        }
        // These three tags have no array element size but are four-byte values, so they are let
        // through by name. A reference to VT_EMPTY or VT_NULL has no size at all and throws.
        if (elementSize(base) == 0 && base != VT_INT && base != VT_UINT && base != VT_ERROR)
            noRtlForm(vt);
        VARIANT inner;
        VariantInit(&inner);
        inner.vt = base;
        std::memcpy(&inner.llVal, value.byref, base == VT_INT || base == VT_UINT || base == VT_ERROR ? 4 : elementSize(base));
        return VariantToRtl(inner);
    }
    if (vt & VT_ARRAY) {
        SAFEARRAY* array = value.parray;
        // varVariant is not in kTypes and is mapped by hand. A null array, an empty one or one
        // with an unmapped element type has no rtl form and throws.
        const rtl::TVarType element = array ? (array->vt == VT_VARIANT ? rtl::varVariant : rtlTypeOf(array->vt)) : 0;
        if (!array || element == rtl::varTypeMask || array->cElements == 0)
            noRtlForm(vt);
        const int low = array->lLbound;
        const int high = int(std::int64_t(low) + array->cElements - 1);
        rtl::Variant result = rtl::VarArrayCreate({low, high}, element);
        const auto* data = static_cast<const std::uint8_t*>(array->pvData);
        // With lower bound 1 and three VT_I4 elements, i = 2 reads at byte 8 and stores at index
        // 3.
        for (std::uint32_t i = 0; i < array->cElements; ++i)
            result.PutElement(scalarAt(array->vt, data + std::size_t(i) * array->cbElements), {low + int(i)});
        return result;
    }
    switch (vt) {
    case VT_EMPTY:
        return rtl::Variant();
    case VT_NULL:
        return rtl::Null();
    case VT_I2:
        return rtl::Variant(value.iVal);
    case VT_I4:
    case VT_INT:
        return rtl::Variant(value.lVal);
    case VT_R4:
        return rtl::Variant(value.fltVal);
    case VT_R8:
        return rtl::Variant(value.dblVal);
    case VT_CY:
        return rtl::Variant(rtl::Currency::FromRaw(value.cyVal));
    case VT_DATE:
        return rtl::Variant(rtl::TDateTime(value.date));
    case VT_BSTR:
        return rtl::Variant(WideStringFromBSTR(value.bstrVal));
    case VT_DISPATCH:
        return rtl::Variant(value.pdispVal);
    case VT_ERROR:
        return rtl::Variant::FromError(value.scode);
    case VT_BOOL:
        return rtl::Variant(value.boolVal != VARIANT_FALSE);
    case VT_UNKNOWN:
        return rtl::Variant(value.punkVal);
    case VT_I1:
        return rtl::Variant(value.cVal);
    case VT_UI1:
        return rtl::Variant(value.bVal);
    case VT_UI2:
        return rtl::Variant(value.uiVal);
    case VT_UI4:
    case VT_UINT:
        return rtl::Variant(value.ulVal);
    case VT_I8:
        return rtl::Variant(value.llVal);
    case VT_UI8:
        return rtl::Variant(value.ullVal);
    default:
        noRtlForm(vt);
    }
}

namespace {

// Builds the result in v and clears out at the very end, so an error return leaves out unchanged.
HRESULT scalarFromRtl(const rtl::Variant& value, VARIANT* out)
{
    const rtl::TVarType type = value.VType();
    const VARTYPE vt = vtOf(type);
    if (vt == VT_TYPEMASK)
        return DISP_E_BADVARTYPE;
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        break;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
        v.llVal = 0;
        switch (vt) {
        case VT_I1: v.cVal = std::int8_t(value.ToInt()); break;
        case VT_I2: v.iVal = std::int16_t(value.ToInt()); break;
        case VT_I4: v.lVal = value.ToInt(); break;
        default: v.llVal = value.ToInt64(); break;
        }
        break;
    case VT_UI1: v.bVal = std::uint8_t(value.ToInt()); break;
    case VT_UI2: v.uiVal = std::uint16_t(value.ToInt()); break;
    // Goes through 64 bits because values above 2147483647, such as 3000000000, do not fit an int.
    case VT_UI4: v.ulVal = std::uint32_t(value.ToInt64()); break;
    case VT_UI8: v.ullVal = value.ToUInt64(); break;
    case VT_R4: v.fltVal = float(value.ToDouble()); break;
    case VT_R8: v.dblVal = value.ToDouble(); break;
    case VT_CY: v.cyVal = value.ToCurrency().Val; break;
    case VT_DATE: v.date = value.ToDateTime().Val; break;
    case VT_BOOL: v.boolVal = value.ToBool() ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_ERROR: v.scode = value.ErrorCode(); break;
    case VT_BSTR: {
        const rtl::WideString text(value.ToString());
        v.bstrVal = SysAllocString(text);
        // An empty string still gets a block, so null here means that the allocation failed.
        if (!v.bstrVal)
            return E_OUTOFMEMORY;
        break;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
        v.punkVal = value.ToInterface<IUnknown>();
        if (v.punkVal)
            v.punkVal->AddRef();
        break;
    }
    VariantClear(out);
    *out = v;
    return S_OK;
}

} // namespace

// out must already be a valid variant, since its old value is cleared before the new one is
// stored.
HRESULT VariantFromRtl(const rtl::Variant& value, VARIANT* out)
{
    if (!out)
        return E_POINTER;
    if (!value.IsArray())
        return scalarFromRtl(value, out);
    const rtl::TVarType element = value.VType() & rtl::varTypeMask;
    const VARTYPE vt = element == rtl::varVariant ? VT_VARIANT : vtOf(element);
    // Interface and error elements map to a tag but have no element size, so arrays of them are
    // refused along with multidimensional ones.
    if (value.ArrayDimCount() != 1 || vt == VT_TYPEMASK || elementSize(vt) == 0)
        return DISP_E_BADVARTYPE;
    const int low = value.ArrayLowBound(1);
    const int high = value.ArrayHighBound(1);
    // Bounds are inclusive: 2 to 5 makes 4 elements. If high is low - 1, the count is 0 and the
    // loop does not run.
    SAFEARRAY* array = SafeArrayCreateVector(vt, low, std::uint32_t(high - low + 1));
    if (!array)
        return E_OUTOFMEMORY;
    auto* data = static_cast<std::uint8_t*>(array->pvData);
    for (int i = low; i <= high; ++i) {
        TOleVariant item;
        if (HRESULT hr = scalarFromRtl(value.GetElement({i}), &item); win32::FAILED(hr)) {
            SafeArrayDestroy(array);
            return hr;
        }
        void* slot = data + std::size_t(i - low) * array->cbElements;
        // VariantCopy clears its target first, which works because the new slot is zeroed and so
        // reads as VT_EMPTY.
        if (vt == VT_VARIANT)
            VariantCopy(static_cast<VARIANT*>(slot), &item);
        else if (vt == VT_BSTR) {
            *static_cast<BSTR*>(slot) = item.bstrVal;
            item.vt = VT_EMPTY; // the array owns it now
        } else
            std::memcpy(slot, &item.llVal, array->cbElements);
    }
    VariantClear(out);
    out->vt = VT_ARRAY | vt;
    out->parray = array;
    return S_OK;
}

} // namespace com
