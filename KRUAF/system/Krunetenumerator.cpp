/*
 * Walks the network resources of a scope depth first and hands each one to a callback before
 * descending into it when it is a container. TKRUNetworkEnumerator opens one handle and one buffer
 * per level of the recursion. TKRUNetResourceCollection::Refresh binds its OnNewNetItem to that
 * callback, which files each resource as a root or below its parent. First and Next then step
 * through the nodes with the shared position Current, which stands at the end until First is
 * called.
 */
#include "system/Krunetenumerator.h"

#include "foundation/kruCoreExceptions.h"
#include "foundation/kruMemoryGuard.h"
#include "win32/Errors.h"
#include "win32/Heap.h"

#include <cstring>
#include <optional>

using namespace win32;

namespace Nkruaf {

namespace {

// Each level's buffer; the provider is told half of it.
constexpr DWORD kBufferBytes = 32768;
constexpr DWORD kAnnouncedBytes = 16384;

} // namespace

// ------------------------------------------------------------------ guard

DWORD TKRUNetOpenEnumGuard::Reset(HANDLE handle)
{
    DWORD result = NO_ERROR;
    if (handle != Handle && Handle)
        result = WNetCloseEnum(Handle);
    // The new handle is taken even when closing failed, so the old one is not closed a second
    // time.
    Handle = handle;
    return result;
}

HANDLE TKRUNetOpenEnumGuard::Release()
{
    HANDLE handle = Handle;
    Handle = nullptr;
    return handle;
}

// ------------------------------------------------------------- enumerator

bool TKRUNetworkEnumerator::Enumerate(TKRUResourceScope scope, TKRUResourceType type, const TKRUNetUsageTypes& usage)
{
    return DoEnumeration(scope, type, scope == rsGlobalNet ? TKRUNetUsageTypes() : usage, nullptr);
}

bool TKRUNetworkEnumerator::DoEnumeration(TKRUResourceScope scope, TKRUResourceType type,
                                          const TKRUNetUsageTypes& usage, NETRESOURCEW* parent)
{
    TKRUNetOpenEnumGuard enumeration;
    if (WNetOpenEnumW(scope, type, NetUsageTypeToDWORD(usage), scope == rsGlobalNet ? parent : nullptr,
                      &enumeration) != NO_ERROR)
        return false;

    Nkrugenerics::TKRUGlobalMemoryGuard<NETRESOURCEW> buffer(
        static_cast<NETRESOURCEW*>(GlobalAlloc(GMEM_ZEROINIT, kBufferBytes)));
    if (!buffer.Get())
        throw EKRUWin32Exception();

    for (;;) {
        std::memset(buffer.Get(), 0, kBufferBytes);
        // -1 asks for as many entries as fit. On return count holds the number delivered, so a
        // long listing takes several rounds until ERROR_NO_MORE_ITEMS.
        DWORD count = DWORD(-1);
        DWORD size = kAnnouncedBytes;
        const DWORD result = WNetEnumResourceW(enumeration.Get(), &count, buffer.Get(), &size);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != NO_ERROR)
            throw EKRUNetworkError(result);
        for (DWORD i = 0; i < count; ++i) {
            NETRESOURCEW& record = buffer.Get()[i];
            if (OnNewItem) {
                // The item copies the texts, because the record's pointers lead to storage that
                // the next round overwrites.
                const TKRUNetResourceInfo item(record);
                std::optional<TKRUNetResourceInfo> parentInfo;
                if (parent)
                    parentInfo.emplace(*parent);
                OnNewItem(this, parentInfo ? &*parentInfo : nullptr, &item);
            }
            // The record stays intact during the descent because the nested level fills a buffer
            // of its own. The nested result is ignored: a container that cannot be opened has no
            // children reported, while an exception from below ends the whole walk.
            if (record.dwUsage & RESOURCEUSAGE_CONTAINER)
                DoEnumeration(scope, type, usage, &record);
        }
    }

    // Closed here rather than by the destructor, which would drop the result. The guard then holds
    // null and closes nothing more.
    const DWORD closed = enumeration.Reset(nullptr);
    if (closed != NO_ERROR)
        throw EKRUNetworkError(closed);
    return true;
}

// ------------------------------------------------------------- collection

TKRUNetResourceCollection::TKRUNetResourceCollection() : Current(Resources.Nodes.end()) {}

bool TKRUNetResourceCollection::Refresh(TKRUResourceScope scope, TKRUResourceType type,
                                        const TKRUNetUsageTypes& usage)
{
    Resources.Clear();
    // The walk grows the queue; a position taken before it would be stale.
    Current = Resources.Nodes.end();
    TKRUNetworkEnumerator enumerator;
    enumerator.OnNewItem = TKRUNetNewItemEvent::Bind<&TKRUNetResourceCollection::OnNewNetItem>(this);
    try {
        const bool result = enumerator.Enumerate(scope, type, usage);
        Current = Resources.Nodes.end();
        return result;
    } catch (...) {
        Current = Resources.Nodes.end();
        throw;
    }
}

void TKRUNetResourceCollection::OnNewNetItem(TKRUNetworkEnumerator*, const TKRUNetResourceInfo* parent,
                                             const TKRUNetResourceInfo* item)
{
    if (parent)
        Resources.AddChild(*parent, *item);
    else
        Resources.AddRoot(*item);
}

int TKRUNetResourceCollection::GetCount() const
{
    // Counts the tree's nodes, not the resources reported.
    return int(Resources.Nodes.size());
}

TKRUProtectedNetResourceNode TKRUNetResourceCollection::First()
{
    Current = Resources.Nodes.begin();
    return Current == Resources.Nodes.end() ? nullptr : &*Current;
}

TKRUProtectedNetResourceNode TKRUNetResourceCollection::Next()
{
    // At the end the position stays put, so repeated calls keep returning null.
    if (Current == Resources.Nodes.end())
        return nullptr;
    ++Current;
    return Current == Resources.Nodes.end() ? nullptr : &*Current;
}

} // namespace Nkruaf
