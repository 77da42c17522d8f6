/*
 * Keeps a tree of named sections with their items, and carries values between that tree and the
 * stores. Sections own their items and child sections, while the configuration owns the top-level
 * sections and one flat map from identifiers to items at any depth. That map only points at items,
 * so identifiers have to go before the items they name are freed, and the removal paths keep to
 * this order. Loading and saving either pass one store down a subtree or, in the last part, give
 * each section a store of its own at a location derived from its ancestors.
 */
#include "config/kruManagedConfig.h"

#include "rtl/StringList.h"
#include "rtl/SysUtils.h"

#include <iterator>
#include <memory>

namespace Nkruaf {

// ---------------------------------------------------------------- sections

TKRUConfigSection::TKRUConfigSection(TKRUManagedConfig* owner, const rtl::UnicodeString& name,
                                     const rtl::UnicodeString& description)
    : Owner(owner), Name(name), Description(description)
{
}

void TKRUConfigSection::DefineItem(const rtl::UnicodeString& identifier, const rtl::UnicodeString& key,
                                   TKRUBaseConfigType* item)
{
    // The section owns item from here on, even if the call fails: an exception before the map
    // takes it over frees it.
    std::unique_ptr<TKRUBaseConfigType> owned(item);
    auto found = Items.find(key);
    // Defining the same object again under its key only adds an identifier. It must be released,
    // as the map already owns it and a second owner would free it twice.
    if (found != Items.end() && found->second == item) {
        owned.release();
    } else {
        if (found != Items.end()) {
            // The displaced item would otherwise stay reachable through its
            // identifiers with no owner left to free it.
            Owner->UnmapConfigIdentifier(found->second);
            Items.erase(found);
        }
        // The map entry is made while owned still holds the item, so a failed insertion frees it
        // instead of leaking it.
        TKRUBaseConfigType*& slot = Items[key];
        slot = owned.release();
    }
    // An item may gather several identifiers through repeated calls. An empty identifier maps
    // nothing and leaves the item reachable by key alone.
    Owner->MapIdentifierToConfigType(identifier, item);
}

void TKRUConfigSection::UndefineItem(const rtl::UnicodeString& key)
{
    auto found = Items.find(key);
    if (found == Items.end())
        throw EKRUConfigIdentifierNotExist(key);
    // Unmapping needs the item's pointer from the entry, so it has to come before the erase.
    Owner->UnmapConfigIdentifier(found->second);
    Items.erase(found);
}

void TKRUConfigSection::UndefineAllItems()
{
    while (!Items.empty()) {
        // UndefineItem takes the key by reference and erases the entry that holds it, so it gets a
        // copy. Starting again from begin avoids stepping from an erased entry.
        const rtl::UnicodeString key = Items.begin()->first;
        UndefineItem(key);
    }
}

// A missing key gives null here, whereas GetChildSection raises for a missing name.
TKRUBaseConfigType* TKRUConfigSection::GetItem(const rtl::UnicodeString& key) const
{
    auto found = Items.find(key);
    return found == Items.end() ? nullptr : found->second;
}

rtl::UnicodeString TKRUConfigSection::GetItemName(unsigned index) const
{
    // With 3 items the valid indexes are 0 to 2. The index is a position in the map's order, so
    // defining or undefining an item can shift it.
    if (index >= Items.size())
        throw rtl::EStringListError(rtl::msg::SListIndexError, {std::int64_t(index)});
    return std::next(Items.begin(), index)->first;
}

// An iterator to an item must not be used after that item is undefined, which also rules out
// undefining items while stepping through the range.
void TKRUConfigSection::GetDataIterators(TKRUConfigDataIterator& begin, TKRUConfigDataIterator& end) const
{
    begin = Items.begin();
    end = Items.end();
}

void TKRUConfigSection::GetChildIterators(TKRUConfigSectionIterator& begin, TKRUConfigSectionIterator& end) const
{
    begin = ChildSections.begin();
    end = ChildSections.end();
}

bool TKRUConfigSection::ChildSectionExists(const rtl::UnicodeString& name) const
{
    return ChildSections.find(name) != ChildSections.end();
}

TKRUProtectedConfigSection TKRUConfigSection::GetChildSection(const rtl::UnicodeString& name) const
{
    auto found = ChildSections.find(name);
    if (found == ChildSections.end())
        throw EKRUConfigSectionNotExistException(name);
    return found->second;
}

TKRUProtectedConfigSection TKRUConfigSection::AddChildSection(const rtl::UnicodeString& name,
                                                              const rtl::UnicodeString& description)
{
    // Names are unique among siblings only; the same name may appear under another parent.
    if (ChildSectionExists(name))
        throw EKRUConfigSectionExistsException(name);
    // The child gets the same Owner, so the identifiers of its items land in the one map of the
    // whole configuration.
    auto child = std::make_unique<TKRUConfigSection>(Owner, name, description);
    child->Parent = this;
    TKRUConfigSection*& slot = ChildSections[name];
    slot = child.release();
    return slot;
}

void TKRUConfigSection::RemoveChildSection(const rtl::UnicodeString& name)
{
    auto found = ChildSections.find(name);
    if (found == ChildSections.end())
        throw EKRUConfigSectionNotExistException(name);
    // Takes the identifiers of the whole subtree out of the owner's map first; erasing the entry
    // alone would leave them pointing at freed items.
    found->second->Clear();
    ChildSections.erase(found);
}

// Works with RemoveChildSection in mutual recursion, so the deepest sections are emptied first and
// this section's own items go last.
void TKRUConfigSection::Clear()
{
    while (!ChildSections.empty()) {
        const rtl::UnicodeString name = ChildSections.begin()->first;
        RemoveChildSection(name);
    }
    UndefineAllItems();
}

// Replaces the items and children but keeps this section's name, description and place in the
// tree.
void TKRUConfigSection::Assign(const TKRUConfigSection& source)
{
    if (&source == this)
        return;
    if (!IsAncestorOf(source) && !source.IsAncestorOf(*this)) {
        CopyFrom(source);
        return;
    }
    // Clearing this section would free a source below it, and copying an
    // ancestor into it would walk what is being built: copy a snapshot.
    TKRUConfigSection snapshot(Owner, Name, Description);
    try {
        snapshot.CopyFrom(source);
        // Each identifier moves from the snapshot's item to its final copy as that copy is
        // defined. On success none points into the snapshot, which can then go without a Clear.
        CopyFrom(snapshot);
    } catch (...) {
        // Identifiers may still point into the snapshot.
        snapshot.Clear();
        throw;
    }
}

// Neither section may be an ancestor of the other; Assign sees to that. The source may belong to
// another configuration.
void TKRUConfigSection::CopyFrom(const TKRUConfigSection& source)
{
    Clear();
    // The identifier is looked up in the source's owner and mapped in this one's. When both are
    // the same configuration it now names the copy, since an identifier leads to one item.
    for (const auto& [key, item] : source.Items)
        DefineItem(source.Owner->FindItemIdentifier(item), key, item->Clone());
    for (const auto& [name, child] : source.ChildSections)
        AddChildSection(name, child->Description)->CopyFrom(*child);
}

bool TKRUConfigSection::IsAncestorOf(const TKRUConfigSection& section) const
{
    // Starts at the parent, so a section is not its own ancestor. For Auth in Net/Proxy/Auth it
    // compares Proxy, then Net.
    for (const TKRUConfigSection* up = section.Parent; up; up = up->Parent)
        if (up == this)
            return true;
    return false;
}

// Uses the store as it is, so the caller must have opened it. With recursive set the same store
// serves the whole subtree.
void TKRUConfigSection::LoadSection(TKRUBaseConfigAdaptor* store, bool recursive)
{
    for (const auto& [key, item] : Items)
        item->Load(store);
    if (recursive)
        for (const auto& [name, child] : ChildSections)
            child->LoadSection(store, true);
}

void TKRUConfigSection::SaveSection(TKRUBaseConfigAdaptor* store, bool recursive) const
{
    for (const auto& [key, item] : Items)
        item->Save(store);
    if (recursive)
        for (const auto& [name, child] : ChildSections)
            child->SaveSection(store, true);
}

void TKRUConfigSection::ResetSection(bool recursive)
{
    for (const auto& [key, item] : Items)
        item->ResetToDefault();
    if (recursive)
        for (const auto& [name, child] : ChildSections)
            child->ResetSection(true);
}

// ------------------------------------------------------ managed configuration

void TKRUManagedConfig::Clear()
{
    // Dropping all identifiers at once spares the item by item unmapping that removing a single
    // section needs.
    Identifiers.clear();
    Sections.clear();
}

void TKRUManagedConfig::Assign(const TKRUManagedConfig& source)
{
    // Without this check the Clear below would empty the source as well.
    if (&source == this)
        return;
    Clear();
    // Sections of two configurations are never each other's ancestors, so Assign copies directly,
    // without a snapshot.
    for (const auto& [name, section] : source.Sections)
        AddSection(name, section->GetDescription())->Assign(*section);
}

TKRUProtectedConfigSection TKRUManagedConfig::AddSection(const rtl::UnicodeString& name,
                                                         const rtl::UnicodeString& description)
{
    if (SectionExists(name))
        throw EKRUConfigSectionExistsException(name);
    auto section = std::make_unique<TKRUConfigSection>(this, name, description);
    TKRUConfigSection*& slot = Sections[name];
    slot = section.release();
    return slot;
}

void TKRUManagedConfig::RemoveSection(const rtl::UnicodeString& name)
{
    if (!SectionExists(name))
        throw EKRUConfigSectionNotExistException(name);
    DoSectionRemoval(name);
}

void TKRUManagedConfig::DoSectionRemoval(const rtl::UnicodeString& name)
{
    auto found = Sections.find(name);
    if (found == Sections.end())
        throw EKRUConfigSectionNotExistException(name);
    // As for child sections, the identifiers below this section must go before the erase frees
    // their items.
    found->second->Clear();
    Sections.erase(found);
}

TKRUProtectedConfigSection TKRUManagedConfig::GetSection(const rtl::UnicodeString& name) const
{
    auto found = Sections.find(name);
    if (found == Sections.end())
        throw EKRUConfigSectionNotExistException(name);
    return found->second;
}

bool TKRUManagedConfig::SectionExists(const rtl::UnicodeString& name) const
{
    return Sections.find(name) != Sections.end();
}

bool TKRUManagedConfig::IdentifierExists(const rtl::UnicodeString& identifier) const
{
    return Identifiers.find(identifier) != Identifiers.end();
}

bool TKRUManagedConfig::GetFirstSection(TKRUConfigSectionIterator* position) const
{
    *position = Sections.begin();
    // False means an empty configuration, and position must then not be dereferenced.
    return *position != Sections.end();
}

bool TKRUManagedConfig::GetNextSection(TKRUConfigSectionIterator* position) const
{
    // A position already at the end stays there, so further calls keep returning false instead of
    // stepping past it.
    if (*position != Sections.end())
        ++*position;
    return *position != Sections.end();
}

void TKRUManagedConfig::ResetToDefaults()
{
    for (const auto& [name, section] : Sections)
        section->ResetSection(true);
}

void TKRUManagedConfig::ResetSection(const rtl::UnicodeString& name, bool recursive)
{
    GetSection(name)->ResetSection(recursive);
}

void TKRUManagedConfig::MapIdentifierToConfigType(const rtl::UnicodeString& identifier, TKRUBaseConfigType* item)
{
    // An identifier that is already in use is pointed at the new item without an error.
    if (!identifier.IsEmpty())
        Identifiers[identifier] = item;
}

void TKRUManagedConfig::UnmapConfigIdentifier(const TKRUBaseConfigType* item)
{
    // Searches the whole map because several identifiers may name the item. Only the pointer is
    // compared; the item itself is not touched.
    std::erase_if(Identifiers, [item](const auto& entry) { return entry.second == item; });
}

// Gives the first match in map order, or an empty text when the item has none.
// MapIdentifierToConfigType ignores an empty text, so a copy of an unnamed item stays unnamed.
rtl::UnicodeString TKRUManagedConfig::FindItemIdentifier(const TKRUBaseConfigType* item) const
{
    for (const auto& [identifier, mapped] : Identifiers)
        if (mapped == item)
            return identifier;
    return {};
}

TKRUBaseConfigType* TKRUManagedConfig::MappedItem(const rtl::UnicodeString& identifier) const
{
    auto found = Identifiers.find(identifier);
    if (found == Identifiers.end())
        throw EKRUConfigIdentifierNotExist(identifier);
    return found->second;
}

// ------------------------------------------------------ custom configuration

void TKRUCustomConfig::Clear()
{
    TKRUManagedConfig::Clear();
    PropertyIdentifiers->Clear();
}

void TKRUCustomConfig::SetPropertyIdentifiers(rtl::TStrings* list)
{
    // A null list leaves the current identifiers as they are; clearing them takes an empty list.
    if (list)
        PropertyIdentifiers->Assign(list);
}

// ------------------------------------------------------- stores per section

namespace {

void transferSection(TKRUConfigSection& section, const rtl::UnicodeString& location, const TKRUSectionStores& stores,
                     bool save)
{
    {
        // The inner block destroys this section's store before any child gets one, so the walk
        // holds one store at a time.
        std::unique_ptr<TKRUBaseConfigAdaptor> store = stores.Make(location);
        store->Open();
        // SaveEmpty is optional and is used only when saving a section without items. If it is not
        // set, such a section goes through SaveSection like the others.
        if (save && section.GetItemCount() == 0 && stores.SaveEmpty)
            stores.SaveEmpty(*store, section);
        else if (save)
            section.SaveSection(store.get(), false);
        else
            section.LoadSection(store.get(), false);
        store->Close();
    }
    // Worked out once for all children. In the INI layout, location "Net/" and section Proxy give
    // "Net/Proxy/". The walk itself goes down the tree, so the calls above pass false for
    // recursive.
    const rtl::UnicodeString childLocation = stores.ChildLocation(location, section);
    TKRUConfigSectionIterator child, end;
    for (section.GetChildIterators(child, end); child != end; ++child)
        transferSection(*child->second, childLocation, stores, save);
}

void transferSections(const TKRUManagedConfig& config, const rtl::UnicodeString& rootLocation,
                      const TKRUSectionStores& stores, bool save)
{
    // The iterators reach sections that can be changed even through a const configuration, which
    // lets this one walk serve both loading and saving.
    TKRUConfigSectionIterator position;
    for (bool more = config.GetFirstSection(&position); more; more = config.GetNextSection(&position))
        transferSection(*position->second, rootLocation, stores, save);
}

} // namespace

void LoadSectionsPerStore(TKRUManagedConfig& config, const rtl::UnicodeString& rootLocation,
                          const TKRUSectionStores& stores)
{
    transferSections(config, rootLocation, stores, false);
}

void SaveSectionsPerStore(const TKRUManagedConfig& config, const rtl::UnicodeString& rootLocation,
                          const TKRUSectionStores& stores)
{
    transferSections(config, rootLocation, stores, true);
}

} // namespace Nkruaf
