/*
 * Checks TKRUATADevice against a made-up sysfs tree and mount table, with a hook that plays the
 * disk's side of the ATA commands. The fixture lays out two drives before each test; answer()
 * decides what the disk replies and records what was asked, and constructing a device from a drive
 * letter then runs the queries whose results are compared. Mount table and hook are set through
 * free functions rather than per object, so they have to be put back after use. Two tests outside
 * the fixture cover device numbering on an NVMe disk and the decoding of storage texts.
 */
#include "system/Kruatadevice.h"

#include "win32/Drives.h"
#include "win32/StorageDevice.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace Nkruaf;
using namespace win32;
namespace fs = std::filesystem;

namespace {

// An ATA string field: pairs swapped, blank-padded to its width.
void putAtaString(std::vector<BYTE>& id, int firstWord, int words, const std::string& text)
{
    std::string padded = text;
    // The resize pads a short text and cuts a long one, and the width is always even, so padded[i
    // + 1] stays in range. With "01.01A01" at word 23, the leading '0' lands in byte 47 and the
    // '1' in byte 46.
    padded.resize(size_t(words) * 2, ' ');
    for (size_t i = 0; i < padded.size(); i += 2) {
        id[size_t(firstWord) * 2 + i] = BYTE(padded[i + 1]);
        id[size_t(firstWord) * 2 + i + 1] = BYTE(padded[i]);
    }
}

void putWord(std::vector<BYTE>& id, int index, WORD value)
{
    // Low byte first whatever the host's byte order: 0x746B in word 82 puts 0x6B at byte 164 and
    // 0x74 at byte 165.
    id[size_t(index) * 2] = BYTE(value);
    id[size_t(index) * 2 + 1] = BYTE(value >> 8);
}

// Builds the 512-byte IDENTIFY answer; words not written here stay zero. The two parameters are
// what the tests vary: validity becomes word 53, which decides whether other words count, and
// sectors is the disk size.
std::vector<BYTE> identifyData(WORD validity, DWORD sectors)
{
    std::vector<BYTE> id(512);
    putWord(id, 1, 16383);
    putWord(id, 3, 16);
    putWord(id, 6, 63);
    putAtaString(id, 10, 10, "WD-WX41A12345");
    putAtaString(id, 23, 4, "01.01A01");
    putAtaString(id, 27, 20, "WDC WD10EZEX-08WN4A0");
    putWord(id, 53, validity);
    // The count is split with the low half first: 1953525168 is 0x74706DB0, so word 60 gets 0x6DB0
    // and word 61 gets 0x7470.
    putWord(id, 60, WORD(sectors));
    putWord(id, 61, WORD(sectors >> 16));
    putWord(id, 62, 0x0407);
    putWord(id, 63, 0x0407);
    putWord(id, 64, 0x0003);
    putWord(id, 65, 120);
    putWord(id, 66, 120);
    putWord(id, 67, 383);
    putWord(id, 68, 120);
    putWord(id, 80, 0x01F0);
    putWord(id, 81, 0x001F);
    putWord(id, 82, 0x746B);
    putWord(id, 129, 0x0055);
    return id;
}

// Drive C: is partition 2 of SATA disk sda, D: partition 1 of virtio disk vda;
// loop0 is no whole disk.
class ATADeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path sys = dir.path("sys");
        dir.Folder("sys/block/sda/device");
        dir.Folder("sys/block/vda/device");
        dir.Folder("sys/block/loop0");
        dir.File("sys/block/sda/device/vendor", "ATA     \n");
        dir.File("sys/block/sda/device/model", "Fixture Disk    \n");
        dir.File("sys/block/sda/device/serial", "SDA-SERIAL-01\n");
        dir.File("sys/block/sda/sda2/partition", "2\n");
        dir.File("sys/block/vda/serial", "VIRT1234SERIAL\n");
        dir.File("sys/block/vda/vda1/partition", "1\n");
        dir.Folder("sys/dev/block");
        // The link names are the device numbers in mountinfo, which is how a mount leads to its
        // partition: 8:2 points to sda2, whose partition file holds 2. The dev/block folder must
        // exist first, because creating a symlink does not create its parent.
        fs::create_directory_symlink(sys / "block/sda/sda2", sys / "dev/block/8:2");
        fs::create_directory_symlink(sys / "block/vda/vda1", sys / "dev/block/253:1");
        dir.File("mountinfo", "21 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
                              "22 21 253:1 / /data rw - ext4 /dev/vda1 rw\n");
        SetMountTableForTesting(dir.path("mountinfo").string(), sys.string());
    }
    void TearDown() override
    {
        // The hook holds this and appends to sent, so it has to be removed before the fixture is
        // destroyed.
        SetAtaCommandHookForTesting(nullptr);
        SetMountTableForTesting("", "");
    }

    // The disk answers IDENTIFY with id and, when smart is set, the SMART
    // reads with revision bytes 0x10 (attributes) and 0x20 (thresholds).
    void answer(std::vector<BYTE> id, bool smart)
    {
        // The hook is called after answer() has returned, so id and smart are captured by value.
        SetAtaCommandHookForTesting([=, this](const std::string& disk, const IDEREGS& r)
                                        -> std::optional<std::vector<BYTE>> {
            // Recorded before the disk name is looked at, so refused commands and commands for
            // other disks are kept too. An empty sent therefore proves that no command was issued
            // at all.
            sent.push_back(r);
            if (disk != "sda")
                return std::nullopt;
            if (r.bCommandReg == ID_CMD)
                return id;
            if (!smart)
                return std::nullopt;
            std::vector<BYTE> data(512);
            // The first byte of the block carries the revision. Another feature code still gets a
            // full block, with revision 0, and not a refusal.
            data[0] = r.bFeaturesReg == READ_ATTRIBUTES ? 0x10 : r.bFeaturesReg == READ_THRESHOLDS ? 0x20 : 0;
            return data;
        });
    }

    testsupport::TempFolder dir;
    std::vector<IDEREGS> sent;
};

TEST_F(ATADeviceTest, IdentifyAndSmartFillTheFields)
{
    // Validity 0x0003 sets both low bits of word 53, so the geometry words and the transfer mode
    // words are expected to be taken over.
    answer(identifyData(0x0003, 1953525168u), true);
    TKRUATADevice device(u'C');
    ASSERT_TRUE(device.GetInitialized());
    EXPECT_EQ(device.GetSerialNumber(), u"WD-WX41A12345");
    EXPECT_EQ(device.GetModelNumber(), u"WDC WD10EZEX-08WN4A0");
    EXPECT_EQ(device.GetFirmwareRevisionNo(), u"01.01A01");
    EXPECT_EQ(device.TotalSectors, 1953525168u);
    // At 512 bytes each, 2097152 sectors make one GiB; 1953525168 sectors are 931.5 of them, and
    // the fraction is dropped.
    EXPECT_EQ(device.GetCapacity(), 931);
    EXPECT_EQ(device.Cylinders, 16383u);
    EXPECT_EQ(device.Heads, 16u);
    EXPECT_EQ(device.SectorsPerTrack, 63u);
    // Word 80 holds 0x01F0, but the field is one byte wide and keeps the low half. CommandSets
    // likewise keeps 0x6B of 0x746B, while SingleWordDMAActive takes the high byte of 0x0407.
    EXPECT_EQ(device.MajorVersion, 0xF0);
    EXPECT_EQ(device.MinorVersion, 0x1F);
    EXPECT_EQ(device.VendorSpecific, 0x55);
    EXPECT_EQ(device.CommandSets, 0x6B);
    EXPECT_EQ(device.SingleWordDMAActive, 0x04);
    EXPECT_EQ(device.MultiWordDMA, 0x0407);
    EXPECT_EQ(device.PIOModes, 0x03);
    // 383 does not fit a byte: 383 - 256 leaves 127.
    EXPECT_EQ(device.MinPIOCycle, BYTE(383));
    EXPECT_EQ(device.SMARTAttributesRevision, 0x10);
    EXPECT_EQ(device.SMARTThresholdsRevision, 0x20);
    // Disk 0 is the master device; SMART goes through its cylinder signature.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].bCommandReg, ID_CMD);
    EXPECT_EQ(sent[0].bDriveHeadReg, 0xA0);
    EXPECT_EQ(sent.back().bCylLowReg, SMART_CYL_LOW);
    EXPECT_EQ(sent.back().bCylHighReg, SMART_CYL_HI);
}

TEST_F(ATADeviceTest, WordFiftyThreeGuardsGeometryAndTransferModes)
{
    // With word 53 at zero the geometry and mode words are still filled in the answer, so the
    // zeros expected below show that they were ignored. The sector count is the largest 32-bit
    // value, just short of 2048 GiB, hence 2047. The lower-case letter must find the same drive.
    answer(identifyData(0x0000, 0xFFFFFFFFu), true);
    TKRUATADevice device(u'c');
    ASSERT_TRUE(device.GetInitialized());
    EXPECT_EQ(device.GetCapacity(), 2047);
    EXPECT_EQ(device.Cylinders, 0u);
    EXPECT_EQ(device.Heads, 0u);
    EXPECT_EQ(device.CommandSets, 0);
    EXPECT_EQ(device.MultiWordDMA, 0);
    EXPECT_EQ(device.MajorVersion, 0xF0); // not guarded
}

TEST_F(ATADeviceTest, RefusedSmartFallsBackToTheStorageQuery)
{
    answer(identifyData(0x0003, 1000), false);
    TKRUATADevice device(u'C');
    ASSERT_TRUE(device.GetInitialized());
    // The serial now comes from the sysfs file instead of the IDENTIFY block, and the model loses
    // the blanks and line end that its file carries.
    EXPECT_EQ(device.GetSerialNumber(), u"SDA-SERIAL-01");
    EXPECT_EQ(device.GetModelNumber(), u"Fixture Disk");
    // The query left behind what IDENTIFY had filled before SMART failed.
    EXPECT_EQ(device.TotalSectors, 1000u);
}

TEST_F(ATADeviceTest, VirtioDiskAnswersOnlyTheStorageQuery)
{
    answer(identifyData(0x0003, 1000), true);
    TKRUATADevice device(u'D');
    ASSERT_TRUE(device.GetInitialized());
    EXPECT_EQ(device.GetSerialNumber(), u"VIRT1234SERIAL");
    // The fixture gives vda a serial file but no model file, so the model stays empty while the
    // device still counts as initialised.
    EXPECT_EQ(device.GetModelNumber(), u"");
    EXPECT_EQ(device.GetFirmwareRevisionNo(), u"");
    EXPECT_TRUE(sent.empty()); // no ATA command reached a virtio disk
}

TEST_F(ATADeviceTest, UnusedLetterLeavesTheObjectEmpty)
{
    // Two mounts exist, for C: and D:, so Q has no volume behind it. Construction must not throw;
    // the caller learns of it from GetInitialized().
    TKRUATADevice device(u'Q');
    EXPECT_FALSE(device.GetInitialized());
    EXPECT_EQ(device.GetSerialNumber(), u"");
    EXPECT_EQ(device.GetModelNumber(), u"");
}

TEST_F(ATADeviceTest, ResetForgetsThePreviousDisk)
{
    answer(identifyData(0x0003, 1000), true);
    TKRUATADevice device(u'C');
    ASSERT_TRUE(device.GetInitialized());
    // Resetting to an invalid handle has to clear the numbers as well as the texts, or values of
    // the old disk would pass for those of the next one.
    device.Reset(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(device.GetInitialized());
    EXPECT_EQ(device.SMARTAttributesRevision, 0);
    EXPECT_EQ(device.TotalSectors, 0u);
    EXPECT_EQ(device.GetSerialNumber(), u"");
}

TEST(ATADeviceDevicePaths, WholeDisksAndPartitionsAreNumbered)
{
    testsupport::TempFolder dir;
    dir.Folder("sys/block/nvme0n1/device");
    dir.File("sys/block/nvme0n1/nvme0n1p3/partition", "3\n");
    dir.Folder("sys/dev/block");
    fs::create_directory_symlink(dir.path("sys/block/nvme0n1/nvme0n1p3"), dir.path("sys/dev/block/259:3"));
    dir.File("mountinfo", "21 0 259:3 / / rw - ext4 /dev/nvme0n1p3 rw\n");
    SetMountTableForTesting(dir.path("mountinfo").string(), dir.path("sys").string());

    // Access 0 is enough for the device number query, but not for the SMART request further down,
    // which is refused for that reason.
    HANDLE volume = CreateFileW(u"\\\\.\\C:", 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(volume, INVALID_HANDLE_VALUE);
    STORAGE_DEVICE_NUMBER number{};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                                &returned, nullptr));
    // The tree holds a single disk, so it gets number 0; the 3 is read from the partition file
    // behind link 259:3.
    EXPECT_EQ(number.DeviceNumber, 0u);
    EXPECT_EQ(number.PartitionNumber, 3u);
    // SMART needs read and write access; with it, an NVMe disk still says no.
    BYTE out[600];
    SENDCMDINPARAMS in{};
    in.irDriveRegs.bCommandReg = ID_CMD;
    EXPECT_FALSE(DeviceIoControl(volume, SMART_RCV_DRIVE_DATA, &in, 33, out, sizeof out, &returned, nullptr));
    // The error code is read straight after the failed call, since a later call may overwrite it.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(volume);
    volume = CreateFileW(u"\\\\.\\C:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Without the rights to open the volume for writing, this half of the check is left out and
    // the test still passes.
    if (volume != INVALID_HANDLE_VALUE) { // root
        EXPECT_FALSE(DeviceIoControl(volume, SMART_RCV_DRIVE_DATA, &in, 33, out, sizeof out, &returned, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
        CloseHandle(volume);
    }
    // Disks count from 0, so with one disk in the tree PhysicalDrive1 does not exist.
    EXPECT_EQ(CreateFileW(u"\\\\.\\PhysicalDrive1", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    SetMountTableForTesting("", "");
}

TEST(ATADeviceFlipAndCode, DecodesStorageTexts)
{
    // "3231" is the hex form of the characters '2' and '1', giving "21", or "12" when swapped. The
    // literal with \x01 is written in two pieces because a hex escape would otherwise swallow the
    // digits 42.
    const struct {
        const char* text;
        int flip;
        const char* expected;
    } cases[] = {
        {"3231", 1, "12"},                  // hex pairs, then swapped
        {"3231", 0, "21"},
        {"ABC", 1, "BA"},                   // odd length: the last one drops
        {"  WD-123  ", 0, "WD-123"},        // no hex: copied, then trimmed
        {"2020414220", 0, "AB"},            // blanks from hex, trimmed
        {"3 41", 0, "0A"},                  // a blank inside reads as '0'
        {"41\x01" "42", 0, ""},             // neither hex nor printable
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        // The leading '#' moves the text to offset 1, the position passed below, so a decoder that
        // ignored the offset would fail.
        std::string data = std::string("#") + c.text;
        char buf[TKRUATADevice::kCodedTextSize];
        // Filling the buffer with 'x' makes a missing terminator show up in the comparison.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_STREQ(TKRUATADevice::flipAndCodeBytes(data.c_str(), 1, c.flip, buf), c.expected) << c.text;
    }
    char buf[TKRUATADevice::kCodedTextSize];
    // Offset 0 stands for no text at all and gives an empty result, although the data is valid
    // hex.
    EXPECT_STREQ(TKRUATADevice::flipAndCodeBytes("3231", 0, 0, buf), "");
    // A text longer than the work buffer is cut, not overrun.
    const std::string longText = "#" + std::string(5000, 'Z');
    EXPECT_EQ(std::strlen(TKRUATADevice::flipAndCodeBytes(longText.c_str(), 1, 0, buf)),
              size_t(TKRUATADevice::kCodedTextSize - 1));
}

} // namespace
