// Disks opened by device path, and the storage and SMART I/O controls.
//
// CreateFileW takes two device paths: "\\.\C:" opens the disk that holds the
// drive with that letter (Drives.h), "\\.\PhysicalDriveN" the N-th whole disk,
// counting the /sys/block entries backed by a device in name order. Opening
// with no access rights needs no permission; asking for read or write access
// needs root or the right to open the disk's /dev node.
//
// The disk facts come from sysfs (vendor, model and serial number). The ATA
// commands behind SMART_RCV_DRIVE_DATA and SMART_SEND_DRIVE_COMMAND travel as
// SCSI ATA PASS-THROUGH(16) through SG_IO, which only SCSI and SATA disks
// ("sd*") answer: others (virtio, NVMe) refuse with ERROR_NOT_SUPPORTED.
#pragma once

#include "win32/FileApi.h"
#include "win32/WinTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace win32 {

constexpr DWORD IOCTL_STORAGE_GET_DEVICE_NUMBER = 0x002D1080;
constexpr DWORD IOCTL_STORAGE_QUERY_PROPERTY = 0x002D1400;
constexpr DWORD SMART_SEND_DRIVE_COMMAND = 0x0007C084;
constexpr DWORD SMART_RCV_DRIVE_DATA = 0x0007C088;

constexpr DWORD FILE_DEVICE_DISK = 0x00000007;

struct STORAGE_DEVICE_NUMBER {
    DWORD DeviceType;
    DWORD DeviceNumber;
    DWORD PartitionNumber; // 0 for a whole disk
};

enum STORAGE_PROPERTY_ID { StorageDeviceProperty = 0 };
enum STORAGE_QUERY_TYPE { PropertyStandardQuery = 0 };

struct STORAGE_PROPERTY_QUERY {
    STORAGE_PROPERTY_ID PropertyId;
    STORAGE_QUERY_TYPE QueryType;
    BYTE AdditionalParameters[1];
};

enum STORAGE_BUS_TYPE { BusTypeUnknown = 0, BusTypeScsi = 1, BusTypeAta = 3, BusTypeSata = 11, BusTypeNvme = 17,
                        BusTypeVirtual = 14 };

// The header of the answer; the texts follow as NUL-ended ANSI strings at
// the given offsets (0 when the disk reports none). Size is the size of the
// whole answer, which a too small buffer receives only in part.
struct STORAGE_DEVICE_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    BYTE DeviceType;
    BYTE DeviceTypeModifier;
    BYTE RemovableMedia;
    BYTE CommandQueueing;
    DWORD VendorIdOffset;
    DWORD ProductIdOffset;
    DWORD ProductRevisionOffset;
    DWORD SerialNumberOffset;
    STORAGE_BUS_TYPE BusType;
    DWORD RawPropertiesLength;
    BYTE RawDeviceProperties[1];
};

#pragma pack(push, 1)
struct IDEREGS {
    BYTE bFeaturesReg;
    BYTE bSectorCountReg;
    BYTE bSectorNumberReg;
    BYTE bCylLowReg;
    BYTE bCylHighReg;
    BYTE bDriveHeadReg;
    BYTE bCommandReg;
    BYTE bReserved;
};

struct SENDCMDINPARAMS {
    DWORD cBufferSize;
    IDEREGS irDriveRegs;
    BYTE bDriveNumber;
    BYTE bReserved[3];
    DWORD dwReserved[4];
    BYTE bBuffer[1];
};

struct DRIVERSTATUS {
    BYTE bDriverError;
    BYTE bIDEError;
    BYTE bReserved[2];
    DWORD dwReserved[2];
};

// The status, then the command's data (512 bytes for IDENTIFY and the SMART
// reads).
struct SENDCMDOUTPARAMS {
    DWORD cBufferSize;
    DRIVERSTATUS DriverStatus;
    BYTE bBuffer[1];
};
#pragma pack(pop)

constexpr BYTE ID_CMD = 0xEC;
constexpr BYTE SMART_CMD = 0xB0;
constexpr BYTE READ_ATTRIBUTES = 0xD0;
constexpr BYTE READ_THRESHOLDS = 0xD1;
constexpr BYTE ENABLE_SMART = 0xD8;
constexpr BYTE DISABLE_SMART = 0xD9;
constexpr BYTE SMART_CYL_LOW = 0x4F;
constexpr BYTE SMART_CYL_HI = 0xC2;
constexpr DWORD IDENTIFY_BUFFER_SIZE = 512;
constexpr DWORD READ_ATTRIBUTE_BUFFER_SIZE = 512;
constexpr DWORD READ_THRESHOLD_BUFFER_SIZE = 512;

// Only the controls above, on a device handle; anything else is
// ERROR_INVALID_FUNCTION, a file handle ERROR_INVALID_HANDLE. The SMART
// controls need a handle opened with read and write access.
BOOL DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer,
                     DWORD outSize, DWORD* bytesReturned, OVERLAPPED* overlapped);

// For CreateFileW: opens a "\\.\" device path; INVALID_HANDLE_VALUE with the
// last error set (ERROR_FILE_NOT_FOUND for a path that names no disk).
bool IsDevicePath(LPCWSTR fileName);
HANDLE OpenDevicePath(LPCWSTR fileName, DWORD desiredAccess, DWORD creationDisposition);

// Test hook: answers the ATA commands sent to a SCSI or SATA disk ("sda")
// instead of the disk: the 512 data bytes of a reading command (any bytes for
// a non-data one), or nothing to refuse the command. Null restores the disks.
using AtaCommandHook =
    std::function<std::optional<std::vector<BYTE>>(const std::string& disk, const IDEREGS& registers)>;
void SetAtaCommandHookForTesting(AtaCommandHook hook);

} // namespace win32
