// TKRUDisableDelete: a handle to an object that someone else owns. It gives
// full access to the object but is no pointer: a delete expression on it
// does not compile, and nothing converts it to one implicitly. Get() hands
// the pointer out for calls that take one; the object stays its owner's.
#pragma once

#include <concepts>

namespace Nkruaf {

template <class T>
class TKRUDisableDelete {
public:
    TKRUDisableDelete() = default;
    TKRUDisableDelete(T* object) : object_(object) {}
    // A handle to a derived object serves as one to its base.
    template <class U>
        requires std::convertible_to<U*, T*>
    TKRUDisableDelete(const TKRUDisableDelete<U>& other) : object_(other.Get())
    {
    }

    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    T* Get() const { return object_; }
    bool IsNull() const { return object_ == nullptr; }
    explicit operator bool() const { return object_ != nullptr; }

    friend bool operator==(const TKRUDisableDelete&, const TKRUDisableDelete&) = default;

private:
    T* object_ = nullptr;
};

} // namespace Nkruaf
