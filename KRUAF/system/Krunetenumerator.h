// Network resource enumeration: a walk over connected, remembered or global
// resources that descends into every container, and a collection that keeps
// what the walk found as a two-level tree, one node per top-level resource
// and per container, each with its direct children.
#pragma once

#include "foundation/kruDisableDelete.h"
#include "foundation/kruGenericOwnedTypedTree.h"
#include "foundation/kruOwnershipPolicies.h"
#include "rtl/Closure.h"
#include "system/Krunetresources.h"

namespace Nkruaf {

// Owns an enumeration handle of WNetOpenEnumW.
class TKRUNetOpenEnumGuard {
public:
    explicit TKRUNetOpenEnumGuard(win32::HANDLE handle = nullptr) : Handle(handle) {}
    TKRUNetOpenEnumGuard(const TKRUNetOpenEnumGuard&) = delete;
    TKRUNetOpenEnumGuard& operator=(const TKRUNetOpenEnumGuard&) = delete;
    ~TKRUNetOpenEnumGuard() { Reset(nullptr); }

    // Closes the held handle unless it is handle, and holds handle. Returns
    // what closing gave, NO_ERROR when nothing was closed.
    win32::DWORD Reset(win32::HANDLE handle);
    // Hands the handle over without closing it.
    win32::HANDLE Release();
    win32::HANDLE Get() const { return Handle; }
    win32::HANDLE* operator&() { return &Handle; }

private:
    win32::HANDLE Handle;
};

class TKRUNetworkEnumerator;
// parent is null for a top-level resource.
using TKRUNetNewItemEvent = rtl::Closure<void(TKRUNetworkEnumerator* sender, const TKRUNetResourceInfo* parent,
                                              const TKRUNetResourceInfo* item)>;

class TKRUNetworkEnumerator {
public:
    // Walks the scope, reporting every resource before its children. For
    // RESOURCE_GLOBALNET the usage filter is not used: every resource is
    // listed. False when the scope cannot be opened.
    bool Enumerate(TKRUResourceScope scope, TKRUResourceType type, const TKRUNetUsageTypes& usage);
    // One level below parent (null: the top).
    bool DoEnumeration(TKRUResourceScope scope, TKRUResourceType type, const TKRUNetUsageTypes& usage,
                       win32::NETRESOURCEW* parent);

    TKRUNetNewItemEvent OnNewItem;
};

using TKRUNetResources = Nkrugenerics::TKRUGenericOwnedTypedTree<TKRUNetResourceInfo, TKRUNoOwnObjectsPolicy>;
using TKRUNetResourceNode = TKRUNetResources::Node;
// A node the caller may read and change but not delete; valid until the
// next Refresh or the collection's end.
using TKRUProtectedNetResourceNode = TKRUDisableDelete<TKRUNetResourceNode>;

class TKRUNetResourceCollection {
public:
    TKRUNetResourceCollection();
    TKRUNetResourceCollection(const TKRUNetResourceCollection&) = delete;
    TKRUNetResourceCollection& operator=(const TKRUNetResourceCollection&) = delete;

    // Walks the scope anew. An exception from the walk leaves the nodes found
    // until then; First starts iterating them.
    bool Refresh(TKRUResourceScope scope, TKRUResourceType type, const TKRUNetUsageTypes& usage);
    int GetCount() const;
    // Null when there is no (further) node.
    TKRUProtectedNetResourceNode First();
    TKRUProtectedNetResourceNode Next();

private:
    void OnNewNetItem(TKRUNetworkEnumerator* sender, const TKRUNetResourceInfo* parent,
                      const TKRUNetResourceInfo* item);

    TKRUNetResources Resources;
    TKRUNetResources::iterator Current;
};

} // namespace Nkruaf
