// Filling the grid's model from a table of 100,000 calls (every row read,
// as scrolling to the end does) against the peer: one walk over the same
// table reading the same display texts. Opening the grid reads only the
// first batch; it is timed too. Compare the times as ratios.
#include "packs/grid/DataSetModel.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace memtable;

constexpr int kRows = 100'000;

TkbmMemTable& calls()
{
    static TkbmMemTable* table = [] {
        auto* t = new TkbmMemTable;
        for (const char* name : {"Line", "Number", "CallerID", "CIDName", "Length", "Direction", "Notes"})
            t->FieldDefs()->Add(name, ftString, 40);
        t->FieldDefs()->Add("TimeStamp", ftDateTime);
        t->Open();
        static_cast<TDateTimeField*>(t->FieldByName("TimeStamp"))->SetDisplayFormat("mm/dd/yyyy hh:nn:ss");
        TField* fields[8];
        for (int i = 0; i < 8; ++i)
            fields[i] = (*t->Fields())[i];
        t->DisableControls();
        for (int i = 0; i < kRows; ++i) {
            t->Append();
            fields[0]->SetAsString(("Line " + std::to_string(i % 16)).c_str());
            fields[1]->SetAsString(std::to_string(5550000 + i).c_str());
            fields[2]->SetAsString(i % 3 ? std::to_string(4165550000LL + i).c_str() : "");
            fields[3]->SetAsString(i % 5 ? "SMITH JOHN" : "");
            fields[4]->SetAsString(("0:0" + std::to_string(i % 10) + ":1" + std::to_string(i % 6)).c_str());
            fields[5]->SetAsString(i % 2 ? "IN" : "OUT");
            fields[6]->SetAsString(i % 7 ? "" : "call back");
            fields[7]->SetAsDateTime(45000.0 + i / 1000.0);
            t->Post();
        }
        t->EnableControls();
        return t;
    }();
    return *table;
}

// The peer: every row's display texts, read once.
void IterateTableOnce(benchmark::State& state)
{
    TkbmMemTable& table = calls();
    const int columns = table.Fields()->Count();
    for (auto _ : state) {
        size_t characters = 0;
        for (table.First(); !table.Eof(); table.Next())
            for (int c = 0; c < columns; ++c)
                characters += size_t((*table.Fields())[c]->DisplayText().Length());
        benchmark::DoNotOptimize(characters);
    }
}
BENCHMARK(IterateTableOnce)->Unit(benchmark::kMillisecond);

// Every row read into the model, batch by batch.
void FillGridModel(benchmark::State& state)
{
    TkbmMemTable& table = calls();
    TDataSource source;
    source.SetDataSet(&table);
    for (auto _ : state) {
        auto model = std::make_unique<grid::DataSetModel>();
        model->SetDataSource(&source);
        while (model->canFetchMore())
            model->fetchMore();
        benchmark::DoNotOptimize(model->rowCount());
        state.PauseTiming(); // letting the rows go is not filling
        model.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(FillGridModel)->Unit(benchmark::kMillisecond);

// What opening the grid costs: the first batch.
void OpenGrid(benchmark::State& state)
{
    TkbmMemTable& table = calls();
    TDataSource source;
    source.SetDataSet(&table);
    for (auto _ : state) {
        auto model = std::make_unique<grid::DataSetModel>();
        model->SetDataSource(&source);
        benchmark::DoNotOptimize(model->rowCount());
        state.PauseTiming();
        model.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenGrid)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the model's changes travel through the event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
