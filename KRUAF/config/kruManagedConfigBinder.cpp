/*
 * Moves values between published properties of objects and a managed configuration, by property
 * name one way and identifier the other. One map, keyed by the object's address, holds the
 * bindings; binding validates everything first, then fills the map and has the watcher observe the
 * object if it is a component. Reading and writing share one walk, which passes each entry to a
 * step that picks the value type from the binding's kind. The watcher calls back when a component
 * dies and its entry is erased, even in the middle of a walk. A configuration has to be set before
 * binding, unbinding or moving values.
 */
#include "config/kruManagedConfigBinder.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/StringList.h"
#include "rtl/TypInfo.h"
#include "rtl/Variant.h"

#include <utility>

namespace Nkruaf {

namespace {

// The framework knows no visual classes: a control is whatever derives
// from a class named TControl.
bool isControl(const rtl::TObject* object)
{
    // Climbs from the object's own class to the root, where ClassParent gives null, so descendants
    // at any depth match. The object must not be null.
    for (rtl::TClass cls = object->ClassType(); cls; cls = cls->ClassParent())
        if (cls->ClassName() == u"TControl")
            return true;
    return false;
}

// A control by its Name, anything else by its class.
rtl::UnicodeString nameOf(rtl::TObject* object)
{
    // Two tests are needed because the class name alone does not prove a TComponent, and only that
    // has a Name; a control that is none is reported by its class.
    if (isControl(object))
        if (auto* component = dynamic_cast<rtl::TComponent*>(object))
            return component->Name();
    return object->ClassName();
}

} // namespace

TKRUBoundControlInfo::TKRUBoundControlInfo(const rtl::UnicodeString& identifier, TKRUBinderDataType dataType,
                                           const rtl::UnicodeString& propertyName, bool skipOnRead)
    : Identifier(identifier), DataType(dataType), PropertyName(propertyName), SkipOnRead(skipOnRead)
{
}

void TKRUBoundControlInfo::Swap(TKRUBoundControlInfo& other) noexcept
{
    std::swap(Identifier, other.Identifier);
    std::swap(DataType, other.DataType);
    std::swap(PropertyName, other.PropertyName);
    std::swap(SkipOnRead, other.SkipOnRead);
}

TKRUManagedConfigBinder::TKRUManagedConfigBinder() : Watcher(std::make_unique<TKRUComponentNotificationSink>(nullptr))
{
    // The handler holds this binder's address, so the binder must stay where it was built; copying
    // is deleted for the class.
    Watcher->OnObservedDestroyed =
        TKRUObservedDestroyedEvent::Bind<&TKRUManagedConfigBinder::ObservedDestroyed>(this);
}

// Members are destroyed in reverse order of declaration, so Watcher goes before Controls, the map
// its handler erases from.
TKRUManagedConfigBinder::~TKRUManagedConfigBinder() = default;

void TKRUManagedConfigBinder::SetManagedConfig(TKRUManagedConfig* config)
{
    // Bindings keep identifiers as text and are not checked against the new configuration: one it
    // lacks raises EKRUConfigIdentifierNotExist at the next read or write.
    ManagedConfig = config;
}

void TKRUManagedConfigBinder::BindControl(const rtl::UnicodeString& identifier, TKRUBinderDataType dataType,
                                          rtl::TObject* control, const rtl::UnicodeString& propertyName,
                                          bool skipOnRead)
{
    CheckAssociation();
    // A binding of no kind would blank its property on the next write.
    if (!control || dataType < bdtInt || dataType > bdtStringList)
        throw EKRUInvalidParameter();
    if (!rtl::IsPublishedProp(control, propertyName))
        throw EKRUControlPropertyDoesNotExist(propertyName, control->ClassName());
    if (!ManagedConfig->IdentifierExists(identifier))
        throw EKRUConfigIdentifierNotExist(identifier);
    // The map is keyed by control alone, so a control carries one binding: with Text bound,
    // binding its Hint raises too.
    if (Controls.contains(control))
        throw EKRUControlIsAlreadyBound(nameOf(control));
    Controls.emplace(control, TKRUBoundControlInfo(identifier, dataType, propertyName, skipOnRead));
    // Only a TComponent can be watched. Any other object has to be unbound before it is freed,
    // since nothing else drops its entry.
    if (auto* component = dynamic_cast<rtl::TComponent*>(control))
        Watcher->AddObserved(component);
}

void TKRUManagedConfigBinder::UnbindControl(rtl::TObject* control)
{
    CheckAssociation();
    auto found = Controls.find(control);
    // A null control always ends here, as BindControl never stores one; the conditional keeps
    // nameOf from dereferencing it.
    if (found == Controls.end())
        throw EKRUControlIsNotBound(control ? nameOf(control) : rtl::UnicodeString());
    Controls.erase(found);
    if (auto* component = dynamic_cast<rtl::TComponent*>(control))
        Watcher->RemoveObserved(component);
}

bool TKRUManagedConfigBinder::IsBound(rtl::TObject* control) const
{
    CheckAssociation();
    return Controls.contains(control);
}

void TKRUManagedConfigBinder::ReadBindings()
{
    CheckAssociation();
    ForEachBinding([this](rtl::TObject* control, const TKRUBoundControlInfo& info) {
        if (!info.SkipOnRead)
            ReadBinding(control, info);
    });
}

void TKRUManagedConfigBinder::WriteBindings()
{
    CheckAssociation();
    ForEachBinding([this](rtl::TObject* control, const TKRUBoundControlInfo& info) { WriteBinding(control, info); });
}

void TKRUManagedConfigBinder::CheckAssociation() const
{
    if (!ManagedConfig)
        throw EKRUManagedConfigNoAssociation();
}

template <class Step>
void TKRUManagedConfigBinder::ForEachBinding(Step step)
{
    // A property's writer may run code that destroys a control, which
    // drops its entry: find the next one afresh after each step.
    for (auto it = Controls.begin(); it != Controls.end();) {
        rtl::TObject* control = it->first;
        // A copy, not a reference: the step may destroy the control and with it the map entry,
        // while info is still in use.
        const TKRUBoundControlInfo info = it->second;
        step(control, info);
        // Compares the address only, so control may be gone by now. With entries at 0x10, 0x20 and
        // 0x30, a step on 0x10 that destroys 0x20 is followed by 0x30.
        it = Controls.upper_bound(control);
    }
}

void TKRUManagedConfigBinder::ReadBinding(rtl::TObject* control, const TKRUBoundControlInfo& info)
{
    if (info.DataType == bdtStringList) {
        rtl::TObject* held = rtl::GetObjectProp(control, info.PropertyName, rtl::TStrings::StaticClass());
        TKRUStringList list;
        // A property holding no TStrings leaves list empty, and that empty list still replaces the
        // item's value.
        if (auto* strings = dynamic_cast<rtl::TStrings*>(held))
            list->Assign(strings);
        ManagedConfig->SetValue<TKRUStringList>(info.Identifier, list);
        return;
    }
    const rtl::Variant value = rtl::GetPropValue(control, info.PropertyName, false);
    // The item must hold exactly the type named here: bdtInt on a double item raises
    // EKRUConfigUnableToCast, with no conversion between them. The variant is converted before
    // SetValue runs, so a failed conversion leaves the item as it was.
    switch (info.DataType) {
    case bdtInt:
        ManagedConfig->SetValue<int>(info.Identifier, value.ToInt());
        break;
    case bdtDouble:
        ManagedConfig->SetValue<double>(info.Identifier, value.ToDouble());
        break;
    case bdtDateTime:
        ManagedConfig->SetValue<rtl::TDateTime>(info.Identifier, value.ToDateTime());
        break;
    case bdtBool:
        ManagedConfig->SetValue<bool>(info.Identifier, value.ToBool());
        break;
    case bdtString:
        ManagedConfig->SetValue<rtl::UnicodeString>(info.Identifier, value.ToString());
        break;
    // Handled before the switch; listed so that each kind has its case.
    case bdtStringList:
        break;
    }
}

void TKRUManagedConfigBinder::WriteBinding(rtl::TObject* control, const TKRUBoundControlInfo& info)
{
    rtl::Variant value;
    switch (info.DataType) {
    case bdtInt:
        value = ManagedConfig->GetValue<int>(info.Identifier);
        break;
    case bdtDouble:
        value = ManagedConfig->GetValue<double>(info.Identifier);
        break;
    case bdtDateTime:
        value = ManagedConfig->GetValue<rtl::TDateTime>(info.Identifier);
        break;
    case bdtBool:
        // Passed as a number, so that true arrives as 1.
        value = std::int32_t(ManagedConfig->GetValue<bool>(info.Identifier) ? 1 : 0);
        break;
    case bdtString:
        value = ManagedConfig->GetValue<rtl::UnicodeString>(info.Identifier);
        break;
    case bdtStringList: {
        // The property's writer copies the strings.
        TKRUStringList list(ManagedConfig->GetValue<TKRUStringList>(info.Identifier));
        rtl::SetObjectProp(control, info.PropertyName, list.Get());
        return;
    }
    }
    rtl::SetPropValue(control, info.PropertyName, value);
}

void TKRUManagedConfigBinder::ObservedDestroyed(rtl::TObject*, rtl::TComponent* observed, bool& deleteFromCollection)
{
    // Erased directly, not through UnbindControl, which would raise while no configuration is set
    // and would call back into the watcher during its own notification. An absent key erases
    // nothing.
    Controls.erase(observed);
    deleteFromCollection = true;
}

} // namespace Nkruaf
