/*
 * Turns a tree of registry keys into hive text and back, and keeps each key's values findable
 * without regard to case. WriteHive walks the tree through appendKey and appendValue; ReadHive
 * goes line by line, hands each line to a LineReader, and keeps a current key that header lines
 * move and value lines fill. The two directions must stay in step, since what the writer emits has
 * to be accepted by the reader and give the same bytes. Within a key, values sit in creation order
 * in one array, and a hash table of slots beside it refers to them by position, so a change to the
 * array has to be followed in the slots.
 */
#include "win32/RegistryHive.h"

#include "win32/Registry.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace win32::registry {

namespace {

// ReadHive compares the whole first line with this text, so changing it makes existing hives
// unreadable.
constexpr std::string_view kFirstLine = "RINGSIFT REGISTRY HIVE 1";

// Folds towards capitals, one unit to one unit, so a folded name is as long as the original;
// sameFolded relies on that. Changing a mapping changes which names count as equal.
char16_t foldChar(char16_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
    // U+00F7 is the division sign, which sits among the small letters but has no capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 0x20);
    // The capital of U+00FF lies outside Latin-1, so the fixed distance of 0x20 does not work for
    // it.
    if (c == 0xFF)
        return 0x178;
    // Latin Extended-A pairs its capitals and small letters as even/odd or
    // odd/even codes; U+0130, U+0131, U+0138 and U+0149 stand alone.
    if (c >= 0x100 && c <= 0x137 && c != 0x131)
        return char16_t(c & ~1u);
    // Here the capitals have the odd codes: U+013A becomes U+0139, and U+0139 stays.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c : char16_t(c - 1);
    if (c >= 0x14A && c <= 0x177)
        return char16_t(c & ~1u);
    // U+03C2, the final sigma, is left as it is: 0x20 below it there is no letter.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return char16_t(c - 0x20);
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    return c;
}

// Copies with memcpy because a byte vector cannot simply be read as char16_t. An odd last byte
// would be dropped, so plainString and plainList refuse odd sizes first.
std::u16string charsOf(const std::vector<BYTE>& data)
{
    std::u16string text(data.size() / 2, u'\0');
    std::memcpy(text.data(), data.data(), text.size() * 2);
    return text;
}

// Adds no NUL; readValue appends the terminators before it calls this.
std::vector<BYTE> bytesOf(std::u16string_view text)
{
    std::vector<BYTE> data(text.size() * 2);
    std::memcpy(data.data(), text.data(), data.size());
    return data;
}

// ------------------------------------------------------------------ writing

void appendHex(std::string& out, uint64_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    // Goes from the highest digit down and keeps leading zeros: 0x30c with 8 digits gives
    // 0000030c. Bits above the asked digits are left out.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
}

void appendQuoted(std::string& out, std::u16string_view text)
{
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A proper surrogate pair becomes one code point, since the reader refuses surrogates
        // encoded as UTF-8. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++i
        // consumes the second half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        switch (c) {
        case '\\': out += "\\\\"; continue;
        case '"': out += "\\\""; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) {
            out += "\\u";
            appendHex(out, c, 4);
        } else if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    out += '"';
}

// A string's text when the data is exactly that text and its NUL.
std::optional<std::u16string> plainString(const std::vector<BYTE>& data)
{
    // Two bytes is the smallest size that passes: a lone NUL, which is the empty string. Anything
    // refused here is written by appendValue as hex, so strings stored without a NUL or with one
    // inside keep their exact bytes.
    if (data.size() < 2 || data.size() % 2)
        return std::nullopt;
    std::u16string text = charsOf(data);
    text.pop_back();
    if (data[data.size() - 2] != 0 || data.back() != 0 || text.find(u'\0') != std::u16string::npos)
        return std::nullopt;
    return text;
}

// The strings of a list when the data is exactly each one with its NUL and a
// final NUL, none of them empty.
std::optional<std::vector<std::u16string>> plainList(const std::vector<BYTE>& data)
{
    if (data.size() < 2 || data.size() % 2)
        return std::nullopt;
    std::u16string text = charsOf(data);
    if (text.back() != u'\0')
        return std::nullopt;
    // Takes off the final NUL, so that what is left must be items that each end in their own NUL.
    // "a\0b\0\0" leaves "a\0b\0" and gives a and b; a single NUL leaves nothing and gives an empty
    // list.
    text.pop_back();
    std::vector<std::u16string> items;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u'\0', start);
        // No NUL found means the last item lacks its terminator; end == start means an empty item,
        // which readValue would refuse.
        if (end == std::u16string::npos || end == start)
            return std::nullopt;
        items.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

void appendValue(std::string& out, const Value& value)
{
    appendQuoted(out, value.name);
    out += '=';
    const auto& data = value.data;
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
        if (auto text = plainString(data)) {
            out += value.type == REG_SZ ? "sz:" : "expand:";
            appendQuoted(out, *text);
            out += '\n';
            return;
        }
    } else if (value.type == REG_MULTI_SZ) {
        if (auto items = plainList(data)) {
            out += "multi:";
            for (size_t i = 0; i < items->size(); ++i) {
                if (i)
                    out += ',';
                appendQuoted(out, (*items)[i]);
            }
            out += '\n';
            return;
        }
    } else if (value.type == REG_DWORD && data.size() == 4) {
        uint32_t number;
        std::memcpy(&number, data.data(), 4);
        out += "dword:";
        appendHex(out, number, 8);
        out += '\n';
        return;
    } else if (value.type == REG_QWORD && data.size() == 8) {
        uint64_t number;
        std::memcpy(&number, data.data(), 8);
        out += "qword:";
        appendHex(out, number, 16);
        out += '\n';
        return;
    }
    // Reached by the other types and by known types whose data did not fit their form, such as a
    // REG_DWORD of 3 bytes, written as hex(4). Empty data leaves nothing after the colon, which
    // readValue takes as zero bytes.
    if (value.type == REG_BINARY)
        out += "hex:";
    else
        out += "hex(" + std::to_string(value.type) + "):";
    for (size_t i = 0; i < data.size(); ++i) {
        if (i)
            out += ',';
        appendHex(out, data[i], 2);
    }
    out += '\n';
}

void appendKey(std::string& out, const Key& key, const std::u16string& path)
{
    // The root has an empty path and gets no header; its values follow the first line directly,
    // where ReadHive still has the root as current key. Other keys get a header even without
    // values, or empty keys would be lost.
    if (!path.empty()) {
        out += "\n[";
        appendQuoted(out, path);
        out += "]\n";
    }
    // Values must come before the sub-keys: a value line belongs to the last header above it, so
    // after the recursion it would land in a sub-key.
    for (const Value& value : key.values())
        appendValue(out, value);
    for (const auto& [folded, sub] : key.subKeys)
        appendKey(out, *sub, path.empty() ? sub->name : path + u'\\' + sub->name);
}

// ------------------------------------------------------------------ reading

class LineReader {
public:
    // Keeps a view, not a copy, so the text behind the line must outlive the reader.
    explicit LineReader(std::string_view line) : line_(line) {}

    bool atEnd() const { return pos_ == line_.size(); }
    bool take(char c)
    {
        if (pos_ < line_.size() && line_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool take(std::string_view word)
    {
        if (line_.substr(pos_).starts_with(word)) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

    // A quoted text; the error is left in `error_`.
    std::optional<std::u16string> quoted()
    {
        if (!take('"'))
            return fail("a quoted text expected");
        std::u16string text;
        while (true) {
            if (atEnd())
                return fail("unterminated quoted text");
            // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control
            // characters.
            auto c = static_cast<unsigned char>(line_[pos_++]);
            if (c == '"')
                return text;
            if (c < 0x20 || c == 0x7F)
                return fail("control character in a quoted text");
            if (c == '\\') {
                if (atEnd())
                    return fail("unterminated quoted text");
                char e = line_[pos_++];
                switch (e) {
                case '\\': text += u'\\'; break;
                case '"': text += u'"'; break;
                case 'n': text += u'\n'; break;
                case 'r': text += u'\r'; break;
                case 't': text += u'\t'; break;
                case 'u': {
                    auto code = hexNumber(4, 4);
                    if (!code)
                        return fail("bad \\u escape");
                    text += char16_t(*code);
                    break;
                }
                default: return fail("unknown escape");
                }
                continue;
            }
            if (c < 0x80) {
                text += char16_t(c);
                continue;
            }
            if (!utf8(c, text))
                return fail("text is not UTF-8");
        }
    }

    // minDigits to maxDigits hexadecimal digits.
    std::optional<uint64_t> hexNumber(size_t minDigits, size_t maxDigits)
    {
        if (atEnd())
            return std::nullopt;
        uint64_t value = 0;
        // The cap on digits keeps the number within 64 bits, as callers ask for 16 at most.
        // Further digits stay in the line for the caller to trip over: hexNumber(2, 2) on "012"
        // reads 01 and leaves the 2.
        size_t end = std::min(line_.size(), pos_ + maxDigits);
        auto [ptr, ec] = std::from_chars(line_.data() + pos_, line_.data() + end, value, 16);
        size_t digits = size_t(ptr - (line_.data() + pos_));
        if (ec != std::errc() || digits < minDigits)
            return std::nullopt;
        pos_ += digits;
        return value;
    }

    // Fails on a number past 64 bits; the caller checks for its own smaller range.
    std::optional<uint64_t> decimal()
    {
        uint64_t value = 0;
        auto [ptr, ec] = std::from_chars(line_.data() + pos_, line_.data() + line_.size(), value);
        if (ec != std::errc())
            return std::nullopt;
        pos_ = size_t(ptr - line_.data());
        return value;
    }

    const std::string& error() const { return error_; }
    // Keeps the first reason given. Returning nullopt lets a parser with an optional result report
    // and leave in one statement.
    std::nullopt_t fail(std::string reason)
    {
        if (error_.empty())
            error_ = std::move(reason);
        return std::nullopt;
    }

private:
    // The rest of a UTF-8 sequence led by `lead`; refuses overlong forms,
    // surrogates and code points past U+10FFFF.
    bool utf8(unsigned char lead, std::u16string& text)
    {
        size_t more;
        char32_t c;
        // C0, C1 and F5 upwards cannot start valid UTF-8, and a bare continuation byte is refused
        // here too.
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            c = lead & 0x07;
        } else {
            return false;
        }
        // pos_ is already past the lead byte, so this compares the bytes still left with those
        // needed.
        if (line_.size() - pos_ < more)
            return false;
        for (size_t i = 0; i < more; ++i) {
            auto b = static_cast<unsigned char>(line_[pos_++]);
            if ((b & 0xC0) != 0x80)
                return false;
            // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            c = (c << 6) | (b & 0x3F);
        }
        if ((more == 2 && c < 0x800) || (more == 3 && c < 0x10000) || c > 0x10FFFF
            || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            text += char16_t(0xD800 + (c >> 10));
            text += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            text += char16_t(c);
        }
        return true;
    }

    std::string_view line_;
    size_t pos_ = 0;
    std::string error_;
};

// Returns nothing on success and the reason on failure. The key is changed in the last step, after
// the whole line has been accepted, so a bad line leaves no half-read value.
std::optional<std::string> readValue(LineReader& in, Key& key)
{
    auto name = in.quoted();
    if (!name)
        return in.error();
    if (name->size() > MAX_VALUE_NAME)
        return "value name too long";
    if (!in.take('='))
        return "'=' expected";
    DWORD type;
    std::vector<BYTE> data;
    bool expand = false;
    // The assignment runs when "sz:" did not match, so `expand` records which of the two words was
    // taken.
    if (in.take("sz:") || (expand = in.take("expand:"))) {
        auto text = in.quoted();
        if (!text)
            return in.error();
        if (text->find(u'\0') != std::u16string::npos)
            return "NUL in a text value";
        // The file leaves the terminator out; plainString took it off and it goes back on here.
        text->push_back(u'\0');
        data = bytesOf(*text);
        type = expand ? REG_EXPAND_SZ : REG_SZ;
    } else if (in.take("multi:")) {
        std::u16string list;
        bool first = true;
        while (!in.atEnd()) {
            // After a comma an item must follow: a trailing comma ends in quoted() failing at the
            // end of the line.
            if (!first && !in.take(','))
                return "',' expected";
            first = false;
            auto item = in.quoted();
            if (!item)
                return in.error();
            if (item->empty() || item->find(u'\0') != std::u16string::npos)
                return "empty or NUL-holding item in a list value";
            list += *item;
            list += u'\0';
        }
        // Closes the list. With no items this is the one NUL that plainList reads as an empty
        // list.
        list += u'\0';
        data = bytesOf(list);
        type = REG_MULTI_SZ;
    } else if (in.take("dword:")) {
        auto number = in.hexNumber(1, 8);
        if (!number)
            return "bad dword";
        auto n = uint32_t(*number);
        data.resize(4);
        std::memcpy(data.data(), &n, 4);
        type = REG_DWORD;
    } else if (in.take("qword:")) {
        auto number = in.hexNumber(1, 16);
        if (!number)
            return "bad qword";
        data.resize(8);
        std::memcpy(data.data(), &*number, 8);
        type = REG_QWORD;
    } else if (in.take("hex")) {
        type = REG_BINARY;
        if (in.take('(')) {
            auto number = in.decimal();
            if (!number || *number > 0xFFFFFFFFu || !in.take(')'))
                return "bad hex type";
            type = DWORD(*number);
        }
        if (!in.take(':'))
            return "':' expected";
        while (!in.atEnd()) {
            // Empty data marks the first byte, which has no comma before it.
            if (!data.empty() && !in.take(','))
                return "',' expected";
            auto byte = in.hexNumber(2, 2);
            if (!byte)
                return "bad hex byte";
            data.push_back(BYTE(*byte));
        }
    } else {
        return "unknown value type";
    }
    // Also catches numbers that are too long: a dword with nine digits leaves the ninth here.
    if (!in.atEnd())
        return "text after the value";
    // A name that occurs twice under one key, in whatever case, ends with the later data in the
    // earlier value's place.
    key.setValue(*name, type, std::move(data));
    return std::nullopt;
}

// Expects the '[' to be consumed already. Creates the keys on the path that do not exist yet, so a
// header may come without headers for its parents. `current` moves when the whole path has been
// accepted.
std::optional<std::string> readKeyHeader(LineReader& in, Key& root, Key*& current)
{
    auto path = in.quoted();
    if (!path)
        return in.error();
    if (!in.take(']') || !in.atEnd())
        return "']' expected at the end of a key line";
    Key* key = &root;
    size_t start = 0;
    for (size_t depth = 1;; ++depth) {
        // The first element counts as depth 1. The limit also bounds how deep appendKey recurses
        // when a hive that was read is written again.
        if (depth > kMaxKeyDepth)
            return "keys nested too deep";
        size_t end = path->find(u'\\', start);
        std::u16string_view element = std::u16string_view(*path).substr(
            start, end == std::u16string::npos ? std::u16string::npos : end - start);
        // A backslash at either end of the path or two in a row give an empty element and are
        // refused here.
        if (element.empty() || element.size() > MAX_KEY_LENGTH)
            return "empty or too long key name";
        key = &key->subKey(element);
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    current = key;
    return std::nullopt;
}

} // namespace

std::u16string FoldName(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t& c : folded)
        c = foldChar(c);
    return folded;
}

Key* Key::findSubKey(std::u16string_view name) const
{
    auto it = subKeys.find(FoldName(name));
    return it == subKeys.end() ? nullptr : it->second.get();
}

// Finds or creates. An existing key keeps the spelling it was created with, whatever case is asked
// for. Keys are allocated one by one, so a reference stays valid while siblings are added.
Key& Key::subKey(std::u16string_view name)
{
    auto& slot = subKeys[FoldName(name)];
    if (!slot) {
        slot = std::make_unique<Key>();
        slot->name = name;
    }
    return *slot;
}

namespace {

// Folds while hashing, so names that differ in case alone get the same hash without a folded copy
// being made. It must use the same folding as sameFolded, or equal names would be searched for in
// different slots.
uint32_t foldedHash(std::u16string_view name)
{
    uint32_t hash = 2166136261u;
    for (char16_t c : name)
        hash = (hash ^ foldChar(c)) * 16777619u;
    return hash;
}

bool sameFolded(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldChar(a[i]) != foldChar(b[i]))
            return false;
    return true;
}

} // namespace

// Gives the slot that holds the name or, failing that, the free slot where it belongs. It steps to
// the next slot on a collision and wraps at the end: with 16 slots, hash 0x2F starts at 15 and
// goes on at 0. The mask needs a size that is a power of two, and the loop ends because a free
// slot exists, so slots_ must be neither empty nor full.
size_t Key::slotOf(std::u16string_view name, uint32_t hash) const
{
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (!slot.place || (slot.hash == hash && sameFolded(values_[slot.place - 1].name, name)))
            return i;
    }
}

void Key::index(size_t place, uint32_t hash)
{
    // Places are stored plus one, because 0 marks a free slot.
    slots_[slotOf(values_[place].name, hash)] = {uint32_t(place + 1), hash};
}

void Key::reindex()
{
    // Keeps the table at most half full: 8 values fit in 16 slots, 9 need 32. That leaves the free
    // slots slotOf depends on.
    size_t size = 16;
    while (size < values_.size() * 2)
        size *= 2;
    slots_.assign(size, Slot{});
    for (size_t place = 0; place < values_.size(); ++place)
        index(place, foldedHash(values_[place].name));
}

// The pointer goes into values_, so adding or removing a value can make it invalid.
const Value* Key::findValue(std::u16string_view name) const
{
    // A key without values has no table, and slotOf cannot work on one of size zero.
    if (slots_.empty())
        return nullptr;
    const Slot& slot = slots_[slotOf(name, foldedHash(name))];
    return slot.place ? &values_[slot.place - 1] : nullptr;
}

void Key::setValue(std::u16string_view name, DWORD type, std::vector<BYTE> data)
{
    const uint32_t hash = foldedHash(name);
    if (!slots_.empty()) {
        if (const Slot& slot = slots_[slotOf(name, hash)]; slot.place) {
            // The name and the position stay, so the value keeps its first spelling and its place
            // in the enumeration, and the slots need no change.
            Value& value = values_[slot.place - 1];
            value.type = type;
            value.data = std::move(data);
            return;
        }
    }
    values_.push_back({std::u16string(name), type, std::move(data)});
    // The new value is already counted: the first one gives 2 > 0 and builds the table, the ninth
    // gives 18 > 16 and doubles it. reindex covers the new value too, so index is not called as
    // well.
    if (values_.size() * 2 > slots_.size())
        reindex();
    else
        index(values_.size() - 1, hash);
}

bool Key::removeValue(std::u16string_view name)
{
    const Value* value = findValue(name);
    if (!value)
        return false;
    values_.erase(values_.begin() + (value - values_.data()));
    // Erasing moves the later values down by one, so their slots hold wrong places. Just freeing
    // the one slot would also cut the search short for names that had stepped past it. The cost
    // grows with the number of values in the key.
    reindex();
    return true;
}

void Key::clearValues()
{
    values_.clear();
    // Must go together with the values, or the slots would refer to places that no longer exist.
    // Sub-keys are not touched.
    slots_.clear();
}

std::string WriteHive(const Key& root)
{
    std::string out(kFirstLine);
    out += '\n';
    appendKey(out, root, {});
    return out;
}

std::optional<HiveError> ReadHive(std::string_view text, Key& root)
{
    // An empty text is a valid hive without keys, though WriteHive itself writes at least the
    // first line.
    if (text.empty())
        return std::nullopt;
    // Keys and values are added to `root` as they are read, so after an error it holds whatever
    // came before the bad line.
    Key* current = &root;
    size_t lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // WriteHive ends each line with a newline, so a last line without one means the text was
        // cut off. The count has not reached this line yet, hence the + 1.
        if (end == std::string_view::npos)
            return HiveError{lineNumber + 1, "the last line is not complete"};
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kFirstLine)
                return HiveError{1, "not a registry hive"};
            continue;
        }
        // appendKey puts an empty line before each header.
        if (line.empty())
            continue;
        LineReader in(line);
        std::optional<std::string> error;
        if (in.take('['))
            error = readKeyHeader(in, root, current);
        else
            error = readValue(in, *current);
        if (error)
            return HiveError{lineNumber, *error};
    }
    return std::nullopt;
}

} // namespace win32::registry
