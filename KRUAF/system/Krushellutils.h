// Small helpers around security identifiers and the Windows shell: the SID
// of an account, SIDs as text and back, a shell STRRET as text, and
// TKRUShellDispatch, which holds the shell's automation object and gives
// its desktop commands.
#pragma once

#include "com/ShellDispatch.h"
#include "rtl/UString.h"
#include "rtl/Variant.h"
#include "win32/ShellStrings.h"

namespace Nkruaf {

// The SID of an account on a system (null: this computer); a null account
// is the calling thread's user. *sid: a block of the process heap that the
// caller frees with HeapFree(GetProcessHeap(), ...); null when the result
// is false. *domain (when given) receives the account's domain. An
// exhausted heap raises win32::HeapException.
bool GetAccountSID(const char16_t* systemName, const char16_t* accountName, void** sid,
                   rtl::UnicodeString* domain);

// "S-1-5-32-544"; empty for a null or invalid SID.
rtl::UnicodeString ConvertSIDToString(void* sid);
// *sid: a local block the caller frees with LocalFree. False for a null
// sid; for a text that is no SID false and *sid null (what it held before
// is not freed).
bool ConvertStringToSID(const rtl::UnicodeString& text, void** sid);

// The text of a display name the shell handed back for an item (at most
// 259 characters); empty on failure.
rtl::WideString STRRETToString(win32::ITEMIDLIST* item, win32::STRRET* value);

// The shell's automation object (Shell.Application). The calling thread
// must have initialised COM. Each command is true when the shell reports
// success, and raises EKRUException "Object not initialized" while no
// object is held.
class TKRUShellDispatch {
public:
    // With initialise set, Initialize at once.
    explicit TKRUShellDispatch(bool initialise);
    TKRUShellDispatch(const TKRUShellDispatch&) = delete;
    TKRUShellDispatch& operator=(const TKRUShellDispatch&) = delete;
    ~TKRUShellDispatch();

    // Creates the object unless one is held; whether one is held.
    bool Initialize();
    // A new object with the caller's reference; null when COM fails.
    com::IDispatch* Create();

    // The folder as a path (a string variant).
    bool Open(const rtl::Variant& folder);
    bool Explore(const rtl::Variant& folder);
    bool MinimizeAll();
    bool UndoMinimizeAll();
    bool FileRun();
    bool CascadeWindows();
    bool TileVertically();
    bool TileHorizontally();
    bool ShutdownWindows();
    bool SetTime();
    bool TrayProperties();
    bool FindFiles();
    bool FindComputer();

private:
    // Calls a method of the object's shell interface.
    template <typename... Arguments>
    bool Run(win32::HRESULT (com::IShellDispatch::*command)(Arguments...), Arguments... arguments);

    com::IDispatch* Dispatch = nullptr;
};

} // namespace Nkruaf
