/*
 * Holds COM initialised around a closure thread's whole run.
 */
#include "system/kruCOMThread.h"

#include "system/Krucomhelpers.h"

namespace Nkruaf {

TKRUCOMThread::TKRUCOMThread(bool createSuspended, bool apartmentThreaded, bool speedOverMemory,
                             TKRUThreadProc onExecute, rtl::TObject* data)
    : TKRUThread(createSuspended, onExecute, data), ApartmentThreaded(apartmentThreaded),
      SpeedOverMemory(speedOverMemory)
{
}

void TKRUCOMThread::Execute()
{
    // Stands before the inherited call, so the outer closures and every pass run with COM ready.
    TKRUCOMInitGuard guard(ApartmentThreaded, SpeedOverMemory);
    TKRUThread::Execute();
}

} // namespace Nkruaf
