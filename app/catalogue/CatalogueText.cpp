#include "catalogue/CatalogueText.h"

#include <string_view>

std::string GetXmlTagValue(const std::string& tag, const std::string& entry)
{
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    const size_t start = entry.find(open);
    const size_t end = entry.find(close);
    if (start == std::string::npos || end == std::string::npos || end < start + open.size())
        return {};
    return entry.substr(start + open.size(), end - start - open.size());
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
