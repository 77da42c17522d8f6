/*
 * Each input piece goes to the derived class's decompression step, and the blocks that step
 * reports go on to the sink and the closure.
 */
#include "foundation/Krudecompressbase.h"

namespace Nkruaf {

void TKRUDecompressBase::Decompress(unsigned char* data, std::uint32_t size, bool final)
{
    DoDecompress(data, size);
    if (final)
        DoEndDecompression();
}

void TKRUDecompressBase::DoOnDecompressedData(const unsigned char* data, std::uint32_t size)
{
    if (DataStorage)
        DataStorage->ProcessData(data, size);
    if (OnDecompressedData)
        OnDecompressedData(this, data, size);
}

} // namespace Nkruaf
