#include "system/kruCOMThread.h"

#include "system/Krucomhelpers.h"

namespace Nkruaf {

// The base is made suspended: a thread started by its constructor could run
// before the flags below are set.
TKRUCOMThread::TKRUCOMThread(bool createSuspended, bool apartmentThreaded, bool speedOverMemory,
                             TKRUThreadProc onExecute, rtl::TObject* data)
    : TKRUThread(true, onExecute, data), ApartmentThreaded(apartmentThreaded), SpeedOverMemory(speedOverMemory)
{
    if (!createSuspended)
        Start();
}

void TKRUCOMThread::Execute()
{
    TKRUCOMInitGuard guard(ApartmentThreaded, SpeedOverMemory);
    TKRUThread::Execute();
}

} // namespace Nkruaf
