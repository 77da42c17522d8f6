// The shell's CD burning object (CLSID_CDBurn, interface ICDBurn) over
// Linux: the recorder is the first drive that the kernel's CD-ROM table
// (/proc/sys/dev/cdrom/info) says can write CD-R, named by its device path
// ("/dev/sr0"); burning writes the CD burning folder (CSIDL_CDBURN_AREA)
// to the disc with xorriso.
//
// For tests the table and the device folder can be moved:
// RINGSIFT_CDROM_INFO names another table file, RINGSIFT_CDROM_DEVICES
// the text put before a drive's name (default "/dev/"; "stdio:<folder>/"
// makes xorriso write an image file there).
#pragma once

#include "com/Unknown.h"
#include "win32/WinUser.h"

#include <string>

namespace cdburn {

using com::HRESULT;
using win32::BOOL;
using win32::HWND;
using win32::LPWSTR;
using win32::UINT;

inline constexpr com::CLSID CLSID_CDBurn = {0xfbeb8a05, 0xbeee, 0x4442, {0x80, 0x4e, 0x40, 0x9d, 0x6c, 0x45, 0x15, 0xe9}};
inline constexpr com::IID IID_ICDBurn = {0x3d73a659, 0xe5d0, 0x4d42, {0xaf, 0xc0, 0x51, 0x21, 0xba, 0x42, 0x5c, 0x8d}};

class ICDBurn : public com::IUnknown {
public:
    // S_OK; *hasRecorder says whether a drive can write CD-R.
    virtual HRESULT HasRecordableDrive(BOOL* hasRecorder) = 0;
    // The recorder's device path into drive (size characters with the NUL):
    // E_FAIL without a recorder, E_INVALIDARG when it does not fit.
    virtual HRESULT GetRecorderDriveLetter(LPWSTR drive, UINT size) = 0;
    // Writes the CD burning folder to the disc in the recorder and ejects
    // it; never blanks a rewritable disc. Window messages keep running
    // while it writes. On success the folder is emptied. E_FAIL without a
    // recorder or staging folder, and when writing fails; then
    // LastBurnFailure says why. Shows nothing: the caller words the
    // failure in the user's language (owner is unused).
    virtual HRESULT Burn(HWND owner) = 0;

protected:
    ~ICDBurn() = default;
};

// Why the calling thread's last Burn wrote nothing once xorriso was due to
// write. Reported is false after a success and after a burn that found no
// recorder (that one fails quietly).
struct BurnFailure {
    bool Reported = false;
    bool Started = false; // xorriso ran and failed; else it could not start
    std::u16string Output;
};
BurnFailure LastBurnFailure();

// A new burner object, asked for as riid (IUnknown or ICDBurn).
HRESULT CreateCDBurn(com::REFIID riid, void** object);

} // namespace cdburn
