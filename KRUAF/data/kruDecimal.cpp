/*
 * Decimal numbers are held as a list of base 10^9 limbs, least significant first, with a count of
 * decimals (the scale) and a sign. Text is split at its separator, read in chunks of nine digits,
 * computed on as whole-number magnitudes and written back without trailing decimal zeros. The
 * signed operations first bring both operands to the same scale, then call the unsigned limb
 * routines and rebuild the sign. Those routines rely on trimmed magnitudes: no zero limb on top,
 * and zero as an empty list that is not negative. AddShort and MultiplyShort go from text to text
 * without building a Number.
 */
#include "data/kruDecimal.h"

#include "foundation/kruCoreExceptions.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace Nkruaf::decimal {

// ------------------------------------------------------------------- limbs

Limbs::Limbs(const Limbs& other) { *this = other; }

// Assignment reads the size, the capacity and the block pointer of this object, so the members
// must already describe an empty inline list when the body runs.
Limbs::Limbs(Limbs&& other) noexcept { *this = std::move(other); }

Limbs& Limbs::operator=(const Limbs& other)
{
    if (this != &other) {
        // Emptying the list first means a reallocation in reserve has no old limbs to copy.
        size_ = 0;
        reserve(other.size_);
        std::memcpy(data_, other.data_, other.size_ * sizeof(std::uint32_t));
        size_ = other.size_;
    }
    return *this;
}

Limbs& Limbs::operator=(Limbs&& other) noexcept
{
    if (this == &other)
        return *this;
    if (other.isInline()) {
        // Our own block, inline or not, holds an inline-sized number.
        std::memcpy(data_, other.inline_, other.size_ * sizeof(std::uint32_t));
    } else {
        // A heap block of our own is freed before the pointer is replaced; the inline block
        // belongs to the object and must not reach delete.
        if (!isInline())
            delete[] data_;
        data_ = other.data_;
        capacity_ = other.capacity_;
        // The source goes back to its inline block, so its destructor does not free the block that
        // now belongs here.
        other.data_ = other.inline_;
        other.capacity_ = InlineCapacity;
    }
    size_ = other.size_;
    other.size_ = 0;
    return *this;
}

Limbs::~Limbs()
{
    if (!isInline())
        delete[] data_;
}

// Makes room without changing the size or the stored limbs. Growing by at least half keeps
// repeated push_back cheap: from capacity 40, a request for 41 allocates 60.
void Limbs::reserve(std::size_t capacity)
{
    if (capacity <= capacity_)
        return;
    const std::size_t grown = std::max(capacity, capacity_ + capacity_ / 2);
    // The new block is allocated before the old one is released, so a failed allocation leaves the
    // list as it was.
    auto* block = new std::uint32_t[grown];
    std::memcpy(block, data_, size_ * sizeof(std::uint32_t));
    if (!isInline())
        delete[] data_;
    data_ = block;
    capacity_ = grown;
}

void Limbs::resize(std::size_t size)
{
    // New limbs are cleared because the block may hold leftovers from before an earlier shrink.
    // Shrinking changes the size alone.
    if (size > size_) {
        reserve(size);
        std::memset(data_ + size_, 0, (size - size_) * sizeof(std::uint32_t));
    }
    size_ = size;
}

// For callers that write each limb themselves: the contents are unspecified afterwards, which
// saves both the clearing and, when the block grows, the copying.
void Limbs::resizeForOverwrite(std::size_t size)
{
    if (size > capacity_) {
        size_ = 0;
        reserve(size);
    }
    size_ = size;
}

void Limbs::push_back(std::uint32_t limb)
{
    // The limb is passed by value, so pushing an element of this same list still works when
    // reserve moves the block.
    reserve(size_ + 1);
    data_[size_++] = limb;
}

void Limbs::trim()
{
    // Removes zero limbs from the top. compare and digitCount draw conclusions from the size and
    // the top limb, so results must pass through here whenever their upper limbs can become zero.
    while (size_ > 0 && data_[size_ - 1] == 0)
        --size_;
}

// -------------------------------------------------------------- magnitudes

namespace {

constexpr std::uint32_t Pow10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

int digitCount(std::uint32_t limb)
{
    // A zero limb counts as one digit. The bound of 9 is enough because a limb is below 10^9.
    int n = 1;
    while (n < 9 && limb >= Pow10[n])
        ++n;
    return n;
}

std::uint64_t digitCount(const Limbs& m)
{
    // Limbs below the top count as nine digits whatever their value: {5, 12} stands for
    // 12000000005 and gives 9 + 2 = 11.
    return m.empty() ? 0 : 9 * (m.size() - 1) + std::uint64_t(digitCount(m.back()));
}

// Counts zeros from the least significant end up to the first digit that is not zero: {0, 1200}
// gives 9 + 2 = 11. The inner loop ends because its limb is not zero.
std::uint64_t trailingZeroDigits(const Limbs& m)
{
    std::uint64_t zeros = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        std::uint32_t limb = m[i];
        if (limb == 0) {
            zeros += 9;
            continue;
        }
        while (limb % 10 == 0) {
            limb /= 10;
            ++zeros;
        }
        break;
    }
    return zeros;
}

int compare(const Limbs& a, const Limbs& b)
{
    // More limbs means a larger number, which holds only when both lists are trimmed.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

void multiplySmall(Limbs& m, std::uint32_t factor)
{
    // Zero must be the empty list; multiplying through would leave a row of zero limbs.
    if (factor == 0) {
        m.resize(0);
        return;
    }
    // The carry stays below factor, so with a factor up to Base the last carry is one valid limb.
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        const std::uint64_t t = std::uint64_t(m[i]) * factor + carry;
        m[i] = std::uint32_t(t % Base);
        carry = t / Base;
    }
    if (carry)
        m.push_back(std::uint32_t(carry));
}

// A full limb rolls over to 0 and passes the one upwards. An empty list, which is zero, becomes
// {1}; rounding 0.5 up depends on that.
void addOne(Limbs& m)
{
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (++m[i] < Base)
            return;
        m[i] = 0;
    }
    m.push_back(1);
}

void multiplyByPowerOf10(Limbs& m, std::uint64_t exponent)
{
    // Zero stays empty here; shifting it would create zero limbs on top.
    if (m.empty() || exponent == 0)
        return;
    // Whole groups of nine digits are moved as limbs, the remainder is multiplied in: an exponent
    // of 20 shifts by two limbs and multiplies by 100.
    const std::uint64_t limbs = exponent / 9;
    if (limbs) {
        const std::size_t old = m.size();
        m.resize(old + limbs);
        // Source and destination can overlap, hence memmove, and the freed low limbs are cleared
        // only after the move.
        std::memmove(m.data() + limbs, m.data(), old * sizeof(std::uint32_t));
        std::memset(m.data(), 0, limbs * sizeof(std::uint32_t));
    }
    if (exponent % 9)
        multiplySmall(m, Pow10[exponent % 9]);
}

// m = floor(m / divisor), divisor not zero; high zero limbs stay.
void divideSmall(Limbs& m, std::uint32_t divisor)
{
    // The remainder stays below the divisor, so each quotient limb is below Base and current fits
    // 64 bits.
    std::uint64_t remainder = 0;
    for (std::size_t i = m.size(); i-- > 0;) {
        const std::uint64_t current = remainder * Base + m[i];
        m[i] = std::uint32_t(current / divisor);
        remainder = current % divisor;
    }
}

// What a cut leaves behind for the caller: the first digit decides rounding to nearest, the flag
// decides rounding up or down to an integer.
struct Dropped {
    unsigned firstDigit = 0; // the most significant digit cut off
    bool nonZero = false;    // anything but zeros was cut off
};

// m = floor(m / 10^exponent).
Dropped divideByPowerOf10(Limbs& m, std::uint64_t exponent)
{
    Dropped dropped;
    if (exponent == 0 || m.empty())
        return dropped;
    // The highest digit cut off sits at position exponent - 1. For an exponent of 11 that is
    // position 10, digit 1 of limb 1. A position above the number leaves the digit at 0.
    const std::uint64_t top = exponent - 1;
    if (top / 9 < m.size())
        dropped.firstDigit = (m[top / 9] / Pow10[top % 9]) % 10;
    const std::uint64_t limbs = exponent / 9;
    const unsigned rest = unsigned(exponent % 9);
    // The limbs about to vanish are inspected before the move below overwrites them.
    for (std::size_t i = 0; i < std::min<std::uint64_t>(limbs, m.size()); ++i)
        dropped.nonZero = dropped.nonZero || m[i] != 0;
    // The cut reaches past the top limb, so nothing is left and the result is zero.
    if (limbs >= m.size()) {
        m.resize(0);
        return dropped;
    }
    if (rest)
        dropped.nonZero = dropped.nonZero || m[limbs] % Pow10[rest] != 0;
    std::memmove(m.data(), m.data() + limbs, (m.size() - limbs) * sizeof(std::uint32_t));
    m.resize(m.size() - limbs);
    // The limb move has taken off whole groups of nine; up to eight further digits go by a small
    // division, which can empty the top limb and so needs the trim after it.
    if (rest)
        divideSmall(m, Pow10[rest]);
    m.trim();
    return dropped;
}

Limbs add(const Limbs& a, const Limbs& b)
{
    const Limbs& longer = a.size() >= b.size() ? a : b;
    const Limbs& shorter = a.size() >= b.size() ? b : a;
    Limbs sum;
    sum.resizeForOverwrite(longer.size());
    std::uint32_t carry = 0;
    std::size_t i = 0;
    for (; i < shorter.size(); ++i) {
        // Two limbs and a carry stay below 2 * 10^9, which fits 32 bits.
        std::uint32_t s = longer[i] + shorter[i] + carry;
        carry = s >= Base;
        sum[i] = carry ? s - Base : s;
    }
    for (; i < longer.size(); ++i) {
        std::uint32_t s = longer[i] + carry;
        carry = s >= Base;
        sum[i] = carry ? s - Base : s;
    }
    if (carry)
        sum.push_back(1);
    return sum;
}

// a − b for a >= b.
Limbs subtract(const Limbs& a, const Limbs& b)
{
    Limbs difference;
    difference.resizeForOverwrite(a.size());
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Limbs missing from b count as zero. Since a is not below b, no borrow remains after the
        // top limb.
        const std::uint32_t sub = (i < b.size() ? b[i] : 0) + borrow;
        if (a[i] >= sub) {
            difference[i] = a[i] - sub;
            borrow = 0;
        } else {
            difference[i] = a[i] + Base - sub;
            borrow = 1;
        }
    }
    // Upper limbs can cancel out, and equal operands must give the empty list.
    difference.trim();
    return difference;
}

// Below this many limbs in the shorter operand the schoolbook product is
// faster than splitting.
constexpr std::size_t KaratsubaThreshold = 40;

using Limb = std::uint32_t;

// p[0, an + bn) = a * b by rows; p need not be cleared.
void multiplySchoolbook(const Limb* a, std::size_t an, const Limb* b, std::size_t bn, Limb* p)
{
    std::fill(p, p + an + bn, 0);
    for (std::size_t i = 0; i < an; ++i) {
        const std::uint64_t ai = a[i];
        if (ai == 0)
            continue;
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < bn; ++j) {
            // The largest case, (Base - 1)^2 + 2 (Base - 1), equals Base^2 - 1, so t fits 64 bits
            // and the carry is again below Base.
            const std::uint64_t t = p[i + j] + ai * b[j] + carry;
            p[i + j] = Limb(t % Base);
            carry = t / Base;
        }
        // No earlier row has reached this limb, so it is assigned, not added to. A skipped row
        // leaves the zero from the initial fill.
        p[i + bn] = Limb(carry);
    }
}

// a[0, n) += b[0, bn), bn <= n; returns the carry out of a[n - 1].
Limb addInto(Limb* a, std::size_t n, const Limb* b, std::size_t bn)
{
    // The second loop runs only while a carry is left, so adding a short number to a long one
    // usually stops early.
    Limb carry = 0;
    std::size_t i = 0;
    for (; i < bn; ++i) {
        const Limb t = a[i] + b[i] + carry;
        carry = t >= Base;
        a[i] = carry ? t - Base : t;
    }
    for (; carry && i < n; ++i) {
        const Limb t = a[i] + 1;
        carry = t >= Base;
        a[i] = carry ? 0 : t;
    }
    return carry;
}

// a[0, n) -= b[0, bn), bn <= n, a not below b.
void subtractFrom(Limb* a, std::size_t n, const Limb* b, std::size_t bn)
{
    // Works in place from the low end; the second loop carries a remaining borrow through zero
    // limbs, turning each into Base - 1.
    Limb borrow = 0;
    std::size_t i = 0;
    for (; i < bn; ++i) {
        const Limb sub = b[i] + borrow;
        borrow = a[i] < sub;
        a[i] = borrow ? a[i] + Base - sub : a[i] - sub;
    }
    for (; borrow && i < n; ++i) {
        borrow = a[i] == 0;
        a[i] = borrow ? Base - 1 : a[i] - 1;
    }
}

// Above this many limbs in the shorter operand the product goes through
// number-theoretic transforms.
constexpr std::size_t TransformThreshold = 1000;

// The transforms work modulo three primes of the form k 2^n + 1 with 3 as a
// primitive root; their product exceeds every sum of limb products, so the
// three residues give each sum back exactly.
template <std::uint32_t P>
std::uint32_t powMod(std::uint64_t base, std::uint64_t exponent)
{
    // Square and multiply. P is below 2^30 for the primes used here, so products of two residues
    // fit 64 bits. With exponent P - 2 the result is the inverse of base modulo P.
    std::uint64_t result = 1;
    for (base %= P; exponent; exponent >>= 1, base = base * base % P)
        if (exponent & 1)
            result = result * base % P;
    return std::uint32_t(result);
}

// In place, length a power of two; the inverse includes the division by
// the length.
template <std::uint32_t P>
void transform(std::vector<std::uint32_t>& a, bool inverse)
{
    const std::size_t n = a.size();
    // Puts the elements in bit-reversed order, with j counting in reversed bits: for n = 8, i = 1
    // pairs with j = 4. Swapping only when i < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    std::vector<std::uint32_t> roots(n / 2);
    for (std::size_t length = 2; length <= n; length <<= 1) {
        // 3^((P - 1) / length) is a root of unity of order length, which requires length to divide
        // P - 1.
        const std::uint32_t step = powMod<P>(3, (P - 1) / length);
        const std::uint32_t root = inverse ? powMod<P>(step, P - 2) : step;
        const std::size_t half = length / 2;
        roots[0] = 1;
        for (std::size_t k = 1; k < half; ++k)
            roots[k] = std::uint32_t(std::uint64_t(roots[k - 1]) * root % P);
        for (std::size_t i = 0; i < n; i += length)
            for (std::size_t k = 0; k < half; ++k) {
                // The butterfly joins two half-length transforms. Both values are below P, so u +
                // v fits 32 bits and a single correction brings each result back below P.
                const std::uint32_t u = a[i + k];
                const std::uint32_t v = std::uint32_t(std::uint64_t(a[i + k + half]) * roots[k] % P);
                a[i + k] = u + v >= P ? u + v - P : u + v;
                a[i + k + half] = u >= v ? u - v : u + P - v;
            }
    }
    if (inverse) {
        // Running forward and inverse multiplies the values by n, so the inverse multiplies by
        // n^(P - 2), the inverse of n modulo P.
        const std::uint64_t scale = powMod<P>(n, P - 2);
        for (std::uint32_t& x : a)
            x = std::uint32_t(x * scale % P);
    }
}

// The cyclic convolution of a and b modulo P, in a buffer of length n.
template <std::uint32_t P>
std::vector<std::uint32_t> convolution(const Limb* a, std::size_t an, const Limb* b, std::size_t bn, std::size_t n)
{
    // The caller chooses n of at least an + bn, so the cyclic product does not wrap round onto its
    // own low end. Limbs are reduced first because they can exceed P.
    std::vector<std::uint32_t> x(n, 0), y(n, 0);
    for (std::size_t i = 0; i < an; ++i)
        x[i] = a[i] % P;
    for (std::size_t i = 0; i < bn; ++i)
        y[i] = b[i] % P;
    transform<P>(x, false);
    transform<P>(y, false);
    // In the transformed domain the convolution is a product element by element.
    for (std::size_t i = 0; i < n; ++i)
        x[i] = std::uint32_t(std::uint64_t(x[i]) * y[i] % P);
    transform<P>(x, true);
    return x;
}

constexpr std::uint32_t P1 = 998244353, P2 = 167772161, P3 = 469762049;
// P1 - 1 is divisible by 2^23 but not by 2^24, so this prime sets the limit for the three.
constexpr std::size_t LongestTransform = std::size_t(1) << 23;

bool fitsTransform(std::size_t an, std::size_t bn)
{
    // Testing the sum is enough: rounding it up to a power of two cannot pass a limit that is
    // itself a power of two.
    return an + bn <= LongestTransform;
}

// p[0, an + bn) = a * b through the three transforms, recombined by
// Garner's method and carried in base 10^9 without wider integers.
void multiplyByTransforms(const Limb* a, std::size_t an, const Limb* b, std::size_t bn, Limb* p)
{
    std::size_t n = 1;
    while (n < an + bn)
        n <<= 1;
    const std::vector<std::uint32_t> r1 = convolution<P1>(a, an, b, bn, n);
    const std::vector<std::uint32_t> r2 = convolution<P2>(a, an, b, bn, n);
    const std::vector<std::uint32_t> r3 = convolution<P3>(a, an, b, bn, n);
    constexpr std::uint64_t P12 = std::uint64_t(P1) * P2;
    // Inverses for the two recombination steps: P1 modulo P2, and P1 P2 modulo P3.
    const std::uint64_t inverse1 = powMod<P2>(P1, P2 - 2);
    const std::uint64_t inverse12 = powMod<P3>(P12 % P3, P3 - 2);
    // sum = x12 + P12 t, with x12 < P12 and t < P3; P12 = high 10^9 + low.
    constexpr std::uint64_t high = P12 / Base, low = P12 % Base;
    std::uint64_t carry = 0;
    for (std::size_t k = 0; k < an + bn; ++k) {
        // Picks t1 so that r1 + P1 t1 also leaves r2 modulo P2. P2 is added before subtracting to
        // keep the unsigned difference from going below zero, and r1 is reduced first because P1
        // is larger than P2.
        const std::uint64_t t1 = (r2[k] + P2 - r1[k] % P2) % P2 * inverse1 % P2;
        const std::uint64_t x12 = r1[k] + std::uint64_t(P1) * t1;
        const std::uint64_t t = (r3[k] + P3 - x12 % P3) % P3 * inverse12 % P3;
        // The exact sum x12 + P12 t can exceed 64 bits, so only its part below Base is formed
        // here. The multiples of Base, x12 / Base and high t, go straight into the carry.
        const std::uint64_t sum = x12 % Base + low * t + carry;
        p[k] = Limb(sum % Base);
        carry = sum / Base + x12 / Base + high * t;
    }
}

// p[0, an + bn) = a * b, an >= bn: Karatsuba's three half-size products
// while both operands are long, an operand much longer than the other taken
// in slices of the shorter one's length.
void multiplyInto(const Limb* a, std::size_t an, const Limb* b, std::size_t bn, Limb* p)
{
    // Expects an >= bn, and p must not overlap the inputs, because p is written while a and b are
    // still being read.
    if (bn < KaratsubaThreshold) {
        multiplySchoolbook(a, an, b, bn, p);
        return;
    }
    if (bn >= TransformThreshold && fitsTransform(an, bn)) {
        multiplyByTransforms(a, an, b, bn, p);
        return;
    }
    // Splitting at half of an would leave little or nothing of b in the upper part, so a is cut
    // into pieces of bn limbs whose products are added at their offsets.
    if (an >= 2 * bn) {
        std::fill(p, p + an + bn, 0);
        std::vector<Limb> part(2 * bn);
        for (std::size_t at = 0; at < an; at += bn) {
            // The last piece may be shorter than b; the operands then change places to keep the
            // longer one first.
            const std::size_t n = std::min(bn, an - at);
            if (n >= bn)
                multiplyInto(a + at, n, b, bn, part.data());
            else
                multiplyInto(b, bn, a + at, n, part.data());
            addInto(p + at, an + bn - at, part.data(), n + bn);
        }
        return;
    }
    // a = a1 B^m + a0, b = b1 B^m + b0 with b1 not empty.
    const std::size_t m = (an + 1) / 2;
    // With an = 79 and bn = 40, m is 40, a1n is 39 and b1n is 0; the high product then merely
    // clears its 39 limbs.
    const std::size_t a1n = an - m, b1n = bn - m;
    // The sums a1 + a0 and b1 + b0 can carry out of m limbs, hence one extra limb for each.
    std::vector<Limb> sums(2 * (m + 1)), middle(2 * (m + 1));
    Limb* sa = sums.data();
    Limb* sb = sums.data() + m + 1;
    std::copy(a, a + m, sa);
    sa[m] = addInto(sa, m, a + m, a1n);
    std::copy(b, b + m, sb);
    sb[m] = addInto(sb, m, b + m, b1n);
    multiplyInto(sa, m + 1, sb, m + 1, middle.data());
    // The low and high products go straight to their places.
    multiplyInto(a, m, b, m, p);
    if (a1n >= b1n)
        multiplyInto(a + m, a1n, b + m, b1n, p + 2 * m);
    else
        multiplyInto(b + m, b1n, a + m, a1n, p + 2 * m);
    // (a1 + a0)(b1 + b0) less the low and the high product leaves a1 b0 + a0 b1, the part that
    // belongs at B^m. Both must be taken off before p changes below.
    subtractFrom(middle.data(), middle.size(), p, 2 * m);
    subtractFrom(middle.data(), middle.size(), p + 2 * m, a1n + b1n);
    // The buffer can be longer than the room above p + m: for an = 79 and bn = 40 it has 82 limbs
    // against 79. Dropping its zero limbs keeps addInto within its bounds.
    std::size_t used = middle.size();
    while (used > 0 && middle[used - 1] == 0)
        --used;
    addInto(p + m, an + bn - m, middle.data(), used);
}

Limbs multiply(const Limbs& a, const Limbs& b)
{
    Limbs product;
    if (a.empty() || b.empty())
        return product;
    // The product has an + bn limbs or one fewer, so the trim below removes at most one limb for
    // trimmed operands.
    product.resizeForOverwrite(a.size() + b.size());
    if (a.size() >= b.size())
        multiplyInto(a.data(), a.size(), b.data(), b.size(), product.data());
    else
        multiplyInto(b.data(), b.size(), a.data(), a.size(), product.data());
    product.trim();
    return product;
}

// floor(n / d), d not zero (Knuth's algorithm D in base 10^9).
Limbs divide(const Limbs& n, const Limbs& d)
{
    Limbs quotient;
    // Past this point n has at least as many limbs as d, so count below is at least 1.
    if (compare(n, d) < 0)
        return quotient;
    // The general method reads the divisor's second limb, so a single limb needs its own path.
    if (d.size() == 1) {
        quotient = n;
        divideSmall(quotient, d[0]);
        quotient.trim();
        return quotient;
    }
    // Scale both so that the divisor's top limb is at least Base / 2.
    const std::uint32_t factor = Base / (d.back() + 1);
    Limbs u = n;
    Limbs v = d;
    const std::size_t m = v.size();
    multiplySmall(u, factor);
    multiplySmall(v, factor);
    // u must be exactly one limb longer than n; when the scaling produced no carry, a zero takes
    // that place.
    if (u.size() == n.size())
        u.push_back(0);
    const std::size_t count = u.size() - m;
    quotient.resize(count);
    const std::uint64_t vTop = v[m - 1];
    const std::uint64_t vNext = v[m - 2];
    for (std::size_t j = count; j-- > 0;) {
        // The quotient limb is estimated from the top two limbs of the current remainder and the
        // top limb of the divisor; the estimate may be too large but not too small.
        const std::uint64_t numerator = std::uint64_t(u[j + m]) * Base + u[j + m - 1];
        std::uint64_t qhat = numerator / vTop;
        std::uint64_t rhat = numerator % vTop;
        // The next limb of the divisor corrects the estimate until it is at most one too large.
        // Once rhat reaches Base the condition can no longer hold, so the loop stops.
        while (qhat >= Base || qhat * vNext > rhat * Base + u[j + m - 2]) {
            --qhat;
            rhat += vTop;
            if (rhat >= Base)
                break;
        }
        std::uint64_t carry = 0;
        std::int64_t borrow = 0;
        // Subtracts qhat * v from the current window of u in one pass, with separate carries for
        // the product and the difference.
        for (std::size_t i = 0; i < m; ++i) {
            const std::uint64_t p = qhat * v[i] + carry;
            carry = p / Base;
            std::int64_t t = std::int64_t(u[i + j]) - std::int64_t(p % Base) - borrow;
            borrow = t < 0;
            u[i + j] = std::uint32_t(t < 0 ? t + Base : t);
        }
        const std::int64_t t = std::int64_t(u[j + m]) - std::int64_t(carry) - borrow;
        if (t < 0) {
            // qhat was one too large: add the divisor back once.
            u[j + m] = std::uint32_t(t + Base);
            --qhat;
            std::uint32_t c = 0;
            for (std::size_t i = 0; i < m; ++i) {
                std::uint32_t s = u[i + j] + v[i] + c;
                c = s >= Base;
                u[i + j] = c ? s - Base : s;
            }
            // The carry of the addition cancels the borrow that was left over, so it is dropped by
            // the reduction modulo Base.
            u[j + m] = std::uint32_t((std::uint64_t(u[j + m]) + c) % Base);
        } else {
            u[j + m] = std::uint32_t(t);
        }
        quotient[j] = std::uint32_t(qhat);
    }
    quotient.trim();
    return quotient;
}

// The two characters at offset 2k are the digits of k, for k from 0 to 99.
constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The nine digits of a limb.
void writeLimb(std::uint32_t limb, char* out)
{
    // Pairs are written from the right at offsets 7, 5, 3 and 1; the one digit left goes to offset
    // 0. 123456789 is written as 89, 67, 45, 23 and 1.
    for (int i = 7; i > 0; i -= 2) {
        std::memcpy(out + i, DigitPairs + 2 * (limb % 100), 2);
        limb /= 100;
    }
    out[0] = char('0' + limb);
}

// The digits of m, most significant first ("" for zero).
void writeDigits(const Limbs& m, char* out)
{
    if (m.empty())
        return;
    // Only the top limb loses its leading zeros; the lower ones need their full nine digits. out
    // must have room for digitCount(m) characters.
    char top[9];
    writeLimb(m.back(), top);
    const int topDigits = digitCount(m.back());
    std::memcpy(out, top + 9 - topDigits, std::size_t(topDigits));
    out += topDigits;
    for (std::size_t k = m.size() - 1; k-- > 0; out += 9)
        writeLimb(m[k], out);
}

// The value with its trailing decimal zeros dropped, then padded back to at
// least minDecimals.
std::string formatValue(const Number& value, char separator, std::uint64_t minDecimals)
{
    // For 1234500 with scale 5, digits is 7, cut 2, kept 5 and decimals 3, which gives two integer
    // digits and 12.345; a minimum of 4 gives 12.3450. The cut is limited to the scale, so zeros
    // of the integer part stay.
    const std::uint64_t digits = digitCount(value.magnitude);
    const std::uint64_t cut = std::min(trailingZeroDigits(value.magnitude), value.scale);
    const std::uint64_t kept = digits - cut; // digits written (0 for zero)
    const std::uint64_t decimals = value.isZero() ? 0 : value.scale - cut;
    const std::uint64_t shown = std::max(decimals, minDecimals);
    const std::uint64_t integerDigits = kept > decimals ? kept - decimals : 1;

    std::string out;
    out.resize(size_t(value.negative) + integerDigits + (shown ? 1 + shown : 0));
    char* p = out.data();
    if (value.negative)
        *p++ = '-';

    // Up to 96 digits are unpacked on the stack; longer numbers take a heap buffer.
    char small[96];
    std::string large;
    char* all = small;
    if (digits > sizeof small) {
        large.resize(digits);
        all = large.data();
    }
    writeDigits(value.magnitude, all);

    if (kept > decimals) {
        std::memcpy(p, all, integerDigits);
        p += integerDigits;
        if (shown) {
            *p++ = separator;
            std::memcpy(p, all + integerDigits, decimals);
            p += decimals;
        }
    } else {
        *p++ = '0';
        if (shown) {
            *p++ = separator;
            // A value below one needs zeros between the separator and its digits: 5 with scale 2
            // has kept 1 and decimals 2, so one zero goes before the 5.
            std::memset(p, '0', decimals - kept);
            p += decimals - kept;
            std::memcpy(p, all, kept);
            p += kept;
        }
    }
    std::memset(p, '0', shown - decimals);
    return out;
}

Number withMagnitude(Limbs magnitude, std::uint64_t scale, bool negative)
{
    Number n;
    n.magnitude = std::move(magnitude);
    n.scale = scale;
    // The sign is tested after the move, on the stored magnitude, so that a zero result does not
    // come out negative.
    n.negative = negative && !n.magnitude.empty();
    return n;
}

// a + b, or a − b when subtract is set.
Number addSigned(const Number& a, const Number& b, bool subtract)
{
    // Subtracting is adding with the sign of b reversed.
    const bool bNegative = b.negative != subtract;
    // The operand with fewer decimals is scaled up: for 1.5 - 0.25, 15 becomes 150 and 150 - 25
    // gives 125 with scale 2. The pointers spare a copy of an operand that already has the common
    // scale.
    const std::uint64_t scale = std::max(a.scale, b.scale);
    Limbs alignedA, alignedB;
    const Limbs* ma = &a.magnitude;
    const Limbs* mb = &b.magnitude;
    if (a.scale < scale) {
        alignedA = a.magnitude;
        multiplyByPowerOf10(alignedA, scale - a.scale);
        ma = &alignedA;
    }
    if (b.scale < scale) {
        alignedB = b.magnitude;
        multiplyByPowerOf10(alignedB, scale - b.scale);
        mb = &alignedB;
    }
    if (a.negative == bNegative)
        return withMagnitude(add(*ma, *mb), scale, a.negative);
    // With different signs the smaller magnitude is taken from the larger, whose sign the result
    // gets. The qualified name is needed because the parameter subtract hides the function.
    if (compare(*ma, *mb) >= 0)
        return withMagnitude(::Nkruaf::decimal::subtract(*ma, *mb), scale, a.negative);
    return withMagnitude(::Nkruaf::decimal::subtract(*mb, *ma), scale, bNegative);
}

// The digits of a number text on both sides of its separator, read as one
// run.
class DigitReader {
public:
    DigitReader(std::string_view first, std::string_view second) : part_(first), next_(second) {}

    // The value of the next count digits.
    void Take(std::uint32_t& limb, std::size_t count)
    {
        // count must not exceed the digits left, as the loop ends only when it has them all, and
        // at most nine digits are sure to fit the result.
        std::uint32_t value = 0;
        while (count) {
            // Moving on to the second part here lets one chunk span the separator, and also
            // handles a text without an integer part.
            if (part_.empty()) {
                part_ = next_;
                next_ = {};
            }
            const std::size_t n = std::min(count, part_.size());
            std::size_t i = 0;
            for (; i + 8 <= n; i += 8)
                value = value * 100000000 + eightDigits(part_.data() + i);
            for (; i < n; ++i) {
                // A character below '0' wraps to a large unsigned value, so one comparison catches
                // both sides. Reading goes on, and the caller asks AllDigits at the end.
                const unsigned d = unsigned(part_[i]) - unsigned('0');
                bad_ |= d > 9;
                value = value * 10 + d;
            }
            part_.remove_prefix(n);
            count -= n;
        }
        limb = value;
    }
    bool AllDigits() const { return !bad_; }

private:
    // Eight digit characters at once, as in the usual SWAR parsers: each
    // byte must be '0'..'9', then pairs, quads and the eight are combined.
    std::uint32_t eightDigits(const char* p)
    {
        // The arithmetic below expects the first character in the lowest byte, as on a
        // little-endian machine.
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        const std::uint64_t high = 0xF0F0F0F0F0F0F0F0ull;
        // The upper half of each byte must be 3, and still be 3 after adding 6: ':' is 0x3A and
        // becomes 0x40, so it is refused.
        bad_ |= ((v & high) | (((v + 0x0606060606060606ull) & high) >> 4)) != 0x3333333333333333ull;
        v -= 0x3030303030303030ull;
        // For 12345678 the bytes that matter now hold 12, 34, 56 and 78. The multiplications below
        // add 12 * 1000000 + 56 * 100 and 34 * 10000 + 78 in the upper 32 bits.
        v = v * 10 + (v >> 8);
        v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
             (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
        return std::uint32_t(v);
    }

    std::string_view part_;
    std::string_view next_;
    // Once set it stays set, so a single check after the last Take covers the whole text.
    bool bad_ = false;
};

} // namespace

// --------------------------------------------------------------- text forms

namespace {

// A number text cut into its sign and the digits on both sides of the
// separator; false when it has no digit at all.
struct NumberText {
    bool negative = false;
    std::string_view integerPart;
    std::string_view decimalPart;
    std::size_t digits() const { return integerPart.size() + decimalPart.size(); }
};

bool split(std::string_view text, char separator, NumberText& out)
{
    // Just one sign is taken off; a second one stays in the digits and is refused by DigitReader.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        out.negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const std::size_t separatorAt = text.find(separator);
    out.integerPart = text.substr(0, separatorAt);
    // Forms such as "5." and ".5" are accepted because one digit on either side is enough. A later
    // separator stays in the decimal part, where the digit check meets it.
    out.decimalPart = separatorAt == std::string_view::npos ? std::string_view() : text.substr(separatorAt + 1);
    return out.digits() != 0;
}

// A number of at most 18 digits: two limbs, a sign and its decimals.
struct ShortNumber {
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    bool negative = false;
    std::uint64_t scale = 0;

    __int128 coefficient() const
    {
        // Below 10^18 as parseShort fills it; the wide type leaves room for AddShort to scale it
        // up.
        const __int128 magnitude = __int128(high) * Base + low;
        return negative ? -magnitude : magnitude;
    }
};

// False for anything longer than 18 digits, or no number.
bool parseShort(std::string_view text, char separator, ShortNumber& out)
{
    NumberText number;
    if (!split(text, separator, number) || number.digits() > 18)
        return false;
    DigitReader reader(number.integerPart, number.decimalPart);
    // The leading digits beyond the last nine must be read first, as the reader only moves
    // forward: twelve digits give three to high and nine to low.
    if (number.digits() > 9)
        reader.Take(out.high, number.digits() - 9);
    reader.Take(out.low, std::min<std::size_t>(number.digits(), 9));
    out.negative = number.negative;
    out.scale = number.decimalPart.size();
    return reader.AllDigits();
}

// The normal form of the limbs (least significant first, the top one not
// zero) over 10^scale.
std::string formatLimbs(const std::uint32_t* limbs, int count, bool negative, std::uint64_t scale, char separator)
{
    // Room for five limbs of nine digits, the most that formatCoefficient passes.
    char buffer[45];
    char* begin = buffer;
    writeLimb(limbs[count - 1], begin);
    begin += 9 - digitCount(limbs[count - 1]);
    char* end = buffer + 9;
    for (int i = count - 1; i-- > 0; end += 9)
        writeLimb(limbs[i], end);
    // Only decimals are dropped. The top limb is not zero, so the loop meets another digit before
    // it can pass begin.
    while (scale > 0 && end[-1] == '0') {
        --end;
        --scale;
    }
    const std::size_t digits = std::size_t(end - begin);
    const std::size_t integerDigits = digits > scale ? digits - scale : 1;
    // Filling with '0' already supplies the leading zero and the zeros after the separator. The
    // digits 5 with scale 3 need only the last place written to give 0.005.
    std::string out(std::size_t(negative) + integerDigits + (scale ? scale + 1 : 0), '0');
    char* p = out.data();
    if (negative)
        *p++ = '-';
    if (digits > scale) {
        std::memcpy(p, begin, integerDigits);
        p += integerDigits;
    } else {
        ++p; // the 0 before the separator
    }
    if (scale) {
        *p++ = separator;
        const std::size_t decimals = std::min<std::size_t>(digits, scale);
        std::memcpy(p + scale - decimals, end - decimals, decimals);
    }
    return out;
}

// The normal form of coefficient / 10^scale.
std::string formatCoefficient(__int128 coefficient, std::uint64_t scale, char separator)
{
    const bool negative = coefficient < 0;
    // Negating in the unsigned type also works for the smallest __int128, whose magnitude the
    // signed type cannot hold.
    unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(coefficient) : coefficient;
    if (magnitude == 0)
        return "0";
    std::uint32_t limbs[5];
    int count = 0;
    // Wide divisions are used only until the rest fits 64 bits.
    while (magnitude >> 64) {
        limbs[count++] = std::uint32_t(magnitude % Base);
        magnitude /= Base;
    }
    for (std::uint64_t rest = std::uint64_t(magnitude); rest; rest /= Base)
        limbs[count++] = std::uint32_t(rest % Base);
    return formatLimbs(limbs, count, negative, scale, separator);
}

} // namespace

// A false result can leave out with a partly filled magnitude, because the digits are checked
// after they have been stored.
bool Parse(std::string_view text, char separator, Number& out)
{
    NumberText number;
    if (!split(text, separator, number))
        return false;
    const std::size_t digits = number.digits();

    // Limbs are filled from the most significant one, whose chunk is the
    // short one; a chunk may begin before the separator and end after it.
    Limbs& m = out.magnitude;
    // split guarantees at least one digit, so there is a top limb. Twenty digits make three limbs,
    // the top one taking two digits and the others nine.
    const std::size_t limbs = (digits + 8) / 9;
    m.resizeForOverwrite(limbs);
    DigitReader reader(number.integerPart, number.decimalPart);
    reader.Take(m[limbs - 1], digits - 9 * (limbs - 1));
    for (std::size_t limb = limbs - 1; limb-- > 0;)
        reader.Take(m[limb], 9);
    if (!reader.AllDigits())
        return false;
    // Leading zeros in the text can leave zero limbs on top. Trailing decimals are kept: "1.50"
    // becomes 150 with scale 2.
    m.trim();
    out.scale = number.decimalPart.size();
    out.negative = number.negative && !m.empty();
    return true;
}

// False means that an operand is either longer than 18 digits or not a number; out is then
// unchanged.
bool AddShort(std::string_view a, std::string_view b, char separator, bool subtract, std::string& out)
{
    ShortNumber x, y;
    if (!parseShort(a, separator, x) || !parseShort(b, separator, y))
        return false;
    __int128 cx = x.coefficient(), cy = y.coefficient();
    // At most 18 steps on a value below 10^18 stay below 10^36, so the sum fits easily. Only one
    // of the two loops runs.
    for (std::uint64_t s = x.scale; s < y.scale; ++s)
        cx *= 10;
    for (std::uint64_t s = y.scale; s < x.scale; ++s)
        cy *= 10;
    out = formatCoefficient(subtract ? cx - cy : cx + cy, std::max(x.scale, y.scale), separator);
    return true;
}

bool MultiplyShort(std::string_view a, std::string_view b, char separator, std::string& out)
{
    ShortNumber x, y;
    if (!parseShort(a, separator, x) || !parseShort(b, separator, y))
        return false;
    // The product of two two-limb numbers, limb by limb.
    const std::uint64_t low = std::uint64_t(x.low) * y.low;
    // Two products below 10^18 and a small carry fit 64 bits, so 128-bit arithmetic is not needed
    // here.
    const std::uint64_t middle = std::uint64_t(x.high) * y.low + std::uint64_t(x.low) * y.high + low / Base;
    const std::uint64_t high = std::uint64_t(x.high) * y.high + middle / Base;
    std::uint32_t limbs[4] = {std::uint32_t(low % Base), std::uint32_t(middle % Base), std::uint32_t(high % Base),
                              std::uint32_t(high / Base)};
    int count = 4;
    // formatLimbs needs a top limb that is not zero; if none is left the result is a plain "0"
    // without sign.
    while (count > 0 && limbs[count - 1] == 0)
        --count;
    out = count ? formatLimbs(limbs, count, x.negative != y.negative, x.scale + y.scale, separator) : "0";
    return true;
}

std::string Format(const Number& value, char separator)
{
    return formatValue(value, separator, 0);
}

std::string FormatFixed(const Number& value, char separator, std::uint64_t decimals)
{
    // decimals is a minimum and nothing is rounded: 1.2345 with 2 still shows four decimals.
    return formatValue(value, separator, decimals);
}

Number FromInteger(std::uint64_t value)
{
    Limbs m;
    // Zero runs no step and leaves the empty list that stands for it.
    while (value) {
        m.push_back(std::uint32_t(value % Base));
        value /= Base;
    }
    return withMagnitude(std::move(m), 0, false);
}

std::uint64_t SignificantDecimals(const Number& value)
{
    // 1.50 gives 1. The minimum matters when zeros reach into the integer part: 1200 with scale 1
    // has two zeros but only one decimal to drop.
    return value.scale - std::min(trailingZeroDigits(value.magnitude), value.scale);
}

std::uint64_t IntegerDigits(const Number& value)
{
    const std::uint64_t digits = digitCount(value.magnitude);
    // Values below one have no integer digits: 0.05 gives 0, while 12.5 gives 2.
    return digits > value.scale ? digits - value.scale : 0;
}

// ---------------------------------------------------------------- arithmetic

int CompareMagnitudes(const Number& a, const Number& b)
{
    // Magnitudes can be compared as whole numbers only at equal scale, so otherwise a copy of the
    // one with fewer decimals is scaled up. Signs play no part.
    if (a.scale == b.scale)
        return compare(a.magnitude, b.magnitude);
    if (a.scale < b.scale) {
        Limbs aligned = a.magnitude;
        multiplyByPowerOf10(aligned, b.scale - a.scale);
        return compare(aligned, b.magnitude);
    }
    Limbs aligned = b.magnitude;
    multiplyByPowerOf10(aligned, a.scale - b.scale);
    return compare(a.magnitude, aligned);
}

int Compare(const Number& a, const Number& b)
{
    // Different signs settle the order without looking at the digits, which relies on zero not
    // being marked negative.
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    const int magnitudes = CompareMagnitudes(a, b);
    return a.negative ? -magnitudes : magnitudes;
}

Number Negated(Number value)
{
    value.negative = !value.negative && !value.isZero();
    return value;
}

Number Absolute(Number value)
{
    value.negative = false;
    return value;
}

Number Add(const Number& a, const Number& b) { return addSigned(a, b, false); }
Number Subtract(const Number& a, const Number& b) { return addSigned(a, b, true); }

Number Multiply(const Number& a, const Number& b)
{
    // The scales add up: 1.5 * 0.25 is 15 * 25 = 375 with scale 3, or 0.375. Trailing zeros of the
    // product are kept.
    return withMagnitude(multiply(a.magnitude, b.magnitude), a.scale + b.scale, a.negative != b.negative);
}

Number MultipliedBySmall(const Number& value, std::uint32_t factor)
{
    Number product = value;
    multiplySmall(product.magnitude, factor);
    // A factor of zero must also clear the sign.
    product.negative = product.negative && !product.isZero();
    return product;
}

// Multiplies by 10^exponent, by changing the scale alone where possible. 1.25 shifted by 3 uses up
// its two decimals and multiplies 125 by 10, giving 1250.
Number Shifted(Number value, std::int64_t exponent)
{
    if (exponent < 0) {
        value.scale += std::uint64_t(-exponent);
    } else if (value.scale >= std::uint64_t(exponent)) {
        value.scale -= std::uint64_t(exponent);
    } else {
        multiplyByPowerOf10(value.magnitude, std::uint64_t(exponent) - value.scale);
        value.scale = 0;
    }
    return value;
}

Number DivideTruncated(const Number& a, const Number& b, std::uint64_t decimals)
{
    if (b.isZero())
        throw EKRUMathStringDivByZero();
    // a ÷ b × 10^decimals = A × 10^(b.scale + decimals − a.scale) ÷ B.
    Limbs numerator = a.magnitude;
    // For 1 / 8 with two decimals, up is 2 and 100 / 8 gives 12, read as 0.12. The quotient is cut
    // towards zero, since only magnitudes are divided.
    const std::uint64_t up = b.scale + decimals;
    if (up >= a.scale) {
        multiplyByPowerOf10(numerator, up - a.scale);
        return withMagnitude(divide(numerator, b.magnitude), decimals, a.negative != b.negative);
    }
    // When a has more decimals than needed, the divisor grows instead: 1.2345 / 1 with two
    // decimals is 12345 / 100 = 123, or 1.23.
    Limbs denominator = b.magnitude;
    multiplyByPowerOf10(denominator, a.scale - up);
    return withMagnitude(divide(numerator, denominator), decimals, a.negative != b.negative);
}

Number Divide(const Number& a, const Number& b, std::uint64_t precision)
{
    // One extra digit decides the rounding, and the digits cut after it cannot change the outcome:
    // 2 / 3 with precision 2 is 0.666, then 0.67.
    return Round(DivideTruncated(a, b, precision + 1), precision);
}

Number Round(const Number& value, std::uint64_t decimals)
{
    // A value with fewer decimals is returned as it is, not padded.
    if (value.scale <= decimals)
        return value;
    Limbs m = value.magnitude;
    // Halves go away from zero because the magnitude is rounded and the sign put back: -2.5
    // becomes -3. If the cut leaves nothing, as for 0.5, addOne still yields 1.
    if (divideByPowerOf10(m, value.scale - decimals).firstDigit >= 5)
        addOne(m);
    return withMagnitude(std::move(m), decimals, value.negative);
}

namespace {

// The integer part, moved one away from zero when a fraction was cut off and
// away is asked.
Number integerPart(const Number& value, bool awayFromZero)
{
    Limbs m = value.magnitude;
    // The division must run first, since it shortens m and reports the lost fraction.
    if (divideByPowerOf10(m, value.scale).nonZero && awayFromZero)
        addOne(m);
    return withMagnitude(std::move(m), 0, value.negative);
}

} // namespace

// Moving up is away from zero only for positive values: 2.1 gives 3, while -2.1 gives -2. Floor
// mirrors this, so -2.1 gives -3.
Number Ceiling(const Number& value) { return integerPart(value, !value.negative); }
Number Floor(const Number& value) { return integerPart(value, value.negative); }

// The quotient is truncated and the result takes the sign of a: for -7.5 and 2 the quotient is 3,
// the rest 1.5 and the result -1.5. A zero b throws from DivideTruncated.
Number Remainder(const Number& a, const Number& b)
{
    const Number absA = Absolute(a);
    const Number absB = Absolute(b);
    const Number quotient = DivideTruncated(absA, absB, 0);
    const Number rest = Subtract(absA, Multiply(quotient, absB));
    return a.negative ? Negated(rest) : rest;
}

} // namespace Nkruaf::decimal
