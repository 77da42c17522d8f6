#include "win32/Handles.h"

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

namespace win32 {

namespace {

// Handle values are multiples of 4 like Windows' own, tagged in the high bits
// so that a pointer or small integer passed by mistake is not found.
constexpr uintptr_t kTag = sizeof(uintptr_t) == 8 ? uintptr_t{0x4b52} << 48 : uintptr_t{1} << 31;
constexpr uintptr_t kNumberMask = sizeof(uintptr_t) == 8 ? (uintptr_t{1} << 46) - 1 : (uintptr_t{1} << 29) - 1;

class HandleTable {
public:
    HANDLE Add(std::shared_ptr<HandleObject> object)
    {
        std::unique_lock lock(mutex_);
        uintptr_t key = kTag | ((++generation_ & kNumberMask) << 2);
        objects_.emplace(key, std::move(object));
        return reinterpret_cast<HANDLE>(key);
    }

    std::shared_ptr<HandleObject> Find(HANDLE handle) const
    {
        std::shared_lock lock(mutex_);
        auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
        return it == objects_.end() ? nullptr : it->second;
    }

    std::shared_ptr<HandleObject> Take(HANDLE handle, bool onlyCloseHandle)
    {
        std::unique_lock lock(mutex_);
        auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == objects_.end() || (onlyCloseHandle && !it->second->ClosedByCloseHandle()))
            return nullptr;
        std::shared_ptr<HandleObject> object = std::move(it->second);
        objects_.erase(it);
        return object;
    }

    size_t Count() const
    {
        std::shared_lock lock(mutex_);
        return objects_.size();
    }

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<uintptr_t, std::shared_ptr<HandleObject>> objects_;
    uintptr_t generation_ = 0;
};

HandleTable& Table()
{
    // Never destroyed: handles may still be closed from static destructors.
    static HandleTable* table = new HandleTable;
    return *table;
}

} // namespace

HANDLE RegisterHandle(std::shared_ptr<HandleObject> object)
{
    return Table().Add(std::move(object));
}

std::shared_ptr<HandleObject> LookupHandle(HANDLE handle)
{
    auto object = Table().Find(handle);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

std::shared_ptr<HandleObject> RemoveHandle(HANDLE handle)
{
    auto object = Table().Take(handle, false);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

BOOL CloseHandle(HANDLE handle)
{
    // The object is destroyed here, outside the table's lock, when this was
    // its last user: its destructor may close further handles.
    if (!Table().Take(handle, true)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

size_t OpenHandleCount()
{
    return Table().Count();
}

} // namespace win32
