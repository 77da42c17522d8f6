// Drives on a system without drive letters.
//
// A "drive" is a mount point, read from /proc/self/mountinfo. Root paths are
// mount points with a trailing '/': "/" first, then the other mount points in
// mount order. Pseudo file systems and the system's own mounts under /proc,
// /sys, /dev and /run (except /run/media) are not drives.
//
// For code that walks drive letters, the drives also carry letters from C on,
// in the same order (A and B are never used): GetLogicalDrives sets bit 2 for
// the first drive, bit 3 for the second and so on, at most 24 drives, and
// "C:", "C:\" or "C:/" name the first drive's root wherever a root is taken.
//
// Drive types: remote (nfs, cifs, smb3, sshfs, 9p...), CD-ROM (iso9660, udf),
// RAM disk (tmpfs, ramfs), removable (the block device's sysfs "removable"
// flag is 1, or the mount point lies under /media or /run/media), fixed (any
// other block file system, and an overlay at "/").
#pragma once

#include "win32/WinTypes.h"

#include <string>

namespace win32 {

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

constexpr DWORD FILE_CASE_SENSITIVE_SEARCH = 0x00000001;
constexpr DWORD FILE_CASE_PRESERVED_NAMES = 0x00000002;
constexpr DWORD FILE_UNICODE_ON_DISK = 0x00000004;
constexpr DWORD FILE_PERSISTENT_ACLS = 0x00000008;
constexpr DWORD FILE_READ_ONLY_VOLUME = 0x00080000;

// Each root followed by a NUL, the list ended by a second NUL. Returns the
// length written without the final NUL, or the size needed (with it) when the
// buffer is too small; 0 on failure.
DWORD GetLogicalDriveStringsW(DWORD bufferLength, WCHAR* buffer);
DWORD GetLogicalDrives();

// root: a drive root as listed, a drive letter form ("C:", "C:\"), or any
// other folder path (which must be a mount point). NULL means "/".
UINT GetDriveTypeW(LPCWSTR root);

// Volume label: empty (Linux file systems have none we can read portably).
// Serial number: from the file-system id. File-system name: the mount's
// file-system type ("ext4", "iso9660"...).
BOOL GetVolumeInformationW(LPCWSTR root, WCHAR* volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                           DWORD* maxComponentLength, DWORD* fileSystemFlags, WCHAR* fileSystemName,
                           DWORD fileSystemNameSize);

// The mount source ("/dev/sda1", "server:/export") of the drive named by
// deviceName ("C:" or a root path), as one string followed by a second NUL;
// with a null deviceName, every drive's name ("C:\0D:\0...\0").
DWORD QueryDosDeviceW(LPCWSTR deviceName, WCHAR* targetPath, DWORD maxLength);

// Test hooks: read the mount table and sysfs from these files/folders instead
// of /proc/self/mountinfo and /sys. Empty strings restore the real ones.
void SetMountTableForTesting(const std::string& mountInfoPath, const std::string& sysfsRoot);

// For this layer's device paths: the block device ("major:minor") of the
// drive with this letter, empty when the letter names no drive or the drive
// has no block device; and the sysfs folder in use.
std::string DriveBlockDevice(WCHAR letter);
std::string SysfsRoot();

} // namespace win32
