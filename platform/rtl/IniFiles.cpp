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
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

RTL_IMPLEMENT_CLASS(TCustomIniFile, "IniFiles")
RTL_IMPLEMENT_CLASS(TIniFile, "IniFiles")
RTL_IMPLEMENT_CLASS(TMemIniFile, "IniFiles")

namespace detail {

// The lines of an INI file and the rules for finding sections and keys in
// them. Lines are kept as they were read, so comments and layout survive.
class IniDocument {
public:
    // An absent file is an empty document.
    static IniDocument Load(const UnicodeString& fileName);
    static IniDocument Parse(std::string_view bytes);
    // Saved durably.
    void Save(const UnicodeString& fileName) const;
    // The file's bytes, in the encoding it was read in when that can hold them.
    std::string Bytes() const;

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
    struct Range {
        size_t header; // the section's header line
        size_t end;    // the next section's header, or the end
    };

    static std::optional<UnicodeString> sectionName(const UnicodeString& line);
    // The trimmed key of a name=value line.
    static std::optional<UnicodeString> keyName(const UnicodeString& line);
    static UnicodeString fold(const UnicodeString& name) { return name.Trim().UpperCase(); }
    std::optional<Range> find(const UnicodeString& section) const;
    std::optional<size_t> findKey(const Range& range, const UnicodeString& key) const;

    std::vector<UnicodeString> lines_;
    bool byteOrderMark_ = false;
    bool windows1252_ = false;
    const char* lineBreak_ = "\r\n";
    bool changed_ = false;
};

namespace {

// Larger files are refused rather than read into memory.
constexpr std::int64_t kMaxIniBytes = 64 << 20;

// The file's bytes; empty when it does not exist. A file that cannot be
// read whole raises, so a write never replaces it with less.
std::string readFile(const UnicodeString& fileName)
{
    const win32::HANDLE file =
        win32::CreateFileW(fileName.c_str(), win32::GENERIC_READ,
                           win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE, nullptr,
                           win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win32::INVALID_HANDLE_VALUE) {
        const win32::DWORD error = win32::GetLastError();
        if (error == win32::ERROR_FILE_NOT_FOUND || error == win32::ERROR_PATH_NOT_FOUND)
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
    // Room for the longest result, so that one pass converts: every save
    // of a TIniFile encodes the whole file.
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
    if (content.starts_with("\xEF\xBB\xBF")) {
        document.byteOrderMark_ = true;
        content.remove_prefix(3);
    }
    bool ok;
    UnicodeString text = decode(content, win32::CP_UTF8, win32::MB_ERR_INVALID_CHARS, ok);
    if (!ok) {
        document.windows1252_ = true;
        text = decode(content, win32::CP_ACP, 0, ok);
    }
    const std::u16string& s = text.str();
    if (s.find(u"\r\n") == std::u16string::npos && s.find(u'\n') != std::u16string::npos)
        document.lineBreak_ = "\n";
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) {
            document.lines_.emplace_back(s.substr(start));
            break;
        }
        document.lines_.emplace_back(s.substr(start, end - start));
        start = end + (s.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
    }
    return document;
}

void IniDocument::Save(const UnicodeString& fileName) const
{
    if (!WriteFileAtomically(fileName, Bytes()))
        throw EIniFileException(SIniFileWriteError, {fileName});
}

std::string IniDocument::Bytes() const
{
    const std::u16string lineBreak = UnicodeString(lineBreak_).str();
    size_t size = 0;
    for (const auto& line : lines_)
        size += line.str().size() + lineBreak.size();
    std::u16string text;
    text.reserve(size);
    for (const auto& line : lines_)
        text.append(line.str()).append(lineBreak);
    bool exact = false;
    std::string bytes;
    if (windows1252_)
        bytes = encode(text, win32::CP_ACP, exact);
    if (!exact)
        bytes = encode(text, win32::CP_UTF8, exact);
    // The mark goes back in either encoding: a Windows-1252 file saved
    // without it would have a mark in its text read as one next time.
    if (byteOrderMark_)
        bytes.insert(0, "\xEF\xBB\xBF");
    return bytes;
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

std::optional<IniDocument::Range> IniDocument::find(const UnicodeString& section) const
{
    UnicodeString wanted = fold(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto name = sectionName(lines_[i]);
        if (!name || fold(*name) != wanted)
            continue;
        size_t end = i + 1;
        while (end < lines_.size() && !sectionName(lines_[end]))
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> IniDocument::findKey(const Range& range, const UnicodeString& key) const
{
    UnicodeString wanted = fold(key);
    for (size_t i = range.header + 1; i < range.end; ++i)
        if (auto name = keyName(lines_[i]); name && fold(*name) == wanted)
            return i;
    return std::nullopt;
}

std::optional<UnicodeString> IniDocument::Read(const UnicodeString& section,
                                               const UnicodeString& key) const
{
    auto range = find(section);
    std::optional<size_t> line = range ? findKey(*range, key) : std::nullopt;
    if (!line)
        return std::nullopt;
    const UnicodeString& text = lines_[*line];
    UnicodeString value = text.SubString(text.Pos(u"=") + 1, text.Length()).Trim();
    int n = value.Length();
    if (n >= 2 && (value[1] == u'"' || value[1] == u'\'') && value[n] == value[1])
        value = value.SubString(2, n - 2);
    return value;
}

void IniDocument::Write(const UnicodeString& section, const UnicodeString& key,
                        const UnicodeString& value)
{
    auto range = find(section);
    if (!range) {
        lines_.push_back(u"[" + section + u"]");
        lines_.push_back(key + u"=" + value);
        changed_ = true;
        return;
    }
    if (auto line = findKey(*range, key)) {
        UnicodeString written = *keyName(lines_[*line]) + u"=" + value;
        if (written != lines_[*line]) {
            lines_[*line] = std::move(written);
            changed_ = true;
        }
        return;
    }
    changed_ = true;
    size_t after = range->header;
    for (size_t i = range->header + 1; i < range->end; ++i)
        if (keyName(lines_[i]))
            after = i;
    lines_.insert(lines_.begin() + ptrdiff_t(after + 1), key + u"=" + value);
}

bool IniDocument::DeleteKey(const UnicodeString& section, const UnicodeString& key)
{
    auto range = find(section);
    std::optional<size_t> line = range ? findKey(*range, key) : std::nullopt;
    if (!line)
        return false;
    lines_.erase(lines_.begin() + ptrdiff_t(*line));
    changed_ = true;
    return true;
}

bool IniDocument::EraseSection(const UnicodeString& section)
{
    auto range = find(section);
    if (!range)
        return false;
    lines_.erase(lines_.begin() + ptrdiff_t(range->header), lines_.begin() + ptrdiff_t(range->end));
    changed_ = true;
    return true;
}

void IniDocument::SectionNames(TStrings* strings) const
{
    strings->BeginUpdate();
    strings->Clear();
    std::vector<UnicodeString> seen;
    for (const auto& line : lines_) {
        auto name = sectionName(line);
        if (!name || std::find(seen.begin(), seen.end(), fold(*name)) != seen.end())
            continue;
        seen.push_back(fold(*name));
        strings->Add(*name);
    }
    strings->EndUpdate();
}

void IniDocument::KeyNames(const UnicodeString& section, TStrings* strings) const
{
    strings->BeginUpdate();
    strings->Clear();
    if (auto range = find(section))
        for (size_t i = range->header + 1; i < range->end; ++i)
            if (auto name = keyName(lines_[i]))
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
    const win32::HANDLE file =
        win32::CreateFileW(fileName.c_str(), 0, win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE,
                           nullptr, win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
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

// A file's lines as read, with its bytes and the stamp it had when it was
// read (empty when unknown).
struct ReadIniFile {
    IniDocument document;
    std::string bytes;
    std::optional<std::array<std::uint64_t, 4>> stamp;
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
    // A file whose stamp is unknown or new is read, and parsed again only
    // when its bytes are not the ones held: after this object's own save
    // the stamp is too recent to trust for a second.
    std::string bytes = detail::readFile(FileName());
    if (!read_ || read_->bytes != bytes) {
        read_.reset();
        detail::IniDocument document = detail::IniDocument::Parse(bytes);
        read_ = std::make_unique<detail::ReadIniFile>(detail::ReadIniFile{std::move(document), std::move(bytes), stamp});
    } else {
        read_->stamp = stamp;
    }
    return read_->document;
}

void TIniFile::save(detail::IniDocument& document)
{
    // A failed save leaves the file as it was and this change unsaved: the
    // file is read afresh next time.
    std::unique_ptr<detail::ReadIniFile> read = std::move(read_);
    std::string bytes = document.Bytes();
    if (!ReplaceFileUnflushed(FileName(), bytes))
        throw EIniFileException(SIniFileWriteError, {FileName()});
    unflushed_ = true;
    document.MarkSaved();
    read->bytes = std::move(bytes);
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
