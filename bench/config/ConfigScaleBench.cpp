// Saving and loading many values, to an XML INI file and to an INI file:
// one section of 1,000 and of 10,000 values, and 300 and 3,000 sections of
// one value each. Each store should cost about the same per value, and per
// section, at either size: the counter "per_value_x" is the time per value
// at 10,000 divided by the time per value at 1,000, "per_section_x" the
// time per section at 3,000 divided by that at 300 (1 is linear; a lookup,
// parse or rewrite per value or section that grows with the file shows as
// about 10). The INI store still writes each value to its file at once.
// And erasing the sections of an XML INI file of 300 and of 3,000 sections,
// each erase followed by a lookup, and writing them again: "per_section_x"
// as above.
#include "InTurn.h"

#include "com/ComBase.h"
#include "config/kruManagedConfig.h"
#include "rtl/SysUtils.h"
#include "testsupport/TempFolder.h"
#include "xml/kruXMLIniFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace Nkruaf;
using rtl::UnicodeString;

constexpr int SmallSection = 1000;
constexpr int LargeSection = 10000;
constexpr int FewSections = 300;
constexpr int ManySections = 3000;

// A configuration of count string values, and a file for each store.
struct Sized {
    enum Layout { OneSection, SectionEach };

    TKRUManagedConfig config;
    UnicodeString xml;
    UnicodeString ini;
    int count;

    // OneSection: the section "Values" holds every value; SectionEach: the
    // value i alone in the section "Si".
    Sized(const testsupport::TempFolder& folder, Layout layout, int count)
        : xml(folder.Wide(name(layout, count) + ".xml").c_str()),
          ini(folder.Wide(name(layout, count) + ".ini").c_str()), count(count)
    {
        TKRUProtectedConfigSection values;
        if (layout == OneSection)
            values = config.AddSection(u"Values", u"");
        for (int i = 0; i < count; ++i) {
            const UnicodeString number = rtl::IntToStr(i);
            const UnicodeString section = layout == OneSection ? u"Values" : u"S" + number;
            const UnicodeString key = layout == OneSection ? u"Item" + number : u"Item";
            const TKRUProtectedConfigSection owner = layout == OneSection ? values : config.AddSection(section, u"");
            owner->DefineItem(section + u"." + key, key, new TKRUConfigString(section, key, u"value " + number, u""));
        }
    }

    static std::string name(Layout layout, int count)
    {
        return (layout == OneSection ? "values-" : "sections-") + std::to_string(count);
    }
};

// An XML INI file in memory of count sections "Si" holding one value each.
// A run erases every section, looking the next one up after each erase, and
// writes them back, so that the next run finds them again.
struct ErasedSections {
    TKRUXMLIniFile ini{UnicodeString(), u"Bench"};
    int count;

    explicit ErasedSections(int count) : count(count) { write(); }

    static UnicodeString section(int i) { return u"S" + rtl::IntToStr(i); }

    void write()
    {
        for (int i = 0; i < count; ++i)
            ini.WriteString(section(i), u"Item", u"value");
    }

    int run()
    {
        int found = 0;
        for (int i = 0; i < count; ++i) {
            ini.EraseSection(section(i));
            found += ini.SectionExists(section(i + 1));
        }
        write();
        return found;
    }
};

struct Setup {
    // First, for the XML stores made below.
    struct Apartment {
        Apartment()
        {
            if (!win32::SUCCEEDED(com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED)))
                std::abort();
        }
    } apartment;
    testsupport::TempFolder folder{"config-scale-bench"};
    Sized smallSection{folder, Sized::OneSection, SmallSection};
    Sized largeSection{folder, Sized::OneSection, LargeSection};
    Sized fewSections{folder, Sized::SectionEach, FewSections};
    Sized manySections{folder, Sized::SectionEach, ManySections};
    ErasedSections fewErased{FewSections};
    ErasedSections manyErased{ManySections};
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

template <UnicodeString Sized::*File, void (TKRUManagedConfig::*Save)(const UnicodeString&) const>
void saved(Sized& sized)
{
    (sized.config.*Save)(sized.*File);
}

// Times run at both sizes in turn and reports the ratio of the time per
// value (or section) at the large size to that at the small one.
template <typename Sizes, typename Run>
void perUnitRatio(benchmark::State& state, Sizes& small, Sizes& large, const char* unit, Run run)
{
    const auto [smallSeconds, largeSeconds] = bench::TimeInTurn(state, [&] { return run(small); },
                                                                [&] { return run(large); });
    const double largePerUnit = largeSeconds / large.count;
    state.counters[std::string("per_") + unit + "_x"] = largePerUnit / (smallSeconds / small.count);
    state.counters["us_per_" + std::string(unit) + "_" + std::to_string(large.count)] =
        largePerUnit / state.iterations() * 1e6;
}

template <typename Run>
void perValueRatio(benchmark::State& state, Run run)
{
    perUnitRatio(state, setup().smallSection, setup().largeSection, "value", run);
}

template <typename Run>
void perSectionRatio(benchmark::State& state, Run run)
{
    perUnitRatio(state, setup().fewSections, setup().manySections, "section", run);
}

constexpr auto XmlSave = saveFresh<&Sized::xml, &TKRUManagedConfig::SaveToXML>;
constexpr auto XmlLoad = load<&Sized::xml, &TKRUManagedConfig::LoadFromXML>;
constexpr auto XmlSaved = saved<&Sized::xml, &TKRUManagedConfig::SaveToXML>;
constexpr auto IniSave = saveFresh<&Sized::ini, &TKRUManagedConfig::SaveToIniFile>;
constexpr auto IniLoad = load<&Sized::ini, &TKRUManagedConfig::LoadFromIniFile>;
constexpr auto IniSaved = saved<&Sized::ini, &TKRUManagedConfig::SaveToIniFile>;

void Ratio_XmlSave(benchmark::State& state)
{
    perValueRatio(state, XmlSave);
}

void Ratio_XmlLoad(benchmark::State& state)
{
    XmlSaved(setup().smallSection);
    XmlSaved(setup().largeSection);
    perValueRatio(state, XmlLoad);
}

void Ratio_IniSave(benchmark::State& state)
{
    perValueRatio(state, IniSave);
}

void Ratio_IniLoad(benchmark::State& state)
{
    IniSaved(setup().smallSection);
    IniSaved(setup().largeSection);
    perValueRatio(state, IniLoad);
}

void Ratio_XmlSaveSections(benchmark::State& state)
{
    perSectionRatio(state, XmlSave);
}

void Ratio_XmlLoadSections(benchmark::State& state)
{
    XmlSaved(setup().fewSections);
    XmlSaved(setup().manySections);
    perSectionRatio(state, XmlLoad);
}

void Ratio_IniSaveSections(benchmark::State& state)
{
    perSectionRatio(state, IniSave);
}

void Ratio_IniLoadSections(benchmark::State& state)
{
    IniSaved(setup().fewSections);
    IniSaved(setup().manySections);
    perSectionRatio(state, IniLoad);
}

void Ratio_XmlEraseSections(benchmark::State& state)
{
    perUnitRatio(state, setup().fewErased, setup().manyErased, "section", [](ErasedSections& sized) {
        return sized.run();
    });
}

BENCHMARK(Ratio_XmlSave)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Ratio_XmlLoad)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Ratio_IniSave)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Ratio_IniLoad)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Ratio_XmlSaveSections)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Ratio_XmlLoadSections)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Ratio_IniSaveSections)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Ratio_IniLoadSections)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Ratio_XmlEraseSections)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
