/*
 * Counts COM initialisations per thread and creates objects from one mutex-guarded table of
 * factories shared by the process. A thread calls CoInitializeEx before CoCreateInstance, which
 * looks the class up, copies its factory and runs it. RegisterComClass hands back the factory it
 * displaces, and TScopedComClass keeps that one to restore it on destruction.
 */
#include "com/ComBase.h"

#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace com {

namespace {

struct Apartment {
    unsigned count = 0;   // successful initialisations not yet undone
    bool singleThreaded = false;
};
thread_local Apartment apartment;

struct ClassEntry {
    CLSID clsid;
    ClassFactory factory;
};

// Few classes are ever registered: a vector searched in order is enough.
struct ClassTable {
    std::mutex lock;
    std::vector<ClassEntry> entries;

    std::vector<ClassEntry>::iterator find(REFCLSID clsid)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->clsid == clsid)
                return it;
        return entries.end();
    }
};

ClassTable& classTable()
{
    // Built on first use, so a static object of another source file can register a class before
    // main.
    static ClassTable table;
    return table;
}

constexpr DWORD kKnownFlags = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE
                            | COINIT_SPEED_OVER_MEMORY;

} // namespace

HRESULT CoInitializeEx(void* reserved, DWORD coInit)
{
    if (reserved || (coInit & ~kKnownFlags))
        return win32::E_INVALIDARG;
    bool singleThreaded = coInit & COINIT_APARTMENTTHREADED;
    if (apartment.count == 0) {
        apartment.singleThreaded = singleThreaded;
        apartment.count = 1;
        return win32::S_OK;
    }
    // A refused call leaves the count as it was: after two single-threaded calls (S_OK, S_FALSE),
    // a multithreaded one fails and two CoUninitialize calls are still owed.
    if (apartment.singleThreaded != singleThreaded)
        return RPC_E_CHANGED_MODE;
    ++apartment.count;
    return win32::S_FALSE;
}

HRESULT CoInitialize(void* reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize()
{
    if (apartment.count > 0)
        --apartment.count;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID iid,
                         void** object)
{
    if (!object)
        return win32::E_POINTER;
    *object = nullptr;
    if (apartment.count == 0)
        return CO_E_NOTINITIALIZED;
    ClassFactory factory;
    {
        ClassTable& table = classTable();
        std::lock_guard guard(table.lock);
        auto it = table.find(clsid);
        if (it == table.entries.end() || !it->factory || !(clsContext & CLSCTX_INPROC_SERVER))
            return REGDB_E_CLASSNOTREG;
        // A copy, so the factory stays alive if another thread replaces or revokes the class once
        // the lock is dropped.
        factory = it->factory;
    }
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // The factory runs outside the lock: it may create further objects.
    HRESULT hr;
    try {
        hr = factory(iid, object);
    } catch (const std::bad_alloc&) {
        hr = win32::E_OUTOFMEMORY;
    } catch (...) {
        hr = win32::E_FAIL; // no exception crosses a COM call
    }
    // Keeps the rule that a failed call leaves null, even if the factory stored a pointer before
    // it failed or threw.
    if (win32::FAILED(hr))
        *object = nullptr;
    return hr;
}

ClassFactory RegisterComClass(REFCLSID clsid, ClassFactory factory)
{
    ClassTable& table = classTable();
    std::lock_guard guard(table.lock);
    auto it = table.find(clsid);
    if (it == table.entries.end()) {
        table.entries.push_back({clsid, std::move(factory)});
        return {};
    }
    return std::exchange(it->factory, std::move(factory));
}

bool RevokeComClass(REFCLSID clsid)
{
    ClassTable& table = classTable();
    std::lock_guard guard(table.lock);
    auto it = table.find(clsid);
    if (it == table.entries.end())
        return false;
    table.entries.erase(it);
    return true;
}

TScopedComClass::TScopedComClass(REFCLSID clsid, ClassFactory factory)
    : clsid_(clsid), replaced_(RegisterComClass(clsid, std::move(factory)))
{
}

TScopedComClass::~TScopedComClass()
{
    // Scopes for the same class must end in the reverse order of their start, or an older factory
    // is put back over a newer one.
    if (replaced_)
        RegisterComClass(clsid_, std::move(replaced_));
    else
        RevokeComClass(clsid_);
}

} // namespace com
