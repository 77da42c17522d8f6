// TKRUUpdateGuard: holds an object (a string list, anything with
// BeginUpdate and EndUpdate) in update mode for the length of a scope, or
// until Release.
#pragma once

namespace rtl {
class TStrings;
}

namespace Nkruaf {

template <class T>
class TKRUUpdateGuard {
public:
    // A null target is allowed and does nothing.
    explicit TKRUUpdateGuard(T* target) : target_(target)
    {
        if (target_)
            target_->BeginUpdate();
    }
    TKRUUpdateGuard(const TKRUUpdateGuard&) = delete;
    TKRUUpdateGuard& operator=(const TKRUUpdateGuard&) = delete;
    ~TKRUUpdateGuard() { Release(); }

    // Ends the update; later calls and the destructor do nothing. The target
    // is forgotten first, so an EndUpdate that raises is not run again.
    void Release()
    {
        if (T* target = target_) {
            target_ = nullptr;
            target->EndUpdate();
        }
    }

private:
    T* target_;
};

using TKRUStringsGuard = TKRUUpdateGuard<rtl::TStrings>;

} // namespace Nkruaf
