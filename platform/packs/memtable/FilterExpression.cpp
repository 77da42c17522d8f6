/*
 * Turns a filter text into a field name, an operator and a literal, and tests values against them.
 * parse() leads a Scanner over the UTF-8 text; a read starts where the previous one stopped, so
 * name, operator and literal must be read in that order. The field is not looked up here.
 */
#include "packs/memtable/FilterExpression.h"

#include "packs/memtable/ValueCompare.h"

#include <charconv>
#include <cctype>

namespace memtable::detail {

namespace {

class Scanner {
public:
    explicit Scanner(std::string text) : s_(std::move(text)) {}

    void skipBlanks()
    {
        // The cast matters: a UTF-8 byte above 127 may be a negative char, which isspace must not
        // be given.
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
    }
    bool atEnd()
    {
        skipBlanks();
        return pos_ == s_.size();
    }
    std::string name()
    {
        skipBlanks();
        // A bracketed name is taken as it stands up to the first ']', so [Line No] keeps its
        // blank.
        if (pos_ < s_.size() && s_[pos_] == '[') {
            size_t close = s_.find(']', pos_);
            if (close == std::string::npos)
                fail();
            std::string n = s_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            return n;
        }
        size_t start = pos_;
        while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
            ++pos_;
        if (start == pos_)
            fail();
        return s_.substr(start, pos_ - start);
    }
    FilterExpression::Op op()
    {
        skipBlanks();
        static const struct {
            const char* text;
            FilterExpression::Op op;
        } ops[] = {{"<>", FilterExpression::NotEqual}, {"<=", FilterExpression::LessEqual},
                   {">=", FilterExpression::GreaterEqual}, {"=", FilterExpression::Equal},
                   {"<", FilterExpression::Less}, {">", FilterExpression::Greater}};
        for (const auto& o : ops) {
            // Two-character operators come first in the table; otherwise "<=" would be read as
            // "<", leaving "=" in front of the literal.
            if (s_.compare(pos_, std::char_traits<char>::length(o.text), o.text) == 0) {
                pos_ += std::char_traits<char>::length(o.text);
                return o.op;
            }
        }
        fail();
    }
    FieldValue literal()
    {
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == '\'') {
            std::string text;
            for (++pos_;; ++pos_) {
                if (pos_ >= s_.size())
                    fail();
                if (s_[pos_] == '\'') {
                    // A doubled quote adds one quote and the text goes on: 'it''s' gives it's. A
                    // single quote ends the text.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                        text += '\'';
                        ++pos_;
                        continue;
                    }
                    ++pos_;
                    return AnsiString(UnicodeString(std::string_view(text))).str();
                }
                text += s_[pos_];
            }
        }
        std::string word = name();
        std::string lower;
        for (char c : word)
            lower += char(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "true")
            return true;
        if (lower == "false")
            return false;
        fail();
    }
    FieldValue number()
    {
        skipBlanks();
        const char* first = s_.data() + pos_;
        const char* last = s_.data() + s_.size();
        std::int64_t i = 0;
        auto [intEnd, intErr] = std::from_chars(first, last, i);
        double d = 0;
        auto [dblEnd, dblErr] = std::from_chars(first, last, d);
        if (dblErr != std::errc())
            fail();
        // The integer counts only if it reaches as far as the floating-point reading: 12 stays an
        // integer, 1.5 stops the integer at 1 and becomes a double, and digits beyond 64 bits
        // become a double too.
        if (intErr == std::errc() && intEnd == dblEnd) {
            pos_ += size_t(intEnd - first);
            return i;
        }
        pos_ += size_t(dblEnd - first);
        return d;
    }
    bool numberAhead()
    {
        skipBlanks();
        // A digit or minus sign selects number(); .5 or +5 goes to literal() and raises there.
        return pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '-');
    }
    [[noreturn]] void fail() { throw EDatabaseError("Invalid filter expression: " + UnicodeString(std::string_view(s_))); }

private:
    std::string s_;
    size_t pos_ = 0;
};

} // namespace

FilterExpression FilterExpression::parse(const UnicodeString& text)
{
    Scanner scan(text.ToUtf8());
    FilterExpression e;
    e.fieldName_ = UnicodeString(std::string_view(scan.name()));
    e.op_ = scan.op();
    e.literal_ = scan.numberAhead() ? scan.number() : scan.literal();
    // Leftover text raises, so "a = 1 and b = 2" is not taken for its first half.
    if (!scan.atEnd())
        scan.fail();
    return e;
}

bool FilterExpression::matches(const FieldValue& value) const
{
    const int c = compareValues(value, literal_, false);
    // Since null sorts below the literal, a null value passes <, <= and <>.
    switch (op_) {
    case Equal: return c == 0;
    case NotEqual: return c != 0;
    case Less: return c < 0;
    case LessEqual: return c <= 0;
    case Greater: return c > 0;
    case GreaterEqual: return c >= 0;
    }
    return false;
}

} // namespace memtable::detail
