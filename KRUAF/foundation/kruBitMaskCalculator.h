// A set of enumeration flags held as an integer mask: the flag with ordinal
// n is bit n. Converts to and from the runtime's Set of the enumeration.
#pragma once

#include "rtl/Set.h"

#include <type_traits>

namespace Nkrugenerics {

template <typename E, typename T>
class TKRUBitMaskCalculator {
    static_assert(std::is_enum_v<E> && std::is_integral_v<T> && std::is_unsigned_v<T>);

public:
    constexpr TKRUBitMaskCalculator() = default;
    constexpr explicit TKRUBitMaskCalculator(T mask) : mask_(mask) {}
    template <E Min, E Max>
    TKRUBitMaskCalculator(const rtl::Set<E, Min, Max>& flags)
    {
        for (int n = int(Min); n <= int(Max); ++n)
            if (flags.Contains(E(n)))
                Include(E(n));
    }

    constexpr T Mask() const { return mask_; }
    constexpr bool Contains(E flag) const { return (mask_ & bit(flag)) != 0; }
    constexpr TKRUBitMaskCalculator& Include(E flag)
    {
        mask_ |= bit(flag);
        return *this;
    }
    constexpr TKRUBitMaskCalculator& Exclude(E flag)
    {
        mask_ &= T(~bit(flag));
        return *this;
    }

    template <E Min, E Max>
    rtl::Set<E, Min, Max> ToSet() const
    {
        rtl::Set<E, Min, Max> flags;
        for (int n = int(Min); n <= int(Max); ++n)
            if (Contains(E(n)))
                flags << E(n);
        return flags;
    }

    friend constexpr bool operator==(TKRUBitMaskCalculator, TKRUBitMaskCalculator) = default;

private:
    static constexpr T bit(E flag)
    {
        const auto n = static_cast<unsigned>(flag);
        return n < sizeof(T) * 8 ? T(T(1) << n) : T(0);
    }

    T mask_ = 0;
};

} // namespace Nkrugenerics
