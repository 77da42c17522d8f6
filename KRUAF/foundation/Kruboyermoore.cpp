#include "foundation/Kruboyermoore.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/kruCoreExceptions.h"

#include <cstring>
#include <utility>

namespace Nkruaf {

namespace {

// The C runtime's lower-casing in the default locale: A-Z only.
inline unsigned char foldCase(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

} // namespace

TKRUBoyerMoore::TKRUBoyerMoore()
{
    ForwardShift.fill(0);
    BackwardShift.fill(0);
}

TKRUBoyerMoore& TKRUBoyerMoore::operator=(TKRUBoyerMoore other)
{
    Swap(other);
    return *this;
}

void TKRUBoyerMoore::Swap(TKRUBoyerMoore& other) noexcept
{
    using std::swap;
    swap(Pattern, other.Pattern);
    swap(CaseSensitive, other.CaseSensitive);
    swap(ForwardShift, other.ForwardShift);
    swap(BackwardShift, other.BackwardShift);
}

void TKRUBoyerMoore::SetPattern(const unsigned char* data, int length)
{
    if (length < 1)
        throw EKRUBoyerMooreException(LoadResString(E_BMInvalidSearchPatternLength));

    TKRUByteArray pattern(data, data + length);
    const std::int32_t m = length;
    TShiftTable forward;
    TShiftTable backward;
    forward.fill(m);
    backward.fill(m);
    // Lower-case entries are written in both modes: in case-sensitive mode
    // they can only shorten a shift, never skip a match.
    for (std::int32_t i = 0; i < m - 1; ++i) {
        forward[pattern[i]] = m - 1 - i;
        forward[foldCase(pattern[i])] = m - 1 - i;
    }
    for (std::int32_t j = m - 1; j >= 1; --j) {
        backward[pattern[j]] = j;
        backward[foldCase(pattern[j])] = j;
    }

    Pattern.swap(pattern);
    ForwardShift = forward;
    BackwardShift = backward;
}

void TKRUBoyerMoore::CheckPattern() const
{
    if (Pattern.empty())
        throw EKRUBoyerMooreException(LoadResString(E_BMNoSearchPattern));
}

// Compares exactly count bytes; zero bytes are ordinary bytes here.
bool TKRUBoyerMoore::EqualBytes(const unsigned char* a, const unsigned char* b, int count) const
{
    if (CaseSensitive)
        return count == 0 || std::memcmp(a, b, static_cast<size_t>(count)) == 0;
    for (int i = 0; i < count; ++i) {
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    }
    return true;
}

int TKRUBoyerMoore::FindForward(const unsigned char* data, int length) const
{
    CheckPattern();
    const int m = static_cast<int>(Pattern.size());
    if (length < m)
        return -1;
    return CaseSensitive ? ScanForward<false>(data, length) : ScanForward<true>(data, length);
}

// One loop per case mode keeps the mode test out of the hot path.
template <bool Fold>
int TKRUBoyerMoore::ScanForward(const unsigned char* data, int length) const
{
    const int m = static_cast<int>(Pattern.size());
    const int lastStart = length - m;
    const unsigned char last = Fold ? foldCase(Pattern[m - 1]) : Pattern[m - 1];
    const std::int32_t* shifts = ForwardShift.data();

    for (int k = 0;;) {
        unsigned char t = data[k + m - 1];
        if (Fold)
            t = foldCase(t);
        if (t == last && EqualBytes(Pattern.data(), data + k, m - 1))
            return k;
        const int shift = shifts[t];
        if (shift > lastStart - k)
            return -1;
        k += shift;
    }
}

int TKRUBoyerMoore::FindBackward(const unsigned char* data, int length) const
{
    CheckPattern();
    const int m = static_cast<int>(Pattern.size());
    if (length < m)
        return -1;
    const unsigned char first = CaseSensitive ? Pattern[0] : foldCase(Pattern[0]);

    // k is the candidate start; the pattern's first byte is aligned with
    // data[k], and k moves towards data.
    for (int k = length - m;;) {
        unsigned char t = data[k];
        if (!CaseSensitive)
            t = foldCase(t);
        if (t == first && EqualBytes(Pattern.data() + 1, data + k + 1, m - 1))
            return k;
        const int shift = BackwardShift[t];
        if (shift > k)
            return -1;
        k -= shift;
    }
}

} // namespace Nkruaf
