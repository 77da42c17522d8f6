/*
 * Parses a picture mask into a tree of nodes and matches text against it, either as a whole or as
 * the beginning of something longer. The parser runs once, in the constructor, and a malformed
 * mask throws there. The matcher walks the tree with continuations: each node is handed a function
 * for everything that follows it, and tries its next alternative when that function returns false.
 * Both kinds of match share this walk and differ only in what happens when the text runs out.
 */
#include "packs/editors/PictureMask.h"

#include "rtl/SysUtils.h"

#include <functional>

namespace editors {

using rtl::UnicodeString;

using Sequence = std::vector<TPictureMask::Node>;

// One mask element. Only Literal uses ch; parts holds the nested sequences, each a list of nodes
// matched in order.
struct TPictureMask::Node {
    enum Kind { Literal, Digit, Letter, Any, Optional, Choice, Repeat } kind = Literal;
    char16_t ch = 0;
    std::vector<Sequence> parts; // Optional: one; Choice: each; Repeat: the repeated node
    int count = -1;              // Repeat: -1 for any number
};

namespace {

using Node = TPictureMask::Node;

Node make(Node::Kind kind, char16_t ch = 0)
{
    Node node;
    node.kind = kind;
    node.ch = ch;
    return node;
}

[[noreturn]] void badMask(const UnicodeString& mask)
{
    throw rtl::Exception(u"Invalid picture mask \"" + mask + u"\"");
}

// Recursive descent with at_ as the one shared read position. It refers to the mask without
// copying it, so it must not outlive the mask.
class Parser {
public:
    explicit Parser(const UnicodeString& mask) : mask_(mask), text_(mask.str()) {}

    Sequence parse()
    {
        Sequence sequence = sequenceUntil(u'\0');
        // Anything left over means that the parse stopped early, at a NUL character inside the
        // mask.
        if (at_ != text_.size())
            badMask(mask_);
        return sequence;
    }

private:
    // Items up to (not including) `end` (a ']' or '}'; ',' also ends a choice's part).
    Sequence sequenceUntil(char16_t end)
    {
        Sequence sequence;
        while (at_ < text_.size()) {
            const char16_t c = text_[at_];
            // A comma separates only directly inside braces. In "{a[b,c],d}" the first comma is a
            // literal within the brackets and the second starts a new part.
            if (c == end || (end == u'}' && c == u','))
                break;
            if (c == u']' || c == u'}')
                badMask(mask_);
            sequence.push_back(item());
        }
        return sequence;
    }

    Node item()
    {
        if (at_ >= text_.size())
            badMask(mask_);
        const char16_t c = text_[at_++];
        switch (c) {
        case u'#': return make(Node::Digit);
        case u'?': return make(Node::Letter);
        case u'@': return make(Node::Any);
        // Takes the next character literally, so ";#" stands for the character # and not for a
        // digit.
        case u';':
            if (at_ >= text_.size())
                badMask(mask_);
            return make(Node::Literal, text_[at_++]);
        case u'[': {
            Node node = make(Node::Optional);
            node.parts.push_back(sequenceUntil(u']'));
            close(u']');
            return node;
        }
        case u'{': {
            Node node = make(Node::Choice);
            node.parts.push_back(sequenceUntil(u'}'));
            // An empty part is allowed: "{a,b,}" has three, and the last matches without taking a
            // character.
            while (at_ < text_.size() && text_[at_] == u',') {
                ++at_;
                node.parts.push_back(sequenceUntil(u'}'));
            }
            close(u'}');
            return node;
        }
        case u'*': {
            Node node = make(Node::Repeat);
            // "*3#" means exactly three digits, "*#" any number of them. Reading stops once the
            // count reaches 1000, so it cannot exceed 9999.
            if (at_ < text_.size() && text_[at_] >= u'0' && text_[at_] <= u'9') {
                node.count = 0;
                while (at_ < text_.size() && text_[at_] >= u'0' && text_[at_] <= u'9' && node.count < 1000)
                    node.count = node.count * 10 + (text_[at_++] - u'0');
            }
            // Repeats a single item, so a longer run must be put in braces, as in "*2{ab}". A mask
            // ending after the star or its count is invalid.
            node.parts.push_back(Sequence{item()});
            return node;
        }
        default:
            return make(Node::Literal, c);
        }
    }

    void close(char16_t bracket)
    {
        if (at_ >= text_.size() || text_[at_] != bracket)
            badMask(mask_);
        ++at_;
    }

    const UnicodeString& mask_;
    const std::u16string& text_;
    size_t at_ = 0;
};

// ASCII and Latin-1 letters: what a Windows-1252 form can hold.
bool isLetter(char16_t c)
{
    // 0xD7 and 0xF7 are the multiplication and division signs, which lie among the Latin-1
    // letters.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

// Backtracking over the mask; in partial mode running out of text counts
// as a match, since typing may go on.
class Matcher {
public:
    using Next = std::function<bool(size_t)>;

    Matcher(const std::u16string& text, bool partial) : text_(text), partial_(partial) {}

    // Matches the items from i on, then calls next with the position reached. False from next
    // means the rest did not fit, and the caller tries another way.
    bool sequence(const Sequence& items, size_t i, size_t pos, const Next& next) const
    {
        if (i == items.size())
            return next(pos);
        return node(items[i], pos, [&](size_t after) { return sequence(items, i + 1, after, next); });
    }

private:
    bool node(const Node& n, size_t pos, const Next& next) const
    {
        // All the text fitted so far, so the rest of the mask no longer matters: "12" is a
        // beginning of "###".
        if (partial_ && pos == text_.size())
            return true;
        switch (n.kind) {
        case Node::Optional:
            // Tries with the optional part first, then without. For "[#]#" and the text "5" the
            // first way leaves no digit for the second #, and the other matches.
            return sequence(n.parts[0], 0, pos, next) || next(pos);
        case Node::Choice:
            for (const Sequence& part : n.parts)
                if (sequence(part, 0, pos, next))
                    return true;
            return false;
        case Node::Repeat:
            return repeat(n, n.count, pos, next);
        default:
            return pos < text_.size() && accepts(n, text_[pos]) && next(pos + 1);
        }
    }

    // `left` more times (-1: any number, each taking at least one character).
    bool repeat(const Node& n, int left, size_t pos, const Next& next) const
    {
        if (left == 0)
            return next(pos);
        // An open repeat tries to stop first and takes another round only when the rest does not
        // fit.
        if (left < 0 && next(pos))
            return true;
        return sequence(n.parts[0], 0, pos, [&](size_t after) {
            // An open repeat must move forward in each round, or an item that can match nothing,
            // as in "*[#]", would recurse without end. A counted one ends by its count, so its
            // rounds may be empty.
            return (left > 0 || after > pos) && repeat(n, left < 0 ? -1 : left - 1, after, next);
        });
    }

    static bool accepts(const Node& n, char16_t c)
    {
        switch (n.kind) {
        case Node::Digit: return c >= u'0' && c <= u'9';
        case Node::Letter: return isLetter(c);
        case Node::Any: return true;
        default: return c == n.ch;
        }
    }

    const std::u16string& text_;
    bool partial_;
};

} // namespace

TPictureMask::TPictureMask(const UnicodeString& mask)
    : mask_(mask), nodes_(std::make_unique<Sequence>(Parser(mask).parse()))
{
}

// Defined here because destroying nodes_ needs the complete Node type.
TPictureMask::~TPictureMask() = default;
TPictureMask::TPictureMask(TPictureMask&&) noexcept = default;
TPictureMask& TPictureMask::operator=(TPictureMask&&) noexcept = default;

bool TPictureMask::match(const UnicodeString& text, bool partial) const
{
    const std::u16string& chars = text.str();
    Matcher matcher(chars, partial);
    // The whole text must be used up in both modes: "12a" against "##" ends at 2 of 3 characters
    // and fails even as a prefix.
    return matcher.sequence(*nodes_, 0, 0, [&](size_t end) { return end == chars.size(); });
}

bool TPictureMask::Matches(const UnicodeString& text) const { return match(text, false); }
bool TPictureMask::IsPrefix(const UnicodeString& text) const { return match(text, true); }

} // namespace editors
