/*
 * Finds the CD recorder in the kernel's drive table and hands the staging folder to xorriso to
 * write. The table is read anew on each query and each burn, so no drive is remembered between
 * calls. A burn waits for the program while window messages keep being handled, then either
 * empties the folder or notes the failure. That note belongs to the calling thread and is fetched
 * separately with LastBurnFailure.
 */
#include "packs/cdburn/CdBurn.h"

#include "win32/CodePages.h"
#include "win32/ShellFolders.h"
#include "win32/Spawn.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace cdburn {

namespace {

namespace fs = std::filesystem;

// One per thread, so the reason must be asked for on the thread that called Burn, before its next
// Burn resets it.
thread_local BurnFailure lastFailure;
using com::ULONG;

// The kernel's table is a few hundred bytes; more is not such a table.
constexpr std::streamsize MaxInfoBytes = 64 * 1024;

// A variable that is set but empty counts as unset and gives the fallback.
std::string environment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::vector<std::string> fields(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string field; in >> field;)
        out.push_back(field);
    return out;
}

// The device path of the first drive that can write CD-R; empty for none.
// The table has a column per drive: "drive name:" then one name each, and
// "Can write CD-R:" one flag each.
std::string findRecorder()
{
    std::ifstream in(environment("RINGSIFT_CDROM_INFO", "/proc/sys/dev/cdrom/info"), std::ios::binary);
    if (!in)
        return {};
    // Files under /proc report a size of 0, so the buffer is made at the limit and cut to what was
    // read. A short read sets the stream's fail bit, but gcount still holds the right number.
    std::string text(MaxInfoBytes, '\0');
    in.read(text.data(), MaxInfoBytes);
    text.resize(size_t(in.gcount()));
    std::vector<std::string> names;
    std::vector<std::string> canWrite;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, colon);
        if (key == "drive name")
            names = fields(line.substr(colon + 1));
        else if (key == "Can write CD-R")
            canWrite = fields(line.substr(colon + 1));
    }
    // Names and flags belong together by column: "sr1 sr0" over "0 1" gives sr0. The shorter list
    // sets the bound, and a name with a slash, such as "../x", is passed over because it would
    // lead out of the device folder.
    for (size_t i = 0; i < names.size() && i < canWrite.size(); ++i)
        if (canWrite[i] == "1" && names[i].find('/') == std::string::npos)
            return environment("RINGSIFT_CDROM_DEVICES", "/dev/") + names[i];
    return {};
}

// Runs the UI thread's messages while a burn waits.
void runMessages()
{
    win32::MSG msg;
    // PeekMessageW returns at once when the queue is empty, so this handles what is waiting and
    // goes back to the burn.
    while (win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE)) {
        win32::TranslateMessage(&msg);
        win32::DispatchMessageW(&msg);
    }
}

// Removes the contents, subfolders included, but keeps the folder itself for the next disc's
// files.
void emptyFolder(const fs::path& folder)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        fs::remove_all(entry.path(), error);
}

class CDBurn final : public ICDBurn {
public:
    HRESULT QueryInterface(com::REFIID riid, void** object) override
    {
        if (!object)
            return win32::E_POINTER;
        if (riid == com::IID_IUnknown || riid == IID_ICDBurn) {
            *object = static_cast<ICDBurn*>(this);
            AddRef();
            return win32::S_OK;
        }
        *object = nullptr;
        return win32::E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        // The count is kept in a local because the member is gone after the delete. Deciding on
        // the decrement's own result lets just one of two releasing threads see 0.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT HasRecordableDrive(BOOL* hasRecorder) override
    {
        if (!hasRecorder)
            return win32::E_POINTER;
        *hasRecorder = findRecorder().empty() ? win32::FALSE : win32::TRUE;
        return win32::S_OK;
    }

    HRESULT GetRecorderDriveLetter(LPWSTR drive, UINT size) override
    {
        if (!drive || size == 0)
            return win32::E_INVALIDARG;
        // Emptied before the lookup, so the caller has a valid empty string when a later step
        // fails.
        drive[0] = 0;
        const std::string recorder = findRecorder();
        if (recorder.empty())
            return win32::E_FAIL;
        const std::u16string path = win32::PathFromNative(recorder);
        // Equal is already too long, since the NUL needs a place: "/dev/sr0" has 8 characters and
        // needs a size of 9.
        if (path.size() >= size)
            return win32::E_INVALIDARG;
        path.copy(drive, path.size());
        drive[path.size()] = 0;
        return win32::S_OK;
    }

    HRESULT Burn(HWND) override
    {
        // Cleared first, so the early return below leaves Reported false and the caller shows
        // nothing.
        lastFailure = BurnFailure();
        const std::string recorder = findRecorder();
        win32::WCHAR staging[win32::MAX_PATH];
        if (recorder.empty() ||
            win32::FAILED(win32::SHGetFolderPathW(nullptr, win32::CSIDL_CDBURN_AREA, nullptr, 0, staging)))
            return win32::E_FAIL;
        const std::u16string folder = staging;
        // Maps the folder's contents to the root of the disc, commits, then ejects. The folder is
        // an argument of its own, so spaces in its path need no quoting.
        const win32::ProgramOutcome outcome =
            win32::RunProgram({u"xorriso", u"-outdev", win32::PathFromNative(recorder), u"-map", folder, u"/",
                               u"-commit", u"-eject", u"all"},
                              runMessages);
        // Files are removed only after an exit code of 0; otherwise they stay for another try.
        if (outcome.Started && outcome.ExitCode == 0) {
            emptyFolder(win32::PathToNative(folder));
            return win32::S_OK;
        }
        lastFailure.Reported = true;
        lastFailure.Started = outcome.Started;
        if (outcome.Started)
            lastFailure.Output = win32::PathFromNative(outcome.Output);
        return win32::E_FAIL;
    }

private:
    std::atomic<ULONG> references_{1};
};

} // namespace

BurnFailure LastBurnFailure()
{
    return lastFailure;
}

HRESULT CreateCDBurn(com::REFIID riid, void** object)
{
    if (!object)
        return win32::E_POINTER;
    // The object starts with one reference and QueryInterface adds the caller's. The Release below
    // drops the first: on success one is left, and for an unknown riid none, which deletes the
    // object.
    CDBurn* burner = new CDBurn;
    const HRESULT hr = burner->QueryInterface(riid, object);
    burner->Release();
    return hr;
}

} // namespace cdburn
