// Helpers the crypto library shares internally: wiping key material, stream
// chores, and choosing between the portable code and the processor's
// instructions.
// Not part of the framework's interface; tests and benchmarks use the switch
// to run the portable paths on a machine that has the instructions.
#pragma once

#include "foundation/kruTypes.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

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

// Runs body; with restore set, the stream goes back to position afterwards,
// also when body raises (then a failure to restore is not reported over
// the first one).
template <typename Body>
void RunRestoringPosition(rtl::TStream* stream, std::int64_t position, bool restore, Body body)
{
    try {
        body();
    } catch (...) {
        if (restore) {
            try {
                stream->SetPosition(position);
            } catch (...) {
            }
        }
        throw;
    }
    if (restore)
        stream->SetPosition(position);
}

// Reads from the position to the end in chunks of the buffer's size and
// hands each to feed(data, size). A stream that stops delivering before its
// end raises EReadError.
template <typename Feed>
void ReadToEnd(rtl::TStream* stream, TKRUWipedBuffer& chunk, Feed feed)
{
    for (std::int64_t left = stream->Size() - stream->Position(); left > 0;) {
        const int wanted = static_cast<int>(std::min<std::int64_t>(left, std::int64_t(chunk.size())));
        const int got = stream->Read(chunk.data(), wanted);
        if (got <= 0)
            throw rtl::EReadError(u"Stream read error");
        feed(chunk.data(), std::uint32_t(got));
        left -= got;
    }
}

// True forces the portable code even where the processor has AES, SHA or
// carry-less multiplication instructions; every result is the same either way.
void ForcePortablePaths(bool force) noexcept;
bool UseAESInstructions() noexcept;
bool UseCLMULInstructions() noexcept;
bool UseSHAInstructions() noexcept;

} // namespace Nkruaf::CryptSupport
