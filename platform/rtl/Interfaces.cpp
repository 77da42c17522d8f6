/*
 * Implements the atomic reference count and the interface lookup that hands out counted
 * references.
 */
#include "rtl/Interfaces.h"

namespace rtl {

RTL_IMPLEMENT_CLASS(TInterfacedObject, "System")

HRESULT TInterfacedObject::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return win32::E_POINTER;
    if (riid == IID_IInterface) {
        *object = static_cast<IInterface*>(this);
        AddRef();
        return win32::S_OK;
    }
    *object = nullptr;
    return win32::E_NOINTERFACE;
}

ULONG TInterfacedObject::AddRef()
{
    return ++refCount_;
}

ULONG TInterfacedObject::Release()
{
    // The local copy is what gets returned, because refCount_ no longer exists after the delete.
    const ULONG count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

} // namespace rtl
