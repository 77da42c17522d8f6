/*
 * Looks up account SIDs, converts SIDs and shell strings to text, and sends desktop commands to
 * the shell's automation object. Several system functions are reached through loader objects and
 * tested for null before the call, so a function that is not available gives a false or empty
 * result. TKRUShellDispatch keeps one IDispatch reference from Initialize to its destructor, and
 * its commands go through Run, which asks that object for the shell interface each time.
 */
#include "system/Krushellutils.h"

#include "com/ComBase.h"
#include "com/ShellDispatch.h"
#include "foundation/Krudynadvapi32.h"
#include "foundation/Krudynshlwapi.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/ResString.h"
#include "win32/Errors.h"
#include "win32/Heap.h"
#include "win32/Sids.h"

#include <utility>

using namespace rtl;
using namespace win32;

namespace Nkruaf {

namespace {

// Because allocation failures raise, the code below does not test for null blocks.
constexpr DWORD kLookupBlockFlags = HEAP_ZERO_MEMORY | HEAP_GENERATE_EXCEPTIONS;

// A zeroed block of the process heap for a lookup's answer, freed with the
// scope unless handed over. Allocations raise when the heap is exhausted.
class TLookupBlock {
public:
    explicit TLookupBlock(DWORD bytes) : Block(HeapAlloc(GetProcessHeap(), kLookupBlockFlags, bytes)) {}
    // Two copies would free the same block twice.
    TLookupBlock(const TLookupBlock&) = delete;
    TLookupBlock& operator=(const TLookupBlock&) = delete;
    ~TLookupBlock()
    {
        if (Block)
            HeapFree(GetProcessHeap(), 0, Block);
    }

    // A failed reallocation raises before the assignment, so Block still names the old block and
    // the destructor frees it.
    void Resize(DWORD bytes) { Block = HeapReAlloc(GetProcessHeap(), kLookupBlockFlags, Block, bytes); }
    void* Get() const { return Block; }
    // Leaves null behind, so the destructor does not free what the caller now owns.
    void* Release() { return std::exchange(Block, nullptr); }

private:
    void* Block;
};

} // namespace

bool GetAccountSID(const char16_t* systemName, const char16_t* accountName, void** sid, UnicodeString* domain)
{
    // Starting sizes that let the first lookup succeed in common cases; the loop below enlarges
    // them when needed.
    DWORD sidSize = 128;
    DWORD domainSize = 16; // characters
    TLookupBlock sidBlock(sidSize);
    TLookupBlock domainBlock(domainSize * sizeof(char16_t));
    *sid = nullptr;

    TKRUAdvapi32 advapi32;
    // Declared outside the if because accountName may keep pointing at it until the lookup is
    // done.
    char16_t userName[257];
    if (!accountName && advapi32.GetUserNameW) {
        DWORD size = 257;
        if (advapi32.GetUserNameW(userName, &size))
            accountName = userName;
    }
    if (!advapi32.LookupAccountNameW)
        return false;
    SID_NAME_USE use;
    while (true) {
        // The call overwrites its size arguments, so it gets copies and the real block sizes
        // remain for the comparison after a failure.
        DWORD sidNeeded = sidSize;
        DWORD domainNeeded = domainSize;
        if (advapi32.LookupAccountNameW(systemName, accountName, sidBlock.Get(), &sidNeeded,
                                        static_cast<char16_t*>(domainBlock.Get()), &domainNeeded, &use))
            break;
        // Only a larger size can help: the same answer again would repeat forever.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || (sidNeeded <= sidSize && domainNeeded <= domainSize))
            return false;
        // For a domain that needs 20 characters, domainNeeded comes back as 20 against 16, the
        // block grows to 40 bytes and the lookup is repeated.
        sidSize = sidNeeded;
        domainSize = domainNeeded;
        sidBlock.Resize(sidSize);
        domainBlock.Resize(domainSize * sizeof(char16_t));
    }
    // The domain is copied before the SID is released: if the copy raises, sidBlock still frees
    // its memory and *sid stays null.
    if (domain)
        *domain = UnicodeString(static_cast<const char16_t*>(domainBlock.Get()));
    *sid = sidBlock.Release();
    return true;
}

UnicodeString ConvertSIDToString(void* sid)
{
    TKRUAdvapi32 advapi32;
    LPWSTR text = nullptr;
    if (!sid || !advapi32.ConvertSidToStringSidW || !advapi32.ConvertSidToStringSidW(sid, &text))
        return UnicodeString();
    // The text is a local block from the system, so it is copied before LocalFree gives it back.
    UnicodeString result(text);
    LocalFree(text);
    return result;
}

bool ConvertStringToSID(const UnicodeString& text, void** sid)
{
    if (!sid)
        return false;
    if (ConvertStringSidToSidW(text.c_str(), sid))
        return true;
    *sid = nullptr;
    return false;
}

WideString STRRETToString(ITEMIDLIST* item, STRRET* value)
{
    TKRUShlwapi shlwapi;
    char16_t buffer[MAX_PATH] = {};
    // A negative HRESULT is a failure. StrRetToBufW frees a string that the STRRET owns by
    // pointer, so the same value must not be converted a second time.
    if (!shlwapi.StrRetToBufW || shlwapi.StrRetToBufW(value, item, buffer, MAX_PATH) < 0)
        return WideString();
    return WideString(buffer);
}

// The result of Initialize is not reported here; after a failure Dispatch stays null, the commands
// raise, and Initialize can be called again.
TKRUShellDispatch::TKRUShellDispatch(bool initialise)
{
    if (initialise)
        Initialize();
}

TKRUShellDispatch::~TKRUShellDispatch()
{
    // Gives back the reference taken in Initialize, so COM must still be initialised on the thread
    // at this point.
    if (Dispatch)
        Dispatch->Release();
}

bool TKRUShellDispatch::Initialize()
{
    if (!Dispatch)
        Dispatch = Create();
    return Dispatch != nullptr;
}

com::IDispatch* TKRUShellDispatch::Create()
{
    com::RegisterShellClasses();
    com::IDispatch* dispatch = nullptr;
    if (com::CoCreateInstance(com::CLSID_Shell, nullptr, com::CLSCTX_SERVER, com::IID_IDispatch,
                              reinterpret_cast<void**>(&dispatch)) < 0)
        return nullptr;
    return dispatch;
}

// Arguments follows the signature of the interface method, so one template serves commands with
// and without parameters.
template <typename... Arguments>
bool TKRUShellDispatch::Run(HRESULT (com::IShellDispatch::*command)(Arguments...), Arguments... arguments)
{
    if (!Dispatch)
        throw EKRUException(LoadResString(E_ObjectNotInitialized));
    // Asked, not cast: the object behind IDispatch need not be the shell's.
    com::IShellDispatch* shell = nullptr;
    if (Dispatch->QueryInterface(com::IID_IShellDispatch, reinterpret_cast<void**>(&shell)) < 0)
        return false;
    // The result is saved first because the reference from QueryInterface must be released whether
    // or not the command succeeded.
    const HRESULT hr = (shell->*command)(arguments...);
    shell->Release();
    // Success codes other than S_OK count as well: S_FALSE is 1 and gives true, while E_FAIL is
    // negative and gives false.
    return hr >= 0;
}

bool TKRUShellDispatch::Open(const Variant& folder)
{
    com::TOleVariant argument;
    com::VariantFromRtl(folder, &argument);
    // VARIANT is named explicitly so that the parameter type comes from the method and not from
    // argument, which is declared as TOleVariant.
    return Run<com::VARIANT>(&com::IShellDispatch::Open, argument);
}

bool TKRUShellDispatch::Explore(const Variant& folder)
{
    com::TOleVariant argument;
    com::VariantFromRtl(folder, &argument);
    return Run<com::VARIANT>(&com::IShellDispatch::Explore, argument);
}

// These commands take no parameters, so the pack is empty and the method pointer alone selects the
// action.
bool TKRUShellDispatch::MinimizeAll() { return Run(&com::IShellDispatch::MinimizeAll); }
bool TKRUShellDispatch::UndoMinimizeAll() { return Run(&com::IShellDispatch::UndoMinimizeALL); }
bool TKRUShellDispatch::FileRun() { return Run(&com::IShellDispatch::FileRun); }
bool TKRUShellDispatch::CascadeWindows() { return Run(&com::IShellDispatch::CascadeWindows); }
bool TKRUShellDispatch::TileVertically() { return Run(&com::IShellDispatch::TileVertically); }
bool TKRUShellDispatch::TileHorizontally() { return Run(&com::IShellDispatch::TileHorizontally); }
bool TKRUShellDispatch::ShutdownWindows() { return Run(&com::IShellDispatch::ShutdownWindows); }
bool TKRUShellDispatch::SetTime() { return Run(&com::IShellDispatch::SetTime); }
bool TKRUShellDispatch::TrayProperties() { return Run(&com::IShellDispatch::TrayProperties); }
bool TKRUShellDispatch::FindFiles() { return Run(&com::IShellDispatch::FindFiles); }
bool TKRUShellDispatch::FindComputer() { return Run(&com::IShellDispatch::FindComputer); }

} // namespace Nkruaf
