// UTF-8 <-> UTF-16 conversion against ICU, and Format against snprintf.
// Run: rtl_bench --benchmark_min_time=0.5; the ratio of a benchmark to its
// Peer_ twin is the figure that counts.
#include "rtl/SysUtils.h"

#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <string>

namespace {

// Repeats one 52-byte phrase until there are at least 4096 bytes: 79 times, 4108 bytes. Only whole
// phrases are added, so no character is cut. The phrase has UTF-8 sequences of one, two, three and
// four bytes, the last becoming a surrogate pair in UTF-16.
std::string sampleUtf8()
{
    std::string s;
    while (s.size() < 4096)
        s += "Call 0612345678 \xC3\xA0 14:07, Fran\xC3\xA7ois \xE2\x82\xAC 12,50 \xF0\x9F\x93\x9E; ";
    return s;
}

void Ours_Utf8ToUtf16(benchmark::State& state)
{
    const std::string utf8 = sampleUtf8();
    for (auto _ : state) {
        rtl::UnicodeString s(utf8);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(utf8.size()));
}
BENCHMARK(Ours_Utf8ToUtf16);

void Peer_Utf8ToUtf16(benchmark::State& state)
{
    const std::string utf8 = sampleUtf8();
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = 0;
        // With no buffer this call only counts: n receives the length needed, and status is set to
        // a buffer overflow error.
        u_strFromUTF8(nullptr, 0, &n, utf8.data(), int32_t(utf8.size()), &status);
        std::u16string s(size_t(n), u'\0');
        // ICU functions return at once when status already holds an error, so it must be reset or
        // the second call would convert nothing.
        status = U_ZERO_ERROR;
        // The capacity is exactly n, without room for a terminator. ICU reports that as a warning,
        // not an error, and the string has its own.
        u_strFromUTF8(reinterpret_cast<UChar*>(s.data()), n, nullptr, utf8.data(), int32_t(utf8.size()), &status);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(utf8.size()));
}
BENCHMARK(Peer_Utf8ToUtf16);

void Ours_Utf16ToUtf8(benchmark::State& state)
{
    const rtl::UnicodeString text(sampleUtf8());
    for (auto _ : state) {
        std::string s = text.ToUtf8();
        benchmark::DoNotOptimize(s);
    }
    // Counts the UTF-16 input, two bytes per unit: 3634 units are 7268 bytes. The other direction
    // counts UTF-8 bytes, so compare rates only within a pair.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * text.Length() * 2);
}
BENCHMARK(Ours_Utf16ToUtf8);

void Peer_Utf16ToUtf8(benchmark::State& state)
{
    const rtl::UnicodeString text(sampleUtf8());
    // Points into text, which must stay alive and unchanged while the loop runs.
    const auto* src = reinterpret_cast<const UChar*>(text.c_str());
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = 0;
        // Counts first and converts second, with the same reset of status between the two calls.
        u_strToUTF8(nullptr, 0, &n, src, text.Length(), &status);
        std::string s(size_t(n), '\0');
        status = U_ZERO_ERROR;
        u_strToUTF8(s.data(), n, nullptr, src, text.Length(), &status);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * text.Length() * 2);
}
BENCHMARK(Peer_Utf16ToUtf8);

void Ours_Format(benchmark::State& state)
{
    const rtl::UnicodeString line = u"line 3";
    for (auto _ : state) {
        rtl::UnicodeString s = rtl::Format(u"%s: %d calls, %5.2f s, %x", {line, 1234, 56.789, 48879});
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(Ours_Format);

void Peer_Format(benchmark::State& state)
{
    const std::string line = "line 3";
    for (auto _ : state) {
        char buf[128];
        int n = std::snprintf(buf, sizeof buf, "%s: %d calls, %5.2f s, %X", line.c_str(), 1234, 56.789, 48879);
        // Copying into a string makes the peer deliver a string object too, and n leaves out the
        // terminator.
        std::string s(buf, size_t(n));
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(Peer_Format);

} // namespace
