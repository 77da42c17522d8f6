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
//
// Each shift depends on the byte the previous shift reached, so one scan is
// a chain of dependent loads. A long block is therefore scanned as two
// halves in step, whose chains overlap in time; the first half's windows all
// start before the second half's, so a match there is the first one.
template <bool Fold>
int TKRUBoyerMoore::ScanForward(const unsigned char* data, int length) const
{
    const int m = static_cast<int>(Pattern.size());
    const unsigned char last = Fold ? foldCase(Pattern[m - 1]) : Pattern[m - 1];
    const std::int32_t* shifts = ForwardShift.data();

    enum Step { Moved, Found, Exhausted };
    // Tests the window at k, then moves k on; lastStart is the last window
    // start this scan owns.
    auto step = [&](int& k, int lastStart) {
        unsigned char t = data[k + m - 1];
        if (Fold)
            t = foldCase(t);
        if (t == last && EqualBytes(Pattern.data(), data + k, m - 1))
            return Found;
        const int shift = shifts[t];
        if (shift > lastStart - k)
            return Exhausted;
        k += shift;
        return Moved;
    };
    auto scan = [&](int k, int lastStart) {
        for (;;) {
            const Step s = step(k, lastStart);
            if (s != Moved)
                return s == Found ? k : -1;
        }
    };

    if (length < 4 * m)
        return scan(0, length - m);

    const int secondStart = length / 2;
    int first = 0;
    int second = secondStart;
    for (;;) {
        const Step a = step(first, secondStart - 1);
        if (a == Found)
            return first;
        const Step b = step(second, length - m);
        if (a == Exhausted)
            return b == Found ? second : (b == Exhausted ? -1 : scan(second, length - m));
        if (b != Moved) {
            const int inFirst = scan(first, secondStart - 1);
            return inFirst >= 0 ? inFirst : (b == Found ? second : -1);
        }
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
