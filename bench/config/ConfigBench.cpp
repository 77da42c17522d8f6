// A configuration of 50 sections of 20 string values each, exported to an
// INI file. The INI store writes each changed value to the file at once,
// waits for the disk once at the end of the export, and leaves a value
// written back unchanged alone:
// - Ratio_ReExportUnchanged: a re-export that changes nothing against the
//   same re-export to the registry store, which also skips unchanged values;
// - Ratio_FirstExport: an export into a new file against writing its final
//   text once, durably, with the same atomic writer.
// Each ratio times the two in turn in every iteration.
#include "InTurn.h"

#include "config/kruManagedConfig.h"
#include "rtl/AtomicFile.h"
#include "rtl/SysUtils.h"
#include "testsupport/RegistrySandbox.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using namespace Nkruaf;
using rtl::UnicodeString;

constexpr int Sections = 50;
constexpr int ItemsPerSection = 20;

struct Setup {
    testsupport::RegistrySandbox registry;
    testsupport::TempFolder folder{"config-bench"};
    TKRUManagedConfig config;
    UnicodeString ini = UnicodeString(folder.Wide(u"settings.ini").c_str());
    UnicodeString fresh = UnicodeString(folder.Wide(u"fresh.ini").c_str());
    UnicodeString peer = UnicodeString(folder.Wide(u"peer.ini").c_str());
    std::string text; // the exported file's bytes

    Setup()
    {
        for (int s = 0; s < Sections; ++s) {
            const UnicodeString name = u"Section" + rtl::IntToStr(s);
            auto section = config.AddSection(name, u"");
            for (int i = 0; i < ItemsPerSection; ++i) {
                const UnicodeString key = u"Item" + rtl::IntToStr(i);
                section->DefineItem(name + u"." + key, key,
                                    new TKRUConfigString(name, key, u"value " + rtl::IntToStr(s * 100 + i), u""));
            }
        }
        config.SaveToIniFile(ini);
        config.SaveToRegistry(u"Software\\ConfigBench");
        std::ifstream in(folder.path("settings.ini"), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        if (text.empty())
            std::abort();
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

int reExportIni()
{
    setup().config.SaveToIniFile(setup().ini);
    return 0;
}

int reExportRegistry()
{
    setup().config.SaveToRegistry(u"Software\\ConfigBench");
    return 0;
}

int firstExportIni()
{
    std::filesystem::remove(setup().fresh.ToUtf8());
    setup().config.SaveToIniFile(setup().fresh);
    return 0;
}

int writeTextOnce()
{
    if (!rtl::WriteFileAtomically(setup().peer, setup().text))
        std::abort();
    return 0;
}

void Ratio_ReExportUnchanged(benchmark::State& state)
{
    setup();
    const auto [ini, registry] = bench::TimeInTurn(state, reExportIni, reExportRegistry);
    state.counters["ini_x_registry"] = ini / registry;
}

void Ratio_FirstExport(benchmark::State& state)
{
    setup();
    const auto [ini, once] = bench::TimeInTurn(state, firstExportIni, writeTextOnce);
    state.counters["ini_x_one_write"] = ini / once;
}

BENCHMARK(Ratio_ReExportUnchanged)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Ratio_FirstExport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
