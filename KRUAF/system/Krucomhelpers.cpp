/*
 * Pairs a CoInitializeEx that counted with one CoUninitialize, which COM requires on the same
 * thread, so a guard must be destroyed on the thread that made it. The scoped guard builds an
 * inner guard unless it runs on the thread to skip.
 */
#include "system/Krucomhelpers.h"

#include "com/ComBase.h"
#include "win32/ThreadIds.h"

namespace Nkruaf {

win32::HRESULT TKRUCOMInitGuard::Initialize(bool apartmentThreaded, bool speedOverMemory)
{
    win32::DWORD flags = apartmentThreaded ? com::COINIT_APARTMENTTHREADED : com::COINIT_MULTITHREADED;
    if (speedOverMemory)
        flags |= com::COINIT_SPEED_OVER_MEMORY;
    return com::CoInitializeEx(nullptr, flags);
}

void TKRUCOMInitGuard::UnInitialize() { com::CoUninitialize(); }

TKRUCOMInitGuard::TKRUCOMInitGuard(bool apartmentThreaded, bool speedOverMemory)
    : InitResult(Initialize(apartmentThreaded, speedOverMemory))
{
    // The flag is still true from its initializer, so InitResult alone decides here; a failure
    // such as RPC_E_CHANGED_MODE clears it.
    MustUnInitialize = GetCanUnInitialize();
}

bool TKRUCOMInitGuard::GetCanUnInitialize() const
{
    return MustUnInitialize && (InitResult == win32::S_OK || InitResult == win32::S_FALSE);
}

void TKRUCOMInitGuard::Reset()
{
    if (MustUnInitialize) {
        UnInitialize();
        MustUnInitialize = false;
    }
}

TKRUScopedCOMGuard::TKRUScopedCOMGuard(win32::DWORD skipThreadId, bool apartmentThreaded, bool speedOverMemory)
{
    if (win32::GetCurrentThreadId() == skipThreadId)
        return;
    Guard = std::make_unique<TKRUCOMInitGuard>(apartmentThreaded, speedOverMemory);
    InitResult = Guard->GetInitResult();
}

void TKRUScopedCOMGuard::Release()
{
    if (Guard) {
        // Must come before the reset, or the inner destructor would uninitialise COM.
        Guard->Release();
        Guard.reset();
    }
}

} // namespace Nkruaf
