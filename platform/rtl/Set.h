// Set<T, minEl, maxEl>: a set of the enumeration values minEl..maxEl, the
// VCL's `set of` type.
//
//     using TShiftState = rtl::Set<TShiftKind, ssShift, ssDouble>;
//     TShiftState shift;
//     shift << ssShift << ssCtrl;
//     if (shift.Contains(ssCtrl)) ...
//
// Values outside minEl..maxEl are never members: adding one does nothing.
#pragma once

#include <bitset>
#include <cstdint>
#include <type_traits>

namespace rtl {

template <typename T, T minEl, T maxEl>
class Set {
    static_assert(std::is_enum_v<T> || std::is_integral_v<T>, "a set holds enumeration or integer values");
    static_assert(static_cast<long long>(minEl) >= 0 && minEl <= maxEl && static_cast<long long>(maxEl) < 256,
                  "set elements have ordinals 0..255");

    static constexpr int ordinal(T value) { return static_cast<int>(value); }
    static constexpr bool inRange(T value) { return ordinal(value) >= ordinal(minEl) && ordinal(value) <= ordinal(maxEl); }
    static constexpr size_t bit(T value) { return size_t(ordinal(value) - ordinal(minEl)); }

public:
    using Element = T;
    static constexpr T MinElement = minEl;
    static constexpr T MaxElement = maxEl;

    Set() = default;

    Set& operator<<(T value)
    {
        if (inRange(value))
            bits_.set(bit(value));
        return *this;
    }
    Set& operator>>(T value)
    {
        if (inRange(value))
            bits_.reset(bit(value));
        return *this;
    }
    bool Contains(T value) const { return inRange(value) && bits_.test(bit(value)); }

    Set& Clear()
    {
        bits_.reset();
        return *this;
    }
    bool Empty() const { return bits_.none(); }

    Set& operator+=(const Set& other)
    {
        bits_ |= other.bits_;
        return *this;
    }
    Set& operator-=(const Set& other)
    {
        bits_ &= ~other.bits_;
        return *this;
    }
    Set& operator*=(const Set& other)
    {
        bits_ &= other.bits_;
        return *this;
    }
    friend Set operator+(Set a, const Set& b) { return a += b; }
    friend Set operator-(Set a, const Set& b) { return a -= b; }
    friend Set operator*(Set a, const Set& b) { return a *= b; }
    friend bool operator==(const Set&, const Set&) = default;

    // The set as the VCL stores a small set in an ordinal: bit n stands for
    // the element with ordinal n.
    uint32_t ToInt() const
    {
        static_assert(static_cast<long long>(maxEl) < 32, "only sets of ordinals below 32 fit an integer");
        return uint32_t(bits_.to_ulong()) << ordinal(minEl);
    }
    static Set FromInt(uint32_t value)
    {
        Set s;
        for (int n = ordinal(minEl); n <= ordinal(maxEl); ++n)
            if (n < 32 && (value >> n) & 1u)
                s << static_cast<T>(n);
        return s;
    }

private:
    std::bitset<size_t(static_cast<long long>(maxEl) - static_cast<long long>(minEl) + 1)> bits_;
};

} // namespace rtl
