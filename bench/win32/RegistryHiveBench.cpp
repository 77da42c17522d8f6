// Reading the text of a hive whose one key holds 10k, 20k, 40k and 80k
// values. Reading should cost the same per value whatever the size:
// Ratio_HiveLoadPerValue reads the smallest and the largest in turn in each
// iteration and reports the largest's time per value as a multiple of the
// smallest's.
//
// Saving 45 changed values into a hive of about 60 MB in one write batch, as
// the settings save at a close does: the hive is written and flushed once.
// Ratio_SaveToALargeHive times it against writing the hive's text once,
// durably, with the same atomic writer.
#include "InTurn.h"

#include "win32/AtomicFile.h"
#include "win32/Registry.h"
#include "win32/RegistryHive.h"
#include "testsupport/RegistrySandbox.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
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

constexpr int SavedValues = 45;

struct LargeHive {
    testsupport::RegistrySandbox registry;
    HKEY key = nullptr;
    std::string text; // the hive file's bytes
    int round = 0;

    LargeHive()
    {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr))
            std::abort();
        // Three binary values of 6.5 MB, written as about 20 MB of text each.
        const std::vector<BYTE> data(6'500'000, 0x5a);
        for (const char16_t* name : {u"Layout1", u"Layout2", u"Layout3"})
            if (RegSetValueExW(key, name, 0, REG_BINARY, data.data(), DWORD(data.size())))
                std::abort();
        save();
        std::ifstream in(registry.path() / "HKEY_CURRENT_USER.reg", std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~LargeHive() { RegCloseKey(key); }

    // The values of a settings save, each changed since the last.
    int save()
    {
        ++round;
        if (RegBeginHiveBatch(key))
            std::abort();
        for (int i = 0; i < SavedValues; ++i) {
            const DWORD value = DWORD(round * SavedValues + i);
            const std::u16string name = u"Value" + std::u16string(1, char16_t(u'A' + i % 26)) + char16_t(u'0' + i / 26);
            if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4))
                std::abort();
        }
        return RegEndHiveBatch(key);
    }
};

void Ratio_SaveToALargeHive(benchmark::State& state)
{
    static LargeHive hive;
    const std::u16string peer = hive.registry.path().u16string() + u"/peer.reg";
    auto writeOnce = [&] {
        // The hive as it stands, written whole and flushed.
        return WriteFileAtomically(peer.c_str(), hive.text);
    };
    auto [save, once] = bench::TimeInTurn(state, [&] { return hive.save(); }, writeOnce);
    state.counters["save_x_one_write"] = save / once;
    state.counters["save_seconds"] = save / double(state.iterations());
}
BENCHMARK(Ratio_SaveToALargeHive)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
