// Ratio_ByteQueue: TKRUAtomicQueue against std::mutex + std::deque +
// std::condition_variable doing the same work: one producer putting 64-byte
// blocks, one consumer taking 256-byte blocks, 64 MiB in all. The counter
// "speed" is the peer's time over ours (target >= 0.5).
// Ratio_LogWrite: TKRULogFile::Write of 100,000 UTF-8 lines of 80 characters
// against fwrite + fflush of the same bytes per line. The counter "ratio" is
// our time over the peer's (target <= 1.5).
#include "InTurn.h"

#include "system/Kruatomicqueue.h"
#include "system/kruLogUtils.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both queues move the same stream through handOver: 64 MiB makes 1,048,576 puts of 64 bytes and
// 262,144 gets of 256. Both block sizes divide QueueBytes exactly; with a remainder the last get
// would wait for bytes that are never put.
constexpr std::size_t QueueBytes = 64u << 20;
constexpr unsigned PutSize = 64;
constexpr unsigned GetSize = 256;

// The peer: the plain standard-library way to hand bytes over.
class PeerQueue {
public:
    void Put(const unsigned char* data, std::size_t count)
    {
        {
            std::lock_guard lock(mutex_);
            bytes_.insert(bytes_.end(), data, data + count);
        }
        // The lock has ended by now, so the woken consumer does not run straight into a held
        // mutex. Waking one thread is enough, as handOver has a single consumer.
        ready_.notify_one();
    }
    void Get(unsigned char* dest, std::size_t count)
    {
        std::unique_lock lock(mutex_);
        // Three puts of 64 bytes give 192, too few for a block of 256; the fourth lets the
        // consumer go on. Testing the size under the lock also covers spurious wake-ups and puts
        // made before the wait began.
        ready_.wait(lock, [&] { return bytes_.size() >= count; });
        std::copy_n(bytes_.begin(), count, dest);
        bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(count));
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<unsigned char> bytes_;
};

template <class Queue, class Put, class Get>
std::size_t handOver(Queue& queue, Put put, Get get)
{
    std::thread producer([&] {
        std::vector<unsigned char> block(PutSize, 0x5A);
        for (std::size_t sent = 0; sent < QueueBytes; sent += PutSize)
            put(queue, block.data());
    });
    std::vector<unsigned char> out(GetSize);
    std::size_t checksum = 0;
    for (std::size_t received = 0; received < QueueBytes; received += GetSize) {
        get(queue, out.data());
        // One byte of each block is 0x5A, or 90, so a full run returns 262,144 x 90 = 23,592,960.
        // The sum gives the copied data a use.
        checksum += out[0];
    }
    // The producer refers to the caller's queue and to this call's parameters, so it has to end
    // before they do.
    producer.join();
    return checksum;
}

void Ratio_ByteQueue(benchmark::State& state)
{
    const auto seconds = bench::TimeInTurn(
        state,
        [] {
            Nkruaf::TKRUAtomicQueue queue;
            queue.WaitTimeout = 10000;
            return handOver(
                queue, [](auto& q, const unsigned char* b) { q.Put(b, PutSize); },
                [](auto& q, unsigned char* b) {
                    // The loop counts a block as received whatever Get returns, so a failed Get
                    // ends the program rather than yielding a time for partial work.
                    if (!q.Get(b, GetSize))
                        std::abort();
                });
        },
        [] {
            PeerQueue queue;
            return handOver(
                queue, [](auto& q, const unsigned char* b) { q.Put(b, PutSize); },
                [](auto& q, unsigned char* b) { q.Get(b, GetSize); });
        });
    state.counters["speed"] = seconds[1] / seconds[0];
}
BENCHMARK(Ratio_ByteQueue)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int LogLines = 100000;

void Ratio_LogWrite(benchmark::State& state)
{
    testsupport::TempFolder folder("system-bench");
    const rtl::UnicodeString line(std::u16string(79, u'x') + u"é"); // 80 characters, 81 UTF-8 bytes
    // With CR and LF a line is 83 bytes, so the peer's file comes to 3 + 100,000 x 83 = 8,300,003
    // bytes with its byte order mark.
    const std::string bytes = std::string(79, 'x') + "\xC3\xA9\r\n";
    const auto seconds = bench::TimeInTurn(
        state,
        [&] {
            // A fresh start for each run, as "wb" gives the peer; lines left from an earlier run
            // would upset the size comparison below.
            std::filesystem::remove(folder.path("ours.log"));
            Nkruaf::TKRULogFile log;
            Nkruaf::TKRULogFileOptions options;
            options.LogFolder = rtl::UnicodeString(folder.path().string());
            options.LogPrefix = u"ours";
            options.DailyLog = false;
            options.EncodingFormat = Nkruaf::efUTF8;
            log.SetOptions(&options);
            log.SetEnabled(true);
            for (int i = 0; i < LogLines; ++i)
                log.Write(line);
            return LogLines;
        },
        [&] {
            std::FILE* file = std::fopen(folder.path("peer.log").c_str(), "wb");
            std::fwrite("\xEF\xBB\xBF", 1, 3, file);
            for (int i = 0; i < LogLines; ++i) {
                std::fwrite(bytes.data(), 1, bytes.size(), file);
                // Hands the line to the system at once instead of letting stdio gather many lines;
                // it does not force it to the disk.
                std::fflush(file);
            }
            std::fclose(file);
            return LogLines;
        });
    // Equal sizes show that both sides wrote the same amount, including the mark and line ends,
    // without comparing the contents.
    if (std::filesystem::file_size(folder.path("ours.log")) != std::filesystem::file_size(folder.path("peer.log")))
        state.SkipWithError("the two logs differ in size");
    state.counters["ratio"] = seconds[0] / seconds[1];
}
BENCHMARK(Ratio_LogWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
