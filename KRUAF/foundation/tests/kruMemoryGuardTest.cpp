#include "foundation/kruMemoryGuard.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Nkrugenerics;

namespace {
int frees = 0;
struct CountingPolicy {
    static void Free(int* p)
    {
        ++frees;
        delete p;
    }
};
} // namespace

TEST(KRUMemoryGuard, ReleasesEachBufferOnce)
{
    frees = 0;
    {
        TKRUBaseMemoryGuard<int, CountingPolicy> empty;
    }
    EXPECT_EQ(frees, 0);
    {
        int* first = new int(1);
        TKRUBaseMemoryGuard<int, CountingPolicy> guard(first);
        guard.Reset(first);
        EXPECT_EQ(frees, 0);
        guard.Reset(new int(2));
        EXPECT_EQ(frees, 1);
        guard.Reset(nullptr);
        EXPECT_EQ(frees, 2);
        *&guard = new int(3); // filled by a "system call"
        EXPECT_EQ(*guard.Get(), 3);
    }
    EXPECT_EQ(frees, 3);

    // The COM allocator's buffers go back through it (ASan checks the pair).
    TKRUCoTaskMemoryGuard<char> text(static_cast<char*>(com::CoTaskMemAlloc(6)));
    std::memcpy(text.Get(), "hello", 6);
    EXPECT_STREQ(text.Get(), "hello");
}
