// Decimal text arithmetic against Python's decimal module on the same 1,000
// operand pairs (9 integer digits, 9 decimals), read by both sides from one
// generated file, and pi to 1,000 decimals by the same series. Ratio_Decimal
// reports our time over Python's per operation: add_x, subtract_x,
// multiply_x, divide_x (18 decimals, half away from zero) and pi1000_x. The
// run fails unless our pi is right. Ratio_DecimalProduct does the same for one
// product of two long integers (1,000 to 1,000,000 digits). Both sides are
// timed by CPU time.
#include "data/kruMathSeries.h"
#include "data/kruMathString.h"

#include "Peer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using Nkruaf::TKRUMathString;

namespace {

constexpr int Pairs = 1000;
const char PiSha256[] = "823a2e34f63c5d5f30a27733976df5a1ab57feaab505f40d95d3dd3fefa425cc";

std::string randomOperand(std::mt19937_64& rng)
{
    std::uniform_int_distribution<int> digit(0, 9);
    std::string text = rng() % 4 == 0 ? "-" : "";
    text += char('1' + rng() % 9);
    for (int i = 1; i < 9; ++i)
        text += char('0' + digit(rng));
    text += '.';
    for (int i = 0; i < 9; ++i)
        text += char('0' + digit(rng));
    return text;
}

// The operand file in '.' form; our side reads it with the separator in use.
void writeOperands(const std::filesystem::path& file)
{
    std::mt19937_64 rng(36);
    std::ofstream out(file);
    for (int i = 0; i < Pairs; ++i)
        out << randomOperand(rng) << ' ' << randomOperand(rng) << '\n';
}

std::vector<std::pair<TKRUMathString, TKRUMathString>> readOperands(const std::filesystem::path& file)
{
    auto local = [](std::string text) {
        for (char& c : text) {
            if (c == '.')
                c = Nkruaf::MathStringSeparator();
        }
        return TKRUMathString(rtl::AnsiString(text));
    };
    std::vector<std::pair<TKRUMathString, TKRUMathString>> pairs;
    std::ifstream in(file);
    std::string a, b;
    while (in >> a >> b)
        pairs.emplace_back(local(a), local(b));
    return pairs;
}

// Our pi to 1,000 decimals, in '.' form: 1,002 characters, the SHA-256
// above, ending ...66111959092164201989, decimals 762-767 all 9.
bool piIsRight(const std::filesystem::path& folder)
{
    std::string pi = Nkruaf::CalculatePI(1000).Text.str();
    for (char& c : pi) {
        if (c == Nkruaf::MathStringSeparator())
            c = '.';
    }
    if (pi.size() != 1002 || !pi.ends_with("66111959092164201989") || pi.substr(2 + 761, 6) != "999999")
        return false;
    const auto file = folder / "pi.txt";
    std::ofstream(file) << pi;
    return databench::RunPeer(DATA_BENCH_PEER, {"sha256", file.string()}, folder / "sha256.out").starts_with(PiSha256);
}

void Ratio_Decimal(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / ("data_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto operandFile = folder / "operands.txt";
    writeOperands(operandFile);
    const auto pairs = readOperands(operandFile);
    if (!piIsRight(folder)) {
        state.SkipWithError("CalculatePI(1000) is wrong (or python3 is missing)");
        std::filesystem::remove_all(folder);
        return;
    }

    auto overPairs = [&pairs](auto operation) {
        return [&pairs, operation] {
            std::size_t length = 0;
            for (const auto& [a, b] : pairs)
                length += std::size_t(operation(a, b).Text.Length());
            return length;
        };
    };
    const auto seconds = databench::CpuTimeInTurn(
        state, overPairs([](const TKRUMathString& a, const TKRUMathString& b) { return a + b; }),
        overPairs([](const TKRUMathString& a, const TKRUMathString& b) { return a - b; }),
        overPairs([](const TKRUMathString& a, const TKRUMathString& b) { return a * b; }),
        overPairs([](const TKRUMathString& a, const TKRUMathString& b) { return a.DivideBy(b, 18); }),
        [] { return Nkruaf::CalculatePI(1000).Text.Length(); });

    std::istringstream peer(databench::RunPeer(DATA_BENCH_PEER, {"time", operandFile.string()}, folder / "time.out"));
    std::filesystem::remove_all(folder);
    double peerNs[5] = {};
    for (double& ns : peerNs)
        peer >> ns;
    if (!peer) {
        state.SkipWithError("the Python peer failed");
        return;
    }
    const double iterations = double(state.iterations());
    const char* names[5] = {"add_x", "subtract_x", "multiply_x", "divide_x", "pi1000_x"};
    for (int i = 0; i < 5; ++i) {
        const double oursNs = seconds[size_t(i)] * 1e9 / iterations / (i < 4 ? double(pairs.size()) : 1.0);
        state.counters[names[i]] = oursNs / peerNs[i];
    }
}
BENCHMARK(Ratio_Decimal)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One exact product of two integers of state.range(0) digits each, against
// Python's decimal with the precision unlimited: product_x is our time over
// Python's. Ours goes from text to text, as every operation of the type does;
// Python's works on parsed numbers.
void Ratio_DecimalProduct(benchmark::State& state)
{
    const auto digits = std::size_t(state.range(0));
    const auto folder = std::filesystem::temp_directory_path() / ("data_bench_product_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto operandFile = folder / "product.txt";
    std::mt19937_64 rng(digits);
    std::string operands[2];
    for (std::string& text : operands) {
        text = char('1' + rng() % 9);
        while (text.size() < digits)
            text += char('0' + rng() % 10);
    }
    std::ofstream(operandFile) << operands[0] << '\n' << operands[1] << '\n';
    const TKRUMathString a{rtl::AnsiString(operands[0])}, b{rtl::AnsiString(operands[1])};
    const auto seconds = databench::CpuTimeInTurn(state, [&] { return (a * b).Text.Length(); });
    const double peerNs = std::atof(databench::RunPeer(DATA_BENCH_PEER, {"product", operandFile.string()},
                                                       folder / "product.out").c_str());
    std::filesystem::remove_all(folder);
    if (peerNs <= 0) {
        state.SkipWithError("the Python peer failed");
        return;
    }
    state.counters["product_x"] = seconds[0] * 1e9 / double(state.iterations()) / peerNs;
}
BENCHMARK(Ratio_DecimalProduct)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
