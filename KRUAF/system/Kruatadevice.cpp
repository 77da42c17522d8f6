/*
 * Fills the fields of a disk object from one of two sources. Initialize opens the volume and
 * stores the physical drive number, which both sources need: SendSMART selects the drive with it
 * and the storage query builds its path from it. GetDriveData runs first, and
 * ReadPhysicalDriveInNTWithZeroRights only when it fails; if both fail, Reset clears everything.
 * The held handle doubles as the initialised state. Texts are stored in fixed, NUL-terminated
 * arrays and trimmed when they are read.
 */
#include "system/Kruatadevice.h"

#include "win32/FileApi.h"
#include "win32/StorageDevice.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

using namespace win32;

namespace Nkruaf {

namespace {

// Bytes in front of the payload in a driver answer; SendSMART adds them to the buffer size and
// skips them when copying.
constexpr DWORD kSendHeader = offsetof(SENDCMDOUTPARAMS, bBuffer);
constexpr DWORD kIdentifyInSize = sizeof(SENDCMDINPARAMS);
constexpr DWORD kSmartInSize = offsetof(SENDCMDINPARAMS, bBuffer);
constexpr DWORD kStorageQuerySize = 40;
constexpr DWORD kStorageAnswerSize = 10000;

// Words are little-endian: index 60 reads bytes 120 and 121, and bytes 0x34 0x12 give 0x1234.
WORD word(const BYTE* data, int index) { return WORD(data[2 * index] | data[2 * index + 1] << 8); }

WORD lowByte(const BYTE* data, int index) { return data[2 * index]; }

// An ATA string: copied up to a NUL, terminated after its full width, then
// each pair swapped back into reading order.
template <size_t N>
void copyAtaString(char (&field)[N], const BYTE* source)
{
    // The last byte of the field is kept for the NUL, so the 21-byte serial number takes 20
    // characters. Stored bytes "BADC" become "ABCD".
    constexpr size_t width = N - 1;
    std::memset(field, 0, N);
    for (size_t i = 0; i < width && source[i]; ++i)
        field[i] = char(source[i]);
    for (size_t i = 0; i + 1 < width; i += 2)
        std::swap(field[i], field[i + 1]);
}

// text cut to the field's width.
template <size_t N>
void copyCut(char (&field)[N], const char* text)
{
    std::memset(field, 0, N);
    // No terminator is copied; the memset above supplies it, as at most N - 1 bytes are written.
    std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

rtl::UnicodeString textOf(const char* field)
{
    return rtl::UnicodeString(rtl::AnsiString(field)).Trim();
}

// Takes unsigned char so that bytes from 0x80 up compare as large values, not as negative ones.
bool printable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// Knows lower-case letters only; decodeHex lowers its input first.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The text as hexadecimal digit pairs, blanks read as '0'; false at the
// first character that is no digit or byte that is neither 0 nor printable.
bool decodeHex(const char* text, std::string& out, size_t limit)
{
    // The first digit of a pair waits here, and -1 means none is waiting. "4a" gives 4, then 0x4A,
    // the letter J. A last digit without a partner adds nothing.
    int high = -1;
    for (; *text && out.size() < limit; ++text) {
        const char c = *text == ' ' ? '0' : char(std::tolower((unsigned char)*text));
        const int value = hexValue(c);
        if (value < 0)
            return false;
        if (high < 0) {
            high = value;
            continue;
        }
        const unsigned char byte = (unsigned char)(high << 4 | value);
        high = -1;
        if (byte != 0 && !printable(byte))
            return false;
        out.push_back(char(byte));
    }
    return true;
}

// On false, out may already hold the characters before the bad one, so the caller must not use it.
bool copyPrintable(const char* text, std::string& out, size_t limit)
{
    for (; *text && out.size() < limit; ++text) {
        if (!printable((unsigned char)*text))
            return false;
        out.push_back(*text);
    }
    return true;
}

} // namespace

TKRUATADevice::TKRUATADevice() { Reset(INVALID_HANDLE_VALUE); }

TKRUATADevice::TKRUATADevice(WCHAR drive) { Initialize(drive); }

void TKRUATADevice::Reset(HANDLE handle)
{
    Heads = SectorsPerTrack = Cylinders = TotalSectors = 0;
    MinorVersion = MajorVersion = CommandSets = VendorSpecific = 0;
    SingleWordDMAActive = MultiWordDMAActive = PIOModes = SingleWordDMA = MultiWordDMA = 0;
    MinPIOCycleIORDY = MinMWDMACycle = MinPIOCycle = RecMWDMACycle = 0;
    // A previous disk's revisions and number would pass for this one's.
    SMARTThresholdsRevision = SMARTAttributesRevision = 0;
    DeviceNumber = 0;
    std::memset(SerialNumber, 0, sizeof SerialNumber);
    std::memset(ModelNumber, 0, sizeof ModelNumber);
    std::memset(FirmwareRevision, 0, sizeof FirmwareRevision);
    Device.Reset(handle);
}

bool TKRUATADevice::Initialize(WCHAR drive)
{
    // Clears the previous disk first, so that an early return leaves none of its data behind.
    Reset(INVALID_HANDLE_VALUE);
    // Without a trailing backslash the path names the volume itself and not its root directory, as
    // device controls require.
    const char16_t path[] = {u'\\', u'\\', u'.', u'\\', drive, u':', 0};
    HANDLE volume = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    // Without administrator rights the volume still opens for the storage
    // query, which needs no access.
    if (volume == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        volume = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    Device.Reset(volume);
    if (!GetInitialized())
        return false;

    STORAGE_DEVICE_NUMBER number{};
    DWORD returned = 0;
    if (!DeviceIoControl(Device.Get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                         &returned, nullptr))
        return false;
    DeviceNumber = number.DeviceNumber;

    if (!GetDriveData() && !ReadPhysicalDriveInNTWithZeroRights())
        Reset(INVALID_HANDLE_VALUE);
    return GetInitialized();
}

bool TKRUATADevice::GetInitialized() const { return Device.Get() != INVALID_HANDLE_VALUE; }

rtl::UnicodeString TKRUATADevice::GetSerialNumber() const { return textOf(SerialNumber); }

rtl::UnicodeString TKRUATADevice::GetModelNumber() const { return textOf(ModelNumber); }

rtl::UnicodeString TKRUATADevice::GetFirmwareRevisionNo() const { return textOf(FirmwareRevision); }

// 2^21 sectors of 512 bytes make one gibibyte: 234441648 sectors give 111. Without an IDENTIFY
// answer since the last Reset the result is 0.
int TKRUATADevice::GetCapacity() const { return int(TotalSectors >> 21); }

// A null data means a command without payload. Otherwise data must have room for
// IDENTIFY_BUFFER_SIZE bytes, whichever command is sent.
bool TKRUATADevice::SendSMART(DWORD control, BYTE command, BYTE features, BYTE cylLow, BYTE cylHigh, DWORD inSize,
                              BYTE* data)
{
    SENDCMDINPARAMS in{};
    in.cBufferSize = data ? IDENTIFY_BUFFER_SIZE : 0;
    in.irDriveRegs.bFeaturesReg = features;
    in.irDriveRegs.bSectorCountReg = 1;
    in.irDriveRegs.bSectorNumberReg = 1;
    in.irDriveRegs.bCylLowReg = cylLow;
    in.irDriveRegs.bCylHighReg = cylHigh;
    // Bit 4 picks the second drive of an ATA channel, so odd drive numbers send 0xB0 and even ones
    // 0xA0.
    in.irDriveRegs.bDriveHeadReg = (DeviceNumber & 1) ? 0xB0 : 0xA0;
    in.irDriveRegs.bCommandReg = command;
    in.bDriveNumber = BYTE(DeviceNumber);
    std::vector<BYTE> out(kSendHeader + (data ? IDENTIFY_BUFFER_SIZE : 0));
    DWORD returned = 0;
    if (!DeviceIoControl(Device.Get(), control, &in, inSize, out.data(), DWORD(out.size()), &returned, nullptr))
        return false;
    if (data)
        std::memcpy(data, out.data() + kSendHeader, IDENTIFY_BUFFER_SIZE);
    return true;
}

bool TKRUATADevice::GetDriveData()
{
    BYTE id[IDENTIFY_BUFFER_SIZE];
    if (!SendSMART(SMART_RCV_DRIVE_DATA, ID_CMD, 0, 0, 0, kIdentifyInSize, id))
        return false;
    // The offsets are in bytes, twice the IDENTIFY word number: 20 is word 10, 46 is word 23 and
    // 54 is word 27.
    copyAtaString(SerialNumber, id + 20);
    copyAtaString(ModelNumber, id + 54);
    copyAtaString(FirmwareRevision, id + 46);

    // The low word comes first: word 60 = 0 and word 61 = 0x0010 give 0x00100000 sectors.
    TotalSectors = DWORD(word(id, 60)) | DWORD(word(id, 61)) << 16;
    MajorVersion = lowByte(id, 80);
    MinorVersion = lowByte(id, 81);
    VendorSpecific = lowByte(id, 129);
    const WORD validity = word(id, 53);
    // When a validity bit is clear, its fields keep what they held, which is 0 after Reset.
    if (validity & 0x1) {
        Cylinders = word(id, 1);
        Heads = word(id, 3);
        SectorsPerTrack = word(id, 6);
    }
    if (validity & 0x2) {
        CommandSets = lowByte(id, 82);
        SingleWordDMA = word(id, 62);
        MultiWordDMA = word(id, 63);
        SingleWordDMAActive = word(id, 62) >> 8;
        // The high byte holds the active mode, while MultiWordDMA keeps the whole word: 0x0407
        // gives 4 here.
        MultiWordDMAActive = word(id, 63) >> 8;
        PIOModes = lowByte(id, 64);
        MinMWDMACycle = lowByte(id, 65);
        RecMWDMACycle = lowByte(id, 66);
        MinPIOCycle = lowByte(id, 67);
        MinPIOCycleIORDY = lowByte(id, 68);
    }
    // The result is not needed: whether SMART works is decided by the two reads that follow.
    EnableSMART(true);
    // A disk that identifies itself but keeps its SMART data back counts as
    // failed, so the storage query is tried.
    return ReadSMARTAttributes() && ReadSMARTThreshold();
}

bool TKRUATADevice::EnableSMART(bool enable)
{
    return SendSMART(SMART_SEND_DRIVE_COMMAND, SMART_CMD, enable ? ENABLE_SMART : DISABLE_SMART, SMART_CYL_LOW,
                     SMART_CYL_HI, kSmartInSize, nullptr);
}

bool TKRUATADevice::ReadSMARTAttributes()
{
    BYTE data[READ_ATTRIBUTE_BUFFER_SIZE];
    // SMART commands carry a fixed signature in the cylinder registers, where IDENTIFY sends
    // zeros.
    if (!SendSMART(SMART_RCV_DRIVE_DATA, SMART_CMD, READ_ATTRIBUTES, SMART_CYL_LOW, SMART_CYL_HI, kSmartInSize, data))
        return false;
    SMARTAttributesRevision = data[0];
    return true;
}

bool TKRUATADevice::ReadSMARTThreshold()
{
    BYTE data[READ_THRESHOLD_BUFFER_SIZE];
    if (!SendSMART(SMART_RCV_DRIVE_DATA, SMART_CMD, READ_THRESHOLDS, SMART_CYL_LOW, SMART_CYL_HI, kSmartInSize, data))
        return false;
    SMARTThresholdsRevision = data[0];
    return true;
}

bool TKRUATADevice::ReadPhysicalDriveInNTWithZeroRights()
{
    std::u16string path = u"\\\\.\\PhysicalDrive";
    for (char digit : std::to_string(DeviceNumber))
        path.push_back(char16_t(digit));
    // Asks for no access rights and opens the physical drive, not the volume; drive number 0 gives
    // "\\.\PhysicalDrive0".
    TKRUHandleGuard disk(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                     nullptr));
    if (disk.Get() == INVALID_HANDLE_VALUE)
        return false;

    BYTE query[kStorageQuerySize] = {}; // StorageDeviceProperty, PropertyStandardQuery
    // One byte more than the answer may fill, so every text ends in a NUL.
    std::vector<char> answer(kStorageAnswerSize + 1, 0);
    DWORD returned = 0;
    if (!DeviceIoControl(disk.Get(), IOCTL_STORAGE_QUERY_PROPERTY, query, sizeof query, answer.data(),
                         kStorageAnswerSize, &returned, nullptr))
        return false;
    // The offsets read below lie in this fixed part, so a shorter answer cannot be used.
    if (returned < offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties))
        return false;
    STORAGE_DEVICE_DESCRIPTOR descriptor;
    std::memcpy(&descriptor, answer.data(), offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties));
    // An offset beyond what came back would read stale bytes.
    const auto offset = [&](DWORD value) { return value < returned ? int(value) : 0; };

    char product[kCodedTextSize] = {};
    char serial[kCodedTextSize] = {};
    // The product id is taken in its stored order, the serial number with its pairs swapped. An
    // offset of 0 means the text is absent and leaves the buffer empty.
    flipAndCodeBytes(answer.data(), offset(descriptor.ProductIdOffset), 0, product);
    flipAndCodeBytes(answer.data(), offset(descriptor.SerialNumberOffset), 1, serial);
    // The serial number decides success: its first or its twentieth character must be a letter or
    // digit. An empty one fails, while an empty product id is accepted.
    if (!std::isalnum((unsigned char)serial[0]) && !std::isalnum((unsigned char)serial[19]))
        return false;
    copyCut(SerialNumber, serial);
    copyCut(ModelNumber, product);
    return true;
}

char* TKRUATADevice::flipAndCodeBytes(const char* str, int pos, int flip, char* buf)
{
    buf[0] = 0;
    if (pos <= 0)
        return buf;
    // Leaves one byte of buf for the NUL, so 999 characters at most are kept.
    const size_t limit = kCodedTextSize - 1;
    std::string text;
    // "32314433" decodes to "21D3", which flip turns into "123D". "12345678" is all digits too,
    // but 0x12 is not printable, so it is taken as plain text.
    if (!decodeHex(str + pos, text, limit)) {
        // A failed decode may have appended characters before it stopped.
        text.clear();
        if (!copyPrintable(str + pos, text, limit))
            return buf;
    }
    text.resize(std::strlen(text.c_str())); // a decoded 0 ends the text
    if (flip) {
        for (size_t i = 0; i + 1 < text.size(); i += 2)
            std::swap(text[i], text[i + 1]);
        if (text.size() % 2)
            text.pop_back(); // traded places with the terminating NUL
    }
    // A text that is empty or all blanks leaves buf as the empty string set at the start.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return buf;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return buf;
}

} // namespace Nkruaf
