// The managed configuration: a tree of named sections holding typed items
// under keys, and one flat map from identifiers to items through which code
// reads and writes values by name and type.
//
//   TKRUManagedConfig config;
//   auto net = config.AddSection(u"Net", u"Network");
//   net->DefineItem(u"NetTimeout", u"Timeout", new TKRUConfigInt(u"Net", u"Timeout", 30, u"Seconds"));
//   config.SetValue<int>(u"NetTimeout", 45);
//
// The tree decides grouping and the order of every walk (keys and names in
// UTF-16 code-unit order, so capitals first); the stores use each item's
// own Section and Key. A section owns its items and children; identifiers
// own nothing and are unmapped whenever their item goes. Nothing locks: a
// configuration belongs to one thread at a time.
#pragma once

#include "config/kruConfigTypes.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruDisableDelete.h"
#include "foundation/kruManagedContainer.h"
#include "foundation/kruTypes.h"
#include "rtl/UString.h"
#include "win32/Registry.h"

#include <functional>
#include <map>
#include <memory>

namespace Nkruaf {

class TKRUConfigSection;
class TKRUManagedConfig;
enum TKRURegistryRootKey : int;

using TKRUMappedBaseConfigType = std::map<rtl::UnicodeString, TKRUBaseConfigType*>;
using TKRUMappedConfigSection = std::map<rtl::UnicodeString, TKRUConfigSection*>;
using TKRUManagedConfigData =
    Nkrugenerics::TKRUManagedContainer<TKRUMappedBaseConfigType, TKRUNoLockPolicy, TKRUOwnPairSecondObjectsPolicy,
                                       Nkrugenerics::TKRUNoAssignmentPolicy>;
using TKRUManagedConfigSections =
    Nkrugenerics::TKRUManagedContainer<TKRUMappedConfigSection, TKRUNoLockPolicy, TKRUOwnPairSecondObjectsPolicy,
                                       Nkrugenerics::TKRUNoAssignmentPolicy>;
using TKRUProtectedConfigSection = TKRUDisableDelete<TKRUConfigSection>;
// A position in a map of sections, for walks in name order.
using TKRUConfigSectionIterator = TKRUMappedConfigSection::const_iterator;
using TKRUConfigDataIterator = TKRUMappedBaseConfigType::const_iterator;

class TKRUConfigSection {
public:
    TKRUConfigSection(TKRUManagedConfig* owner, const rtl::UnicodeString& name, const rtl::UnicodeString& description);
    // Destroys children and items without unmapping their identifiers:
    // RemoveChildSection and UndefineItem do that first.
    ~TKRUConfigSection() = default;
    TKRUConfigSection(const TKRUConfigSection&) = delete;
    TKRUConfigSection& operator=(const TKRUConfigSection&) = delete;

    TKRUManagedConfig* GetOwner() const { return Owner; }
    const rtl::UnicodeString& GetName() const { return Name; }
    const rtl::UnicodeString& GetDescription() const { return Description; }

    // Takes ownership of item, holds it under key and maps identifier to it
    // (an empty identifier maps nothing). An item already under key is
    // unmapped and destroyed first, unless it is item itself.
    void DefineItem(const rtl::UnicodeString& identifier, const rtl::UnicodeString& key, TKRUBaseConfigType* item);
    // Unmaps every identifier of the item under key and destroys it;
    // EKRUConfigIdentifierNotExist with the key when there is none.
    void UndefineItem(const rtl::UnicodeString& key);
    void UndefineAllItems();
    // Null when there is none.
    TKRUBaseConfigType* GetItem(const rtl::UnicodeString& key) const;
    unsigned GetItemCount() const { return unsigned(Items.size()); }
    // The key at index in key order; the string list's index error beyond
    // the last.
    rtl::UnicodeString GetItemName(unsigned index) const;
    void GetDataIterators(TKRUConfigDataIterator& begin, TKRUConfigDataIterator& end) const;
    void GetChildIterators(TKRUConfigSectionIterator& begin, TKRUConfigSectionIterator& end) const;

    bool ChildSectionExists(const rtl::UnicodeString& name) const;
    bool GetHasChildSections() const { return !ChildSections.empty(); }
    // EKRUConfigSectionNotExistException when there is no such child.
    TKRUProtectedConfigSection GetChildSection(const rtl::UnicodeString& name) const;
    // Null for a top-level section.
    TKRUProtectedConfigSection GetParentSection() const { return Parent; }
    // EKRUConfigSectionExistsException when the name is taken.
    TKRUProtectedConfigSection AddChildSection(const rtl::UnicodeString& name, const rtl::UnicodeString& description);
    // Unmaps every identifier below the child, then destroys it;
    // EKRUConfigSectionNotExistException when there is no such child.
    void RemoveChildSection(const rtl::UnicodeString& name);
    // Every child and item go; Name and Description stay.
    void Clear();
    // A deep copy of source's items and children, each copy mapped under
    // the identifier its original has in source's configuration. Name and
    // Description stay. Copying from itself does nothing.
    void Assign(const TKRUConfigSection& source);

    // Own items in key order, then (when recursive) each child depth first.
    void LoadSection(TKRUBaseConfigAdaptor* store, bool recursive);
    void SaveSection(TKRUBaseConfigAdaptor* store, bool recursive) const;
    void ResetSection(bool recursive);

private:
    // Whether section lies in the tree below this one.
    bool IsAncestorOf(const TKRUConfigSection& section) const;
    void CopyFrom(const TKRUConfigSection& source);

    TKRUManagedConfig* Owner;
    TKRUConfigSection* Parent = nullptr;
    rtl::UnicodeString Name;
    rtl::UnicodeString Description;
    TKRUManagedConfigSections ChildSections;
    TKRUManagedConfigData Items;
};

class TKRUManagedConfig {
public:
    TKRUManagedConfig() = default;
    virtual ~TKRUManagedConfig() = default;
    TKRUManagedConfig(const TKRUManagedConfig&) = delete;
    TKRUManagedConfig& operator=(const TKRUManagedConfig&) = delete;

    // Unmaps every identifier and destroys every section.
    virtual void Clear();
    // A deep copy of source after Clear. Copying from itself does nothing.
    void Assign(const TKRUManagedConfig& source);

    // EKRUConfigSectionExistsException when the name is taken.
    TKRUProtectedConfigSection AddSection(const rtl::UnicodeString& name, const rtl::UnicodeString& description);
    // Unmaps every identifier below the section, then destroys it;
    // EKRUConfigSectionNotExistException when there is no such section.
    void RemoveSection(const rtl::UnicodeString& name);
    void DoSectionRemoval(const rtl::UnicodeString& name);
    // EKRUConfigSectionNotExistException when there is no such section.
    TKRUProtectedConfigSection GetSection(const rtl::UnicodeString& name) const;
    bool SectionExists(const rtl::UnicodeString& name) const;
    bool IdentifierExists(const rtl::UnicodeString& identifier) const;
    // Walk the top-level sections in name order; false past the last. The
    // section is position->second.
    bool GetFirstSection(TKRUConfigSectionIterator* position) const;
    bool GetNextSection(TKRUConfigSectionIterator* position) const;

    void ResetToDefaults();
    // EKRUConfigSectionNotExistException when there is no such section.
    void ResetSection(const rtl::UnicodeString& name, bool recursive);

    // Whole-configuration shortcuts through the stores' importers and
    // exporters with their default settings. A load resets to the defaults
    // first; what a store raises passes through.
    void LoadFromIniFile(const rtl::UnicodeString& fileName);
    void SaveToIniFile(const rtl::UnicodeString& fileName) const;
    void LoadFromXML(const rtl::UnicodeString& fileName);
    void SaveToXML(const rtl::UnicodeString& fileName) const;
    // A report with no title, description or author.
    void SaveToHTML(const rtl::UnicodeString& fileName) const;
    // Below HKEY_CURRENT_USER unless a root is given.
    void LoadFromRegistry(const rtl::UnicodeString& keyPath);
    void LoadFromRegistry(win32::HKEY root, const rtl::UnicodeString& keyPath);
    void LoadFromRegistry(TKRURegistryRootKey root, const rtl::UnicodeString& keyPath);
    void SaveToRegistry(const rtl::UnicodeString& keyPath) const;
    void SaveToRegistry(win32::HKEY root, const rtl::UnicodeString& keyPath) const;
    void SaveToRegistry(TKRURegistryRootKey root, const rtl::UnicodeString& keyPath) const;

    // Points identifier at item, replacing what it pointed at; an empty
    // identifier maps nothing.
    void MapIdentifierToConfigType(const rtl::UnicodeString& identifier, TKRUBaseConfigType* item);
    // Erases every identifier that points at item.
    void UnmapConfigIdentifier(const TKRUBaseConfigType* item);
    // The first identifier in order that points at item; empty when none.
    rtl::UnicodeString FindItemIdentifier(const TKRUBaseConfigType* item) const;

    // The value of the item mapped under identifier:
    // EKRUConfigIdentifierNotExist when none is, EKRUConfigUnableToCast when
    // the item does not hold a T.
    template <class T>
    const T& GetValue(const rtl::UnicodeString& identifier) const
    {
        return TypedItem<T>(identifier).Value;
    }
    template <class T>
    void SetValue(const rtl::UnicodeString& identifier, const T& value)
    {
        TypedItem<T>(identifier).Value = value;
    }

private:
    template <class T>
    TKRUConfigType<T>& TypedItem(const rtl::UnicodeString& identifier) const
    {
        auto* item = dynamic_cast<TKRUConfigType<T>*>(MappedItem(identifier));
        if (!item)
            throw EKRUConfigUnableToCast(identifier);
        return *item;
    }
    TKRUBaseConfigType* MappedItem(const rtl::UnicodeString& identifier) const;

    TKRUMappedBaseConfigType Identifiers;
    TKRUManagedConfigSections Sections;
};

// A configuration whose derived class publishes indexed properties: index i
// reads and writes the item of the identifier at i in PropertyIdentifiers.
// An index outside the list raises the string list's index error.
class TKRUCustomConfig : public TKRUManagedConfig {
public:
    // Also forgets the property identifiers, which Assign does not copy.
    void Clear() override;

    // A copy of list's strings; null does nothing.
    void SetPropertyIdentifiers(rtl::TStrings* list);
    int GetIdentifierCount() const { return PropertyIdentifiers->Count(); }
    rtl::UnicodeString GetIdentifier(int index) const { return PropertyIdentifiers->Strings(index); }

    const int& GetIntProp(int index) const { return GetValue<int>(GetIdentifier(index)); }
    const double& GetDoubleProp(int index) const { return GetValue<double>(GetIdentifier(index)); }
    const rtl::TDateTime& GetDateTimeProp(int index) const { return GetValue<rtl::TDateTime>(GetIdentifier(index)); }
    const bool& GetBoolProp(int index) const { return GetValue<bool>(GetIdentifier(index)); }
    const rtl::UnicodeString& GetStringProp(int index) const { return GetValue<rtl::UnicodeString>(GetIdentifier(index)); }
    const TKRUStringList& GetStringListProp(int index) const { return GetValue<TKRUStringList>(GetIdentifier(index)); }

    void SetIntProp(int index, int value) { SetValue<int>(GetIdentifier(index), value); }
    void SetDoubleProp(int index, double value) { SetValue<double>(GetIdentifier(index), value); }
    void SetDateTimeProp(int index, rtl::TDateTime value) { SetValue<rtl::TDateTime>(GetIdentifier(index), value); }
    void SetBoolProp(int index, bool value) { SetValue<bool>(GetIdentifier(index), value); }
    void SetStringProp(int index, const rtl::UnicodeString& value)
    {
        SetValue<rtl::UnicodeString>(GetIdentifier(index), value);
    }
    void SetStringListProp(int index, const TKRUStringList& value) { SetValue<TKRUStringList>(GetIdentifier(index), value); }

private:
    TKRUStringList PropertyIdentifiers;
};

// How a nested store kind lays the tree out: a store of its own for each
// section, opened at a location (a key path, a section-name prefix).
struct TKRUSectionStores {
    // A closed store at location.
    std::function<std::unique_ptr<TKRUBaseConfigAdaptor>(const rtl::UnicodeString& location)> Make;
    // Where the children of section go, section lying at location.
    std::function<rtl::UnicodeString(const rtl::UnicodeString& location, const TKRUConfigSection& section)> ChildLocation;
    // What a save writes for a section without items, through its open
    // store; unset: nothing.
    std::function<void(TKRUBaseConfigAdaptor& store, const TKRUConfigSection& section)> SaveEmpty = nullptr;
};

// Loads (or saves) every section of config with its own items only, each
// through a store opened at its location, top-level sections at
// rootLocation: in name order, each section before its children, depth
// first. Each store is closed and destroyed before the children are visited.
void LoadSectionsPerStore(TKRUManagedConfig& config, const rtl::UnicodeString& rootLocation,
                          const TKRUSectionStores& stores);
void SaveSectionsPerStore(const TKRUManagedConfig& config, const rtl::UnicodeString& rootLocation,
                          const TKRUSectionStores& stores);

} // namespace Nkruaf
