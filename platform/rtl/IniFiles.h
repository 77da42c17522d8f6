// INI files: sections of name=value lines.
//
// TCustomIniFile gives the typed reads and writes on top of a class's
// ReadString and WriteString. TIniFile follows the Windows profile-file
// rules: section and key names compare without regard to case, keys and
// values are trimmed, one pair of enclosing quotes (" or ') is removed on
// reading, ';' lines are comments and stay, a new key goes after the last
// key of its section and a new section at the end of the file; every write
// saves the file at once, and UpdateFile (or the object's end) waits until
// those saves are on the disk. TMemIniFile reads the file once and saves it on
// UpdateFile. Files are saved to a temporary file renamed over the old one.
//
// Files are read as UTF-8, or as Windows-1252 when they are not valid UTF-8;
// a UTF-8 byte-order mark is kept (in front of either encoding), and a
// Windows-1252 file stays one unless it then holds characters that code page
// lacks. What the file could not give back is refused with EIniFileException
// "Unable to write to <file>": a line break, NUL or unpaired surrogate in a
// section, key or value, a "]" in a section name, a "=" in a key or a key starting with ";"
// or "[". So is any write that cannot be saved. TIniFile leaves the file
// alone when a write would not change it.
#pragma once

#include "rtl/DateTime.h"
#include "rtl/Object.h"
#include "rtl/SysUtils.h"

#include <memory>

namespace rtl {

class TStrings;

class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

inline constexpr const char16_t* SIniFileWriteError = u"Unable to write to %s";

class TCustomIniFile : public TObject {
    RTL_CLASS(TCustomIniFile, TObject)
public:
    explicit TCustomIniFile(const UnicodeString& FileName) : fileName_(FileName) {}

    UnicodeString FileName() const { return fileName_; }

    virtual UnicodeString ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                                     const UnicodeString& Default) = 0;
    virtual void WriteString(const UnicodeString& Section, const UnicodeString& Ident,
                             const UnicodeString& Value) = 0;
    // Decimal, or hexadecimal after "0x"; text that is no number gives Default.
    virtual int ReadInteger(const UnicodeString& Section, const UnicodeString& Ident, int Default);
    virtual void WriteInteger(const UnicodeString& Section, const UnicodeString& Ident, int Value);
    // An integer, true when not 0; written as "1" or "0".
    virtual bool ReadBool(const UnicodeString& Section, const UnicodeString& Ident, bool Default);
    virtual void WriteBool(const UnicodeString& Section, const UnicodeString& Ident, bool Value);
    // Texts in the global FormatSettings; an empty or unreadable one gives Default.
    virtual double ReadFloat(const UnicodeString& Section, const UnicodeString& Ident,
                             double Default);
    virtual void WriteFloat(const UnicodeString& Section, const UnicodeString& Ident, double Value);
    virtual TDateTime ReadDate(const UnicodeString& Section, const UnicodeString& Ident,
                               TDateTime Default);
    virtual void WriteDate(const UnicodeString& Section, const UnicodeString& Ident,
                           TDateTime Value);
    virtual TDateTime ReadDateTime(const UnicodeString& Section, const UnicodeString& Ident,
                                   TDateTime Default);
    virtual void WriteDateTime(const UnicodeString& Section, const UnicodeString& Ident,
                               TDateTime Value);
    virtual TDateTime ReadTime(const UnicodeString& Section, const UnicodeString& Ident,
                               TDateTime Default);
    virtual void WriteTime(const UnicodeString& Section, const UnicodeString& Ident,
                           TDateTime Value);

    // The key names of a section, the section names, and a section's
    // name=value lines; each replaces the content of Strings.
    virtual void ReadSection(const UnicodeString& Section, TStrings* Strings) = 0;
    virtual void ReadSections(TStrings* Strings) = 0;
    virtual void ReadSectionValues(const UnicodeString& Section, TStrings* Strings);
    virtual void EraseSection(const UnicodeString& Section) = 0;
    virtual void DeleteKey(const UnicodeString& Section, const UnicodeString& Ident) = 0;
    virtual void UpdateFile() = 0;

    // True only when the section holds a key.
    bool SectionExists(const UnicodeString& Section);
    virtual bool ValueExists(const UnicodeString& Section, const UnicodeString& Ident);

private:
    UnicodeString fileName_;
};

namespace detail {
class IniDocument;
struct ReadIniFile;
}

class TIniFile : public TCustomIniFile {
    RTL_CLASS(TIniFile, TCustomIniFile)
public:
    // Nothing is read or created until the first call.
    explicit TIniFile(const UnicodeString& FileName);
    ~TIniFile() override;

    UnicodeString ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                             const UnicodeString& Default) override;
    void WriteString(const UnicodeString& Section, const UnicodeString& Ident,
                     const UnicodeString& Value) override;
    void ReadSection(const UnicodeString& Section, TStrings* Strings) override;
    void ReadSections(TStrings* Strings) override;
    void EraseSection(const UnicodeString& Section) override;
    void DeleteKey(const UnicodeString& Section, const UnicodeString& Ident) override;
    // Raises when the saves could not be made durable.
    void UpdateFile() override;

private:
    // The file's lines, read again whenever the file is not the one last
    // read or saved here (another identity, size or time of its last
    // change, and other bytes).
    detail::IniDocument& document();
    // Saves a changed document, not waiting for the disk.
    void save(detail::IniDocument& document);

    std::unique_ptr<detail::ReadIniFile> read_;
    bool unflushed_ = false; // saved since the last flush to disk
};

class TMemIniFile : public TCustomIniFile {
    RTL_CLASS(TMemIniFile, TCustomIniFile)
public:
    // Reads the file when it exists.
    explicit TMemIniFile(const UnicodeString& FileName);
    ~TMemIniFile() override;

    UnicodeString ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                             const UnicodeString& Default) override;
    void WriteString(const UnicodeString& Section, const UnicodeString& Ident,
                     const UnicodeString& Value) override;
    void ReadSection(const UnicodeString& Section, TStrings* Strings) override;
    void ReadSections(TStrings* Strings) override;
    void EraseSection(const UnicodeString& Section) override;
    void DeleteKey(const UnicodeString& Section, const UnicodeString& Ident) override;
    // Saves the changes; writes nothing when there are none and the file
    // is there.
    void UpdateFile() override;

private:
    std::unique_ptr<detail::IniDocument> document_;
};

} // namespace rtl
