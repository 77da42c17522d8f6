/*
 * Builds a catalogue's text in one string: prolog, raw lead, the entries in their given order,
 * then the closing root tag. Escaping happens value by value as an entry is written, and a
 * verbatim entry skips it. Damage comes last because its sizes and offsets refer to the whole
 * text.
 */
#include "recgen/Catalogue.h"

#include <stdexcept>

namespace recgen {

namespace {

constexpr const char* kProlog = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<calls>\n";
constexpr const char* kClosing = "</calls>\n";

// Unset and empty differ: an empty string still writes an element with nothing in it.
void element(std::string& out, const char* tag, const std::optional<std::string>& value, bool verbatim)
{
    if (!value)
        return;
    out += "  <";
    out += tag;
    out += '>';
    out += verbatim ? *value : xmlEscape(*value);
    out += "</";
    out += tag;
    out += ">\n";
}

void renderEntry(std::string& out, const CatalogueEntry& entry)
{
    const bool raw = entry.verbatim;
    out += "<file>\n";
    element(out, "name", entry.name, raw);
    element(out, "date", entry.date, raw);
    element(out, "time", entry.time, raw);
    element(out, "model", entry.model, raw);
    element(out, "data_offset", entry.dataOffset, raw);
    element(out, "data_size", entry.dataSize, raw);
    element(out, "channel_name", entry.channelName, raw);
    element(out, "number", entry.number, raw);
    element(out, "dir", entry.dir, raw);
    // Items bring the part with them even when extPart is false; extPart alone writes it empty.
    if (entry.extPart || !entry.items.empty()) {
        const char* gap = entry.itemsBackToBack ? "" : "\n    ";
        out += "  <qel_ex_hdr version=\"2\">";
        for (const CatalogueItem& item : entry.items) {
            out += gap;
            out += "<ex_entry><type>" + (raw ? item.type : xmlEscape(item.type)) + "</type>";
            out += "<data encoding=\"" + item.encoding + "\">" + (raw ? item.data : xmlEscape(item.data)) +
                   "</data></ex_entry>";
        }
        out += "\n  </qel_ex_hdr>\n";
    }
    out += "</file>\n";
}

} // namespace

std::string xmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // A single pass over the input, so the '&' of an entity just written is not escaped again:
    // "a<b" gives "a&lt;b".
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string renderCatalogue(const CataloguePlan& plan)
{
    std::string out = kProlog;
    out += plan.lead;
    for (const CatalogueEntry& entry : plan.entries)
        renderEntry(out, entry);
    const std::string closing = kClosing;
    if (plan.padTo) {
        // Counts the closing tag too, so the blanks land ahead of it and the text ends at exactly
        // padTo bytes. The check also keeps the unsigned subtraction below from wrapping.
        if (out.size() + closing.size() > *plan.padTo)
            throw std::invalid_argument("catalogue text is longer than " + std::to_string(*plan.padTo) + " bytes");
        out.append(*plan.padTo - out.size() - closing.size(), ' ');
    }
    out += closing;
    // An offset at or past the end changes nothing.
    if (plan.nulAt && *plan.nulAt < out.size())
        out[*plan.nulAt] = '\0';
    if (plan.truncateTo && *plan.truncateTo < out.size())
        out.resize(*plan.truncateTo);
    return out;
}

} // namespace recgen
