// Feeds arbitrary bytes as an INI file to SpaceINISections with the spacings
// the INI export uses and a wide one: it must not crash or hang, and every
// line that is not blank must come back, in its order; a file it refuses
// (one holding a NUL) must stay as it was.
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "system/Kruvclutils.h"
#include "win32/ThreadIds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<rtl::UnicodeString> textLines(const rtl::UnicodeString& fileName)
{
    rtl::TStringList lines;
    lines.LoadFromFile(fileName);
    std::vector<rtl::UnicodeString> kept;
    for (int i = 0; i < lines.Count(); ++i)
        if (!lines[i].Trim().IsEmpty())
            kept.push_back(lines[i]);
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ringsift-ini-fuzz-" + std::to_string(win32::GetCurrentProcessId()) + ".ini");
    const rtl::UnicodeString fileName(path.string());
    const std::pair<int, int> spacings[] = {{1, 1}, {0, 3}};
    for (const auto& [minBlank, maxBlank] : spacings) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        }
        const std::vector<rtl::UnicodeString> before = textLines(fileName);
        if (!Nkruaf::SpaceINISections(fileName, minBlank, maxBlank)) {
            std::ifstream in(path, std::ios::binary);
            const std::string after{std::istreambuf_iterator<char>(in), {}};
            if (after != std::string(reinterpret_cast<const char*>(data), size))
                std::abort();
            continue;
        }
        if (textLines(fileName) != before)
            std::abort();
    }
    return 0;
}
