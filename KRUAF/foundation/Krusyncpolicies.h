// Sync policies: begin/end read and begin/end write mapped onto one lock.
// Containers and queues take them as template arguments.
#pragma once

#include "foundation/Krulockpolicies.h"
#include "rtl/SyncObjs.h"
#include "win32/Synch.h"

#include <memory>

namespace Nkruaf {

class TKRUNULLSyncPolicy {
public:
    void BeginRead() const {}
    void EndRead() const {}
    void BeginWrite() const {}
    void EndWrite() const {}
};

// Readers and writers enter the same section: reads are not concurrent.
class TKRUCriticalSectionSyncPolicy {
public:
    void BeginRead() const { section_->Acquire(); }
    void EndRead() const { section_->Release(); }
    void BeginWrite() const { section_->Acquire(); }
    void EndWrite() const { section_->Release(); }

private:
    std::unique_ptr<rtl::TCriticalSection> section_ = std::make_unique<rtl::TCriticalSection>();
};

// Readers together, writers alone; a writer may read and calls may nest.
class TKRUMultiReadExclusiveWriteSyncPolicy {
public:
    void BeginRead() const { sync_->BeginRead(); }
    void EndRead() const { sync_->EndRead(); }
    void BeginWrite() const { sync_->BeginWrite(); }
    void EndWrite() const { sync_->EndWrite(); }

private:
    std::unique_ptr<rtl::TMultiReadExclusiveWriteSynchronizer> sync_ =
        std::make_unique<rtl::TMultiReadExclusiveWriteSynchronizer>();
};

class TKRUMutexSyncPolicy {
public:
    void BeginRead() const { lock_.Lock(int(win32::INFINITE)); }
    void EndRead() const { lock_.Unlock(); }
    void BeginWrite() const { lock_.Lock(int(win32::INFINITE)); }
    void EndWrite() const { lock_.Unlock(); }

private:
    TKRUMutexLockPolicy lock_;
};

class TKRUEventSyncPolicy {
public:
    void BeginRead() const { lock_.Lock(int(win32::INFINITE)); }
    void EndRead() const { lock_.Unlock(); }
    void BeginWrite() const { lock_.Lock(int(win32::INFINITE)); }
    void EndWrite() const { lock_.Unlock(); }

private:
    TKRUEventLockPolicy lock_;
};

} // namespace Nkruaf
