// The whole search of 20,000 recordings (recgen's "perf" tree, warm cache)
// run through the main window, offscreen, as Begin Search runs it (the grid
// following the call table, the progress timer, the status texts, the
// pumped messages), against the same search with no window: the search
// into a call table of its own. File Mode and catalogue mode. Compare the
// times as ratios; Ratio_WindowSearch runs the four in turn in each
// iteration, so that a busy machine weighs on all of them alike.
#include "BenchHome.h"
#include "InTurn.h"

#include "shell/MainForm.h"
#include "shell/PackControls.h"

#include "catalogue/CallTable.h"
#include "catalogue/SearchDisk.h"
#include "recgen/Presets.h"

#include "rtl/DateTime.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"
#include "vcl/Forms.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using rtl::UnicodeString;

constexpr int kPerfDays = 50;

// A home of its own (registry, runtime folder) holding the perf tree, which
// ends today.
class PerfHome {
public:
    PerfHome()
    {
        recgen::PresetOptions options;
        options.name = "perf";
        options.today = rtl::FormatDateTime(u"yyyymmdd", rtl::Date()).ToUtf8();
        options.useSpeech = false;
        recgen::generatePreset(recordings(), options);
    }
    PerfHome(const PerfHome&) = delete;
    PerfHome& operator=(const PerfHome&) = delete;

    fs::path recordings() const { return root_ / "rec"; }
    UnicodeString Recordings() const { return UnicodeString(recordings().string().c_str()); }

private:
    shellbench::BenchHome home_{"shell-bench"};
    const fs::path root_ = home_.root();
};

PerfHome& home()
{
    static PerfHome home;
    return home;
}

// The main window on the perf tree, started as the program starts it.
TFrmMain& window()
{
    static TFrmMain* form = [] {
        const UnicodeString recordings = home().Recordings(); // the registry lives in its home
        {
            rtl::TRegistry registry;
            if (!registry.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", true))
                std::abort();
            registry.WriteString(u"Path", recordings);
        }
        vcl::SetCommandLine({u"ringsift"});
        auto* f = new TFrmMain(nullptr);
        shellbench::WaitForStartup();
        const rtl::TDateTime today = rtl::Date();
        f->DtpFirstDate->SetDate(today - (kPerfDays - 1));
        f->DtpLastDate->SetDate(today);
        f->DtpStartTime->SetTime(rtl::EncodeTime(0, 0, 0, 0));
        f->DtpEndTime->SetTime(rtl::EncodeTime(23, 59, 59, 0));
        return f;
    }();
    return *form;
}

// Begin Search, and what it leaves for the window to show.
int windowSearch(bool fileMode)
{
    TFrmMain& form = window();
    form.ActToggleDecodeHeaders->SetChecked(fileMode);
    form.ActSearch->Execute();
    vcl::Application->ProcessMessages();
    return form.MTblCall->RecordCount();
}

// The same search with the window's options, into a call table shown in
// time order.
int headlessSearch(bool fileMode)
{
    TFrmMain& form = window();
    TCallTable calls;
    calls.SetupCallIndexes();
    calls.MTblCall.SetIndexName("TimeStamp");
    const rtl::TDateTime today = rtl::Date();
    TSearchDisk search(home().Recordings(), &calls.MTblCallSearch,
                       rtl::FormatDateTime(u"yyyymmdd", today - (kPerfDays - 1)),
                       rtl::FormatDateTime(u"yyyymmdd", today), "000000", "235959", true, false);
    search.UseDirectoryForChannelName = form.Preferences->UseDirectoryForChannelName();
    const TPhoneNumberOptions numbers = form.Preferences->NumberOptions();
    search.FormatNumbers = numbers.FormatNumbers;
    search.AreaCode = numbers.AreaCode;
    search.LocalOutsidePrefix = numbers.LocalOutsidePrefix;
    search.LongOutsidePrefix = numbers.LongOutsidePrefix;
    search.PrependAreaCode = numbers.PrependAreaCode;
    search.DecodeHeaders = fileMode;
    search.SearchForCalls();
    calls.MTblCall.First();
    return calls.MTblCall.RecordCount();
}

void WindowSearch(benchmark::State& state)
{
    const bool fileMode = state.range(0) != 0;
    windowSearch(fileMode); // warm the cache
    int rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = windowSearch(fileMode));
    state.counters["rows"] = rows;
}

void HeadlessSearch(benchmark::State& state)
{
    const bool fileMode = state.range(0) != 0;
    headlessSearch(fileMode);
    int rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = headlessSearch(fileMode));
    state.counters["rows"] = rows;
}

void Ratio_WindowSearch(benchmark::State& state)
{
    windowSearch(true);
    const auto [windowFile, headlessFile, windowCatalogue, headlessCatalogue] =
        bench::TimeInTurn(state, [] { return windowSearch(true); }, [] { return headlessSearch(true); },
                          [] { return windowSearch(false); }, [] { return headlessSearch(false); });
    state.counters["file_window_x_headless"] = windowFile / headlessFile;
    state.counters["catalogue_window_x_headless"] = windowCatalogue / headlessCatalogue;
}

// Argument 1: File Mode; 0: catalogue mode.
BENCHMARK(WindowSearch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(HeadlessSearch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Ratio_WindowSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
