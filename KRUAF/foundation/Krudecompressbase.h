// The base of a decompressor: an output buffer, the prepare / decompress /
// end steps a derived class supplies, and the hand-over of each block to a
// sink and a closure.
#pragma once

#include "foundation/Krudatastorage.h"
#include "foundation/kruTypes.h"
#include "rtl/Closure.h"

#include <cstdint>

namespace Nkruaf {

class TKRUDecompressBase;

using TKRUDecompressedDataEvent =
    rtl::Closure<void(TKRUDecompressBase* Sender, const unsigned char* Data, std::uint32_t Size)>;

class TKRUDecompressBase {
public:
    TKRUDecompressBase() { SetBufferSize(16384); }
    TKRUDecompressBase(const TKRUDecompressBase&) = delete;
    TKRUDecompressBase& operator=(const TKRUDecompressBase&) = delete;
    virtual ~TKRUDecompressBase() = default;

    // Null for an empty buffer.
    unsigned char* GetBuffer() { return Buffer.empty() ? nullptr : Buffer.data(); }
    std::uint32_t GetBufferSize() const { return std::uint32_t(Buffer.size()); }
    // The whole buffer is zeroed, not only what is added.
    void SetBufferSize(std::uint32_t size) { Buffer.assign(size, 0); }

    void Prepare() { DoPrepare(); }
    // The end step runs after the last piece (final).
    void Decompress(unsigned char* data, std::uint32_t size, bool final);

    TKRUBaseDataStorage* DataStorage = nullptr; // not owned
    TKRUDecompressedDataEvent OnDecompressedData;

protected:
    virtual void DoPrepare() = 0;
    virtual void DoDecompress(unsigned char* data, std::uint32_t size) = 0;
    virtual void DoEndDecompression() {}
    // For each block produced: the sink first, then the closure.
    void DoOnDecompressedData(const unsigned char* data, std::uint32_t size);

    TKRUByteArray Buffer;
};

} // namespace Nkruaf
