// TObject, TPersistent and the class references (TClass) behind them.
//
// Every runtime class carries a TMetaClass: its name, its unit, its parent
// and, through TypInfo, its published properties. A class joins with one
// macro in its header and one in its source file:
//
//     // StringList.h
//     class TStrings : public TPersistent {
//         RTL_CLASS(TStrings, TPersistent)
//     public:
//         ...
//     };
//
//     // StringList.cpp
//     RTL_IMPLEMENT_CLASS(TStrings, "Classes")
//
// A class that publishes properties uses RTL_PUBLISHED (rtl/TypInfo.h)
// instead of RTL_IMPLEMENT_CLASS. Both macros go in the class's namespace.
//
// `T::StaticClass()` is the class reference of T (C++Builder's __classid(T)),
// `obj->ClassType()` the one of an object's dynamic class.
#pragma once

#include "rtl/UString.h"

#include <atomic>
#include <memory>

namespace rtl {

class TObject;
class TMetaClass;
struct TTypeInfo;

using TClass = const TMetaClass*;
using PTypeInfo = const TTypeInfo*;

template <typename C>
class TPublisher;

namespace detail {
class PropertyTable;
struct ClassRtti;
}

// The class reference: what the VCL calls a metaclass. One static instance
// per class, built on first use.
class TMetaClass {
public:
    // Adds the class's own published properties to its table.
    using PublishFn = void (*)(detail::PropertyTable&);

    TMetaClass(const char* name, const char* unitName, TClass parent, PublishFn publish = nullptr);
    ~TMetaClass();
    TMetaClass(const TMetaClass&) = delete;
    TMetaClass& operator=(const TMetaClass&) = delete;

    UnicodeString ClassName() const { return UnicodeString(name_); }
    const char* Name() const { return name_; }
    const char* UnitName() const { return unitName_; }
    TClass ClassParent() const { return parent_; }
    // True for this class and every class derived from it.
    bool InheritsFrom(TClass ancestor) const;
    // The class's type information (kind tkClass, rtl/TypInfo.h).
    PTypeInfo ClassInfo() const;
    // The published properties, the ancestors' included.
    const detail::PropertyTable& Properties() const;

private:
    const detail::ClassRtti& rtti() const;

    const char* name_;
    const char* unitName_;
    TClass parent_;
    PublishFn publish_;
    // Built on first use.
    mutable std::atomic<bool> rttiBuilt_{false};
    mutable std::unique_ptr<detail::ClassRtti> rtti_;
};

// Declares the class reference of `Class`, derived from `Parent`, the
// `inherited` alias and the hook that publishes properties (defined by
// RTL_PUBLISHED). Put it first in the class body; it leaves the access at
// private.
#define RTL_CLASS(Class, Parent)                                                 \
public:                                                                          \
    using inherited = Parent;                                                    \
    static ::rtl::TClass StaticClass();                                          \
    ::rtl::TClass ClassType() const override { return StaticClass(); }           \
                                                                                 \
private:                                                                         \
    static void Publish(::rtl::TPublisher<Class>& p);

// Defines the class reference of a class without published properties.
#define RTL_IMPLEMENT_CLASS(Class, UnitName)                                     \
    ::rtl::TClass Class::StaticClass()                                           \
    {                                                                            \
        static const ::rtl::TMetaClass meta(#Class, UnitName, inherited::StaticClass()); \
        return &meta;                                                            \
    }

// The root of every runtime class. Objects are not copyable; TPersistent's
// Assign copies state where a class supports it.
class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    static TClass StaticClass();
    virtual TClass ClassType() const { return StaticClass(); }

    UnicodeString ClassName() const { return ClassType()->ClassName(); }
    TClass ClassParent() const { return ClassType()->ClassParent(); }
    bool InheritsFrom(TClass ancestor) const { return ClassType()->InheritsFrom(ancestor); }
    PTypeInfo ClassInfo() const { return ClassType()->ClassInfo(); }
};

// An object whose state can be copied from another with Assign. A class
// that can copy from others overrides Assign; one that can copy itself into
// others overrides AssignTo. When neither side knows the other, Assign fails
// with EConvertError "Cannot assign a <source> to a <target>".
class TPersistent : public TObject {
    RTL_CLASS(TPersistent, TObject)
public:
    // Copies Source's state into this object; Source may be null (an error
    // unless a subclass accepts it).
    virtual void Assign(TPersistent* Source);

protected:
    // Copies this object's state into Dest; the fallback of Assign.
    virtual void AssignTo(TPersistent* Dest);
    // Throws EConvertError naming Source's class ("nil" for none) and ours.
    [[noreturn]] void AssignError(TPersistent* Source);
    // The object that owns this one, if any (a collection's owner, an item's
    // collection).
    virtual TPersistent* GetOwner() { return nullptr; }
};

} // namespace rtl
