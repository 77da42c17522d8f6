// Text helpers for the XML summary catalogues, which are read as plain
// text by looking for tags (8-bit text, tags matched exactly).
#pragma once

#include <string>
#include <string_view>

#include <array>
#include <cstddef>
#include <initializer_list>

// The text between the first "<tag>" and the first "</tag>" of entry;
// empty when either is missing or the closing tag comes first.
std::string GetXmlTagValue(std::string_view tag, std::string_view entry);

// The values of a few elements of one entry, each as GetXmlTagValue gives
// it, found in one pass over the entry rather than two per element.
class TXmlTagValues {
public:
    static constexpr size_t kMaxTags = 12;

    // The tag names must outlive the object and hold no '>'; names beyond
    // kMaxTags are not looked for.
    TXmlTagValues(std::string_view entry, std::initializer_list<std::string_view> tags);

    // A view into the entry; empty for a name not given to the constructor.
    std::string_view Value(std::string_view tag) const;
    // The value of the tag given at that place to the constructor.
    std::string_view ValueAt(size_t index) const;

private:
    struct Tag {
        std::string_view name;
        size_t open = std::string_view::npos;  // where "<name>" starts
        size_t close = std::string_view::npos; // where "</name>" starts
    };
    std::string_view entry_;
    std::array<Tag, kMaxTags> tags_;
    size_t count_ = 0;
};

// Finds one fixed text in many others, looking at many places at once
// where string_view::find stops at each occurrence of its first character
// ('<' in every tag).
class TTextFinder {
public:
    // The needle must outlive the finder.
    explicit constexpr TTextFinder(std::string_view needle) : needle_(needle) {}

    // Where the first occurrence at or after from begins; npos when none.
    size_t Find(std::string_view text, size_t from = 0) const;

private:
    std::string_view needle_;
};

// Replaces every "&lt;", "&gt;", "&amp;", "&quot;" and "&apos;" in one pass
// from left to right, so "&amp;lt;" becomes "&lt;".
void UnescapeXmlEntities(std::string& text);
