// Any bytes as an INI file. Nothing may crash or hang; saved and read
// again, the file gives the same sections and values, and a second save
// writes the same bytes.
#include "rtl/IniFiles.h"
#include "rtl/StringList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace rtl;
namespace fs = std::filesystem;

namespace {

// Every section with its name=value lines, as a reader sees them.
std::vector<UnicodeString> valuesOf(TMemIniFile& ini)
{
    std::vector<UnicodeString> values;
    TStringList sections, lines;
    ini.ReadSections(&sections);
    for (int i = 0; i < sections.Count(); ++i) {
        values.push_back(u"[" + sections[i] + u"]");
        ini.ReadSectionValues(sections[i], &lines);
        for (int j = 0; j < lines.Count(); ++j)
            values.push_back(lines[j]);
    }
    return values;
}

std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct IniFolder {
    IniFolder()
    {
        path = fs::temp_directory_path() / ("ini-fuzz-" + std::to_string(std::random_device()()));
        fs::create_directory(path);
    }
    ~IniFolder() { fs::remove_all(path); }
    fs::path path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const IniFolder folder;
    const fs::path file = folder.path / "fuzz.ini";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   std::streamsize(size));
    const UnicodeString name(file.u16string());

    std::vector<UnicodeString> before;
    {
        TMemIniFile ini(name);
        before = valuesOf(ini);
        ini.UpdateFile();
    }
    const std::string saved = bytesOf(file);
    TMemIniFile again(name);
    if (valuesOf(again) != before)
        std::abort();
    again.UpdateFile();
    if (bytesOf(file) != saved)
        std::abort();
    return 0;
}
