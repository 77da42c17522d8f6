// Any bytes as a self-relative security descriptor of that length (as a
// share's descriptor arrives). Nothing may read outside it, and what passes
// the bounded check must pass the unbounded one and measure without fault.
#include "win32/SecurityDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace win32;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy sized exactly, so that any read past the descriptor is caught.
    std::vector<BYTE> descriptor(data, data + size);
    if (!IsValidRelativeSecurityDescriptor(descriptor.data(), DWORD(size)))
        return 0;
    if (!IsValidSecurityDescriptor(descriptor.data()))
        std::abort();
    (void)GetSecurityDescriptorLength(descriptor.data());
    return 0;
}
