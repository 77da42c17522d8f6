// Ratio_ConsoleRedirect: TKRUConsoleRedirect reading 100 MiB of 80-character
// lines from a program against popen + getline on the same program. The
// counter "ratio" is our time over the peer's (target <= 2).
#include "InTurn.h"

#include "system/Kruconsoleredirect.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// 79 characters and LF per line, 100 MiB in all.
const char* const Script = "yes 0123456789012345678901234567890123456789012345678901234567890123456789012345678"
                           " | head -c 104857600";

class LineCounter {
public:
    void Line(Nkruaf::TKRUConsoleRedirect*, const rtl::AnsiString&) { ++lines; }
    long lines = 0;
};

long OurLines()
{
    LineCounter counter;
    Nkruaf::TKRUConsoleRedirect redirect;
    redirect.ApplicationName = u"/bin/sh";
    const std::string commandLine = std::string("sh -c \"") + Script + "\"";
    redirect.CommandLine = std::u16string(commandLine.begin(), commandLine.end()).c_str();
    redirect.OnLine = Nkruaf::TKRUConsoleLineEvent::Bind<&LineCounter::Line>(&counter);
    redirect.Execute();
    return counter.lines;
}

long PeerLines()
{
    FILE* pipe = ::popen(Script, "r");
    char* line = nullptr;
    size_t size = 0;
    long lines = 0;
    while (::getline(&line, &size, pipe) > 0)
        ++lines;
    std::free(line);
    ::pclose(pipe);
    return lines;
}

void Ratio_ConsoleRedirect(benchmark::State& state)
{
    const auto seconds = bench::TimeInTurn(state, OurLines, PeerLines);
    state.counters["ratio"] = seconds[0] / seconds[1];
}
BENCHMARK(Ratio_ConsoleRedirect)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
