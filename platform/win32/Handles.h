// The process's handle table.
//
// Every object a HANDLE names (open file, folder search, event, mutex, file
// mapping, heap...) derives from HandleObject and is entered here. Handle
// values are opaque and never reused: each one carries a fresh number, so a
// stale handle (closed, possibly from another thread) can never reach an
// object that took its place. Objects are shared-owned: a lookup keeps the
// object alive while a caller works on it, even if another thread closes the
// handle meanwhile; the object is destroyed when the last user lets go.
#pragma once

#include "win32/Errors.h"
#include "win32/WinTypes.h"

#include <memory>

namespace win32 {

class HandleObject {
public:
    virtual ~HandleObject() = default;

    // False for objects that have their own closing function (FindClose,
    // HeapDestroy, UnmapViewOfFile...): CloseHandle refuses them with
    // ERROR_INVALID_HANDLE as Windows does.
    virtual bool ClosedByCloseHandle() const { return true; }

protected:
    HandleObject() = default;
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;
};

// Enters the object and returns its new handle (never null, never
// INVALID_HANDLE_VALUE).
HANDLE RegisterHandle(std::shared_ptr<HandleObject> object);

// The object a handle names, or null with last error ERROR_INVALID_HANDLE.
// Does not touch the last error on success.
std::shared_ptr<HandleObject> LookupHandle(HANDLE handle);

// Removes the handle from the table and hands back its object, or null with
// ERROR_INVALID_HANDLE. The object dies when the returned pointer and every
// other user are gone.
std::shared_ptr<HandleObject> RemoveHandle(HANDLE handle);

// LookupHandle restricted to one object type: a handle of another type is
// ERROR_INVALID_HANDLE, as a file handle passed to SetEvent is on Windows.
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle)
{
    auto object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// RemoveHandle restricted to one object type; a handle of another type stays
// in the table.
template <class T>
std::shared_ptr<T> RemoveHandleAs(HANDLE handle)
{
    std::shared_ptr<HandleObject> object = LookupHandle(handle);
    if (!object || !dynamic_cast<T*>(object.get())) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::dynamic_pointer_cast<T>(RemoveHandle(handle));
}

// Closes a handle. A stale or foreign handle, or one that has its own closing
// function, fails with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle);

// Number of handles now open; lets tests check nothing leaked.
size_t OpenHandleCount();

} // namespace win32
