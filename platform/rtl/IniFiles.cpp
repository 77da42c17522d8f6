#include "rtl/IniFiles.h"

#include "rtl/AtomicFile.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"
#include "win32/Handles.h"
#include "win32/Time.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rtl {

RTL_IMPLEMENT_CLASS(TCustomIniFile, "IniFiles")
RTL_IMPLEMENT_CLASS(TIniFile, "IniFiles")
RTL_IMPLEMENT_CLASS(TMemIniFile, "IniFiles")

namespace detail {

// The lines of an INI file and the rules for finding sections and keys in
// them. Lines are kept as they were read, so comments and layout survive.
// Sections and keys are found through indexes, and the file's bytes are
// kept up to date line by line: a write costs no scan or re-encoding of
// the whole file, so a section of many keys is written in linear time.
class IniDocument {
public:
    // An absent file is an empty document.
    static IniDocument Load(const UnicodeString& fileName);
    static IniDocument Parse(std::string_view bytes);
    // Saved durably.
    void Save(const UnicodeString& fileName) const;
    // The file's bytes, in the encoding it was read in when that can hold them.
    std::string_view Bytes() const;

    std::optional<UnicodeString> Read(const UnicodeString& section, const UnicodeString& key) const;
    void Write(const UnicodeString& section, const UnicodeString& key, const UnicodeString& value);
    bool DeleteKey(const UnicodeString& section, const UnicodeString& key);
    bool EraseSection(const UnicodeString& section);
    void SectionNames(TStrings* strings) const;
    void KeyNames(const UnicodeString& section, TStrings* strings) const;
    // Whether a write or deletion changed the text since it was loaded or
    // last saved.
    bool Changed() const { return changed_; }
    void MarkSaved() { changed_ = false; }

private:
    // One line and the size of its bytes, line break included.
    struct Line {
        UnicodeString text;
        size_t utf8 = 0;
        size_t windows1252 = 0; // kept only in a Windows-1252 file
        bool lacks1252 = false; // holds a character Windows-1252 lacks
    };
    // A section: its header line and the lines up to the next header (the
    // first block holds the lines before any header, and no header).
    struct Block {
        std::vector<Line> lines;
        std::unordered_map<UnicodeString, size_t> keys; // folded key: its first line
        size_t lastKey = 0;                              // the header's line when there is no key
        size_t utf8 = 0;
        size_t windows1252 = 0;
    };
    // Where a line's bytes start in each encoding.
    struct Offsets {
        size_t utf8 = 0;
        size_t windows1252 = 0;
    };

    static std::optional<UnicodeString> sectionName(const UnicodeString& line);
    // The trimmed key of a name=value line.
    static std::optional<UnicodeString> keyName(const UnicodeString& line);
    static UnicodeString fold(const UnicodeString& name) { return name.Trim().UpperCase(); }
    // The first block of the section, or none.
    std::optional<size_t> find(const UnicodeString& section) const;
    std::optional<size_t> findKey(const Block& block, const UnicodeString& key) const;

    Line encoded(UnicodeString text, std::string& utf8, std::string& windows1252) const;
    Offsets offsetOf(size_t block, size_t line) const;
    void insertLine(size_t block, size_t at, UnicodeString text);
    void replaceLine(size_t block, size_t at, UnicodeString text);
    void eraseLine(size_t block, size_t at);
    // Adds a line at the end of the file, starting a block when it is a header.
    void appendLine(UnicodeString text);
    void indexKeys(Block& block);
    void indexSections();

    std::vector<Block> blocks_{1};
    std::unordered_map<UnicodeString, size_t> sections_; // folded name: its first block
    // The file's bytes, in UTF-8 and in Windows-1252 (the latter only for a
    // file read in it); the byte-order mark leads both when the file has one.
    std::string utf8_;
    std::string windows1252_;
    size_t lacking1252_ = 0; // lines Windows-1252 cannot hold
    bool byteOrderMark_ = false;
    bool isWindows1252_ = false;
    const char* lineBreak_ = "\r\n";
    bool changed_ = false;
};

namespace {

// Larger files are refused rather than read into memory.
constexpr std::int64_t kMaxIniBytes = 64 << 20;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr win32::DWORD kShareAll = win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE;

// The file opened for reading; INVALID_HANDLE_VALUE with missing true when
// it does not exist. Only a regular file is opened: a FIFO or a device is
// no INI file and could block the read for good.
win32::HANDLE openToRead(const UnicodeString& fileName, bool& missing)
{
    const win32::HANDLE file = win32::OpenRegularFileW(fileName.c_str(), win32::GENERIC_READ, kShareAll);
    const win32::DWORD error = file == win32::INVALID_HANDLE_VALUE ? win32::GetLastError() : 0;
    missing = error == win32::ERROR_FILE_NOT_FOUND || error == win32::ERROR_PATH_NOT_FOUND;
    return file;
}

// The file's bytes; empty when it does not exist. A file that cannot be
// read whole raises, so a write never replaces it with less.
std::string readFile(const UnicodeString& fileName)
{
    bool missing = false;
    const win32::HANDLE file = openToRead(fileName, missing);
    if (file == win32::INVALID_HANDLE_VALUE) {
        if (missing)
            return {};
        throw EIniFileException(u"Unable to read %s", {fileName});
    }
    std::string bytes;
    win32::LARGE_INTEGER size{};
    bool ok = win32::GetFileSizeEx(file, &size) && size.QuadPart <= kMaxIniBytes;
    char buffer[65536];
    while (ok) {
        win32::DWORD read = 0;
        ok = win32::ReadFile(file, buffer, sizeof buffer, &read, nullptr);
        if (!ok || read == 0)
            break;
        ok = std::int64_t(bytes.size() + read) <= kMaxIniBytes;
        if (ok)
            bytes.append(buffer, read);
    }
    win32::CloseHandle(file);
    if (!ok)
        throw EIniFileException(u"Unable to read %s", {fileName});
    return bytes;
}

// Whether the file holds exactly bytes (a missing one: none), compared
// piece by piece without reading it into memory.
bool fileHolds(const UnicodeString& fileName, std::string_view bytes)
{
    bool missing = false;
    const win32::HANDLE file = openToRead(fileName, missing);
    if (file == win32::INVALID_HANDLE_VALUE)
        return missing && bytes.empty();
    char buffer[65536];
    bool same = true;
    for (;;) {
        win32::DWORD read = 0;
        if (!win32::ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
            same = false;
            break;
        }
        if (read == 0) {
            same = bytes.empty();
            break;
        }
        if (read > bytes.size() || std::memcmp(buffer, bytes.data(), read) != 0) {
            same = false;
            break;
        }
        bytes.remove_prefix(read);
    }
    win32::CloseHandle(file);
    return same;
}

UnicodeString decode(std::string_view bytes, win32::UINT codePage, win32::DWORD flags, bool& ok)
{
    ok = true;
    if (bytes.empty())
        return {};
    int length = win32::MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), nullptr, 0);
    if (length <= 0) {
        ok = false;
        return {};
    }
    std::u16string text(size_t(length), u'\0');
    win32::MultiByteToWideChar(codePage, flags, bytes.data(), int(bytes.size()), text.data(), length);
    return UnicodeString(std::move(text));
}

// The bytes of the text in the code page; false when a character had to be
// replaced.
std::string encode(const std::u16string& text, win32::UINT codePage, bool& exact)
{
    exact = true;
    if (text.empty())
        return {};
    win32::BOOL usedDefault = win32::FALSE;
    win32::BOOL* check = codePage == win32::CP_UTF8 ? nullptr : &usedDefault;
    // Room for the longest result, so that one pass converts.
    std::string bytes(text.size() * 3, '\0');
    const int length = win32::WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), bytes.data(),
                                                  int(bytes.size()), nullptr, check);
    bytes.resize(size_t(length));
    exact = !usedDefault;
    return bytes;
}

} // namespace

IniDocument IniDocument::Load(const UnicodeString& fileName)
{
    return Parse(readFile(fileName));
}

IniDocument IniDocument::Parse(std::string_view content)
{
    IniDocument document;
    if (content.starts_with(kByteOrderMark)) {
        document.byteOrderMark_ = true;
        document.utf8_ = document.windows1252_ = kByteOrderMark;
        content.remove_prefix(kByteOrderMark.size());
    }
    bool ok;
    UnicodeString text = decode(content, win32::CP_UTF8, win32::MB_ERR_INVALID_CHARS, ok);
    if (!ok) {
        document.isWindows1252_ = true;
        text = decode(content, win32::CP_ACP, 0, ok);
    }
    const std::u16string& s = text.str();
    if (s.find(u"\r\n") == std::u16string::npos && s.find(u'\n') != std::u16string::npos)
        document.lineBreak_ = "\n";
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) {
            document.appendLine(UnicodeString(s.substr(start)));
            break;
        }
        document.appendLine(UnicodeString(s.substr(start, end - start)));
        start = end + (s.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
    }
    document.changed_ = false;
    return document;
}

void IniDocument::Save(const UnicodeString& fileName) const
{
    if (!WriteFileAtomically(fileName, Bytes()))
        throw EIniFileException(SIniFileWriteError, {fileName});
}

std::string_view IniDocument::Bytes() const
{
    // The mark goes back in either encoding: a Windows-1252 file saved
    // without it would have a mark in its text read as one next time.
    return isWindows1252_ && lacking1252_ == 0 ? windows1252_ : utf8_;
}

IniDocument::Line IniDocument::encoded(UnicodeString text, std::string& utf8, std::string& windows1252) const
{
    const std::u16string withBreak = text.str() + UnicodeString(lineBreak_).str();
    bool exact = true;
    utf8 = encode(withBreak, win32::CP_UTF8, exact);
    Line line{std::move(text), utf8.size()};
    if (isWindows1252_) {
        windows1252 = encode(withBreak, win32::CP_ACP, exact);
        line.windows1252 = windows1252.size();
        line.lacks1252 = !exact;
    }
    return line;
}

IniDocument::Offsets IniDocument::offsetOf(size_t block, size_t line) const
{
    if (block + 1 == blocks_.size() && line == blocks_[block].lines.size()) // the end of the file
        return {utf8_.size(), windows1252_.size()};
    const size_t mark = byteOrderMark_ ? kByteOrderMark.size() : 0;
    Offsets at{mark, mark};
    for (size_t b = 0; b < block; ++b) {
        at.utf8 += blocks_[b].utf8;
        at.windows1252 += blocks_[b].windows1252;
    }
    const Block& within = blocks_[block];
    if (line == within.lines.size()) // the usual place of a new line
        return {at.utf8 + within.utf8, at.windows1252 + within.windows1252};
    for (size_t i = 0; i < line; ++i) {
        at.utf8 += within.lines[i].utf8;
        at.windows1252 += within.lines[i].windows1252;
    }
    return at;
}

void IniDocument::insertLine(size_t block, size_t at, UnicodeString text)
{
    std::string utf8, windows1252;
    Line line = encoded(std::move(text), utf8, windows1252);
    const Offsets offsets = offsetOf(block, at);
    utf8_.insert(offsets.utf8, utf8);
    windows1252_.insert(offsets.windows1252, windows1252);
    lacking1252_ += line.lacks1252;
    Block& b = blocks_[block];
    b.utf8 += line.utf8;
    b.windows1252 += line.windows1252;
    b.lines.insert(b.lines.begin() + ptrdiff_t(at), std::move(line));
    changed_ = true;
}

void IniDocument::replaceLine(size_t block, size_t at, UnicodeString text)
{
    std::string utf8, windows1252;
    Line line = encoded(std::move(text), utf8, windows1252);
    const Offsets offsets = offsetOf(block, at);
    Block& b = blocks_[block];
    Line& old = b.lines[at];
    utf8_.replace(offsets.utf8, old.utf8, utf8);
    windows1252_.replace(offsets.windows1252, old.windows1252, windows1252);
    lacking1252_ = lacking1252_ - old.lacks1252 + line.lacks1252;
    b.utf8 = b.utf8 - old.utf8 + line.utf8;
    b.windows1252 = b.windows1252 - old.windows1252 + line.windows1252;
    old = std::move(line);
    changed_ = true;
}

void IniDocument::eraseLine(size_t block, size_t at)
{
    const Offsets offsets = offsetOf(block, at);
    Block& b = blocks_[block];
    const Line& old = b.lines[at];
    utf8_.erase(offsets.utf8, old.utf8);
    windows1252_.erase(offsets.windows1252, old.windows1252);
    lacking1252_ -= old.lacks1252;
    b.utf8 -= old.utf8;
    b.windows1252 -= old.windows1252;
    b.lines.erase(b.lines.begin() + ptrdiff_t(at));
    changed_ = true;
}

void IniDocument::appendLine(UnicodeString text)
{
    if (auto name = sectionName(text)) {
        blocks_.emplace_back();
        sections_.try_emplace(fold(*name), blocks_.size() - 1);
    }
    const size_t block = blocks_.size() - 1;
    const size_t at = blocks_[block].lines.size();
    std::optional<UnicodeString> key = keyName(text);
    insertLine(block, at, std::move(text));
    if (key) {
        blocks_[block].keys.try_emplace(fold(*key), at);
        blocks_[block].lastKey = at;
    }
}

void IniDocument::indexKeys(Block& block)
{
    block.keys.clear();
    block.lastKey = 0;
    for (size_t i = 0; i < block.lines.size(); ++i)
        if (auto name = keyName(block.lines[i].text)) {
            block.keys.try_emplace(fold(*name), i);
            block.lastKey = i;
        }
}

void IniDocument::indexSections()
{
    sections_.clear();
    for (size_t b = 1; b < blocks_.size(); ++b)
        sections_.try_emplace(fold(*sectionName(blocks_[b].lines[0].text)), b);
}

std::optional<UnicodeString> IniDocument::sectionName(const UnicodeString& line)
{
    UnicodeString trimmed = line.Trim();
    if (trimmed.IsEmpty() || trimmed[1] != u'[')
        return std::nullopt;
    int close = trimmed.Pos(u"]");
    return trimmed.SubString(2, close ? close - 2 : trimmed.Length() - 1).Trim();
}

std::optional<UnicodeString> IniDocument::keyName(const UnicodeString& line)
{
    UnicodeString trimmed = line.Trim();
    int equals = trimmed.Pos(u"=");
    if (trimmed.IsEmpty() || trimmed[1] == u';' || trimmed[1] == u'[' || equals == 0)
        return std::nullopt;
    return trimmed.SubString(1, equals - 1).Trim();
}

std::optional<size_t> IniDocument::find(const UnicodeString& section) const
{
    const auto found = sections_.find(fold(section));
    return found != sections_.end() ? std::optional<size_t>(found->second) : std::nullopt;
}

std::optional<size_t> IniDocument::findKey(const Block& block, const UnicodeString& key) const
{
    const auto found = block.keys.find(fold(key));
    return found != block.keys.end() ? std::optional<size_t>(found->second) : std::nullopt;
}

std::optional<UnicodeString> IniDocument::Read(const UnicodeString& section,
                                               const UnicodeString& key) const
{
    auto block = find(section);
    std::optional<size_t> line = block ? findKey(blocks_[*block], key) : std::nullopt;
    if (!line)
        return std::nullopt;
    const UnicodeString& text = blocks_[*block].lines[*line].text;
    UnicodeString value = text.SubString(text.Pos(u"=") + 1, text.Length()).Trim();
    int n = value.Length();
    if (n >= 2 && (value[1] == u'"' || value[1] == u'\'') && value[n] == value[1])
        value = value.SubString(2, n - 2);
    return value;
}

void IniDocument::Write(const UnicodeString& section, const UnicodeString& key,
                        const UnicodeString& value)
{
    auto block = find(section);
    if (!block) {
        appendLine(u"[" + section + u"]");
        appendLine(key + u"=" + value);
        return;
    }
    Block& b = blocks_[*block];
    if (auto line = findKey(b, key)) {
        UnicodeString written = *keyName(b.lines[*line].text) + u"=" + value;
        if (written != b.lines[*line].text)
            replaceLine(*block, *line, std::move(written));
        return;
    }
    // After the section's last key: only lines without a key move.
    const size_t at = b.lastKey + 1;
    insertLine(*block, at, key + u"=" + value);
    b.keys.try_emplace(fold(key), at);
    b.lastKey = at;
}

bool IniDocument::DeleteKey(const UnicodeString& section, const UnicodeString& key)
{
    auto block = find(section);
    std::optional<size_t> line = block ? findKey(blocks_[*block], key) : std::nullopt;
    if (!line)
        return false;
    eraseLine(*block, *line);
    indexKeys(blocks_[*block]);
    return true;
}

bool IniDocument::EraseSection(const UnicodeString& section)
{
    auto block = find(section);
    if (!block)
        return false;
    const Offsets offsets = offsetOf(*block, 0);
    const Block& b = blocks_[*block];
    utf8_.erase(offsets.utf8, b.utf8);
    windows1252_.erase(offsets.windows1252, b.windows1252);
    for (const Line& line : b.lines)
        lacking1252_ -= line.lacks1252;
    blocks_.erase(blocks_.begin() + ptrdiff_t(*block));
    indexSections();
    changed_ = true;
    return true;
}

void IniDocument::SectionNames(TStrings* strings) const
{
    strings->BeginUpdate();
    strings->Clear();
    for (size_t b = 1; b < blocks_.size(); ++b) {
        const UnicodeString name = *sectionName(blocks_[b].lines[0].text);
        // A name listed under its first block only.
        if (sections_.at(fold(name)) == b)
            strings->Add(name);
    }
    strings->EndUpdate();
}

void IniDocument::KeyNames(const UnicodeString& section, TStrings* strings) const
{
    strings->BeginUpdate();
    strings->Clear();
    if (auto block = find(section))
        for (const Line& line : blocks_[*block].lines)
            if (auto name = keyName(line.text))
                strings->Add(*name);
    strings->EndUpdate();
}

namespace {

// A file changed this recently may change again within the same tick of
// the file system's clock, keeping its stamp: it is read every time.
constexpr std::uint64_t kRacyChange = 10'000'000; // 1 s in FILETIME units

// What tells one state of a file from another without reading it; empty
// when the file could not be asked or changed too recently to tell.
std::optional<std::array<std::uint64_t, 4>> stampOf(const UnicodeString& fileName)
{
    const win32::HANDLE file = win32::OpenRegularFileW(fileName.c_str(), 0, kShareAll);
    if (file == win32::INVALID_HANDLE_VALUE) {
        const win32::DWORD error = win32::GetLastError();
        if (error == win32::ERROR_FILE_NOT_FOUND || error == win32::ERROR_PATH_NOT_FOUND)
            return std::array<std::uint64_t, 4>{};
        return std::nullopt;
    }
    win32::BY_HANDLE_FILE_INFORMATION info{};
    const bool known = win32::GetFileInformationByHandle(file, &info);
    win32::CloseHandle(file);
    if (!known)
        return std::nullopt;
    const auto join = [](win32::DWORD high, win32::DWORD low) { return std::uint64_t(high) << 32 | low; };
    const std::uint64_t changed = join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    win32::FILETIME now{};
    win32::GetSystemTimeAsFileTime(&now);
    if (join(now.dwHighDateTime, now.dwLowDateTime) < changed + kRacyChange)
        return std::nullopt;
    return std::array<std::uint64_t, 4>{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
                                        join(info.nFileSizeHigh, info.nFileSizeLow), changed};
}

} // namespace

// A file's lines as read, the stamp it had then (empty when unknown), and
// its bytes while they are not the document's own (until the first save).
struct ReadIniFile {
    IniDocument document;
    std::optional<std::string> bytes;
    std::optional<std::array<std::uint64_t, 4>> stamp;

    std::string_view Bytes() const { return bytes ? std::string_view(*bytes) : document.Bytes(); }
};

} // namespace detail

// ------------------------------------------------------------ TCustomIniFile

int TCustomIniFile::ReadInteger(const UnicodeString& Section, const UnicodeString& Ident,
                                int Default)
{
    UnicodeString text = ReadString(Section, Ident, u"");
    if (text.Length() > 2 && text[1] == u'0' && (text[2] == u'x' || text[2] == u'X'))
        text = u"$" + text.SubString(3, text.Length() - 2);
    return StrToIntDef(text, Default);
}

void TCustomIniFile::WriteInteger(const UnicodeString& Section, const UnicodeString& Ident,
                                  int Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const UnicodeString& Section, const UnicodeString& Ident,
                              bool Default)
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const UnicodeString& Section, const UnicodeString& Ident,
                               bool Value)
{
    WriteString(Section, Ident, Value ? u"1" : u"0");
}

namespace {

template <typename Convert, typename T>
T readConverted(TCustomIniFile& ini, const UnicodeString& Section, const UnicodeString& Ident,
                T Default, Convert convert)
{
    UnicodeString text = ini.ReadString(Section, Ident, u"");
    T value;
    return !text.IsEmpty() && convert(text, value) ? value : Default;
}

} // namespace

double TCustomIniFile::ReadFloat(const UnicodeString& Section, const UnicodeString& Ident,
                                 double Default)
{
    return readConverted(*this, Section, Ident, Default,
                         [](const UnicodeString& s, double& v) { return TryStrToFloat(s, v); });
}

void TCustomIniFile::WriteFloat(const UnicodeString& Section, const UnicodeString& Ident,
                                double Value)
{
    WriteString(Section, Ident, FloatToStr(Value));
}

TDateTime TCustomIniFile::ReadDate(const UnicodeString& Section, const UnicodeString& Ident,
                                   TDateTime Default)
{
    return readConverted(*this, Section, Ident, Default,
                         [](const UnicodeString& s, TDateTime& v) { return TryStrToDate(s, v); });
}

void TCustomIniFile::WriteDate(const UnicodeString& Section, const UnicodeString& Ident,
                               TDateTime Value)
{
    WriteString(Section, Ident, DateToStr(Value));
}

TDateTime TCustomIniFile::ReadDateTime(const UnicodeString& Section, const UnicodeString& Ident,
                                       TDateTime Default)
{
    return readConverted(*this, Section, Ident, Default, [](const UnicodeString& s, TDateTime& v) {
        return TryStrToDateTime(s, v);
    });
}

void TCustomIniFile::WriteDateTime(const UnicodeString& Section, const UnicodeString& Ident,
                                   TDateTime Value)
{
    WriteString(Section, Ident, DateTimeToStr(Value));
}

TDateTime TCustomIniFile::ReadTime(const UnicodeString& Section, const UnicodeString& Ident,
                                   TDateTime Default)
{
    return readConverted(*this, Section, Ident, Default,
                         [](const UnicodeString& s, TDateTime& v) { return TryStrToTime(s, v); });
}

void TCustomIniFile::WriteTime(const UnicodeString& Section, const UnicodeString& Ident,
                               TDateTime Value)
{
    WriteString(Section, Ident, TimeToStr(Value));
}

void TCustomIniFile::ReadSectionValues(const UnicodeString& Section, TStrings* Strings)
{
    TStringList keys;
    ReadSection(Section, &keys);
    Strings->BeginUpdate();
    Strings->Clear();
    for (int i = 0; i < keys.Count(); ++i)
        Strings->Add(keys[i] + u"=" + ReadString(Section, keys[i], u""));
    Strings->EndUpdate();
}

bool TCustomIniFile::SectionExists(const UnicodeString& Section)
{
    TStringList keys;
    ReadSection(Section, &keys);
    return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const UnicodeString& Section, const UnicodeString& Ident)
{
    TStringList keys;
    ReadSection(Section, &keys);
    for (int i = 0; i < keys.Count(); ++i)
        if (keys[i].UpperCase() == Ident.Trim().UpperCase())
            return true;
    return false;
}

// ------------------------------------------------------------------ TIniFile

namespace {

// Whether text holds a surrogate outside a pair: no encoding of the file
// can hold it (it would come back as U+FFFD).
bool hasUnpairedSurrogate(const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return true;
    }
    return false;
}

// Refuses what the file could not give back: a line break, NUL or unpaired
// surrogate anywhere, a section name that a "]" would end early, a key that
// a "=" would split or that reads as a comment or a section header.
void refuseWhatCannotBeKept(const UnicodeString& fileName, const UnicodeString& section, const UnicodeString& key,
                            const UnicodeString& value)
{
    using namespace std::string_view_literals;
    const std::u16string keyName = key.Trim().str();
    const bool lost = section.str().find_first_of(u"\r\n\0]"sv) != std::u16string::npos
        || key.str().find_first_of(u"\r\n\0="sv) != std::u16string::npos
        || value.str().find_first_of(u"\r\n\0"sv) != std::u16string::npos
        || keyName.starts_with(u';') || keyName.starts_with(u'[') || hasUnpairedSurrogate(section.str())
        || hasUnpairedSurrogate(key.str()) || hasUnpairedSurrogate(value.str());
    if (lost)
        throw EIniFileException(SIniFileWriteError, {fileName});
}

} // namespace

TIniFile::TIniFile(const UnicodeString& FileName) : TCustomIniFile(FileName) {}

TIniFile::~TIniFile()
{
    if (unflushed_)
        FlushFileToDisk(FileName());
}

void TIniFile::UpdateFile()
{
    if (unflushed_ && !FlushFileToDisk(FileName()))
        throw EIniFileException(SIniFileWriteError, {FileName()});
    unflushed_ = false;
}

detail::IniDocument& TIniFile::document()
{
    const auto stamp = detail::stampOf(FileName());
    if (read_ && stamp && read_->stamp == stamp)
        return read_->document;
    // A file whose stamp is unknown or new is compared with the bytes held,
    // and read and parsed again only when it differs: after this object's
    // own save the stamp is too recent to trust for a second.
    if (read_ && detail::fileHolds(FileName(), read_->Bytes())) {
        read_->stamp = stamp;
        return read_->document;
    }
    read_.reset();
    std::string bytes = detail::readFile(FileName());
    detail::IniDocument document = detail::IniDocument::Parse(bytes);
    read_ = std::make_unique<detail::ReadIniFile>(detail::ReadIniFile{std::move(document), std::move(bytes), stamp});
    return read_->document;
}

void TIniFile::save(detail::IniDocument& document)
{
    // A failed save leaves the file as it was and this change unsaved: the
    // file is read afresh next time.
    std::unique_ptr<detail::ReadIniFile> read = std::move(read_);
    if (!ReplaceFileUnflushed(FileName(), document.Bytes()))
        throw EIniFileException(SIniFileWriteError, {FileName()});
    unflushed_ = true;
    document.MarkSaved();
    read->bytes.reset(); // the file holds the document's own bytes now
    read->stamp.reset();
    read_ = std::move(read);
}

UnicodeString TIniFile::ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                                   const UnicodeString& Default)
{
    return document().Read(Section, Ident).value_or(Default);
}

void TIniFile::WriteString(const UnicodeString& Section, const UnicodeString& Ident,
                           const UnicodeString& Value)
{
    refuseWhatCannotBeKept(FileName(), Section, Ident, Value);
    detail::IniDocument& lines = document();
    lines.Write(Section, Ident, Value);
    // A value written back unchanged costs no synced rewrite.
    if (lines.Changed())
        save(lines);
}

void TIniFile::ReadSection(const UnicodeString& Section, TStrings* Strings)
{
    document().KeyNames(Section, Strings);
}

void TIniFile::ReadSections(TStrings* Strings)
{
    document().SectionNames(Strings);
}

void TIniFile::EraseSection(const UnicodeString& Section)
{
    detail::IniDocument& lines = document();
    if (lines.EraseSection(Section))
        save(lines);
}

void TIniFile::DeleteKey(const UnicodeString& Section, const UnicodeString& Ident)
{
    detail::IniDocument& lines = document();
    if (lines.DeleteKey(Section, Ident))
        save(lines);
}

// --------------------------------------------------------------- TMemIniFile

TMemIniFile::TMemIniFile(const UnicodeString& FileName)
    : TCustomIniFile(FileName),
      document_(std::make_unique<detail::IniDocument>(detail::IniDocument::Load(FileName)))
{
}

TMemIniFile::~TMemIniFile() = default;

UnicodeString TMemIniFile::ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                                      const UnicodeString& Default)
{
    return document_->Read(Section, Ident).value_or(Default);
}

void TMemIniFile::WriteString(const UnicodeString& Section, const UnicodeString& Ident,
                              const UnicodeString& Value)
{
    refuseWhatCannotBeKept(FileName(), Section, Ident, Value);
    document_->Write(Section, Ident, Value);
}

void TMemIniFile::ReadSection(const UnicodeString& Section, TStrings* Strings)
{
    document_->KeyNames(Section, Strings);
}

void TMemIniFile::ReadSections(TStrings* Strings)
{
    document_->SectionNames(Strings);
}

void TMemIniFile::EraseSection(const UnicodeString& Section)
{
    document_->EraseSection(Section);
}

void TMemIniFile::DeleteKey(const UnicodeString& Section, const UnicodeString& Ident)
{
    document_->DeleteKey(Section, Ident);
}

// A file that would be written back unchanged is left alone: each save is
// a synced rewrite, and programs save their settings after many actions.
void TMemIniFile::UpdateFile()
{
    if (!document_->Changed() && FileExists(FileName()))
        return;
    document_->Save(FileName());
    document_->MarkSaved();
}

} // namespace rtl
