// Text helpers for the XML summary catalogues, which are read as plain
// text by looking for tags (8-bit text, tags matched exactly).
#pragma once

#include <string>
#include <string_view>

// The text between the first "<tag>" and the first "</tag>" of entry;
// empty when either is missing or the closing tag comes first.
std::string GetXmlTagValue(std::string_view tag, std::string_view entry);
// The same, as a view into entry.
std::string_view XmlTagValue(std::string_view tag, std::string_view entry);

// Replaces every "&lt;", "&gt;", "&amp;", "&quot;" and "&apos;" in one pass
// from left to right, so "&amp;lt;" becomes "&lt;".
void UnescapeXmlEntities(std::string& text);
