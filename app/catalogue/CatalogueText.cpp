/*
 * Picks tag values out of catalogue entries, searches for fixed text and decodes the five named
 * XML entities. The constructor of TXmlTagValues scans the entry once and notes where the wanted
 * tags open and close; the value methods then merely cut between those positions. Tags are matched
 * as plain text, with no regard to nesting. Values come back as views, so the entry's text must
 * outlive them unless they are copied.
 */
#include "catalogue/CatalogueText.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TXmlTagValues::TXmlTagValues(std::string_view entry, std::initializer_list<std::string_view> tags) : entry_(entry)
{
    static_assert(kMaxTags <= 16, "one bit per tag");
    // The tags each first letter may begin; an empty name is "<>".
    std::array<std::uint16_t, 256> byFirstLetter{};
    for (std::string_view name : tags)
        if (count_ < kMaxTags) {
            // Bit i stands for tags_[i]. With "name" at 0 and "number" at 7, the letter 'n' gets
            // 0x81, so "<n" needs just two comparisons.
            byFirstLetter[std::uint8_t(name.empty() ? '>' : name[0])] |= std::uint16_t(1u << count_);
            tags_[count_++].name = name;
        }
    // Only the first of each tag counts: the scan ends when all are found.
    std::uint16_t unopened = std::uint16_t((1u << count_) - 1);
    // Opening and closing tags are ticked off separately, since either may be missing. Nine tags
    // start both masks at 0x1FF.
    std::uint16_t unclosed = unopened;
    // Every '<' may begin a tag, also one right behind another '<'.
    for (size_t p = entry.find('<'); (unopened | unclosed) && p != std::string_view::npos; p = entry.find('<', p + 1)) {
        const bool closing = p + 1 < entry.size() && entry[p + 1] == '/';
        const std::string_view rest = entry.substr(p + 1 + (closing ? 1 : 0));
        if (rest.empty())
            break;
        std::uint16_t& pending = closing ? unclosed : unopened;
        for (unsigned candidates = byFirstLetter[std::uint8_t(rest[0])] & pending; candidates;
             candidates &= candidates - 1) {
            const unsigned i = unsigned(std::countr_zero(candidates));
            Tag& tag = tags_[i];
            const size_t n = tag.name.size();
            // The '>' right behind the name keeps "name" from matching "<names>", and also rules
            // out tags with attributes. The size test guards rest[n].
            if (n < rest.size() && rest[n] == '>' && rest.compare(0, n, tag.name) == 0) {
                (closing ? tag.close : tag.open) = p;
                pending &= std::uint16_t(~(1u << i));
            }
        }
    }
}

std::string_view TXmlTagValues::Value(std::string_view tag) const
{
    for (size_t i = 0; i < count_; ++i)
        if (tags_[i].name == tag)
            return ValueAt(i);
    return {};
}

std::string_view TXmlTagValues::ValueAt(size_t index) const
{
    if (index >= count_)
        return {};
    const Tag& t = tags_[index];
    const size_t openSize = t.name.size() + 2;
    // In "<dir>in</dir>" open is 0, openSize 5 and close 7, leaving two characters. A closing tag
    // that stands before the opening one ends gives an empty value.
    if (t.open == std::string_view::npos || t.close == std::string_view::npos || t.close < t.open + openSize)
        return {};
    return entry_.substr(t.open + openSize, t.close - t.open - openSize);
}

std::string GetXmlTagValue(std::string_view tag, std::string_view entry)
{
    return std::string(TXmlTagValues(entry, {tag}).Value(tag));
}

size_t TTextFinder::Find(std::string_view text, size_t from) const
{
    const size_t n = needle_.size();
    if (from > text.size())
        return std::string_view::npos;
#if defined(__SSE2__)
    // A needle of one byte would make the n - 2 below wrap around.
    if (n >= 2) {
        // Sixteen places at a time: only those that hold the needle's first
        // byte and, n - 1 further on, its last byte are compared.
        const __m128i first = _mm_set1_epi8(needle_.front());
        const __m128i last = _mm_set1_epi8(needle_.back());
        const char* const data = text.data();
        for (; from + n + 15 <= text.size(); from += 16) {
            const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
            const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + n - 1));
            const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last));
            // The lowest bit is the leftmost place, so the first match in the text is returned.
            for (unsigned places = unsigned(_mm_movemask_epi8(both)); places; places &= places - 1) {
                const size_t at = from + size_t(std::countr_zero(places));
                if (std::memcmp(data + at + 1, needle_.data() + 1, n - 2) == 0)
                    return at;
            }
        }
    }
#endif
    // Takes over where the blocks stopped, for the tail too short for another one, or does the
    // whole search without SSE2.
    return text.find(needle_, from);
}

void UnescapeXmlEntities(std::string& text)
{
    struct Entity {
        std::string_view name;
        char value;
    };
    static constexpr Entity kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''},
    };
    if (text.find('&') == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Entity* match = nullptr;
        // Decoded characters go to out and are not looked at again, so "&amp;lt;" becomes "&lt;"
        // and not '<'. An '&' that begins none of the five, as in "&#39;", is copied unchanged.
        if (text[i] == '&')
            for (const Entity& e : kEntities)
                if (std::string_view(text).substr(i, e.name.size()) == e.name)
                    match = &e;
        if (match) {
            out += match->value;
            i += match->name.size();
        } else {
            out += text[i++];
        }
    }
    text = std::move(out);
}
