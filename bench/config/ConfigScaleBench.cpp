// Saving and loading one section of many values, to an XML INI file and to
// an INI file, at 1,000 and at 10,000 values. Each store should cost about
// the same per value at either size: the counter "per_value_x" is the time
// per value at 10,000 divided by the time per value at 1,000 (1 is linear;
// a lookup or rewrite per value that grows with the section shows as about
// 10). The INI store still writes each value to its file at once.
#include "InTurn.h"

#include "com/ComBase.h"
#include "config/kruManagedConfig.h"
#include "rtl/SysUtils.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace Nkruaf;
using rtl::UnicodeString;

constexpr int Small = 1000;
constexpr int Large = 10000;

// One section "Values" of count string items, and a file for each store.
struct Sized {
    TKRUManagedConfig config;
    UnicodeString xml;
    UnicodeString ini;

    Sized(const testsupport::TempFolder& folder, int count)
        : xml(folder.Wide("values-" + std::to_string(count) + ".xml").c_str()),
          ini(folder.Wide("values-" + std::to_string(count) + ".ini").c_str())
    {
        auto section = config.AddSection(u"Values", u"");
        for (int i = 0; i < count; ++i) {
            const UnicodeString key = u"Item" + rtl::IntToStr(i);
            section->DefineItem(u"Values." + key, key,
                                new TKRUConfigString(u"Values", key, u"value " + rtl::IntToStr(i), u""));
        }
    }
};

struct Setup {
    Setup()
    {
        if (!win32::SUCCEEDED(com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED)))
            std::abort();
    }
    testsupport::TempFolder folder{"config-scale-bench"};
    Sized small{folder, Small};
    Sized large{folder, Large};
};

Setup& setup()
{
    static Setup s;
    return s;
}

// A save into a new file, so that every value is written.
template <UnicodeString Sized::*File, void (TKRUManagedConfig::*Save)(const UnicodeString&) const>
int saveFresh(Sized& sized)
{
    std::filesystem::remove((sized.*File).ToUtf8());
    (sized.config.*Save)(sized.*File);
    return 0;
}

template <UnicodeString Sized::*File, void (TKRUManagedConfig::*Load)(const UnicodeString&)>
int load(Sized& sized)
{
    (sized.config.*Load)(sized.*File);
    return 0;
}

// Times run at both sizes in turn and reports the per-value ratio.
template <typename Run>
void perValueRatio(benchmark::State& state, Run run)
{
    Setup& s = setup();
    const auto [small, large] = bench::TimeInTurn(state, [&] { return run(s.small); }, [&] { return run(s.large); });
    state.counters["per_value_x"] = (large / Large) / (small / Small);
    state.counters["us_per_value_10k"] = large / state.iterations() / Large * 1e6;
}

void Ratio_XmlSave(benchmark::State& state)
{
    perValueRatio(state, saveFresh<&Sized::xml, &TKRUManagedConfig::SaveToXML>);
}

void Ratio_XmlLoad(benchmark::State& state)
{
    setup().small.config.SaveToXML(setup().small.xml);
    setup().large.config.SaveToXML(setup().large.xml);
    perValueRatio(state, load<&Sized::xml, &TKRUManagedConfig::LoadFromXML>);
}

void Ratio_IniSave(benchmark::State& state)
{
    perValueRatio(state, saveFresh<&Sized::ini, &TKRUManagedConfig::SaveToIniFile>);
}

void Ratio_IniLoad(benchmark::State& state)
{
    setup().small.config.SaveToIniFile(setup().small.ini);
    setup().large.config.SaveToIniFile(setup().large.ini);
    perValueRatio(state, load<&Sized::ini, &TKRUManagedConfig::LoadFromIniFile>);
}

BENCHMARK(Ratio_XmlSave)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Ratio_XmlLoad)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Ratio_IniSave)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Ratio_IniLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
