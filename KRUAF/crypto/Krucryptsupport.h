// Helpers the crypto library shares internally: wiping key material and
// choosing between the portable code and the processor's instructions.
// Not part of the framework's interface; tests and benchmarks use the switch
// to run the portable paths on a machine that has the instructions.
#pragma once

#include "foundation/kruTypes.h"

#include <cstddef>

namespace Nkruaf::CryptSupport {

// Overwrites size bytes with zeros in a way the compiler cannot drop.
void Wipe(void* data, std::size_t size) noexcept;
// Wipes every byte the vector holds, then empties it.
void Wipe(TKRUByteArray& bytes) noexcept;

// A byte buffer that is wiped when it is released.
class TKRUWipedBuffer {
public:
    explicit TKRUWipedBuffer(std::size_t size) : bytes_(size) {}
    ~TKRUWipedBuffer() { Wipe(bytes_); }
    TKRUWipedBuffer(const TKRUWipedBuffer&) = delete;
    TKRUWipedBuffer& operator=(const TKRUWipedBuffer&) = delete;

    unsigned char* data() { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    unsigned char& operator[](std::size_t i) { return bytes_[i]; }

private:
    TKRUByteArray bytes_;
};

// True forces the portable code even where the processor has AES or SHA
// instructions; every result is the same either way.
void ForcePortablePaths(bool force) noexcept;
bool UseAESInstructions() noexcept;
bool UseSHAInstructions() noexcept;

} // namespace Nkruaf::CryptSupport
