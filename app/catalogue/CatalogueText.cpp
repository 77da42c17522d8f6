#include "catalogue/CatalogueText.h"

#include <string_view>

std::string_view XmlTagValue(std::string_view tag, std::string_view entry)
{
    // Short enough for the strings' own buffers: no allocation per tag.
    std::string open = "<";
    open.append(tag).append(">");
    std::string close = "</";
    close.append(tag).append(">");
    const size_t start = entry.find(open);
    const size_t end = entry.find(close);
    if (start == std::string_view::npos || end == std::string_view::npos || end < start + open.size())
        return {};
    return entry.substr(start + open.size(), end - start - open.size());
}

std::string GetXmlTagValue(std::string_view tag, std::string_view entry)
{
    return std::string(XmlTagValue(tag, entry));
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
