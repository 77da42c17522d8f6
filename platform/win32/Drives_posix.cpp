/*
 * Presents Linux mount points as Windows drives. Each query calls readDrives, which parses the
 * mount table afresh, drops system and pseudo mounts and classifies the rest. A drive letter is
 * just a position in that list, so letters can shift between calls when mounts change. findDrive
 * maps a letter or path to an entry, and copyOut and deliverMultiString carry text into the
 * caller's buffers. The only shared state is the pair of test paths, guarded by a mutex.
 */
#include "win32/Drives.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

namespace win32 {

namespace {

constexpr int kMaxDrives = 24; // letters C to Z

struct Mount {
    std::string mountPoint; // with a trailing '/'
    std::string fsType;
    std::string source;
    std::string device; // "major:minor"
    UINT type = DRIVE_UNKNOWN;
};

std::mutex testPathsLock;
std::string testMountInfo;
std::string testSysfs;

// Both paths are copied under one lock, so a reader never pairs the mount table of one test setup
// with the sysfs folder of another.
std::pair<std::string, std::string> sources()
{
    std::lock_guard lock(testPathsLock);
    return {testMountInfo.empty() ? "/proc/self/mountinfo" : testMountInfo,
            testSysfs.empty() ? "/sys" : testSysfs};
}

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string unescape(std::string_view s)
{
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash without three octal digits after it is kept as it stands. For "\040" the sum
        // is 0 * 64 + 4 * 8 + 0 = 32, a blank.
        if (s[i] == '\\' && i + 3 < s.size() && octal(s[i + 1]) && octal(s[i + 2]) && octal(s[i + 3])) {
            out.push_back(char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// Expects the trailing '/' that readDrives adds: "/dev/" itself then matches, while "/devices/"
// does not.
bool isSystemPlace(std::string_view mp)
{
    for (std::string_view place : {"/proc/", "/sys/", "/dev/", "/run/"})
        if (startsWith(mp, place))
            return !startsWith(mp, "/run/media/");
    return false;
}

bool isOneOf(std::string_view fs, std::initializer_list<std::string_view> list)
{
    return std::find(list.begin(), list.end(), fs) != list.end();
}

// A missing or unreadable file counts as a flag that is not set.
bool readFlag(const std::string& path)
{
    std::ifstream in(path);
    int v = 0;
    return in >> v && v == 1;
}

bool removableDevice(const std::string& sysfs, const std::string& device)
{
    const std::string base = sysfs + "/dev/block/" + device;
    // A partition has no flag of its own; its disk is the parent folder.
    return readFlag(base + "/removable") || readFlag(base + "/../removable");
}

// The first match wins, so the order matters: an iso9660 disc under /media is a CD-ROM, not a
// removable drive. The file-system type is tested before the source because network and memory
// mounts need no /dev/ source.
UINT classify(const Mount& m, const std::string& sysfs)
{
    const std::string_view fs = m.fsType;
    if (isOneOf(fs, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "fuse.sshfs", "sshfs", "afs", "ceph", "glusterfs",
                     "fuse.glusterfs"}))
        return DRIVE_REMOTE;
    if (isOneOf(fs, {"iso9660", "udf"}))
        return DRIVE_CDROM;
    if (isOneOf(fs, {"tmpfs", "ramfs"}))
        return DRIVE_RAMDISK;
    if (fs == "overlay")
        return m.mountPoint == "/" ? DRIVE_FIXED : DRIVE_UNKNOWN;
    if (!startsWith(m.source, "/dev/"))
        return DRIVE_UNKNOWN; // no block device behind it: a pseudo file system
    if (startsWith(m.mountPoint, "/media/") || startsWith(m.mountPoint, "/run/media/")
        || removableDevice(sysfs, m.device))
        return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

// The drives, in the order of the mount table with "/" first; a later mount on
// the same point hides the earlier one.
std::vector<Mount> readDrives()
{
    auto [mountInfo, sysfs] = sources();
    std::ifstream in(mountInfo);
    std::vector<Mount> drives;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, options, field;
        if (!(fields >> id >> parent >> device >> root >> mountPoint >> options))
            continue;
        // A varying number of optional fields, such as "shared:1", precedes the lone "-"; the type
        // and source follow it. Without a "-" the next read fails and the line is skipped.
        while (fields >> field && field != "-") {
        }
        Mount m;
        if (!(fields >> m.fsType >> m.source))
            continue;
        m.device = device;
        m.source = unescape(m.source);
        // Unescaped only after the line has been split, since a blank in the path would otherwise
        // break it into two fields.
        m.mountPoint = unescape(mountPoint);
        if (m.mountPoint.empty() || m.mountPoint[0] != '/')
            continue;
        if (m.mountPoint.back() != '/')
            m.mountPoint.push_back('/');
        if (isSystemPlace(m.mountPoint))
            continue;
        m.type = classify(m, sysfs);
        // Done even when the new mount is of unknown type: a pseudo file system mounted over a
        // drive hides it as well. A remounted drive moves to its new place in the order.
        std::erase_if(drives, [&](const Mount& d) { return d.mountPoint == m.mountPoint; });
        if (m.type != DRIVE_UNKNOWN)
            drives.push_back(std::move(m));
    }
    // Moves "/" to the front, making it drive C, and keeps the others in order. It must come
    // before the cut to 24, or a late "/" could be lost.
    std::stable_partition(drives.begin(), drives.end(), [](const Mount& d) { return d.mountPoint == "/"; });
    if (drives.size() > size_t(kMaxDrives))
        drives.resize(kMaxDrives);
    return drives;
}

// "C:", "C:\", "C:/" (any case) name the drive with that letter.
int letterIndex(std::u16string_view root)
{
    if (root.size() < 2 || root.size() > 3 || root[1] != u':')
        return -1;
    if (root.size() == 3 && root[2] != u'\\' && root[2] != u'/')
        return -1;
    char16_t c = root[0];
    if (c >= u'a' && c <= u'z')
        c = char16_t(c - u'a' + u'A');
    if (c < u'C' || c > u'Z')
        return -1;
    // The result is an index into the list from readDrives: "C:" gives 0 and "e:\" gives 2.
    // Whether that many drives exist is for the caller to check.
    return c - u'C';
}

// The drive a root names, or null.
const Mount* findDrive(const std::vector<Mount>& drives, LPCWSTR root)
{
    // The result points into the caller's vector, which must outlive it and stay unchanged.
    std::u16string_view r = root ? std::u16string_view(root) : std::u16string_view(u"/");
    int index = letterIndex(r);
    // A letter form is settled here: one beyond the last drive gives null and is not tried as a
    // path.
    if (index >= 0)
        return size_t(index) < drives.size() ? &drives[size_t(index)] : nullptr;
    std::string native = PathToNative(r);
    // Mount points are stored with a trailing '/', so "/home" must become "/home/" to match. The
    // comparison is exact, so a folder inside a mount finds nothing.
    if (native.empty() || native.back() != '/')
        native.push_back('/');
    for (const auto& d : drives)
        if (d.mountPoint == native)
            return &d;
    return nullptr;
}

// Copies text plus a NUL into a caller's buffer of size characters.
bool copyOut(const std::u16string& text, WCHAR* buffer, DWORD size)
{
    // A null buffer means the caller does not want this text, which is no failure.
    if (!buffer)
        return true;
    if (text.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return true;
}

// A multi-string (each item NUL-ended, a final NUL) into the caller's buffer.
DWORD deliverMultiString(const std::u16string& list, WCHAR* buffer, DWORD length, bool sizeOnOverflow)
{
    // Items already carry their own NULs, so one more ends the list. A list of 9 characters needs
    // room for 10 and returns 9.
    const DWORD needed = DWORD(list.size() + 1);
    if (!buffer || length < needed) {
        if (sizeOnOverflow)
            return needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(list.begin(), list.end(), buffer);
    buffer[list.size()] = 0;
    return DWORD(list.size());
}

} // namespace

void SetMountTableForTesting(const std::string& mountInfoPath, const std::string& sysfsRoot)
{
    std::lock_guard lock(testPathsLock);
    testMountInfo = mountInfoPath;
    testSysfs = sysfsRoot;
}

std::string DriveBlockDevice(WCHAR letter)
{
    const auto drives = readDrives();
    const int index = letterIndex(std::u16string{letter, u':'});
    // A tmpfs or network drive has a letter but no /dev/ source, so it gives an empty string here.
    if (index < 0 || size_t(index) >= drives.size() || !startsWith(drives[size_t(index)].source, "/dev/"))
        return {};
    return drives[size_t(index)].device;
}

std::string SysfsRoot() { return sources().second; }

DWORD GetLogicalDriveStringsW(DWORD bufferLength, WCHAR* buffer)
{
    std::u16string list;
    for (const auto& d : readDrives()) {
        list += PathFromNative(d.mountPoint);
        list.push_back(0);
    }
    // The last error is cleared even when the buffer is too small; the caller can tell from a
    // result larger than bufferLength.
    SetLastError(ERROR_SUCCESS);
    return deliverMultiString(list, buffer, bufferLength, true);
}

DWORD GetLogicalDrives()
{
    DWORD mask = 0;
    const size_t count = readDrives().size();
    // Three drives set bits 2, 3 and 4, giving 0x1C. The limit of 24 drives keeps the highest bit
    // at 25.
    for (size_t i = 0; i < count; ++i)
        mask |= DWORD(1) << (i + 2);
    SetLastError(ERROR_SUCCESS);
    return mask;
}

UINT GetDriveTypeW(LPCWSTR root)
{
    const auto drives = readDrives();
    const Mount* d = findDrive(drives, root);
    // readDrives leaves out mounts of unknown type, so DRIVE_UNKNOWN is not returned; a path that
    // is no mount point gives DRIVE_NO_ROOT_DIR.
    return d ? d->type : DRIVE_NO_ROOT_DIR;
}

BOOL GetVolumeInformationW(LPCWSTR root, WCHAR* volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                           DWORD* maxComponentLength, DWORD* fileSystemFlags, WCHAR* fileSystemName,
                           DWORD fileSystemNameSize)
{
    const auto drives = readDrives();
    const Mount* d = findDrive(drives, root);
    if (!d) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct statvfs st {};
    if (statvfs(d->mountPoint.c_str(), &st) != 0) {
        SetLastError(ErrorFromErrno(errno, d->mountPoint));
        return FALSE;
    }
    // The texts are delivered before the numbers, so a short buffer fails the call with
    // serialNumber, maxComponentLength and fileSystemFlags untouched. "ext4" needs a size of 5.
    if (!copyOut(u"", volumeName, volumeNameSize) || !copyOut(PathFromNative(d->fsType), fileSystemName, fileSystemNameSize))
        return FALSE;
    // Folds the upper half of a 64-bit id into the lower, so both count: 0x100000003 gives 3 ^ 1 =
    // 2.
    if (serialNumber)
        *serialNumber = DWORD(st.f_fsid ^ (uint64_t(st.f_fsid) >> 32));
    if (maxComponentLength)
        *maxComponentLength = DWORD(st.f_namemax);
    if (fileSystemFlags) {
        DWORD flags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
        // File systems outside these four are reported as case-sensitive and as keeping access
        // rights.
        if (d->fsType != "vfat" && d->fsType != "exfat" && d->fsType != "iso9660" && d->fsType != "udf")
            flags |= FILE_CASE_SENSITIVE_SEARCH | FILE_PERSISTENT_ACLS;
        if (st.f_flag & ST_RDONLY)
            flags |= FILE_READ_ONLY_VOLUME;
        *fileSystemFlags = flags;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD QueryDosDeviceW(LPCWSTR deviceName, WCHAR* targetPath, DWORD maxLength)
{
    const auto drives = readDrives();
    std::u16string list;
    if (!deviceName) {
        for (size_t i = 0; i < drives.size(); ++i) {
            // The limit in readDrives ends the letters at 'Z', since 'C' + 23 is 'Z'.
            list.push_back(char16_t(u'C' + i));
            list += u":";
            list.push_back(0);
        }
    } else {
        const Mount* d = findDrive(drives, deviceName);
        if (!d) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
        list = PathFromNative(d->source);
        list.push_back(0);
    }
    // Here a short or null buffer gives 0 with ERROR_INSUFFICIENT_BUFFER, not the needed size as
    // in GetLogicalDriveStringsW.
    DWORD written = deliverMultiString(list, targetPath, maxLength, false);
    if (written == 0)
        return 0;
    SetLastError(ERROR_SUCCESS);
    // A source of 9 characters makes a list of 10 with its NUL, so 11 is returned.
    return written + 1; // Windows counts the final NUL too
}

} // namespace win32
