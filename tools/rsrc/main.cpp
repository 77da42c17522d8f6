// rsrc: builds a module's resource section.
//
//   rsrc -o OUT [--version A.B.C[.D]] [--description TEXT] [--original-name NAME] [FILE]
//
// Writes the resource directory (laid out as a PE ".rsrc" section, data
// addressed from the section's start) that the build places into the
// module's ".rsrc" section. FILE holds one resource per line:
//
//   string  ID "text"            an entry of the string table (blocks of 16)
//   rcdata  ID|NAME path          raw bytes of a file
//   bitmap  ID|NAME path.bmp      a bitmap without its file header
//   icon    ID|NAME path.ico      an icon group; its images become RT_ICON
//                                 resources numbered after the ones before
//   accelerator ID|NAME KEY COMMAND [VIRTKEY] [SHIFT] [CONTROL] [ALT] [NOINVERT]
//                                 an entry of an accelerator table; the lines
//                                 of one table add its entries in order. KEY
//                                 is "c" (a character), "^C" (Ctrl+C as a
//                                 control character), a number, or VK_F1 to
//                                 VK_F24, VK_RETURN, VK_ESCAPE, VK_DELETE...
//   version A.B.C.D               file and product version
//   version-string Key "text"     a StringFileInfo entry (U.S. English, Unicode)
//   version-string-in LLLLCCCC Key "text"
//                                 an entry of the translation with language
//                                 LLLL and code page CCCC (hex); translations
//                                 are listed in the order they first appear
//   version-fixed FIELD VALUE     a field of the fixed part: flags-mask, flags,
//                                 os, type, subtype, date-ms, date-ls
//
// Paths are relative to FILE; '#' starts a comment line; texts are UTF-8
// with \" \\ \n \t escapes. --version and friends add the same entries.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Id = std::variant<std::u16string, uint16_t>; // names sort before numbers

// Resource type numbers as Windows defines them. They key the first level of the tree, so their
// numeric order is also the order of the root directory's entries.
constexpr uint16_t kString = 6, kBitmap = 2, kIcon = 3, kAccelerator = 9, kRcData = 10, kGroupIcon = 14,
                   kVersion = 16;
// U.S. English. It is the language id of each resource written here and, with kCodePage, the
// translation listed when no version strings were given.
constexpr uint16_t kLanguage = 0x0409;
// 1200 is 0x04B0, the second half of the default translation "040904B0" in addVersionString. The
// two must stay in step.
constexpr uint16_t kCodePage = 1200;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Decodes UTF-8 by hand into UTF-16 units and throws on a bad lead byte, a cut sequence or a bad
// continuation byte. Empty text gives an empty result.
std::u16string utf16(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        // The count of continuation bytes comes from the lead byte's top bits; -1 marks a byte
        // that cannot start a character.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra >= text.size())
            fail("text is not UTF-8");
        // The mask drops the length bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three extra bytes. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                fail("text is not UTF-8");
            code = code << 6 | (next & 0x3F);
        }
        i += extra + 1;
        // Code points above 0xFFFF need a surrogate pair. U+1F600 leaves 0xF600 after the
        // subtraction, which splits into D83D and DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += char16_t(0xD800 + (code >> 10));
            out += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            out += char16_t(code);
        }
    }
    return out;
}

// Little-endian whatever the host's byte order; bits above the low 16 are dropped.
void put16(Bytes& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Adds zero bytes up to a multiple of 4 counted from the buffer's start, so 5 bytes become 8. The
// alignment only holds in the output because layOut places the data on 8-byte boundaries.
void pad4(Bytes& out) { out.resize((out.size() + 3) & ~size_t(3)); }
// Overwrites two bytes already in the buffer, for a length known only after the content is
// written. The range check keeps a long block from getting a wrapped length.
void patch16(Bytes& out, size_t at, uint32_t v)
{
    if (v > 0xFFFF)
        fail("version block too large");
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

// Text made only of digits is a number up to 65535; anything else, empty text included, is a name.
// Callers that need a number check which alternative they got.
Id parseId(const std::string& text)
{
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        const unsigned long value = std::stoul(text);
        if (value > 0xFFFF)
            fail("id out of range: " + text);
        return uint16_t(value);
    }
    // Windows looks resource names up in upper case, so names are stored that way. Only ASCII
    // letters change, and "logo" and "LOGO" become the same resource.
    std::u16string name = utf16(text);
    for (char16_t& c : name)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
    return name;
}

struct Version {
    uint16_t parts[4] = {0, 0, 0, 0};
};

// Parts that are left out stay 0, so "1.2" gives 1.2.0.0.
Version parseVersion(const std::string& text)
{
    Version version;
    std::istringstream in(text);
    std::string part;
    for (int i = 0; std::getline(in, part, '.'); ++i) {
        // The order matters: a fifth part is refused before it could be written past the array,
        // and stoul only sees non-empty runs of digits.
        if (i == 4 || part.empty() || part.find_first_not_of("0123456789") != std::string::npos
            || std::stoul(part) > 0xFFFF)
            fail("bad version: " + text);
        version.parts[i] = uint16_t(std::stoul(part));
    }
    return version;
}

// Collects resources and lays them out on build(). Raw data and icons go straight into the tree,
// while strings, accelerators and version data wait in their own members, because their blocks can
// only be formed once the last entry is known.
class Resources {
public:
    // A second resource with the same type and name replaces the first.
    void add(uint16_t type, const Id& name, Bytes data) { m_tree[type][name] = std::move(data); }
    // An .ico file: a header, 16-byte entries giving each image's place,
    // then the images. The group keeps the entries with the image's
    // resource id in place of the file offset (14 bytes each).
    void addIcon(const Id& name, const Bytes& file)
    {
        // Reads a little-endian word without a bounds check, so the size checks below must come
        // before the reads they cover.
        auto word = [&file](size_t at) { return uint32_t(file[at] | file[at + 1] << 8); };
        // The size test comes first so that the two words exist when read. Type 1 in the second
        // word means icon.
        if (file.size() < 6 || word(0) != 0 || word(2) != 1)
            fail("not an icon file");
        const size_t count = word(4);
        if (count == 0 || file.size() < 6 + count * 16)
            fail("icon file truncated");
        // The group starts with the file's own 6-byte header, whose image count stays valid
        // because each image gets one entry.
        Bytes group(file.begin(), file.begin() + 6);
        for (size_t i = 0; i < count; ++i) {
            const size_t entry = 6 + i * 16;
            const uint32_t size = word(entry + 8) | word(entry + 10) << 16;
            const uint32_t offset = word(entry + 12) | word(entry + 14) << 16;
            // Testing the offset first keeps the subtraction from wrapping, and subtracting rather
            // than adding avoids overflow when both values are large.
            if (offset > file.size() || size > file.size() - offset)
                fail("icon image outside the file");
            // The counter wraps to 0 after id 65535 is handed out, so 0 means that the ids are
            // used up.
            if (m_nextIcon == 0)
                fail("too many icon images");
            // The counter runs on across icon files: if the first holds two images, they get 1 and
            // 2, and the next file starts at 3.
            const uint16_t id = m_nextIcon++;
            add(kIcon, id, Bytes(file.begin() + offset, file.begin() + offset + size));
            // The first 12 bytes of the entry, the image size included, are kept; the 2-byte id
            // then takes the place of the 4-byte offset.
            group.insert(group.end(), file.begin() + entry, file.begin() + entry + 12);
            put16(group, id);
        }
        add(kGroupIcon, name, std::move(group));
    }
    void addString(uint16_t id, std::u16string text) { m_strings[id] = std::move(text); }
    void addAccelerator(const Id& table, uint16_t flags, uint16_t key, uint16_t command)
    {
        // Entries keep the order of the calls, and the first call for a table creates it, so a
        // stored table has at least one entry.
        m_accelerators[table].push_back({flags, key, command});
    }
    void setVersion(Version version) { m_version = version; }
    void addVersionString(const std::string& key, const std::string& value,
                          const std::string& translation = "040904B0")
    {
        // Eight hex digits are required here because versionBlock converts this text with stoul
        // and splits it into two 16-bit halves.
        if (translation.size() != 8 || translation.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            fail("bad translation " + translation);
        auto found = std::find_if(m_versionStrings.begin(), m_versionStrings.end(),
                                  [&](const auto& entry) { return entry.first == translation; });
        // A new translation goes at the end, which keeps the order of first appearance. The
        // iterator is reassigned because inserting into a vector can invalidate the old one.
        if (found == m_versionStrings.end())
            found = m_versionStrings.insert(found, {translation, {}});
        // Within a translation the keys are held sorted, and a later value for the same key
        // replaces the earlier one.
        found->second[utf16(key)] = utf16(value);
    }
    void setVersionField(const std::string& field, uint32_t value)
    {
        // The numbers are positions in the fields array of versionBlock and must change with it.
        // They start at 6, so the signature and version numbers before it cannot be overridden.
        static const std::map<std::string, size_t> indexes = {{"flags-mask", 6}, {"flags", 7},  {"os", 8},
                                                              {"type", 9},       {"subtype", 10}, {"date-ms", 11},
                                                              {"date-ls", 12}};
        const auto index = indexes.find(field);
        if (index == indexes.end())
            fail("unknown version field " + field);
        m_versionFields[index->second] = value;
    }

    Bytes build()
    {
        // Both builders add to the tree, so they must run before layOut, which only reads it.
        buildStringBlocks();
        buildAcceleratorTables();
        // With neither a version nor a version string there is no version resource. When there is
        // one, its id is 1, the number Windows expects.
        if (m_version || !m_versionStrings.empty())
            add(kVersion, uint16_t(1), versionBlock());
        return layOut();
    }

private:
    void buildStringBlocks()
    {
        std::map<uint16_t, std::u16string[16]> blocks;
        // A string's id fixes both its block and its slot: id 20 goes to block (20 >> 4) + 1 = 2,
        // slot 20 & 15 = 4. Block numbers start at 1.
        for (const auto& [id, text] : m_strings)
            blocks[uint16_t((id >> 4) + 1)][id & 15] = text;
        for (const auto& [block, texts] : blocks) {
            Bytes data;
            // All 16 slots are written, since a string is found by counting past the ones before
            // it. An unused slot is just a zero length, and texts have no terminator.
            for (const std::u16string& text : texts) {
                put16(data, uint32_t(text.size()));
                for (char16_t c : text)
                    put16(data, c);
            }
            add(kString, block, std::move(data));
        }
    }

    // Entries of 8 bytes: flags, key, command, padding; 0x80 in the flags
    // marks the last.
    void buildAcceleratorTables()
    {
        for (const auto& [name, entries] : m_accelerators) {
            Bytes data;
            for (size_t i = 0; i < entries.size(); ++i) {
                // The end marker is set here and not in addAccelerator, because only now is it
                // known which entry is last.
                put16(data, entries[i].flags | (i + 1 == entries.size() ? 0x80 : 0));
                put16(data, entries[i].key);
                put16(data, entries[i].command);
                put16(data, 0);
            }
            add(kAccelerator, name, std::move(data));
        }
    }

    // A version node: header, key, value, then the children the callback writes.
    template <typename Children>
    static void node(Bytes& out, const std::u16string& key, uint16_t type, const Bytes& value,
                     uint32_t valueLength, Children children)
    {
        // Padding comes before the start is noted, so the gap between siblings counts in the
        // parent's length but not in that of the node before it.
        pad4(out);
        const size_t start = out.size();
        // Holds the place of the node's length until patch16 fills it in at the end.
        put16(out, 0);
        // The unit depends on the node: characters with the terminator for text, bytes for binary
        // values. That is why the caller passes it rather than having it taken from the value's
        // size.
        put16(out, valueLength);
        put16(out, type);
        for (char16_t c : key)
            put16(out, c);
        put16(out, 0);
        pad4(out);
        out.insert(out.end(), value.begin(), value.end());
        // Children are appended to the same buffer before the length is set, so it covers them. A
        // Translation node with one pair has 6 + 24 = 30 bytes of header and key, padded to 32,
        // plus 4 of value: length 36.
        children(out);
        patch16(out, start, uint32_t(out.size() - start));
    }

    Bytes versionBlock() const
    {
        // When only strings were given, the numeric version is 0.0.0.0.
        const Version v = m_version.value_or(Version{});
        Bytes fixed;
        uint32_t fields[] = {0xFEEF04BDu, 0x00010000u, uint32_t(v.parts[0]) << 16 | v.parts[1],
                             uint32_t(v.parts[2]) << 16 | v.parts[3],
                             uint32_t(v.parts[0]) << 16 | v.parts[1],
                             uint32_t(v.parts[2]) << 16 | v.parts[3], 0x3Fu, 0u, 0x00040004u, 1u, 0u, 0u,
                             0u};
        // Overrides go in after the defaults, so a field that was set replaces the default and the
        // others keep it.
        for (const auto& [index, value] : m_versionFields)
            fields[index] = value;
        for (uint32_t field : fields)
            put32(fixed, field);
        Bytes out;
        // The value bytes end in a 16-bit zero, which is why the string nodes below pass
        // value.size() + 1 as their length.
        auto text = [](const std::u16string& s) {
            Bytes b;
            for (char16_t c : s)
                put16(b, c);
            put16(b, 0);
            return b;
        };
        // The third argument is the node's type: 0 for binary values, 1 for text.
        node(out, u"VS_VERSION_INFO", 0, fixed, uint32_t(fixed.size()), [&](Bytes& out) {
            node(out, u"StringFileInfo", 1, {}, 0, [&](Bytes& out) {
                // Each translation becomes a string table whose key is the eight hex digits as
                // given.
                for (const auto& [translation, strings] : m_versionStrings)
                    node(out, utf16(translation), 1, {}, 0, [&](Bytes& out) {
                        for (const auto& [key, value] : strings)
                            node(out, key, 1, text(value), uint32_t(value.size() + 1), [](Bytes&) {});
                    });
            });
            node(out, u"VarFileInfo", 1, {}, 0, [&](Bytes& out) {
                Bytes translations;
                for (const auto& entry : m_versionStrings) {
                    // "040904B0" becomes 0x040904B0: language 0x0409 from the upper half, code
                    // page 0x04B0 from the lower.
                    const uint32_t key = uint32_t(std::stoul(entry.first, nullptr, 16));
                    put16(translations, key >> 16);
                    put16(translations, key & 0xFFFF);
                }
                // With only a version set there are no translations to list, so the default pair
                // stands in and the node is never empty.
                if (m_versionStrings.empty()) {
                    put16(translations, kLanguage);
                    put16(translations, kCodePage);
                }
                node(out, u"Translation", 0, translations, uint32_t(translations.size()), [](Bytes&) {});
            });
        });
        return out;
    }

    // Directories first (root, types, names, languages), then the data
    // entries, the names, and the data itself.
    Bytes layOut() const
    {
        // A directory is a 16-byte header followed by 8 bytes per entry.
        const auto dirSize = [](size_t entries) { return 16 + 8 * entries; };
        // All sizes are worked out before anything is written, because directories hold offsets to
        // parts that come later. A single resource with a numeric id takes three directories of 24
        // bytes, so its data entry is at 72 and its data at 88.
        size_t dirs = dirSize(m_tree.size()), leaves = 0;
        for (const auto& [type, names] : m_tree) {
            // Each type has one directory of names and, per name, a language directory with a
            // single entry.
            dirs += dirSize(names.size()) + names.size() * dirSize(1);
            leaves += names.size();
        }
        const size_t entriesAt = dirs;
        size_t namesAt = entriesAt + leaves * 16;
        // A name used under several types is stored once and shared. It takes a 2-byte length and
        // 2 bytes per character.
        std::map<std::u16string, size_t> nameOffsets;
        size_t at = namesAt;
        for (const auto& [type, names] : m_tree)
            for (const auto& [name, data] : names)
                if (auto* text = std::get_if<std::u16string>(&name); text && !nameOffsets.count(*text)) {
                    nameOffsets[*text] = at;
                    at += 2 + text->size() * 2;
                }
        // Data starts on an 8-byte boundary; the loop that writes the data must round in the same
        // way.
        size_t dataAt = (at + 7) & ~size_t(7);

        Bytes out;
        // The six zero words are the 12 header bytes before the two counts, making up the 16 that
        // dirSize assumes.
        auto directory = [&out](size_t named, size_t numbered) {
            for (int i = 0; i < 6; ++i)
                put16(out, 0);
            put16(out, uint32_t(named));
            put16(out, uint32_t(numbered));
        };
        // In the first word the high bit says that the rest is the offset of a name rather than a
        // number. In the target, set by the caller, it marks a subdirectory instead of a data
        // entry.
        auto entry = [&](const Id& id, uint32_t target) {
            if (auto* text = std::get_if<std::u16string>(&id))
                put32(out, 0x80000000u | uint32_t(nameOffsets.at(*text)));
            else
                put32(out, std::get<uint16_t>(id));
            put32(out, target);
        };
        auto namedCount = [](const auto& names) {
            size_t n = 0;
            for (const auto& [name, data] : names)
                n += std::holds_alternative<std::u16string>(name);
            return n;
        };
        // Root.
        directory(0, m_tree.size());
        // The first type's directory directly follows the root; the steps in the loop must match
        // the sizes summed into dirs above.
        size_t next = dirSize(m_tree.size());
        for (const auto& [type, names] : m_tree) {
            entry(type, 0x80000000u | uint32_t(next));
            next += dirSize(names.size()) + names.size() * dirSize(1);
        }
        // Each type's names, each followed by its one-language directories.
        size_t leaf = 0;
        for (const auto& [type, names] : m_tree) {
            // This position equals the offset the root entry gave for the type, as both loops walk
            // the tree in the same order.
            const size_t typeDir = out.size();
            directory(namedCount(names), names.size() - namedCount(names));
            // The language directories follow the type's own directory in name order, so their
            // offsets are known before they are written.
            size_t languageDir = typeDir + dirSize(names.size());
            for (const auto& [name, data] : names) {
                entry(name, 0x80000000u | uint32_t(languageDir));
                languageDir += dirSize(1);
            }
            for (size_t i = 0; i < names.size(); ++i) {
                directory(0, 1);
                // The leaf count runs on across types and picks the 16-byte data entry. It relies
                // on the data entries being written in the same tree order.
                entry(kLanguage, uint32_t(entriesAt + 16 * leaf++));
            }
        }
        // Data entries.
        size_t offset = dataAt;
        for (const auto& [type, names] : m_tree)
            for (const auto& [name, data] : names) {
                put32(out, uint32_t(offset));
                put32(out, uint32_t(data.size()));
                put32(out, 0);
                put32(out, 0);
                // Advances to where the next resource will start: 10 bytes at 88 end at 98, so the
                // next goes to 104.
                offset = (offset + data.size() + 7) & ~size_t(7);
            }
        // nameOffsets is sorted by text, but the names must be written by rising offset; going
        // back to a lower one would make the resize below cut off names already written.
        std::map<size_t, std::u16string> namesInPlace;
        for (const auto& [text, where] : nameOffsets)
            namesInPlace[where] = text;
        for (const auto& [where, text] : namesInPlace) {
            out.resize(where);
            put16(out, uint32_t(text.size()));
            for (char16_t c : text)
                put16(out, c);
        }
        for (const auto& [type, names] : m_tree)
            for (const auto& [name, data] : names) {
                // Rounds the buffer's size as the offsets were rounded, so each resource lands
                // where its data entry points.
                out.resize((out.size() + 7) & ~size_t(7));
                out.insert(out.end(), data.begin(), data.end());
            }
        // The offsets above were narrowed to 32 bits, so a larger result is refused instead of
        // returned.
        if (out.size() > 0xFFFFFFFFu)
            fail("resources too large");
        return out;
    }

    // Type, then name, then data. layOut walks this several times and relies on the same sorted
    // order each time, with named entries ahead of numbered ones as the directory format requires.
    std::map<uint16_t, std::map<Id, Bytes>> m_tree;
    std::map<uint16_t, std::u16string> m_strings;
    struct Accelerator {
        uint16_t flags, key, command;
    };
    std::map<Id, std::vector<Accelerator>> m_accelerators;
    // Starts at 1 because 0 is what addIcon takes as a sign that the counter has wrapped.
    uint16_t m_nextIcon = 1;
    std::optional<Version> m_version;
    // Translation (hex language and code page) -> key -> text.
    std::vector<std::pair<std::string, std::map<std::u16string, std::u16string>>> m_versionStrings;
    // Overrides for the fixed version fields, keyed by position in the fields array.
    std::map<size_t, uint32_t> m_versionFields;
};

Bytes readFile(const std::string& path)
{
    // Binary mode keeps the bytes unchanged on platforms that translate line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The next word of a line, or a quoted text with escapes.
std::string token(std::istream& in)
{
    in >> std::ws;
    // At the end of the line this returns an empty word, which callers take as a missing argument
    // or the end of the options.
    if (in.peek() != '"') {
        std::string word;
        in >> word;
        return word;
    }
    in.get();
    std::string text;
    // An escaped quote is consumed inside the body, so only a bare quote ends the text.
    for (int c; (c = in.get()) != '"';) {
        if (c == EOF)
            fail("unterminated text");
        if (c == '\\') {
            // A backslash at the end of the line reads EOF here, which fails as an unknown escape.
            c = in.get();
            c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
            if (c != '\n' && c != '\t' && c != '"' && c != '\\')
                fail("unknown escape");
        }
        text += char(c);
    }
    return text;
}

// The key of an accelerator entry as the line gives it.
uint16_t acceleratorKey(const std::string& text, bool quoted)
{
    // Virtual-key codes that have names; VK_F1 to VK_F24 are computed below instead.
    static const std::map<std::string, uint16_t> virtualKeys = {
        {"VK_BACK", 0x08},   {"VK_TAB", 0x09},    {"VK_RETURN", 0x0D}, {"VK_ESCAPE", 0x1B}, {"VK_SPACE", 0x20},
        {"VK_PRIOR", 0x21},  {"VK_NEXT", 0x22},   {"VK_END", 0x23},    {"VK_HOME", 0x24},   {"VK_LEFT", 0x25},
        {"VK_UP", 0x26},     {"VK_RIGHT", 0x27},  {"VK_DOWN", 0x28},   {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E},
    };
    if (quoted) {
        // The caret form gives the control character: "^C" is 'C' - 'A' + 1 = 3, and "^c" gives
        // the same.
        if (text.size() == 2 && text[0] == '^' && std::isalpha(uint8_t(text[1])))
            return uint16_t(std::toupper(uint8_t(text[1])) - 'A' + 1);
        const std::u16string key = utf16(text);
        // Counted in UTF-16 units, so a character that needs a surrogate pair is refused; the key
        // field holds only 16 bits.
        if (key.size() != 1)
            fail("an accelerator key is one character");
        return key[0];
    }
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        // parseId supplies the range check. Digits alone always give the numeric alternative, so
        // the get below cannot throw.
        const Id id = parseId(text);
        return std::get<uint16_t>(id);
    }
    if (text.size() > 4 && text.compare(0, 4, "VK_F") == 0 && text.find_first_not_of("0123456789", 4) == std::string::npos) {
        const unsigned long n = std::stoul(text.substr(4));
        // VK_F5 gives 0x70 + 4 = 0x74. A number outside 1 to 24 falls through to the table, where
        // it fails as an unknown key.
        if (n >= 1 && n <= 24)
            return uint16_t(0x70 + n - 1);
    }
    const auto known = virtualKeys.find(text);
    if (known == virtualKeys.end())
        fail("unknown accelerator key " + text);
    return known->second;
}

uint16_t acceleratorFlag(const std::string& word)
{
    // Each option is its own bit, so the caller can combine them with OR. The end marker 0x80 is
    // not offered, as buildAcceleratorTables sets it.
    static const std::map<std::string, uint16_t> flags = {
        {"VIRTKEY", 0x01}, {"NOINVERT", 0x02}, {"SHIFT", 0x04}, {"CONTROL", 0x08}, {"ALT", 0x10}};
    const auto flag = flags.find(word);
    if (flag == flags.end())
        fail("unknown accelerator option " + word);
    return flag->second;
}

void readResourceFile(const std::string& path, Resources& resources)
{
    std::ifstream in(path);
    if (!in)
        fail("cannot read " + path);
    // "res/app.txt" gives "res", and a bare file name gives ".".
    const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    // front() needs a non-empty path, which the missing-argument check below ensures before this
    // is called.
    auto relative = [&folder](const std::string& file) { return file.front() == '/' ? file : folder + "/" + file; };
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        try {
            std::istringstream words(line);
            const std::string kind = token(words);
            // Only the first word is looked at before a comment is skipped, so a stray quote later
            // in it does no harm.
            if (kind.empty() || kind.front() == '#')
                continue;
            const std::string first = token(words);
            words >> std::ws;
            // Noted before token() strips the quotes: for an accelerator, "5" in quotes is the
            // character and a bare 5 is a key code.
            const bool quotedSecond = words.peek() == '"';
            const std::string second = token(words);
            // Only "version" takes a single argument.
            if (first.empty() || (kind != "version" && second.empty()))
                fail("missing argument");
            if (kind == "string") {
                const Id id = parseId(first);
                if (!std::holds_alternative<uint16_t>(id))
                    fail("string ids are numbers");
                resources.addString(std::get<uint16_t>(id), utf16(second));
            } else if (kind == "rcdata") {
                resources.add(kRcData, parseId(first), readFile(relative(second)));
            } else if (kind == "icon") {
                resources.addIcon(parseId(first), readFile(relative(second)));
            } else if (kind == "bitmap") {
                Bytes data = readFile(relative(second));
                if (data.size() < 14 || data[0] != 'B' || data[1] != 'M')
                    fail("not a bitmap file");
                // Skips the 14-byte file header; a bitmap resource begins with the info header
                // that follows it.
                resources.add(kBitmap, parseId(first), Bytes(data.begin() + 14, data.end()));
            } else if (kind == "accelerator") {
                const std::string command = token(words);
                // A missing command is turned into a name, so it fails the same number check as a
                // command that is not a number.
                const Id id = parseId(command.empty() ? "x" : command);
                if (!std::holds_alternative<uint16_t>(id))
                    fail("an accelerator needs a command number");
                uint16_t flags = 0;
                for (std::string option; !(option = token(words)).empty();)
                    flags |= acceleratorFlag(option);
                resources.addAccelerator(parseId(first), flags, acceleratorKey(second, quotedSecond),
                                         std::get<uint16_t>(id));
            } else if (kind == "version") {
                resources.setVersion(parseVersion(first));
            } else if (kind == "version-string") {
                resources.addVersionString(first, second);
            } else if (kind == "version-string-in") {
                const std::string text = token(words);
                // The line gives the translation first, whereas addVersionString takes it last.
                resources.addVersionString(second, text, first);
            } else if (kind == "version-fixed") {
                // Base 0 lets the prefix choose the base, so 0x3F and 63 are the same value.
                resources.setVersionField(first, uint32_t(std::stoul(second, nullptr, 0)));
            } else {
                fail("unknown resource kind " + kind);
            }
        } catch (const std::exception& error) {
            // Puts the file and line number before any error raised for this line, those from
            // stoul included. The rethrow ends the run at the first bad line.
            fail(path + ":" + std::to_string(number) + ": " + error.what());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    try {
        Resources resources;
        std::string output, input;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Takes the next argument and moves the loop's index past it, so it is not read again
            // as an option or as FILE.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    fail(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "-o")
                output = value();
            else if (arg == "--version") {
                // The strings keep the text as typed while the numeric fields are filled out:
                // "1.2" shows as "1.2" but is stored as 1.2.0.0.
                const std::string version = value();
                resources.setVersion(parseVersion(version));
                resources.addVersionString("FileVersion", version);
                resources.addVersionString("ProductVersion", version);
            } else if (arg == "--description")
                resources.addVersionString("FileDescription", value());
            else if (arg == "--original-name")
                resources.addVersionString("OriginalFilename", value());
            else if (input.empty())
                input = arg;
            else
                fail("unexpected argument " + arg);
        }
        if (output.empty())
            fail("no output file (-o)");
        // FILE is read after all options, wherever it stands on the command line, so its version
        // and its U.S. English strings replace those set by options.
        if (!input.empty())
            readResourceFile(input, resources);
        // The section is built before the output is opened, so an error up to here leaves an
        // existing output file untouched.
        const Bytes section = resources.build();
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(section.data()), std::streamsize(section.size()));
        // Also catches a file that could not be opened, since writing to a failed stream leaves it
        // failed.
        if (!out)
            fail("cannot write " + output);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "rsrc: " << error.what() << '\n';
        return 1;
    }
}
