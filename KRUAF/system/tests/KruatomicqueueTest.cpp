/*
 * Exercises the byte queue's lock, its blocking reads, its size limit and the order of its bytes,
 * first on one thread and then across two. Put appends a block; Get either takes the whole number
 * of bytes asked for or, after WaitTimeout milliseconds, fails and takes none. The helpers build
 * blocks of consecutive values and copy the queue's content without removing it, so a test can
 * tell a failed Get from one that lost bytes.
 */
#include "system/Kruatomicqueue.h"

#include "foundation/kruCoreExceptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

using namespace Nkruaf;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<unsigned char>;

// Values count up from first and wrap after 255: sequence(4, 6) gives 4 to 9, which continues
// sequence(0, 4).
Bytes sequence(unsigned first, unsigned count)
{
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), static_cast<unsigned char>(first));
    return bytes;
}

// The copy is made between Lock and Unlock, because the iterators point into the live queue and
// another thread's Put or Get could invalidate them.
Bytes queued(const TKRUAtomicQueue& queue)
{
    EXPECT_TRUE(queue.Lock(1000));
    TKRUAtomicQueue::const_iterator first, last;
    queue.GetIterators(&first, &last);
    Bytes bytes(first, last);
    queue.Unlock();
    return bytes;
}

// Only the holder releases the lock, once per Lock; another thread's Unlock
// answers false and changes nothing.
TEST(KRUAtomicQueue, LockIsReleasedOnlyByItsHolder)
{
    TKRUAtomicQueue queue;
    ASSERT_TRUE(queue.Lock(100));
    // The same thread may lock again without blocking, but then owes two Unlock calls.
    ASSERT_TRUE(queue.Lock(100));
    // Joined at once, so the other thread's attempts run while the hold count is known: two here,
    // one in the next thread.
    std::thread([&] {
        EXPECT_FALSE(queue.Unlock());
        EXPECT_FALSE(queue.Lock(10)) << "still held";
    }).join();
    EXPECT_TRUE(queue.Unlock());
    std::thread([&] { EXPECT_FALSE(queue.Lock(10)) << "held once more"; }).join();
    EXPECT_TRUE(queue.Unlock());
    EXPECT_FALSE(queue.Unlock());
    std::thread([&] {
        EXPECT_TRUE(queue.Lock(100));
        EXPECT_TRUE(queue.Unlock());
    }).join();
}

TEST(KRUAtomicQueue, ZeroBytesAreTakenAtOnce)
{
    TKRUAtomicQueue queue;
    queue.WaitTimeout = 10000;
    // A null buffer is fine when no bytes are asked for. The second call shows that it also leaves
    // a filled queue untouched.
    EXPECT_TRUE(queue.Get(nullptr, 0));
    queue.Put(sequence(1, 3).data(), 3);
    EXPECT_TRUE(queue.Get(nullptr, 0));
    EXPECT_EQ(queued(queue), sequence(1, 3));
}

TEST(KRUAtomicQueue, TimeOutKeepsTheBytes)
{
    TKRUAtomicQueue queue;
    queue.Put(sequence(1, 4).data(), 4);
    Bytes out(10);
    // WaitTimeout keeps its default here; the bound of 90 ms only demands that Get really waited,
    // with some slack for the clock.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.Get(out.data(), 10));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
    EXPECT_EQ(queue.GetCurrentSize(), 4u);
    EXPECT_EQ(queued(queue), sequence(1, 4));
    Bytes four(4);
    EXPECT_TRUE(queue.Get(four.data(), 4)); // a later Get still works
    EXPECT_EQ(four, sequence(1, 4));
}

// A Get that timed out leaves its request behind, so a later Put sets the
// event with nobody waiting: that signal must not cut the next wait short.
TEST(KRUAtomicQueue, ALeftOverSignalDoesNotReleaseTheNextGet)
{
    TKRUAtomicQueue queue;
    queue.WaitTimeout = 20;
    Bytes out(20);
    queue.Put(sequence(0, 4).data(), 4);
    // Asks for 10 with 4 queued and times out. The Put of 6 then brings the total to exactly 10
    // and satisfies that abandoned request. The Get for 20 must still wait its full 100 ms, and
    // the 10 bytes must be there afterwards.
    EXPECT_FALSE(queue.Get(out.data(), 10));
    queue.Put(sequence(4, 6).data(), 6);
    queue.WaitTimeout = 100;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.Get(out.data(), 20));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
    EXPECT_TRUE(queue.Get(out.data(), 10));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 10), sequence(0, 10));
}

TEST(KRUAtomicQueue, WaitingGetIsReleasedOnlyOnceEnoughBytesCame)
{
    TKRUAtomicQueue queue;
    queue.WaitTimeout = 5000;
    Bytes out(10);
    std::atomic<bool> done{false};
    std::thread consumer([&] {
        EXPECT_TRUE(queue.Get(out.data(), 10));
        done = true;
    });
    // Gives the consumer time to start waiting, so that the first Put meets a blocked Get. Three
    // bytes must not release it; 3 + 7 = 10 must.
    std::this_thread::sleep_for(30ms);
    queue.Put(sequence(0, 3).data(), 3);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(done);
    queue.Put(sequence(3, 7).data(), 7);
    // The join has to come before out is read, since the consumer's Get writes into it.
    consumer.join();
    EXPECT_EQ(out, sequence(0, 10));
    EXPECT_EQ(queue.GetCurrentSize(), 0u);
}

TEST(KRUAtomicQueue, MaxSizeReportsButKeepsTheBytes)
{
    const struct {
        unsigned put;
        bool raises;
    } cases[] = {{8, false}, {9, true}};
    // The limit itself is allowed: 8 bytes pass and 9 raise. The block is stored before the
    // exception, so the size is 9 even then and a caller must not put it again.
    for (const auto& c : cases) {
        TKRUAtomicQueue queue;
        queue.MaxSize = 8;
        const Bytes bytes = sequence(0, c.put);
        if (c.raises) {
            try {
                queue.Put(bytes.data(), c.put);
                FAIL() << "no exception";
            } catch (const EKRUException& e) {
                EXPECT_EQ(e.Message, u"Max Stack Size Reached");
            }
        } else {
            EXPECT_NO_THROW(queue.Put(bytes.data(), c.put));
        }
        EXPECT_EQ(queue.GetCurrentSize(), c.put);
    }
}

TEST(KRUAtomicQueue, RandomSizesMatchAModel)
{
    // The fixed seed repeats the same steps on every run, and the step number in the messages
    // locates a failure.
    std::mt19937 random(27);
    TKRUAtomicQueue queue;
    // Many of the 2000 steps ask for more than is queued, and each of those waits out the
    // time-out, so it is kept at 1 ms.
    queue.WaitTimeout = 1;
    std::deque<unsigned char> model;
    unsigned char next = 0;
    for (int step = 0; step < 2000; ++step) {
        if (random() % 2) {
            Bytes block(random() % 40);
            for (unsigned char& b : block)
                b = next++;
            queue.Put(block.data(), unsigned(block.size()));
            model.insert(model.end(), block.begin(), block.end());
        } else {
            const unsigned want = random() % 50;
            Bytes out(want);
            const bool got = queue.Get(out.data(), want);
            // With no other thread adding bytes, Get must succeed exactly when the model holds
            // enough, including when 0 are wanted.
            ASSERT_EQ(got, model.size() >= want) << step;
            if (got) {
                ASSERT_TRUE(std::equal(out.begin(), out.end(), model.begin())) << step;
                model.erase(model.begin(), model.begin() + want);
            }
        }
        ASSERT_EQ(queue.GetCurrentSize(), model.size());
    }
}

TEST(KRUAtomicQueue, ProducerAndConsumerThreadsMoveEveryByteInOrder)
{
    TKRUAtomicQueue queue;
    queue.WaitTimeout = 5000;
    constexpr unsigned total = 64 * 1024;
    std::thread producer([&] {
        Bytes block(61);
        for (unsigned sent = 0; sent < total;) {
            // Blocks of 61 do not line up with reads of 256, so reads cross block borders. The
            // last block is shorter: 1074 full blocks make 65514 bytes and leave 22.
            const unsigned n = std::min<unsigned>(unsigned(block.size()), total - sent);
            for (unsigned i = 0; i < n; ++i)
                block[i] = static_cast<unsigned char>((sent + i) * 7);
            queue.Put(block.data(), n);
            sent += n;
        }
    });
    Bytes out(256);
    bool inOrder = true;
    // The total is a multiple of 256, so the last read empties the queue exactly.
    for (unsigned received = 0; received < total; received += 256) {
        ASSERT_TRUE(queue.Get(out.data(), 256));
        for (unsigned i = 0; i < 256; ++i)
            inOrder = inOrder && out[i] == static_cast<unsigned char>((received + i) * 7);
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(queue.GetCurrentSize(), 0u);
}

} // namespace
