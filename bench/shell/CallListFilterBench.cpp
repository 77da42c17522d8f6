// Filtering 100,000 listed calls through the call table's record filter, as
// the list does (the filter handler, and the calculated-fields hook on every
// row it reads), against the peer: one plain loop applying the same
// predicate to the same rows held in memory. Compare the two times as a
// ratio.
#include "shell/CallColumns.h"
#include "shell/CallListFilter.h"

#include "catalogue/CallTable.h"
#include "catalogue/CallText.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace memtable;

constexpr int kRows = 100'000;

struct Row {
    std::string length, callerIdRaw, numberRaw, dtmfRaw, cidName, notes, direction;
};

// Spread like a logger's calls: half dialled out, a few caller names,
// lengths from seconds to an hour.
const std::vector<Row>& rows()
{
    static const std::vector<Row> rows = [] {
        std::mt19937_64 random(11);
        auto digits = [&](int n) { return std::to_string(random() % 9'000'000'000ULL + 1'000'000'000ULL).substr(0, size_t(n)); };
        const char* callers[] = {"", "SMITH JOHN", "doe jane", "Acme Corp", "Miller A"};
        std::vector<Row> v(kRows);
        for (int i = 0; i < kRows; ++i) {
            Row& r = v[size_t(i)];
            const bool out = i % 2;
            r.length = FormatDuration(random() % 3600).ToUtf8();
            r.callerIdRaw = out ? "" : digits(10);
            r.numberRaw = digits(7);
            r.dtmfRaw = out ? digits(10) : "";
            r.cidName = callers[i % 5];
            r.notes = i % 7 ? "" : "call back about the order";
            r.direction = out ? "OUT" : "IN";
        }
        return v;
    }();
    return rows;
}

TCallListFilter filter() { return TCallListFilter(u"555", 30, u"", true); }

class ListedCalls {
public:
    ListedCalls()
        : row_(calls_.MTblCall),
          columns_(calls_.MTblCall, numberColumnHasData_, showDirectionColumn_, didNumbersSeen_),
          filter_(filter())
    {
        calls_.SetupCallIndexes();
        TkbmMemTable& table = calls_.MTblCall;
        const char* names[] = {"Length", "CallerIDRaw", "NumberRaw", "DTMFRawModified", "CIDName", "Notes", "Direction"};
        TField* fields[7];
        for (int i = 0; i < 7; ++i)
            fields[i] = table.FieldByName(names[i]);
        TField* fullPath = table.FieldByName("FullPath");
        int n = 0;
        for (const Row& r : rows()) {
            table.Append();
            const std::string* values[] = {&r.length, &r.callerIdRaw, &r.numberRaw, &r.dtmfRaw, &r.cidName, &r.notes, &r.direction};
            for (int i = 0; i < 7; ++i)
                fields[i]->SetAsString(values[i]->c_str());
            fullPath->SetAsString(("/rec/" + std::to_string(n++) + ".au").c_str());
            table.Post();
        }
        table.OnFilterRecord = TFilterRecordEvent::Bind<&ListedCalls::filterRecord>(this);
    }

    // What switching the list's filter on does: filter on, count the rows.
    // Without the hook, the filter's own share shows.
    int Apply(bool calcHook)
    {
        calls_.MTblCall.OnCalcFields =
            calcHook ? TDataSetNotifyEvent::Bind<&ListedCalls::calcFields>(this) : TDataSetNotifyEvent();
        calls_.MTblCall.SetFiltered(false);
        calls_.MTblCall.SetFiltered(true);
        return calls_.MTblCall.RecordCount();
    }

private:
    void filterRecord(TkbmMemTable*, bool& accept) { accept = filter_.Accepts(row_); }
    void calcFields(TkbmMemTable*) { columns_.Note(true); }

    TCallTable calls_;
    bool numberColumnHasData_ = false, showDirectionColumn_ = false, didNumbersSeen_ = false;
    TCallTableFilterRow row_;
    TCallColumnData columns_;
    TCallListFilter filter_;
};

void FilterListedCalls(benchmark::State& state)
{
    static ListedCalls calls;
    int shown = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(shown = calls.Apply(state.range(0) != 0));
    state.counters["shown"] = shown;
}
// Argument 1: with the calculated-fields hook, as the list runs; 0: without.
BENCHMARK(FilterListedCalls)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The peer: the same values, already as the filter reads them.
class PlainRow : public TCallFilterRow {
public:
    UnicodeString Value(TCallFilterField field) const override { return (*values)[size_t(field)]; }
    const std::array<UnicodeString, 7>* values = nullptr;
};

void PlainLoopPeer(benchmark::State& state)
{
    static const std::vector<std::array<UnicodeString, 7>> values = [] {
        std::vector<std::array<UnicodeString, 7>> v;
        for (const Row& r : rows())
            v.push_back({r.length.c_str(), r.callerIdRaw.c_str(), r.numberRaw.c_str(), r.dtmfRaw.c_str(),
                         r.cidName.c_str(), r.notes.c_str(), r.direction.c_str()});
        return v;
    }();
    const TCallListFilter f = filter();
    PlainRow row;
    int shown = 0;
    for (auto _ : state) {
        shown = 0;
        for (const auto& v : values) {
            row.values = &v;
            shown += f.Accepts(row);
        }
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = shown;
}
BENCHMARK(PlainLoopPeer)->Unit(benchmark::kMillisecond);

} // namespace
