// Loading and saving a CSV file of 200,000 rows by 8 columns (about 14 MB of
// words, numbers, accents, commas, quotes and line breaks, with a titles
// line) against Python's csv reader and writer on the same file, timed in
// the same run. Ratio_Csv reports Python's time over ours: read_faster and
// write_faster. Both sides are timed by CPU time.
#include "data/kruCSV.h"

#include "Peer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

using Nkruaf::TKRUCSVFile;

namespace {

constexpr int Rows = 200000;
constexpr int Cols = 8;

// A cell as it stands in the file, quoted where our writer would (blanks
// separate bare cells in our reader).
std::string randomCell(std::mt19937& rng, int col)
{
    static const char* const words[] = {"call", "line", "Z\xfcrich", "caf\xe9", "\x80uro", "agent",
                                        "trunk", "r\xe9sum\xe9", "queue", "hold"};
    std::string text;
    switch (col % 4) {
    case 0:
        text = std::to_string(rng() % 100000000);
        break;
    case 1:
        text = std::to_string(rng() % 100000) + "." + std::to_string(rng() % 100);
        break;
    default:
        for (unsigned n = 1 + rng() % 3; n > 0; --n) {
            if (!text.empty())
                text += " ";
            text += words[rng() % 10];
        }
        switch (rng() % 16) {
        case 0:
            text += ", more";
            break;
        case 1:
            text += " \"quoted\"";
            break;
        case 2:
            text += "\r\nsecond line";
            break;
        }
    }
    if (text.find_first_of(" ,\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void writeFile(const std::filesystem::path& file)
{
    std::mt19937 rng(37);
    std::ofstream out(file, std::ios::binary);
    for (int c = 0; c < Cols; ++c)
        out << (c ? "," : "") << "column" << c;
    out << "\r\n";
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Cols; ++c)
            out << (c ? "," : "") << randomCell(rng, c);
        out << "\r\n";
    }
}

void Ratio_Csv(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / ("data_bench_csv_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto input = folder / "in.csv";
    writeFile(input);
    const rtl::UnicodeString inputName(input.string().c_str());
    const rtl::UnicodeString outputName((folder / "ours.csv").string().c_str());

    TKRUCSVFile loaded(inputName, true);
    if (loaded.GetRowCount() != Rows || loaded.GetColCount() != Cols) {
        state.SkipWithError("the table read is not 200,000 x 8");
        std::filesystem::remove_all(folder);
        return;
    }
    const auto seconds = databench::CpuTimeInTurn(
        state,
        [&] {
            TKRUCSVFile table;
            table.LoadFromFile(inputName, true);
            return table.GetRowCount();
        },
        [&] {
            loaded.SaveToFile(outputName, true);
            return loaded.Dirty;
        });

    // The generator quotes as our writer does, so what we saved is the input
    // less its final line break.
    auto contents = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    if (contents(folder / "ours.csv") + "\r\n" != contents(input)) {
        state.SkipWithError("the file saved differs from the file loaded");
        std::filesystem::remove_all(folder);
        return;
    }

    std::istringstream peer(
        databench::RunPeer(DATA_BENCH_CSV_PEER, {"time", input.string(), (folder / "peer.csv").string()},
                           folder / "time.out"));
    std::filesystem::remove_all(folder);
    double peerReadNs = 0, peerWriteNs = 0;
    peer >> peerReadNs >> peerWriteNs;
    if (!peer) {
        state.SkipWithError("the Python peer failed");
        return;
    }
    const double iterations = double(state.iterations());
    state.counters["read_faster"] = peerReadNs / (seconds[0] * 1e9 / iterations);
    state.counters["write_faster"] = peerWriteNs / (seconds[1] * 1e9 / iterations);
}
BENCHMARK(Ratio_Csv)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
