/*
 * Answers storage and SMART I/O controls for disks named by device path, from sysfs and from ATA
 * commands sent through SG_IO. Opening a path resolves it to a /sys/block name, a disk number and
 * a partition, which the handle object keeps together with the requested access; no descriptor
 * stays open. DeviceIoControl looks that object up and either answers from those facts, builds a
 * descriptor from sysfs texts, or passes a checked SMART request on to the disk. The test hook is
 * the one piece of changeable global state, guarded by its own mutex.
 */
#include "win32/StorageDevice.h"

#include "win32/CodePages.h"
#include "win32/Drives.h"
#include "win32/Errors.h"
#include "win32/Handles.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>

namespace win32 {

namespace {

namespace fs = std::filesystem;

// What a device handle stands for. The fields are const, so threads sharing a handle can read them
// without a lock.
class DeviceObject : public HandleObject {
public:
    DeviceObject(std::string disk, DWORD number, DWORD partition, DWORD access)
        : disk_(std::move(disk)), number_(number), partition_(partition), access_(access)
    {
    }
    const std::string& Disk() const { return disk_; }
    DWORD Number() const { return number_; }
    DWORD Partition() const { return partition_; }
    bool CanReadAndWrite() const
    {
        // GENERIC_ALL is enough by itself; otherwise one read right and one write right must both
        // be present, so GENERIC_READ alone fails.
        return (access_ & GENERIC_ALL) || ((access_ & (GENERIC_READ | FILE_READ_DATA))
                                           && (access_ & (GENERIC_WRITE | FILE_WRITE_DATA)));
    }

private:
    const std::string disk_; // the /sys/block name, "sda"
    const DWORD number_;
    const DWORD partition_;
    const DWORD access_;
};

// Guards ataHook. It is held while the hook runs, so a hook must not call
// SetAtaCommandHookForTesting: the mutex is not recursive.
std::mutex hookLock;
AtaCommandHook ataHook;

constexpr std::u16string_view kDevicePrefix = u"\\\\.\\";

// Whole disks: the /sys/block entries backed by a device, in name order.
std::vector<std::string> wholeDisks()
{
    std::vector<std::string> disks;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(SysfsRoot() + "/block", ec))
        if (fs::exists(entry.path() / "device", ec))
            disks.push_back(entry.path().filename().string());
    // The position in this list is the N of PhysicalDriveN, and directory order is unspecified, so
    // the sort is what makes the numbers repeatable. The order is by bytes: "sdaa" comes before
    // "sdb".
    std::sort(disks.begin(), disks.end());
    return disks;
}

std::string trimmed(std::string text)
{
    // Control characters and NULs count as blank too, which takes off the newline sysfs puts after
    // a value. The unsigned parameter keeps bytes from 0x80 up from comparing as negative and
    // being trimmed.
    const auto blank = [](unsigned char c) { return c <= ' '; };
    while (!text.empty() && blank((unsigned char)text.back()))
        text.pop_back();
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    return text;
}

std::string readFile(const fs::path& path)
{
    // A file that is missing or cannot be opened reads as an empty string, so callers treat "no
    // such attribute" and "empty attribute" alike.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string readText(const fs::path& path) { return trimmed(readFile(path)); }

// The unit serial number VPD page: a 4-byte header, then the text.
std::string serialFromVpdPage(const fs::path& path)
{
    const std::string page = readFile(path);
    if (page.size() < 4)
        return {};
    // Bytes 2 and 3 hold the text length, high byte first: 0x00 0x14 means 20 characters. The size
    // of the file caps it, so a page cut short yields just the text that is there.
    const size_t length = std::min(page.size() - 4, size_t((unsigned char)page[2]) << 8 | (unsigned char)page[3]);
    std::string text = page.substr(4, length);
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    return trimmed(text);
}

std::string serialOf(const fs::path& disk)
{
    // The places differ by driver, so the first one with a text that is not blank wins; the VPD
    // page is the last resort and may give an empty result as well.
    for (const char* file : {"serial", "device/serial"}) {
        std::string serial = readText(disk / file);
        if (!serial.empty())
            return serial;
    }
    return serialFromVpdPage(disk / "device/vpd_pg80");
}

// ATA keeps two characters per word, the first in the high byte: the serial
// number travels blank-padded to 20 characters with each pair swapped.
std::string ataStoredForm(std::string text)
{
    // "WD-1" is padded on the right to 20 characters and then becomes "DW1-" plus 16 blanks.
    // Longer texts are not cut, just padded to an even length so that the last character has a
    // partner to swap with. An empty serial number comes out as 20 blanks.
    if (text.size() < 20)
        text.resize(20, ' ');
    if (text.size() % 2)
        text.push_back(' ');
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        std::swap(text[i], text[i + 1]);
    return text;
}

bool isScsiDisk(const std::string& disk) { return disk.starts_with("sd"); }

STORAGE_BUS_TYPE busTypeOf(const std::string& disk, const std::string& vendor)
{
    // Linux reports the vendor of disks behind its ATA layer as "ATA", which tells SATA disks from
    // real SCSI ones among the "sd" names.
    if (isScsiDisk(disk))
        return vendor == "ATA" ? BusTypeSata : BusTypeScsi;
    if (disk.starts_with("nvme"))
        return BusTypeNvme;
    if (disk.starts_with("vd"))
        return BusTypeVirtual;
    return BusTypeUnknown;
}

// The whole answer to the standard device property query.
std::vector<BYTE> deviceDescriptor(const std::string& disk)
{
    const fs::path dir = fs::path(SysfsRoot()) / "block" / disk;
    const std::string vendor = readText(dir / "device/vendor");
    const std::string texts[] = {vendor, readText(dir / "device/model"), readText(dir / "device/rev"),
                                 ataStoredForm(serialOf(dir))};
    // Starts with room for the fixed header, up to RawDeviceProperties, and appends the texts
    // behind it. The header is filled in last because its offsets and Size are known only then.
    std::vector<BYTE> answer(offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties));
    DWORD offsets[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Tests for blanks rather than for emptiness because a missing serial number arrives here
        // as 20 blanks; its offset then stays 0.
        if (texts[i].find_first_not_of(' ') == std::string::npos)
            continue;
        // With a 36-byte header, the vendor "ATA" goes to offset 36 and takes 4 bytes with its
        // NUL, so the model starts at 40.
        offsets[i] = DWORD(answer.size());
        answer.insert(answer.end(), texts[i].begin(), texts[i].end());
        answer.push_back(0);
    }
    STORAGE_DEVICE_DESCRIPTOR header{};
    header.Version = sizeof(STORAGE_DEVICE_DESCRIPTOR);
    header.Size = DWORD(answer.size());
    header.DeviceType = 0; // direct-access block device
    header.RemovableMedia = readText(dir / "removable") == "1";
    header.VendorIdOffset = offsets[0];
    header.ProductIdOffset = offsets[1];
    header.ProductRevisionOffset = offsets[2];
    header.SerialNumberOffset = offsets[3];
    header.BusType = busTypeOf(disk, vendor);
    // Copies just the fixed part: the whole struct would run over the start of the first text.
    std::memcpy(answer.data(), &header, offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties));
    return answer;
}

// Together with isNonDataCommand this is the list of ATA commands that may reach a disk. A command
// added to either must fit its transfer in passThrough: one 512-byte sector in, or no data.
bool isDataCommand(const IDEREGS& r)
{
    return r.bCommandReg == ID_CMD
        || (r.bCommandReg == SMART_CMD && (r.bFeaturesReg == READ_ATTRIBUTES || r.bFeaturesReg == READ_THRESHOLDS));
}

bool isNonDataCommand(const IDEREGS& r)
{
    return r.bCommandReg == SMART_CMD && (r.bFeaturesReg == ENABLE_SMART || r.bFeaturesReg == DISABLE_SMART);
}

// One ATA command as SCSI ATA PASS-THROUGH(16): PIO data-in of one sector, or
// no data. The answer's 512 bytes, or nothing with the last error set.
std::optional<std::vector<BYTE>> passThrough(const std::string& disk, const IDEREGS& r, bool dataIn)
{
    const std::string node = "/dev/" + disk;
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno, node));
        return std::nullopt;
    }
    std::vector<BYTE> data(dataIn ? IDENTIFY_BUFFER_SIZE : 0);
    // The register values go into the low-order bytes of the command block. The bytes left at zero
    // between them are the high-order halves, which 28-bit commands like these do not use.
    unsigned char cdb[16] = {0x85};
    cdb[1] = dataIn ? (4 << 1) : (3 << 1);  // protocol: PIO data-in, or non-data
    cdb[2] = dataIn ? 0x0E : 0x00;          // from the device, length in sectors, in the count field
    cdb[4] = r.bFeaturesReg;
    cdb[6] = r.bSectorCountReg;
    cdb[8] = r.bSectorNumberReg;
    cdb[10] = r.bCylLowReg;
    cdb[12] = r.bCylHighReg;
    // Clears the device-select bit: 0xB0 is sent as 0xA0.
    cdb[13] = BYTE(r.bDriveHeadReg & ~0x10); // a SATA disk is always device 0
    cdb[14] = r.bCommandReg;
    unsigned char sense[32] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = dataIn ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.dxfer_len = unsigned(data.size());
    io.dxferp = data.empty() ? nullptr : data.data();
    io.timeout = 10000;
    const int result = ::ioctl(fd, SG_IO, &io);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    // A failed ioctl means the request was not carried out; a command the disk refused shows up in
    // the status fields instead, so both need checking.
    if (result != 0) {
        SetLastError(ErrorFromErrno(error, node));
        return std::nullopt;
    }
    // Descriptor sense "ATA pass-through information available" still means success.
    const bool passedInfo = io.sb_len_wr >= 4 && (sense[0] & 0x7F) == 0x72 && sense[2] == 0x00 && sense[3] == 0x1D;
    if (io.host_status != 0 || (io.status != 0 && !passedInfo)) {
        SetLastError(ERROR_IO_DEVICE);
        return std::nullopt;
    }
    return data;
}

// The single way to a disk for SMART requests, so the hook sees each command that passed
// smartCommand's checks. An answer from the hook is returned as it is, whatever its length.
std::optional<std::vector<BYTE>> runAtaCommand(const std::string& disk, const IDEREGS& r, bool dataIn)
{
    {
        std::lock_guard lock(hookLock);
        if (ataHook) {
            auto answer = ataHook(disk, r);
            if (!answer)
                SetLastError(ERROR_IO_DEVICE);
            return answer;
        }
    }
    return passThrough(disk, r, dataIn);
}

BOOL fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

BOOL smartCommand(const DeviceObject& device, bool receive, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer,
                  DWORD outSize, DWORD* bytesReturned)
{
    if (!device.CanReadAndWrite())
        return fail(ERROR_ACCESS_DENIED);
    // bBuffer is left out of the required size and of the copy, since none of the accepted
    // commands sends data. The copy into a local also avoids relying on the alignment of the
    // caller's buffer.
    if (!inBuffer || inSize < offsetof(SENDCMDINPARAMS, bBuffer))
        return fail(ERROR_INVALID_PARAMETER);
    SENDCMDINPARAMS in;
    std::memcpy(&in, inBuffer, offsetof(SENDCMDINPARAMS, bBuffer));
    const IDEREGS& regs = in.irDriveRegs;
    // The control code fixes the direction, and the command must match it: READ_ATTRIBUTES through
    // SMART_SEND_DRIVE_COMMAND is refused, and so is ENABLE_SMART through SMART_RCV_DRIVE_DATA.
    if (receive ? !isDataCommand(regs) : !isNonDataCommand(regs))
        return fail(ERROR_INVALID_PARAMETER);
    const DWORD header = offsetof(SENDCMDOUTPARAMS, bBuffer);
    const DWORD dataSize = receive ? IDENTIFY_BUFFER_SIZE : 0;
    // Checked before the command runs, so a buffer that is too small does not leave a SMART
    // setting changed behind a failed call. With the packed 16-byte header, a read needs 528 bytes
    // and a non-data command 16.
    if (!outBuffer || outSize < header + dataSize)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    if (!isScsiDisk(device.Disk()))
        return fail(ERROR_NOT_SUPPORTED);
    const auto answer = runAtaCommand(device.Disk(), regs, receive);
    if (!answer)
        return FALSE;
    SENDCMDOUTPARAMS out{};
    out.cBufferSize = dataSize;
    auto* bytes = static_cast<BYTE*>(outBuffer);
    std::memcpy(bytes, &out, header);
    // A hook may answer with fewer or more than 512 bytes: the rest is zeroed and any surplus
    // dropped, so the caller gets a full block either way.
    std::memset(bytes + header, 0, dataSize);
    std::memcpy(bytes + header, answer->data(), std::min<size_t>(answer->size(), dataSize));
    if (bytesReturned)
        *bytesReturned = header + dataSize;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// "C" -> the disk and partition behind the drive; a whole disk has partition 0.
std::optional<std::pair<std::string, DWORD>> diskOfDrive(WCHAR letter)
{
    const std::string device = DriveBlockDevice(letter);
    if (device.empty())
        return std::nullopt;
    std::error_code ec;
    // Entries in /sys/dev/block are links named by device number. Resolved, "8:1" typically ends
    // in "sda/sda1": the "partition" file there gives 1 and the parent directory gives the disk,
    // "sda".
    const fs::path node = fs::canonical(fs::path(SysfsRoot()) / "dev/block" / device, ec);
    if (ec)
        return std::nullopt;
    if (fs::exists(node / "partition", ec)) {
        const std::string number = readText(node / "partition");
        DWORD partition = 0;
        // Takes no further digit once the value reaches 100000, so it stays below 1000000 and
        // cannot overflow.
        for (char c : number)
            if (c >= '0' && c <= '9' && partition < 100000)
                partition = partition * 10 + DWORD(c - '0');
        return std::pair{node.parent_path().filename().string(), partition};
    }
    return std::pair{node.filename().string(), DWORD(0)};
}

bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    // Folds ASCII letters only, which is enough for the fixed name it is compared with and does
    // not depend on the locale.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) {
               return lower(x) == lower(y);
           });
}

bool needsPermission(DWORD access)
{
    return access & (GENERIC_READ | GENERIC_WRITE | GENERIC_ALL | FILE_READ_DATA | FILE_WRITE_DATA);
}

} // namespace

bool IsDevicePath(LPCWSTR fileName)
{
    return fileName && std::u16string_view(fileName).starts_with(kDevicePrefix);
}

// Expects a name that IsDevicePath accepted: it takes the prefix off unchecked, and substr throws
// on a shorter name.
HANDLE OpenDevicePath(LPCWSTR fileName, DWORD desiredAccess, DWORD creationDisposition)
{
    if (creationDisposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string_view name = std::u16string_view(fileName).substr(kDevicePrefix.size());
    const std::vector<std::string> disks = wholeDisks();
    std::optional<std::pair<std::string, DWORD>> target;
    constexpr std::u16string_view kPhysicalDrive = u"PhysicalDrive";
    if (name.size() == 2 && name[1] == u':') {
        // At most three digits are accepted, so number stays below 1000. For other characters the
        // subtraction may wrap, but `digits` is false by then and the value is not used.
        target = diskOfDrive(name[0]);
    } else if (name.size() > kPhysicalDrive.size() && name.size() <= kPhysicalDrive.size() + 3
               && equalsIgnoringCase(name.substr(0, kPhysicalDrive.size()), kPhysicalDrive)) {
        size_t number = 0;
        bool digits = true;
        for (char16_t c : name.substr(kPhysicalDrive.size())) {
            digits = digits && c >= u'0' && c <= u'9';
            number = number * 10 + size_t(c - u'0');
        }
        if (digits && number < disks.size())
            target = std::pair{disks[number], DWORD(0)};
    }
    // Finds the disk's number and also vets drive letters: a drive whose block device is not in
    // wholeDisks, such as a device-mapper volume, ends as ERROR_FILE_NOT_FOUND.
    const auto position = target ? std::find(disks.begin(), disks.end(), target->first) : disks.end();
    if (position == disks.end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string node = "/dev/" + target->first;
    // The node is tested here but not opened; passThrough opens it anew for each command and can
    // still fail then. Asking for read access alone also requires both rights on the node.
    if (needsPermission(desiredAccess) && ::geteuid() != 0 && ::access(node.c_str(), R_OK | W_OK) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return RegisterHandle(std::make_shared<DeviceObject>(target->first, DWORD(position - disks.begin()),
                                                         target->second, desiredAccess));
}

BOOL DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer,
                     DWORD outSize, DWORD* bytesReturned, OVERLAPPED* overlapped)
{
    const auto object = LookupHandleAs<DeviceObject>(device);
    if (!object)
        return FALSE;
    if (overlapped)
        return fail(ERROR_INVALID_PARAMETER);
    // Cleared before the control code is looked at, so the failures below leave 0 there and
    // smartCommand sets it just on success.
    if (bytesReturned)
        *bytesReturned = 0;
    switch (controlCode) {
    case IOCTL_STORAGE_GET_DEVICE_NUMBER: {
        if (!outBuffer || outSize < sizeof(STORAGE_DEVICE_NUMBER))
            return fail(ERROR_INSUFFICIENT_BUFFER);
        const STORAGE_DEVICE_NUMBER number{FILE_DEVICE_DISK, object->Number(), object->Partition()};
        std::memcpy(outBuffer, &number, sizeof number);
        if (bytesReturned)
            *bytesReturned = sizeof number;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    case IOCTL_STORAGE_QUERY_PROPERTY: {
        if (!inBuffer || inSize < offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters))
            return fail(ERROR_INVALID_PARAMETER);
        STORAGE_PROPERTY_QUERY query;
        std::memcpy(&query, inBuffer, offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters));
        if (query.PropertyId != StorageDeviceProperty || query.QueryType != PropertyStandardQuery)
            return fail(ERROR_NOT_SUPPORTED);
        // Eight bytes hold Version and Size, the least that is useful: a caller can ask with a
        // small buffer, read Size and ask again with one that large.
        if (!outBuffer || outSize < 2 * sizeof(DWORD))
            return fail(ERROR_INSUFFICIENT_BUFFER);
        const std::vector<BYTE> answer = deviceDescriptor(object->Disk());
        // A short buffer still counts as success. For a 70-byte answer and a 40-byte buffer, 40
        // bytes are copied and reported while Size says 70; offsets in the header may then point
        // past what was copied.
        const DWORD copied = std::min<DWORD>(outSize, DWORD(answer.size()));
        std::memcpy(outBuffer, answer.data(), copied);
        if (bytesReturned)
            *bytesReturned = copied;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    case SMART_RCV_DRIVE_DATA:
        return smartCommand(*object, true, inBuffer, inSize, outBuffer, outSize, bytesReturned);
    case SMART_SEND_DRIVE_COMMAND:
        return smartCommand(*object, false, inBuffer, inSize, outBuffer, outSize, bytesReturned);
    default:
        return fail(ERROR_INVALID_FUNCTION);
    }
}

void SetAtaCommandHookForTesting(AtaCommandHook hook)
{
    // Waits for a hook call in progress, so once this returns the previous hook is no longer
    // running.
    std::lock_guard lock(hookLock);
    ataHook = std::move(hook);
}

} // namespace win32
