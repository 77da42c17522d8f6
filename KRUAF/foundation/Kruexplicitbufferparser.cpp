/*
 * Searches the buffered bytes for each subscribed pattern and calls its handler on a match.
 * Subscribe appends to a deque that Parse walks, and the bytes are dropped only after a whole
 * pass, so every handler of that pass sees the same buffer range.
 */
#include "foundation/Kruexplicitbufferparser.h"

#include <algorithm>
#include <utility>

namespace Nkruaf {

TKRUExplicitBufferEventParser::TKRUExplicitBufferInfo::TKRUExplicitBufferInfo(const TKRUByteArray& pattern,
                                                                              TOnMatch onMatch)
    : Pattern(pattern), OnMatch(onMatch)
{
}

TKRUExplicitBufferEventParser::TKRUExplicitBufferInfo&
TKRUExplicitBufferEventParser::TKRUExplicitBufferInfo::operator=(TKRUExplicitBufferInfo other)
{
    // The argument is already a copy, so a copy that throws leaves this object unchanged.
    Swap(other);
    return *this;
}

void TKRUExplicitBufferEventParser::TKRUExplicitBufferInfo::Swap(TKRUExplicitBufferInfo& other) noexcept
{
    using std::swap;
    swap(Pattern, other.Pattern);
    swap(OnMatch, other.OnMatch);
}

TKRUExplicitBufferEventParser::TKRUExplicitBufferEventParser(std::uint32_t maxMessageSize)
    : TKRUBaseBufferEventParser(maxMessageSize)
{
}

TKRUExplicitBufferEventParser::~TKRUExplicitBufferEventParser() = default;

void TKRUExplicitBufferEventParser::Subscribe(const TKRUByteArray& pattern, TOnMatch handler)
{
    // Appending while Parse walks the deque would invalidate its iterators, hence the check comes
    // first.
    CheckNotInHandler();
    Subscriptions.emplace_back(pattern, handler);
}

void TKRUExplicitBufferEventParser::Subscribe(const unsigned char* data, std::uint32_t size, TOnMatch handler)
{
    Subscribe(TKRUByteArray(data, data + size), handler);
}

void TKRUExplicitBufferEventParser::Parse()
{
    for (;;) {
        std::size_t consumed = 0;
        {
            THandlerScope scope(*this);
            const auto begin = BufferBegin();
            const auto end = BufferEnd();
            for (const TKRUExplicitBufferInfo& info : Subscriptions) {
                // std::search finds an empty pattern at the start of any range, so it would match
                // every time.
                if (info.Pattern.empty())
                    continue;
                const auto found = std::search(begin, end, info.Pattern.begin(), info.Pattern.end());
                if (found == end)
                    continue;
                if (info.OnMatch)
                    info.OnMatch(this, info.Pattern);
                // With "ab" at offset 0 and "cd" at offset 4, the ends are 2 and 6, so six bytes
                // go.
                consumed = std::max(consumed, static_cast<std::size_t>(found - begin) + info.Pattern.size());
            }
        }
        // Without a match the bytes stay, so a pattern that has arrived only in part can still
        // complete.
        if (consumed == 0)
            return;
        PopFront(static_cast<std::uint32_t>(consumed));
        if (GetBufferEmpty())
            return;
    }
}

} // namespace Nkruaf
