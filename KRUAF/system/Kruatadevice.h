// TKRUATADevice: the ATA identity of the disk that holds a drive letter.
//
// The disk answers IDENTIFY DEVICE and the SMART reads through the SMART I/O
// controls, which need read and write access to the volume. When those are
// refused (no administrator rights, or a disk that speaks no ATA) the storage
// property query, which needs no access rights, still gives the serial number
// and the product id.
#pragma once

#include "foundation/Kruhandleguard.h"
#include "rtl/UString.h"
#include "win32/WinTypes.h"

namespace Nkruaf {

class TKRUATADevice {
public:
    TKRUATADevice();
    // Initialize with the letter; ask GetInitialized for the outcome.
    explicit TKRUATADevice(win32::WCHAR drive);
    TKRUATADevice(const TKRUATADevice&) = delete;
    TKRUATADevice& operator=(const TKRUATADevice&) = delete;

    // Clears every field and holds handle instead of the volume's.
    void Reset(win32::HANDLE handle);
    // Opens the volume "\\.\X:" and reads the disk behind it: IDENTIFY and
    // SMART first, the storage query when those fail. False, and not
    // initialised, when neither gave anything.
    bool Initialize(win32::WCHAR drive);
    bool GetInitialized() const;

    // The texts without surrounding blanks and control characters.
    rtl::UnicodeString GetSerialNumber() const;
    rtl::UnicodeString GetModelNumber() const;
    rtl::UnicodeString GetFirmwareRevisionNo() const;
    // Gibibytes of 512-byte sectors, rounded down.
    int GetCapacity() const;

    bool GetDriveData();
    bool EnableSMART(bool enable);
    bool ReadSMARTAttributes();
    bool ReadSMARTThreshold();
    bool ReadPhysicalDriveInNTWithZeroRights();

    // Decodes one text of a storage descriptor at pos into buf, which holds
    // kCodedTextSize bytes (a longer text is cut): hexadecimal digit pairs
    // when the whole text is such, else the printable text as it stands; with
    // flip, the characters swapped pairwise (an odd last one is dropped);
    // blanks trimmed at both ends. Returns buf.
    static constexpr int kCodedTextSize = 1000;
    static char* flipAndCodeBytes(const char* str, int pos, int flip, char* buf);

    // IDENTIFY facts; the geometry only when word 53 says it is valid, the
    // transfer modes and command sets likewise.
    win32::DWORD Heads = 0;
    win32::DWORD SectorsPerTrack = 0;
    win32::DWORD Cylinders = 0;
    win32::DWORD TotalSectors = 0;
    win32::WORD MinorVersion = 0;
    win32::WORD MajorVersion = 0;
    win32::WORD CommandSets = 0;
    win32::WORD VendorSpecific = 0;
    win32::WORD SingleWordDMAActive = 0;
    win32::WORD MultiWordDMAActive = 0;
    win32::WORD PIOModes = 0;
    win32::WORD SingleWordDMA = 0;
    win32::WORD MultiWordDMA = 0;
    win32::WORD MinPIOCycleIORDY = 0;
    win32::WORD MinMWDMACycle = 0;
    win32::WORD MinPIOCycle = 0;
    win32::WORD RecMWDMACycle = 0;
    // Revision bytes of the SMART thresholds and attributes.
    win32::WORD SMARTThresholdsRevision = 0;
    win32::WORD SMARTAttributesRevision = 0;
    char SerialNumber[21] = {};
    char ModelNumber[41] = {};
    char FirmwareRevision[9] = {};

private:
    bool SendSMART(win32::DWORD control, win32::BYTE command, win32::BYTE features, win32::BYTE cylLow,
                   win32::BYTE cylHigh, win32::DWORD inSize, win32::BYTE* data);

    TKRUHandleGuard Device;
    win32::DWORD DeviceNumber = 0;
};

} // namespace Nkruaf
