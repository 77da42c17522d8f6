// A closure thread whose whole run happens with COM initialised.
#pragma once

#include "rtl/Object.h"
#include "system/kruThread.h"

namespace Nkruaf {

class TKRUCOMThread : public TKRUThread {
public:
    // Initialises COM for a single-threaded apartment, or the multithreaded
    // one, when the thread begins; uninitialises it when Execute ends (after
    // the thread reports itself done).
    TKRUCOMThread(bool createSuspended, bool apartmentThreaded, bool speedOverMemory, TKRUThreadProc onExecute,
                  rtl::TObject* data);

protected:
    void Execute() override;

private:
    bool ApartmentThreaded;
    bool SpeedOverMemory;
};

} // namespace Nkruaf
