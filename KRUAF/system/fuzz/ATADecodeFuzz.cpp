// Any bytes as a disk's IDENTIFY answer and as texts of a storage
// descriptor: the ATA device must fill its fixed-width fields without
// overrunning them, and the text decoder must stay within its buffer.
#include "system/Kruatadevice.h"
#include "win32/Drives.h"
#include "win32/StorageDevice.h"
#include "win32/ThreadIds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Drive C: on partition 1 of the SATA disk sda.
void makeDisk()
{
    const fs::path root =
        fs::temp_directory_path() / ("ringsift-ata-fuzz-" + std::to_string(win32::GetCurrentProcessId()));
    fs::create_directories(root / "sys/block/sda/device");
    fs::create_directories(root / "sys/block/sda/sda1");
    fs::create_directories(root / "sys/dev/block");
    std::ofstream(root / "sys/block/sda/sda1/partition") << "1\n";
    std::error_code ec;
    fs::create_directory_symlink(root / "sys/block/sda/sda1", root / "sys/dev/block/8:1", ec);
    std::ofstream(root / "mountinfo") << "21 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    win32::SetMountTableForTesting((root / "mountinfo").string(), (root / "sys").string());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (makeDisk(), true);
    (void)ready;
    const std::size_t head = std::min<std::size_t>(size, 512);
    std::vector<win32::BYTE> identify(data, data + head);
    identify.resize(512);
    win32::SetAtaCommandHookForTesting(
        [&](const std::string&, const win32::IDEREGS&) -> std::optional<std::vector<win32::BYTE>> { return identify; });
    Nkruaf::TKRUATADevice device(u'C');
    if (std::strlen(device.SerialNumber) > 20 || std::strlen(device.ModelNumber) > 40
        || std::strlen(device.FirmwareRevision) > 8)
        std::abort();
    (void)device.GetSerialNumber();
    (void)device.GetCapacity();

    // The rest, NUL-ended, as the descriptor the texts are decoded from.
    std::string text(reinterpret_cast<const char*>(data) + head, size - head);
    text.insert(text.begin(), '#');
    char buffer[Nkruaf::TKRUATADevice::kCodedTextSize];
    for (int flip : {0, 1})
        if (std::strlen(Nkruaf::TKRUATADevice::flipAndCodeBytes(text.c_str(), 1, flip, buffer))
            >= sizeof buffer)
            std::abort();
    return 0;
}
