// Reading the text of a hive whose one key holds 10k, 20k, 40k and 80k
// values. Reading should cost the same per value whatever the size:
// Ratio_HiveLoadPerValue reads the smallest and the largest in turn in each
// iteration and reports the largest's time per value as a multiple of the
// smallest's.
#include "InTurn.h"

#include "win32/Registry.h"
#include "win32/RegistryHive.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace win32;

// Names of mixed case, as settings written by hand have them.
std::string HiveText(size_t values)
{
    registry::Key root;
    registry::Key& key = root.subKey(u"Software").subKey(u"Ringsift");
    for (size_t i = 0; i < values; ++i) {
        std::string name = "Setting" + std::to_string(i);
        std::u16string wide(name.begin(), name.end());
        DWORD number = DWORD(i);
        key.setValue(wide, REG_DWORD,
                     std::vector<BYTE>(reinterpret_cast<BYTE*>(&number), reinterpret_cast<BYTE*>(&number) + 4));
    }
    return registry::WriteHive(root);
}

size_t Load(const std::string& text)
{
    registry::Key root;
    if (registry::ReadHive(text, root))
        return 0;
    return root.findSubKey(u"SOFTWARE")->findSubKey(u"ringsift")->values().size();
}

void BM_HiveLoad(benchmark::State& state)
{
    const auto values = size_t(state.range(0));
    const std::string text = HiveText(values);
    for (auto _ : state)
        benchmark::DoNotOptimize(Load(text));
    state.SetItemsProcessed(int64_t(state.iterations() * values));
}
BENCHMARK(BM_HiveLoad)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Arg(80'000)->Unit(benchmark::kMillisecond);

void Ratio_HiveLoadPerValue(benchmark::State& state)
{
    const std::string small = HiveText(10'000);
    const std::string large = HiveText(80'000);
    auto [smallSeconds, largeSeconds] =
        bench::TimeInTurn(state, [&] { return Load(small); }, [&] { return Load(large); });
    state.counters["x_per_value_80k_vs_10k"] = (largeSeconds / 80'000) / (smallSeconds / 10'000);
}
BENCHMARK(Ratio_HiveLoadPerValue)->Unit(benchmark::kMillisecond);

} // namespace
