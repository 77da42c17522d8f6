// Closures: an object bound to one of its member functions, the type of
// every event property.
//
//     button->OnClick = rtl::MakeClosure<&TMainForm::ButtonClick>(this);
//     if (OnChange)
//         OnChange(this);          // the sender comes first
//
// A closure is two pointers, the object and a code pointer, so it can be
// compared, tested for null and carried through TMethod {Code, Data}, which
// is how the published-property functions get and set events by name.
#pragma once

#include <cstddef>
#include <type_traits>

namespace rtl {

class TObject;

// The raw form of a closure: Code is the entry point, Data the object.
struct TMethod {
    void* Code = nullptr;
    void* Data = nullptr;

    friend bool operator==(const TMethod&, const TMethod&) = default;
};

template <typename Signature>
class Closure;

template <typename R, typename... Args>
class Closure<R(Args...)> {
    // Calls the bound member on the object in `data`; one per member.
    using Entry = R (*)(void* data, Args... args);

public:
    using Signature = R(Args...);

    Closure() = default;
    Closure(std::nullptr_t) {}

    // Binds `object` to `Member`, a member function of Class (const or not).
    template <auto Member, typename Class>
    static Closure Bind(Class* object)
    {
        return Closure(&call<Member, Class>, const_cast<void*>(static_cast<const void*>(object)));
    }

    // Rebuilds a closure from its raw form; the method must have come from
    // a closure of this same type.
    static Closure FromMethod(const TMethod& method)
    {
        return Closure(reinterpret_cast<Entry>(method.Code), method.Data);
    }
    TMethod ToMethod() const { return {reinterpret_cast<void*>(entry_), data_}; }

    explicit operator bool() const { return entry_ != nullptr; }

    // Calls the bound member; calling a null closure is a programming error.
    R operator()(Args... args) const { return entry_(data_, static_cast<Args>(args)...); }

    // Equal when both the object and the member are the same.
    friend bool operator==(const Closure& a, const Closure& b)
    {
        return a.entry_ == b.entry_ && a.data_ == b.data_;
    }
    friend bool operator==(const Closure& a, std::nullptr_t) { return !a; }

private:
    Closure(Entry entry, void* data) : entry_(entry), data_(data) {}

    template <auto Member, typename Class>
    static R call(void* data, Args... args)
    {
        return (static_cast<Class*>(data)->*Member)(static_cast<Args>(args)...);
    }

    Entry entry_ = nullptr;
    void* data_ = nullptr;
};

namespace detail {
template <typename MemberPointer>
struct MemberTraits;
template <typename C, typename R, typename... A>
struct MemberTraits<R (C::*)(A...)> {
    using Class = C;
    using Signature = R(A...);
};
template <typename C, typename R, typename... A>
struct MemberTraits<R (C::*)(A...) const> {
    using Class = const C;
    using Signature = R(A...);
};
} // namespace detail

// Binds `object` to `Member`; the closure type follows from the member's
// signature: MakeClosure<&TForm1::Click>(form) is a TNotifyEvent.
template <auto Member, typename Object>
auto MakeClosure(Object* object)
{
    using Traits = detail::MemberTraits<decltype(Member)>;
    static_assert(std::is_convertible_v<Object*, typename Traits::Class*>,
                  "the object does not have this member");
    return Closure<typename Traits::Signature>::template Bind<Member, typename Traits::Class>(object);
}

// The plain event: only the sender.
using TNotifyEvent = Closure<void(TObject* Sender)>;

} // namespace rtl
