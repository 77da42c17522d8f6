/*
 * Implements a shell automation object whose commands all end in Record, which appends the name,
 * folder and result to one log for the whole process and hands the result back. Open and Explore
 * first pass through ShowFolder, which checks the variant and calls the desktop's opener.
 * RegisterShellClasses puts a factory into the class table and has to run before a client can
 * create the object. The log outlives the objects, and its mutex guards each access.
 */
#include "com/ShellDispatch.h"

#include "com/ComBase.h"
#include "win32/ShellExecute.h"

#include <atomic>
#include <mutex>

namespace com {

namespace {

struct CommandLog {
    std::mutex mutex;
    std::vector<ShellCommand> commands;
};

// Built on first use; the language guarantees a single initialisation even when several threads
// get here together.
CommandLog& Log()
{
    static CommandLog log;
    return log;
}

// Returns result unchanged, so a command can log and answer in one statement. The folder stays
// empty for commands without one and for a refused variant.
HRESULT Record(const char* method, HRESULT result, std::u16string folder = {})
{
    CommandLog& log = Log();
    std::lock_guard guard(log.mutex);
    log.commands.push_back({method, std::move(folder), result});
    return result;
}

class ShellApplication final : public TDispatchStub<IShellDispatch> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return win32::E_POINTER;
        *object = nullptr;
        // All three ids lead to the same IShellDispatch pointer, since that interface derives from
        // the other two.
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_IShellDispatch)
            return win32::E_NOINTERFACE;
        *object = static_cast<IShellDispatch*>(this);
        AddRef();
        return win32::S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The decremented value is kept in a local because refs_ no longer exists once the object
        // has deleted itself.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT Open(VARIANT folder) override { return ShowFolder("Open", folder); }
    HRESULT Explore(VARIANT folder) override { return ShowFolder("Explore", folder); }
    HRESULT MinimizeAll() override { return Record("MinimizeAll", win32::E_NOTIMPL); }
    HRESULT UndoMinimizeALL() override { return Record("UndoMinimizeALL", win32::E_NOTIMPL); }
    HRESULT FileRun() override { return Record("FileRun", win32::E_NOTIMPL); }
    HRESULT CascadeWindows() override { return Record("CascadeWindows", win32::E_NOTIMPL); }
    HRESULT TileVertically() override { return Record("TileVertically", win32::E_NOTIMPL); }
    HRESULT TileHorizontally() override { return Record("TileHorizontally", win32::E_NOTIMPL); }
    HRESULT ShutdownWindows() override { return Record("ShutdownWindows", win32::E_NOTIMPL); }
    HRESULT SetTime() override { return Record("SetTime", win32::E_NOTIMPL); }
    HRESULT TrayProperties() override { return Record("TrayProperties", win32::E_NOTIMPL); }
    HRESULT FindFiles() override { return Record("FindFiles", win32::E_NOTIMPL); }
    HRESULT FindComputer() override { return Record("FindComputer", win32::E_NOTIMPL); }

private:
    // Linux has one way to show a folder: the desktop's opener.
    static HRESULT ShowFolder(const char* method, const VARIANT& folder)
    {
        // The tag is tested first because bstrVal means something only under VT_BSTR: a VT_I4
        // holding 17 is refused before its bits are read as a pointer.
        if (folder.vt != VT_BSTR || !folder.bstrVal || !*folder.bstrVal)
            return Record(method, win32::E_INVALIDARG);
        const std::u16string path(folder.bstrVal);
        const bool started = win32::OpenWithDesktop(path);
        return Record(method, started ? win32::S_OK : win32::E_FAIL, path);
    }

    // Starts at one for the creator, which gives that reference up in the factory below.
    std::atomic<ULONG> refs_{1};
};

} // namespace

void RegisterShellClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterComClass(CLSID_Shell, [](REFIID riid, void** object) {
            // A successful QueryInterface raises the count from 1 to 2 and Release leaves 1, the
            // caller's. If the interface is refused, Release takes it to 0 and the object is
            // deleted.
            auto* shell = new ShellApplication;
            const HRESULT hr = shell->QueryInterface(riid, object);
            shell->Release();
            return hr;
        });
    });
}

std::vector<ShellCommand> RecordedShellCommands()
{
    CommandLog& log = Log();
    std::lock_guard guard(log.mutex);
    // The copy is made before the guard unlocks, so the caller can read it without the mutex.
    return log.commands;
}

void ClearRecordedShellCommands()
{
    CommandLog& log = Log();
    std::lock_guard guard(log.mutex);
    log.commands.clear();
}

} // namespace com
