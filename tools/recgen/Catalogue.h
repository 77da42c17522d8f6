#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace recgen {

// One item of an entry's extended-header part.
struct CatalogueItem {
    std::string type; // e.g. "CID_NAME       :" as the logger writes it, or "NOTES:"
    std::string data;
    std::string encoding = "ascii";
};

// One <file> element. An unset value leaves its element out; values are
// XML-escaped unless the entry is verbatim.
struct CatalogueEntry {
    std::optional<std::string> name;
    std::optional<std::string> date;
    std::optional<std::string> time;
    std::optional<std::string> model;
    std::optional<std::string> dataOffset;
    std::optional<std::string> dataSize;
    std::optional<std::string> channelName;
    std::optional<std::string> number;
    std::optional<std::string> dir;
    bool extPart = false;             // write <qel_ex_hdr> (also when it has no items)
    std::vector<CatalogueItem> items;
    bool itemsBackToBack = false;     // no line breaks between items
    bool verbatim = false;            // write values as given (entities, broken markup)
};

// A summary catalogue file. The damage fields apply in this order to the
// finished text: padTo, nulAt, truncateTo.
struct CataloguePlan {
    std::string line;
    std::string day;
    std::string name;                 // file name, e.g. "calls.xml"
    std::vector<CatalogueEntry> entries;
    std::string lead;                 // raw text ahead of the first entry, e.g. a stray "</file>"
    std::optional<size_t> padTo;      // blanks before the closing root tag up to this size
    std::optional<size_t> nulAt;      // the byte at this offset becomes NUL
    std::optional<size_t> truncateTo; // cut the text to this many bytes
};

// Replaces &, < and > by their entities.
std::string xmlEscape(const std::string& text);

// The catalogue's text; throws std::invalid_argument when padTo is smaller
// than the text.
std::string renderCatalogue(const CataloguePlan& plan);

} // namespace recgen
