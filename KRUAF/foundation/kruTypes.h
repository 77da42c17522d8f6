// The framework's small shared types: container typedefs, the string list
// that can own its objects and its value holder, the double-NUL multi-string,
// the base component, the component notification sink and the resource-type
// enumeration.
#pragma once

#include "rtl/Closure.h"
#include "rtl/Collection.h"
#include "rtl/Component.h"
#include "com/Guid.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "rtl/TypInfo.h"
#include "rtl/UString.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace Nkruaf {

// Growing it fills the new bytes with zero.
using TKRUByteArray = std::vector<unsigned char>;
using TKRUStringQ = std::deque<rtl::UnicodeString>;
using TKRUWStringQ = std::deque<rtl::WideString>;
using TKRUGUIDQ = std::deque<com::GUID>;

// ------------------------------------------------------------ string lists

// A string list that can own the objects it holds. With OwnsObjects the
// objects are freed when they leave the list (Clear, Delete, destruction).
class TKRUAdvStringList : public rtl::TStringList {
    RTL_CLASS(TKRUAdvStringList, rtl::TStringList)
public:
    TKRUAdvStringList() = default;
    ~TKRUAdvStringList() override;

    // Frees every object when OwnsObjects is set; the strings stay.
    void DestroyObjects();
    void Clear() override;
    void Delete(int Index) override;
    // A source list that owns its objects raises "Cannot assign when the
    // objects are owned" and nothing changes: two lists would free them.
    // From another TKRUAdvStringList, OwnsObjects is taken over (false).
    void Assign(rtl::TPersistent* Source) override;

    bool OwnsObjects = false;
};

// One TKRUAdvStringList held by value: copies, assignment and Swap copy the
// contents; the held list itself never changes, so pointers to it stay good.
// Copying from a list that owns its objects raises.
class TKRUStringList {
public:
    TKRUStringList();
    TKRUStringList(const TKRUStringList& other);
    explicit TKRUStringList(rtl::TStrings* strings);
    TKRUStringList& operator=(const TKRUStringList& other);
    ~TKRUStringList();

    void Swap(TKRUStringList& other);
    // Equal CommaText, case-sensitive.
    bool operator==(const TKRUStringList& other) const;

    rtl::TStrings* operator->() const { return list_; }
    rtl::TStrings* Get() const { return list_; }

private:
    TKRUAdvStringList* list_;
};

// SplitString on the held list.
void SplitString(const rtl::UnicodeString& text, TKRUStringList* list, unsigned chunkLength);

// UTF-16 strings one after another, each NUL-terminated, with one more NUL
// at the end: the form Windows takes for lists of names.
class TKRUDoubleNullTerminatedList {
public:
    TKRUDoubleNullTerminatedList() = default;
    // A null list gives no code units; an empty one a single NUL.
    explicit TKRUDoubleNullTerminatedList(rtl::TStrings* strings);
    // Copies the block up to and including its double NUL.
    explicit TKRUDoubleNullTerminatedList(const char16_t* block) { Assign(block); }
    TKRUDoubleNullTerminatedList(const char16_t* block, unsigned count) { Assign(block, count); }
    TKRUDoubleNullTerminatedList(const TKRUDoubleNullTerminatedList&) = default;
    TKRUDoubleNullTerminatedList& operator=(const TKRUDoubleNullTerminatedList& other);

    void Assign(const char16_t* block);
    // Exactly count code units.
    void Assign(const char16_t* block, unsigned count);
    void Swap(TKRUDoubleNullTerminatedList& other) { units_.swap(other.units_); }

    // Null for a list without code units.
    const char16_t* c_str() const { return units_.empty() ? nullptr : units_.data(); }
    // Clears strings and adds every string of the block.
    void CopyTo(rtl::TStrings* strings) const;

private:
    std::vector<char16_t> units_;
};

// -------------------------------------------------------------- components

class TKRUBaseComponent : public rtl::TComponent {
    RTL_CLASS(TKRUBaseComponent, rtl::TComponent)
public:
    explicit TKRUBaseComponent(rtl::TComponent* AOwner) : TComponent(AOwner) {}

    // "KRUAF " and the framework's version.
    rtl::UnicodeString GetKRUAFVersion() const;

protected:
    void Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) override;
};

class TKRUComponentCollection;

// One observed component. The collection's owner component is told when it
// is freed.
class TKRUComponentItem : public rtl::TCollectionItem {
    RTL_CLASS(TKRUComponentItem, rtl::TCollectionItem)
public:
    explicit TKRUComponentItem(rtl::TCollection* Collection) : TCollectionItem(Collection) {}

    rtl::TComponent* Observed() const { return observed_; }
    // Moves the free notification from the old component to the new one.
    void SetObserved(rtl::TComponent* component);
    void Assign(rtl::TPersistent* Source) override;

private:
    rtl::TComponent* partner() const;

    rtl::TComponent* observed_ = nullptr;
};

class TKRUComponentCollection : public rtl::TOwnedCollection {
    RTL_CLASS(TKRUComponentCollection, rtl::TOwnedCollection)
public:
    explicit TKRUComponentCollection(rtl::TPersistent* AOwner);

    TKRUComponentItem* Add() { return static_cast<TKRUComponentItem*>(TOwnedCollection::Add()); }
    TKRUComponentItem* GetItem(int Index) const { return static_cast<TKRUComponentItem*>(Items(Index)); }
    void SetItem(int Index, TKRUComponentItem* Item) { TOwnedCollection::SetItem(Index, Item); }
    int GetCount() const { return Count(); }
    void Assign(rtl::TPersistent* Source) override;

    // The owner as a component (null when it is none): told of frees.
    rtl::TComponent* OwnerComponent() const { return ownerComponent_; }

private:
    rtl::TComponent* ownerComponent_;
};

using TKRUObservedDestroyedEvent =
    rtl::Closure<void(rtl::TObject* Sender, rtl::TComponent* AObserved, bool& ADeleteFromCollection)>;

// Watches components for their destruction. The item of a destroyed
// component is deleted, unless OnObservedDestroyed clears the flag, when the
// item stays with no component.
class TKRUComponentNotificationSink : public rtl::TComponent {
    RTL_CLASS(TKRUComponentNotificationSink, rtl::TComponent)
public:
    explicit TKRUComponentNotificationSink(rtl::TComponent* AOwner);
    ~TKRUComponentNotificationSink() override;

    TKRUComponentCollection* ObservedComponents() const { return observed_; }
    // Copies the items of collection; null changes nothing.
    void SetObservedComponents(TKRUComponentCollection* collection);
    // The same component may be added more than once.
    void AddObserved(rtl::TComponent* component);
    // Deletes the first item observing component.
    void RemoveObserved(rtl::TComponent* component);
    void Clear();

    TKRUObservedDestroyedEvent OnObservedDestroyed;

protected:
    void Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) override;

private:
    TKRUComponentCollection* observed_;
};

// ----------------------------------------------------------- void stream

// A memory stream over a buffer the caller owns: never copied, resized or
// freed. The constness of the buffer picks the form: over void* the stream
// writes inside the buffer ("Stream cannot be resized" beyond its end); over
// const void* it is read-only, since writing into memory the caller declared
// constant is undefined.
class TKRUVoidStream : public rtl::TCustomMemoryStream {
    RTL_CLASS(TKRUVoidStream, rtl::TCustomMemoryStream)
public:
    TKRUVoidStream(void* memory, int size) { SetMemory(memory, size); }
    TKRUVoidStream(const void* memory, int size) { SetMemory(memory, size); }

    void SetMemory(void* memory, int size);
    void SetMemory(const void* memory, int size);
    bool GetReadOnly() const { return readOnly_; }

    // Returns count; 0 for a write that writes nothing.
    int Write(const void* Buffer, int Count) override;
    using rtl::TCustomMemoryStream::Seek;

private:
    bool readOnly_ = false;
};

// ---------------------------------------------------------- resource types

// The values are the Windows resource-type ids.
enum TKRUResourceTypeValue : std::uint16_t {
    rtvCursor = 1,
    rtvBitmap = 2,
    rtvIcon = 3,
    rtvMenu = 4,
    rtvDialog = 5,
    rtvString = 6,
    rtvFontDir = 7,
    rtvFont = 8,
    rtvAccelerator = 9,
    rtvRCData = 10,
    rtvMessageTable = 11,
    rtvGroupCursor = 12,
    rtvGroupIcon = 14,
    rtvVersion = 16,
    rtvDlgInclude = 17,
    rtvPlugPlay = 19,
    rtvVxd = 20,
    rtvAniCursor = 21,
    rtvAniIcon = 22,
    rtvHTML = 23,
    rtvManifest = 24,
};

// The integer resource id of the type (the MAKEINTRESOURCE form).
const char16_t* ResourceTypeFromValue(TKRUResourceTypeValue value);
// EKRUException "Unknown resource type" for another id or a named type.
TKRUResourceTypeValue ResourceValueFromType(const char16_t* type);

// A resource type as a module's enumeration reports it: a number below
// 0x10000 (the MAKEINTRESOURCE form) or the address of a name. The name is
// copied, since its address is good only while the enumeration runs; a name
// longer than MaxNameLength is refused rather than cut.
class TKRUResourceType {
public:
    static constexpr int MaxNameLength = 80;

    TKRUResourceType() = default;
    // EKRUResourceException for a name longer than MaxNameLength.
    explicit TKRUResourceType(const char16_t* id);

    // The numeric identifier; 0 for a named type.
    std::uint32_t Number() const { return IsString ? 0 : number_; }
    // The name; empty for a numeric type.
    rtl::UnicodeString Name() const;

    bool IsString = false;
    // The identifier as given.
    const char16_t* Id = nullptr;

private:
    std::uint32_t number_ = 0;
    int nameLength_ = 0;
    char16_t name_[MaxNameLength] = {};
};

} // namespace Nkruaf

RTL_METHOD_TYPEINFO(Nkruaf::TKRUObservedDestroyedEvent, "kruTypes", "Sender", "AObserved", "ADeleteFromCollection")
