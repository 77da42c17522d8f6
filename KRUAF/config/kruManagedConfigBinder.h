// Ties published properties of controls to values of a managed
// configuration, for settings windows:
//
//   binder.SetManagedConfig(&config);
//   binder.BindControl(u"UserName", bdtString, userEdit, u"Text", false);
//   binder.WriteBindings();   // configuration -> controls, when the window opens
//   binder.ReadBindings();    // controls -> configuration, when the user confirms
//
// Properties are reached by name through the run-time type information, so
// any object that publishes the property will do. A bound component is
// watched: when it is destroyed its binding goes with it.
#pragma once

#include "config/kruManagedConfig.h"
#include "foundation/kruTypes.h"
#include "rtl/Component.h"
#include "rtl/UString.h"

#include <map>
#include <memory>

namespace Nkruaf {

// The value kind of a binding: the configuration type it reads and
// writes. 0, a default binding's, is no kind.
enum TKRUBinderDataType : int {
    bdtInt = 1,
    bdtDouble = 2,
    bdtDateTime = 3,
    bdtBool = 4,
    bdtString = 5,
    bdtStringList = 6, // an object property of class TStrings
};

class TKRUBoundControlInfo {
public:
    TKRUBoundControlInfo() = default;
    TKRUBoundControlInfo(const rtl::UnicodeString& identifier, TKRUBinderDataType dataType,
                         const rtl::UnicodeString& propertyName, bool skipOnRead);

    void Swap(TKRUBoundControlInfo& other) noexcept;

    rtl::UnicodeString Identifier;
    TKRUBinderDataType DataType = TKRUBinderDataType(0);
    rtl::UnicodeString PropertyName;
    // The control only shows the value: ReadBindings leaves it out.
    bool SkipOnRead = false;
};

using TKRUMappedConfigControls = std::map<rtl::TObject*, TKRUBoundControlInfo>;

// Every operation but SetManagedConfig raises EKRUManagedConfigNoAssociation
// while no configuration is set. The configuration and the controls are not
// owned.
class TKRUManagedConfigBinder {
public:
    TKRUManagedConfigBinder();
    ~TKRUManagedConfigBinder();
    TKRUManagedConfigBinder(const TKRUManagedConfigBinder&) = delete;
    TKRUManagedConfigBinder& operator=(const TKRUManagedConfigBinder&) = delete;

    // The bindings stay; null makes every other operation fail.
    void SetManagedConfig(TKRUManagedConfig* config);
    // Raises before anything changes: EKRUInvalidParameter for a null
    // control or a kind outside bdtInt..bdtStringList,
    // EKRUControlPropertyDoesNotExist, EKRUConfigIdentifierNotExist,
    // EKRUControlIsAlreadyBound. The kind is checked against the item's type
    // only when the value moves.
    void BindControl(const rtl::UnicodeString& identifier, TKRUBinderDataType dataType, rtl::TObject* control,
                     const rtl::UnicodeString& propertyName, bool skipOnRead);
    // EKRUControlIsNotBound when control is not bound.
    void UnbindControl(rtl::TObject* control);
    bool IsBound(rtl::TObject* control) const;

    // Properties into the configuration, in the order of the controls'
    // addresses, leaving out SkipOnRead bindings. The first error (a value
    // that does not convert, an item of another type) ends the walk; the
    // bindings before it keep their new values.
    void ReadBindings();
    // Configuration values into the properties, same order; a TStrings
    // property receives a copy of the item's list. The first error ends the
    // walk.
    void WriteBindings();

private:
    void CheckAssociation() const;
    // Runs step on every binding in order; a binding dropped meanwhile (its
    // control destroyed by a step) is not visited.
    template <class Step>
    void ForEachBinding(Step step);
    void ReadBinding(rtl::TObject* control, const TKRUBoundControlInfo& info);
    void WriteBinding(rtl::TObject* control, const TKRUBoundControlInfo& info);
    void ObservedDestroyed(rtl::TObject* sender, rtl::TComponent* observed, bool& deleteFromCollection);

    TKRUManagedConfig* ManagedConfig = nullptr;
    TKRUMappedConfigControls Controls;
    std::unique_ptr<TKRUComponentNotificationSink> Watcher;
};

} // namespace Nkruaf
