// Data sinks: receivers of the blocks that ciphers and decompressors
// produce. ProcessData fires OnReceivedData, then lets the sink handle the
// block; the sink fires OnProcessedData once it has.
#pragma once

#include "foundation/kruStreamAdaptors.h"
#include "rtl/Closure.h"

#include <cstdint>

namespace Nkruaf {

class TKRUBaseDataStorage;

using TKRUDataStorageEvent = rtl::Closure<void(TKRUBaseDataStorage* Sender, const unsigned char* Data, std::uint32_t Size)>;

class TKRUBaseDataStorage {
public:
    TKRUBaseDataStorage() = default;
    TKRUBaseDataStorage(const TKRUBaseDataStorage&) = delete;
    TKRUBaseDataStorage& operator=(const TKRUBaseDataStorage&) = delete;
    virtual ~TKRUBaseDataStorage() = default;

    void ProcessData(const unsigned char* data, std::uint32_t size);

    TKRUDataStorageEvent OnReceivedData;
    TKRUDataStorageEvent OnProcessedData;

protected:
    virtual void DoReceivedData(const unsigned char* data, std::uint32_t size) = 0;
    // Fires OnProcessedData.
    virtual void DoProcessedData(const unsigned char* data, std::uint32_t size);
};

// Writes each block into a stream (a TStream or a TKRUStream); without one
// it only fires the closures. A short write raises EWriteError and the block
// does not count as processed.
class TKRUStreamStorage : public TKRUBaseDataStorage {
public:
    TKRUStreamStorage() = default;
    explicit TKRUStreamStorage(rtl::TStream* stream) : Stream(stream) {}
    explicit TKRUStreamStorage(TKRUStream* stream) : Stream(stream) {}

    TKRUStreamFacade Stream;

protected:
    void DoReceivedData(const unsigned char* data, std::uint32_t size) override;
};

} // namespace Nkruaf
