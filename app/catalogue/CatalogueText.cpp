#include "catalogue/CatalogueText.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

TXmlTagValues::TXmlTagValues(std::string_view entry, std::initializer_list<std::string_view> tags) : entry_(entry)
{
    size_t longest = 0;
    for (std::string_view name : tags)
        if (count_ < kMaxTags) {
            tags_[count_++].name = name;
            longest = std::max(longest, name.size());
        }
    // Only the first of each tag counts: the scan ends when all are found.
    size_t missing = 2 * count_;
    // Every '<' may begin a tag, also one right behind another '<'. Its name
    // runs to the next '>', which no longer name than the longest can match.
    for (size_t p = entry.find('<'); missing > 0 && p != std::string_view::npos; p = entry.find('<', p + 1)) {
        const bool closing = p + 1 < entry.size() && entry[p + 1] == '/';
        const size_t start = p + 1 + (closing ? 1 : 0);
        const size_t limit = std::min(entry.size(), start + longest + 1);
        size_t end = start;
        while (end < limit && entry[end] != '>')
            ++end;
        if (end == limit)
            continue;
        const std::string_view name = entry.substr(start, end - start);
        for (size_t i = 0; i < count_; ++i) {
            Tag& tag = tags_[i];
            size_t& at = closing ? tag.close : tag.open;
            // The first letter before the whole name: most names differ there.
            if (at == std::string_view::npos && tag.name.size() == name.size() &&
                (name.empty() || tag.name[0] == name[0]) && tag.name == name) {
                at = p;
                --missing;
            }
        }
    }
}

std::string_view TXmlTagValues::Value(std::string_view tag) const
{
    for (size_t i = 0; i < count_; ++i) {
        const Tag& t = tags_[i];
        if (t.name != tag)
            continue;
        const size_t openSize = t.name.size() + 2;
        if (t.open == std::string_view::npos || t.close == std::string_view::npos || t.close < t.open + openSize)
            return {};
        return entry_.substr(t.open + openSize, t.close - t.open - openSize);
    }
    return {};
}

std::string GetXmlTagValue(std::string_view tag, std::string_view entry)
{
    return std::string(TXmlTagValues(entry, {tag}).Value(tag));
}

TTextFinder::TTextFinder(std::string_view needle) : needle_(needle)
{
    skip_.fill(needle.size());
    for (size_t i = 0; i + 1 < needle.size(); ++i)
        skip_[std::uint8_t(needle[i])] = needle.size() - 1 - i;
}

size_t TTextFinder::Find(std::string_view text, size_t from) const
{
    const size_t n = needle_.size();
    if (n == 0)
        return from <= text.size() ? from : std::string_view::npos;
    if (from > text.size() || text.size() - from < n)
        return std::string_view::npos;
    // The byte under the needle's end decides how far to move.
    for (size_t last = from + n - 1; last < text.size(); last += skip_[std::uint8_t(text[last])])
        if (text[last] == needle_[n - 1] && text.compare(last - (n - 1), n - 1, needle_.substr(0, n - 1)) == 0)
            return last - (n - 1);
    return std::string_view::npos;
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
