/*
 * Wraps the shell's CD burning object together with the COM initialisation it needs. Constructing
 * a TCDBurner probes for a recorder; Burn uses the object from that probe and then releases
 * everything, so a later call probes afresh. CDBurnerProbe offers this to the main window through
 * short-lived burners and keeps only the last failure.
 */
#include "shell/Cdburner.h"

#include "com/ComBase.h"
#include "win32/DebugOutput.h"
#include "win32/ShellFolders.h"

using rtl::UnicodeString;

TCDBurner::TCDBurner()
{
    HasRecordableDrive();
}

TCDBurner::~TCDBurner()
{
    release();
}

// The object goes, and with it the COM initialisation of its probe (also
// when no object could be made, so the thread's count stays balanced).
void TCDBurner::release()
{
    // The interface must be released before COM is uninitialised, and the flags make a second call
    // harmless, as when the destructor follows Burn.
    if (BurnerCreated) {
        Burner->Release();
        Burner = nullptr;
        BurnerCreated = false;
    }
    if (ComInitialised) {
        com::CoUninitialize();
        ComInitialised = false;
    }
}

bool TCDBurner::HasRecordableDrive()
{
    // Drops an earlier probe first, so repeated calls do not pile up COM initialisations or lose
    // an object.
    release();
    // A failed initialisation must not be balanced by CoUninitialize, so ComInitialised stays
    // false.
    if (win32::FAILED(com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED)))
        return false;
    ComInitialised = true;
    LastResult = com::CoCreateInstance(cdburn::CLSID_CDBurn, nullptr, com::CLSCTX_INPROC_SERVER, cdburn::IID_ICDBurn,
                                       reinterpret_cast<void**>(&Burner));
    if (win32::SUCCEEDED(LastResult)) {
        BurnerCreated = true;
        win32::BOOL hasRecorder = win32::FALSE;
        if (win32::FAILED(Burner->HasRecordableDrive(&hasRecorder))) {
            win32::OutputDebugStringW(u"HasRecordableDrive() failure");
        } else {
            win32::WCHAR drive[win32::MAX_PATH];
            RecorderFound = win32::SUCCEEDED(Burner->GetRecorderDriveLetter(drive, win32::MAX_PATH));
            if (RecorderFound)
                DriveLetter = drive;
        }
    }
    // True means only that COM is ready; the burner object may still be lacking, which is why Burn
    // also tests BurnerCreated.
    return ComInitialised;
}

bool TCDBurner::RecorderPresent()
{
    if (!ComInitialised)
        HasRecordableDrive();
    return RecorderFound;
}

UnicodeString TCDBurner::GetBurnStagingFolder()
{
    win32::WCHAR folder[win32::MAX_PATH];
    // Cleared first, so a failed lookup returns an empty path and not one from an earlier call.
    StagingFolder = UnicodeString();
    if (win32::SUCCEEDED(win32::SHGetFolderPathW(nullptr, win32::CSIDL_CDBURN_AREA, nullptr, 0, folder)))
        StagingFolder = folder;
    return StagingFolder;
}

bool TCDBurner::Burn()
{
    if (!ComInitialised && !HasRecordableDrive())
        return false;
    if (!BurnerCreated)
        return false;
    const bool burnt = win32::SUCCEEDED(Burner->Burn(nullptr));
    // Read straight after the burn and before release, and kept in the member so that it outlasts
    // the COM object.
    Failure = cdburn::LastBurnFailure();
    release();
    return burnt;
}

// Has to run before the first TCDBurner is made, as its constructor already creates the object by
// this class id.
void RegisterCDBurner()
{
    com::RegisterComClass(cdburn::CLSID_CDBurn, cdburn::CreateCDBurn);
}

namespace {

class CDBurnerProbe : public TCDRecorderProbe {
public:
    // The temporary burner lives until the end of the statement, so its destructor releases COM
    // after the answer is taken.
    bool RecordableDrivePresent() override { return TCDBurner().RecorderPresent(); }
    UnicodeString StagingFolder() override { return TCDBurner().GetBurnStagingFolder(); }
    bool Burn() override
    {
        TCDBurner burner;
        const bool burnt = burner.Burn();
        // Copied out because the local burner is gone when LastBurnFailure is asked.
        failure_ = burner.Failure;
        return burnt;
    }
    cdburn::BurnFailure LastBurnFailure() override { return failure_; }

private:
    cdburn::BurnFailure failure_;
};

} // namespace

std::unique_ptr<TCDRecorderProbe> MakeCDBurnerProbe()
{
    return std::make_unique<CDBurnerProbe>();
}
