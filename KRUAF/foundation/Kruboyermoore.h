// Boyer-Moore-Horspool search for a byte pattern in a block of memory.
//
// The shift tables are built once per pattern by SetPattern and reused by
// every search; a search allocates nothing and reads only inside the block it
// is given. With CaseSensitive false, the letters A-Z and a-z match each
// other; every other byte matches only itself.
#pragma once

#include "foundation/kruTypes.h"

#include <array>
#include <cstdint>

namespace Nkruaf {

class TKRUBoyerMoore {
public:
    TKRUBoyerMoore();
    TKRUBoyerMoore(const TKRUBoyerMoore& other) = default;
    TKRUBoyerMoore& operator=(TKRUBoyerMoore other);
    ~TKRUBoyerMoore() = default;

    void Swap(TKRUBoyerMoore& other) noexcept;

    // Raises EKRUBoyerMooreException when length < 1 and then keeps the
    // previous pattern.
    void SetPattern(const unsigned char* data, int length);
    const TKRUByteArray& GetPattern() const { return Pattern; }

    // Offset from data of the first occurrence lying wholly inside the
    // length bytes at data, or -1. Raises EKRUBoyerMooreException before a
    // pattern is set.
    int FindForward(const unsigned char* data, int length) const;

    // The same block searched from its end: the offset from data of the last
    // occurrence lying wholly inside the length bytes at data, or -1.
    int FindBackward(const unsigned char* data, int length) const;

    bool CaseSensitive = true;

private:
    using TShiftTable = std::array<std::int32_t, 256>;

    void CheckPattern() const;
    template <bool Fold>
    int ScanForward(const unsigned char* data, int length) const;
    bool EqualBytes(const unsigned char* a, const unsigned char* b, int count) const;

    TKRUByteArray Pattern;
    TShiftTable ForwardShift{};
    TShiftTable BackwardShift{};
};

} // namespace Nkruaf
