/*
 * Checks how mounts are presented as Windows drives: their list, letters, types and device names.
 * The fixture writes a mount table and a small sysfs tree to a temporary folder and points the
 * code there until TearDown. Letters follow the order of the list from C upwards, so adding or
 * moving a mount changes what several tests expect. The last test uses the machine's own root
 * volume instead.
 */
#include "win32/Drives.h"

#include "win32/Errors.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace win32;
namespace fs = std::filesystem;

namespace {

// A fake /proc/self/mountinfo and /sys with one mount of every kind.
class DrivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory names are device numbers, matching the third field of a mountinfo line.
        fs::create_directories(dir / "sys/dev/block/8:32");
        fs::create_directories(dir / "sys/dev/block/8:33");
        std::ofstream(dir / "sys/dev/block/8:32/removable") << "1\n"; // disk sdc
        // Partition 8:33 sits below its disk in sysfs; model that with a link.
        fs::remove_all(dir / "sys/dev/block/8:33");
        fs::create_directories(dir / "sys/block/sdc/sdc1");
        std::ofstream(dir / "sys/block/sdc/removable") << "1\n";
        // The directory made above had to go first, as a link cannot replace it. The partition has
        // no removable file of its own; the flag is found only one level above the link's target,
        // at the disk.
        fs::create_directory_symlink(dir / "sys/block/sdc/sdc1", dir / "sys/dev/block/8:33");
        // The root stands after /home so that listing it first takes real work. The mounts at
        // /proc, /dev/shm and /sys/fs/cgroup must be left out, and \040 is the octal escape for a
        // space. The stream is a temporary, so the file is written and closed at the end of this
        // statement, before it is used.
        std::ofstream(dir / "mountinfo")
            << "20 1 0:20 / /proc rw - proc proc rw\n"
               "22 1 253:2 / /home rw,relatime shared:2 - ext4 /dev/vda2 rw\n"
               "21 0 0:30 / / rw shared:1 - overlay overlay rw,lowerdir=x\n"
               "23 21 0:22 / /dev/shm rw - tmpfs tmpfs rw\n"
               "24 21 0:40 / /mnt/ram rw - tmpfs tmpfs rw\n"
               "25 21 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
               "26 21 8:33 / /mnt/stick rw - ext4 /dev/sdc1 rw\n"
               "27 21 0:50 / /mnt/share rw - cifs //server/share rw\n"
               "28 21 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro\n"
               "29 21 253:3 / /mnt/with\\040space rw - ext4 /dev/vda3 rw\n"
               "30 21 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
               "31 21 8:49 / /run/media/user/DISK rw - exfat /dev/sdd1 rw\n"
               "32 21 0:60 / /mnt/nfs rw - nfs4 server:/export rw\n";
        SetMountTableForTesting((dir / "mountinfo").string(), (dir / "sys").string());
    }
    void TearDown() override
    {
        SetMountTableForTesting("", "");
    }

    static std::vector<std::u16string> driveStrings()
    {
        WCHAR buffer[1024];
        DWORD n = GetLogicalDriveStringsW(1024, buffer);
        std::vector<std::u16string> out;
        // The strings lie one after another, each with its NUL, so a step is the last length plus
        // 1. The count n leaves out the extra NUL that ends the list.
        for (const WCHAR* p = buffer; p < buffer + n; p += out.back().size() + 1)
            out.emplace_back(p);
        return out;
    }

    testsupport::TempFolder folder{"drives-test"};
    // Must stay below folder: members are initialized in the order of their declaration.
    const fs::path dir = folder.path();
};

} // namespace

TEST_F(DrivesTest, ListsMountPointsRootFirst)
{
    // The root moves to the front, and the rest keep the order of the table, each with a final
    // slash.
    const std::vector<std::u16string> expected = {u"/", u"/home/", u"/mnt/ram/", u"/media/usb/", u"/mnt/stick/",
                                                  u"/mnt/share/", u"/mnt/cd/", u"/mnt/with space/",
                                                  u"/run/media/user/DISK/", u"/mnt/nfs/"};
    EXPECT_EQ(driveStrings(), expected);
    // Bit 0 is A, so ten set bits shifted by two cover C to L.
    EXPECT_EQ(GetLogicalDrives(), DWORD(0x3FF) << 2); // ten drives, C upwards
}

TEST_F(DrivesTest, DriveTypes)
{
    struct Case { const char16_t* root; UINT type; };
    // By list order C: is the root, D: is /home and E: is /mnt/ram. A path counts only if it is a
    // mount point itself, with or without its final slash, so /home/user/ has no root. The fake
    // sysfs has no entry for 8:17 and 8:49, so /media/usb and the DISK mount must be known as
    // removable by other means.
    const Case cases[] = {
        {u"/", DRIVE_FIXED},          {u"C:", DRIVE_FIXED},        {u"c:\\", DRIVE_FIXED},
        {u"/home/", DRIVE_FIXED},     {u"/home", DRIVE_FIXED},     {u"/mnt/ram/", DRIVE_RAMDISK},
        {u"/media/usb/", DRIVE_REMOVABLE}, {u"/mnt/stick/", DRIVE_REMOVABLE},
        {u"/mnt/share/", DRIVE_REMOTE}, {u"/mnt/nfs/", DRIVE_REMOTE}, {u"/mnt/cd/", DRIVE_CDROM},
        {u"/run/media/user/DISK/", DRIVE_REMOVABLE}, {u"/mnt/with space/", DRIVE_FIXED},
        {u"E:", DRIVE_RAMDISK},       {u"/proc/", DRIVE_NO_ROOT_DIR}, {u"/dev/shm/", DRIVE_NO_ROOT_DIR},
        {u"/home/user/", DRIVE_NO_ROOT_DIR}, {u"Z:", DRIVE_NO_ROOT_DIR}, {u"A:", DRIVE_NO_ROOT_DIR},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDriveTypeW(c.root), c.type) << std::string(c.root, c.root + std::char_traits<char16_t>::length(c.root));
}

TEST_F(DrivesTest, DeviceNamesAndBufferSizes)
{
    WCHAR buffer[64];
    ASSERT_EQ(QueryDosDeviceW(u"D:", buffer, 64), 11u); // "/dev/vda2", NUL, NUL
    EXPECT_EQ(std::u16string(buffer), u"/dev/vda2");
    // A mount path is accepted as well as a letter.
    ASSERT_GT(QueryDosDeviceW(u"/mnt/share/", buffer, 64), 0u);
    EXPECT_EQ(std::u16string(buffer), u"//server/share");
    EXPECT_EQ(QueryDosDeviceW(u"D:", buffer, 5), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The ten drives end at L, so Y: does not exist.
    EXPECT_EQ(QueryDosDeviceW(u"Y:", buffer, 64), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    WCHAR small[4];
    // When the buffer is too small the result is the size needed, with the final NUL; on success
    // it is the length without it, hence one less below.
    DWORD needed = GetLogicalDriveStringsW(4, small);
    EXPECT_GT(needed, 4u);
    std::vector<WCHAR> big(needed);
    EXPECT_EQ(GetLogicalDriveStringsW(needed, big.data()), needed - 1);
}

TEST(Drives, RealVolumeInformation)
{
    WCHAR fsName[64];
    DWORD serial = 0, maxComponent = 0, flags = 0;
    // The values depend on the machine, so only their presence is checked. Null pointers stand for
    // details not asked for.
    ASSERT_TRUE(GetVolumeInformationW(u"/", nullptr, 0, &serial, &maxComponent, &flags, fsName, 64));
    EXPECT_GT(maxComponent, 0u);
    EXPECT_NE(std::u16string(fsName), u"");
    EXPECT_FALSE(GetVolumeInformationW(u"/no/such/mount/", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
}
