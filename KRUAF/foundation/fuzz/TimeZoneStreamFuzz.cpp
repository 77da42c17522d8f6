// Feeds arbitrary bytes to the time-zone stream reader: it may raise a
// stream error, never crash, hang or allocate from an unchecked count.
#include "foundation/Krutimezone.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rtl::TMemoryStream stream;
    if (size > 0)
        stream.WriteBuffer(data, static_cast<int>(size));
    stream.SetPosition(0);
    Nkruaf::TKRUTimeZoneStore store;
    try {
        store.LoadFromStream(&stream);
        // What was read must write back.
        rtl::TMemoryStream out;
        store.SaveToStream(&out);
    } catch (const rtl::Exception&) {
    }
    return 0;
}
