// COM start-up per thread and object creation from the process's class table.
//
// Apartments are bookkeeping only: each thread keeps its model and how often
// it initialised, so callers see the results Windows gives (S_OK, S_FALSE,
// RPC_E_CHANGED_MODE), but nothing is ever marshalled between threads.
#pragma once

#include "com/Unknown.h"

#include <functional>

namespace com {

using win32::DWORD;

// CoInitializeEx flags.
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// Class contexts; every class of the table is an in-process server.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER
                           | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

constexpr HRESULT RPC_E_CHANGED_MODE = HRESULT(0x80010106);
constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0);

// S_OK on the thread's first call, S_FALSE on a further one of the same
// model (each still owes a CoUninitialize), RPC_E_CHANGED_MODE when the
// thread is in the other model (owes nothing). E_INVALIDARG for a non-null
// reserved pointer or unknown flags.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
// The single-threaded form.
HRESULT CoInitialize(void* reserved);
// Undoes one successful CoInitializeEx of this thread; the thread leaves its
// apartment with the last one. Without one it does nothing.
void CoUninitialize();

// Makes an object of a registered class: S_OK and the iid interface in
// *object, or null and E_POINTER, CO_E_NOTINITIALIZED (this thread did not
// initialise COM), REGDB_E_CLASSNOTREG (unknown class, or a context without
// CLSCTX_INPROC_SERVER), CLASS_E_NOAGGREGATION (an outer object), or what
// the class's factory returned.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID iid,
                         void** object);

// Makes an object of one class: S_OK and the iid interface in *object
// (with one reference for the caller), or an error and null.
using ClassFactory = std::function<HRESULT(REFIID iid, void** object)>;

// The process's class table. A pack registers its classes once; tests add
// fakes. Registering a class that is registered replaces its factory; the
// factory replaced is returned (empty when there was none), so a caller can
// put it back. Thread-safe.
ClassFactory RegisterComClass(REFCLSID clsid, ClassFactory factory);
// Removes a class; false when it was not registered.
bool RevokeComClass(REFCLSID clsid);

// A class registered for a scope: the factory it replaced, or none, comes
// back at the end.
class TScopedComClass {
public:
    TScopedComClass(REFCLSID clsid, ClassFactory factory);
    ~TScopedComClass();
    TScopedComClass(const TScopedComClass&) = delete;
    TScopedComClass& operator=(const TScopedComClass&) = delete;

private:
    CLSID clsid_;
    ClassFactory replaced_;
};

} // namespace com
