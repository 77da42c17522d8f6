// Feeds arbitrary bytes to the INI-file store as a file: imported into a
// nested configuration with an item of every type, exported into the same
// file and imported again. Nothing may crash or hang, and the integer,
// boolean and string items must read back what the first import gave.
#include "config/kruIniFileConfig.h"
#include "config/kruManagedConfig.h"
#include "rtl/SysUtils.h"
#include "testsupport/TempFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace Nkruaf;

void define(TKRUConfigSection& section)
{
    const rtl::UnicodeString name = section.GetName();
    section.DefineItem(name + u"Int", u"Int", new TKRUConfigInt(name, u"Int", 1, u""));
    section.DefineItem(name + u"Double", u"Double", new TKRUConfigDouble(name, u"Double", 0.5, u""));
    section.DefineItem(name + u"When", u"When", new TKRUConfigDateTime(name, u"When", rtl::TDateTime(2.0), u""));
    section.DefineItem(name + u"Bool", u"Bool", new TKRUConfigBool(name, u"Bool", true, u""));
    section.DefineItem(name + u"Text", u"Text", new TKRUConfigString(name, u"Text", u" x ", u""));
    section.DefineItem(name + u"List", u"List", new TKRUConfigStringList(name, u"List", TKRUStringList(), u""));
}

void expectSame(const TKRUManagedConfig& a, const TKRUManagedConfig& b, const rtl::UnicodeString& section)
{
    if (a.GetValue<int>(section + u"Int") != b.GetValue<int>(section + u"Int") ||
        a.GetValue<bool>(section + u"Bool") != b.GetValue<bool>(section + u"Bool") ||
        a.GetValue<rtl::UnicodeString>(section + u"Text") != b.GetValue<rtl::UnicodeString>(section + u"Text"))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Every write of the INI class is synced to disk: memory is far faster.
    static testsupport::TempFolder folder("configfuzz", std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "");
    const auto path = folder.path("fuzz.ini");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const rtl::UnicodeString file(folder.Wide("fuzz.ini"));

    TKRUManagedConfig config;
    auto net = config.AddSection(u"Net", u"");
    define(*net.Get());
    define(*net->AddChildSection(u"Proxy", u"").Get());
    try {
        // Read, then written straight back into the same file.
        const TKRUConfigIniFileExport exporter(file);
        TKRUConfigIniFileImport(file).Import(&config, &exporter);
        TKRUManagedConfig first;
        first.Assign(config);
        TKRUConfigIniFileImport(file).Import(&config, nullptr);
        expectSame(first, config, u"Net");
        expectSame(first, config, u"Proxy");
    } catch (const rtl::Exception&) {
    }
    return 0;
}
