// TKRUCSLock: holds a critical section for the length of a scope, or until
// Unlock. A null section is allowed and does nothing.
#pragma once

#include "rtl/SyncObjs.h"

namespace Nkruaf {

class TKRUCSLock {
public:
    explicit TKRUCSLock(rtl::TCriticalSection* section) : section_(section)
    {
        if (section_)
            section_->Acquire();
    }
    TKRUCSLock(const TKRUCSLock&) = delete;
    TKRUCSLock& operator=(const TKRUCSLock&) = delete;
    virtual ~TKRUCSLock() { Unlock(); }

    // Releases once; later calls do nothing.
    void Unlock()
    {
        if (held_) {
            if (section_)
                section_->Release();
            held_ = false;
        }
    }

private:
    rtl::TCriticalSection* section_;
    bool held_ = true;
};

} // namespace Nkruaf
