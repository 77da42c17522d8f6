// Lets a method that calls out (a tick handler, a log sink) learn whether
// the call destroyed its object, so that it touches nothing of it after.
#pragma once

namespace Nkruaf {

// A member of the watched object. Its destruction marks every watch still
// running on the object, nested ones included.
class TKRUDestroyedFlag {
public:
    TKRUDestroyedFlag() = default;
    TKRUDestroyedFlag(const TKRUDestroyedFlag&) = delete;
    TKRUDestroyedFlag& operator=(const TKRUDestroyedFlag&) = delete;
    ~TKRUDestroyedFlag()
    {
        for (TWatch* watch = Innermost; watch; watch = watch->Outer)
            watch->Destroyed = true;
    }

    // Made on the stack of the method, for the length of the call out.
    class TWatch {
    public:
        explicit TWatch(TKRUDestroyedFlag& flag) : Flag(flag), Outer(flag.Innermost) { flag.Innermost = this; }
        TWatch(const TWatch&) = delete;
        TWatch& operator=(const TWatch&) = delete;
        ~TWatch()
        {
            if (!Destroyed)
                Flag.Innermost = Outer;
        }
        bool GetDestroyed() const { return Destroyed; }

    private:
        friend class TKRUDestroyedFlag;
        TKRUDestroyedFlag& Flag;
        TWatch* Outer;
        bool Destroyed = false;
    };

private:
    TWatch* Innermost = nullptr;
};

} // namespace Nkruaf
