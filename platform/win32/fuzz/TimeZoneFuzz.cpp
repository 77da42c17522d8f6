// Any bytes as a POSIX TZ rule and as a tzdata (TZif) file whose footer
// holds the rule. Nothing may crash or hang, and a zone that is described
// has dates Windows can hold.
#include "win32/Environment.h"
#include "win32/TimeZone.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

using namespace win32;

namespace {

// $TZDIR, a folder of our own holding the one zone file.
struct ZoneFolder {
    ZoneFolder()
    {
        path = std::filesystem::temp_directory_path() / ("tz-fuzz-" + std::to_string(std::random_device()()));
        std::filesystem::create_directory(path);
        SetEnvironmentVariableW(u"TZDIR", path.u16string().c_str());
    }
    ~ZoneFolder() { std::filesystem::remove_all(path); }

    void write(std::string_view bytes) const
    {
        std::ofstream(path / "Fuzz", std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    }

    std::filesystem::path path;
};

bool sound(const SYSTEMTIME& date)
{
    if (date.wMonth == 0)
        return true;
    return date.wMonth <= 12 && date.wDay >= 1 && date.wDay <= 5 && date.wDayOfWeek <= 6 && date.wHour < 24
        && date.wMinute < 60 && date.wSecond < 60;
}

void describe(std::string_view zone)
{
    TIME_ZONE_INFORMATION info;
    if (TimeZoneInformationFor(zone, &info)
        && (!sound(info.StandardDate) || !sound(info.DaylightDate)
            || (info.StandardDate.wMonth == 0) != (info.DaylightDate.wMonth == 0)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ZoneFolder folder;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A rule or a name inside the zone folder; a path would name a file
    // anywhere (a device, a FIFO).
    if (!bytes.starts_with('/') && !bytes.starts_with(":/"))
        describe(bytes);
    // A version 2 file whose data the reader skips: the fuzzed part is the
    // footer line, then the whole file as it comes.
    std::string file("TZif2");
    file.append(39, '\0');
    file += '\n';
    file += bytes;
    file += '\n';
    folder.write(file);
    describe("Fuzz");
    folder.write(bytes);
    describe("Fuzz");
    return 0;
}
