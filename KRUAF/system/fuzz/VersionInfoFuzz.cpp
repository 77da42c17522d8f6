// Any bytes as a file whose version resource TKRUFileVersionInfo reads: it
// must raise or answer, never crash or hang, and whatever it read must be
// asked for without harm.
#include "foundation/kruCoreExceptions.h"
#include "system/Kruversioninfo.h"
#include "win32/ThreadIds.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path()
        / ("ringsift-version-fuzz-" + std::to_string(win32::GetCurrentProcessId()) + ".dll");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    try {
        Nkruaf::TKRUFileVersionInfo info(rtl::WideString(path.string()), nullptr);
        for (int i = 0; i < 12; ++i)
            (void)info.GetDefaultKeyValue(i);
        (void)info.GetLanguageName();
        (void)info.GetKeyValue(u"FileVersion");
    } catch (const Nkruaf::EKRUException&) {
    }
    return 0;
}
