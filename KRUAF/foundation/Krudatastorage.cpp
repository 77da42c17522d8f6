/*
 * Passes each block on in a fixed order: received event, the sink's own handling, processed event.
 */
#include "foundation/Krudatastorage.h"

namespace Nkruaf {

void TKRUBaseDataStorage::ProcessData(const unsigned char* data, std::uint32_t size)
{
    if (OnReceivedData)
        OnReceivedData(this, data, size);
    DoReceivedData(data, size);
}

// ProcessData does not call this; a sink's DoReceivedData must, or OnProcessedData stays silent.
void TKRUBaseDataStorage::DoProcessedData(const unsigned char* data, std::uint32_t size)
{
    if (OnProcessedData)
        OnProcessedData(this, data, size);
}

void TKRUStreamStorage::DoReceivedData(const unsigned char* data, std::uint32_t size)
{
    if (Stream.IsBound())
        Stream->WriteBuffer(data, int(size));
    DoProcessedData(data, size);
}

} // namespace Nkruaf
