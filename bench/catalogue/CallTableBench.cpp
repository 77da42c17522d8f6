// Appending 100,000 rows to the call table while it has its twenty indexes,
// against the peer: the same rows appended to a table without indexes, then
// the same twenty orders built by one sort each. Both then show the rows
// once in the order of each index. Compare the two times as a ratio.
#include "catalogue/CallTable.h"
#include "catalogue/CallText.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace memtable;

constexpr int kRows = 100'000;

struct Row {
    std::string line, length, direction, dtmf, number, callerId, cidName, fileName, fullPath;
    double timeStamp;
};

// Spread like a logger's calls: 16 lines, half the calls dialled out, a
// few caller names; every path distinct.
const std::vector<Row>& rows()
{
    static const std::vector<Row> rows = [] {
        std::mt19937_64 random(7);
        auto digits = [&](int n) { return std::to_string(random() % 9'000'000'000ULL + 1'000'000'000ULL).substr(0, size_t(n)); };
        const char* callers[] = {"", "SMITH JOHN", "doe jane", "Acme Corp", "Miller A"};
        std::vector<Row> v(kRows);
        for (int i = 0; i < kRows; ++i) {
            Row& r = v[size_t(i)];
            const bool out = i % 2;
            r.line = "Line " + std::to_string(i % 16);
            r.timeStamp = 46000 + double(random() % 86'400'000) / 1000;
            r.length = FormatDuration(random() % 3600).ToUtf8();
            r.direction = out ? "OUT" : "IN";
            r.dtmf = out ? digits(10) : "";
            r.number = digits(7);
            r.callerId = out ? "" : digits(10);
            r.cidName = callers[i % 5];
            r.fileName = digits(6) + "-" + std::to_string(i) + ".au";
            r.fullPath = "/rec/" + r.line + "/" + r.fileName;
        }
        return v;
    }();
    return rows;
}

void appendRows(TkbmMemTable& table)
{
    TField* fields[] = {table.FieldByName("Line"),     table.FieldByName("Length"), table.FieldByName("Direction"),
                        table.FieldByName("DTMF"),     table.FieldByName("Number"), table.FieldByName("CallerID"),
                        table.FieldByName("CIDName"),  table.FieldByName("FileName"),
                        table.FieldByName("FullPath")};
    TField* timeStamp = table.FieldByName("TimeStamp");
    for (const Row& r : rows()) {
        table.Append();
        const std::string* texts[] = {&r.line,     &r.length,  &r.direction, &r.dtmf,    &r.number,
                                      &r.callerId, &r.cidName, &r.fileName,  &r.fullPath};
        for (size_t i = 0; i < std::size(fields); ++i)
            fields[i]->SetAsString(rtl::AnsiString(*texts[i]));
        timeStamp->SetAsDateTime(r.timeStamp);
        table.Post();
    }
}

void showEachOrder(TkbmMemTable& table)
{
    for (int i = 0; i < table.IndexDefs()->Count(); ++i) {
        table.SetIndexName((*table.IndexDefs())[i].Name);
        table.Last();
    }
}

void AppendWithIndexes(benchmark::State& state)
{
    rows();
    for (auto _ : state) {
        TCallTable calls;
        calls.SetupCallIndexes();
        appendRows(calls.MTblCall);
        showEachOrder(calls.MTblCall);
        benchmark::DoNotOptimize(calls.MTblCall.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The peer: the rows first, then each index built once over all of them.
void AppendThenSortEachOrder(benchmark::State& state)
{
    rows();
    for (auto _ : state) {
        TCallTable calls;
        appendRows(calls.MTblCall);
        calls.SetupCallIndexes();
        showEachOrder(calls.MTblCall);
        benchmark::DoNotOptimize(calls.MTblCall.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(AppendWithIndexes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AppendThenSortEachOrder)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
