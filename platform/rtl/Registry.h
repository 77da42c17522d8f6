// TRegistry: one open registry key at a time, with typed reads and writes;
// TRegistryIniFile: the INI-file interface over a registry key, one sub-key
// per section.
//
//   TRegistry reg;                                   // HKEY_CURRENT_USER, KEY_ALL_ACCESS
//   if (reg.OpenKey(u"Software\\Vornak, Inc.\\Ringsift", true))
//       reg.WriteInteger(u"Width", 780);
//
// Value forms: strings REG_SZ (REG_EXPAND_SZ through WriteExpandString),
// integers and booleans REG_DWORD, floats and dates 8-byte REG_BINARY.
// Reading a value stored in another form raises ERegistryException
// "Invalid data type for '%s'"; reading a missing integer, float or date
// raises "Failed to get data for '%s'", a missing string reads as empty.
// A write that fails raises "Failed to set data for '%s'" followed by the
// hive file and the system's reason ("... in <file>: Access is denied").
#pragma once

#include "rtl/IniFiles.h"
#include "rtl/Object.h"
#include "rtl/SysUtils.h"
#include "win32/Registry.h"

namespace rtl {

class TStrings;

using win32::HKEY;

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

inline constexpr const char16_t* SRegCreateFailed = u"Failed to create key %s";
inline constexpr const char16_t* SRegGetDataFailed = u"Failed to get data for '%s'";
inline constexpr const char16_t* SRegSetDataFailed = u"Failed to set data for '%s'";
inline constexpr const char16_t* SInvalidRegType = u"Invalid data type for '%s'";
inline constexpr const char16_t* SRegFlushFailed = u"Failed to save the registry to %s";

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;
};

class TRegistry : public TObject {
    RTL_CLASS(TRegistry, TObject)
public:
    TRegistry() : TRegistry(win32::KEY_ALL_ACCESS) {}
    explicit TRegistry(unsigned AAccess) : access_(AAccess) {}
    ~TRegistry() override;

    HKEY RootKey() const { return rootKey_; }
    // Closes the current key.
    void SetRootKey(HKEY Value);
    unsigned Access() const { return access_; }
    void SetAccess(unsigned Value) { access_ = Value; }
    // The open key (null when none) and its path below the root.
    HKEY CurrentKey() const { return currentKey_; }
    UnicodeString CurrentPath() const { return currentPath_; }

    // A key starting with '\' lies below the root, any other below the
    // current key (or the root when none is open). False when it cannot be
    // opened (or, with CanCreate, created); the current key then stays.
    bool OpenKey(const UnicodeString& Key, bool CanCreate);
    bool OpenKeyReadOnly(const UnicodeString& Key);
    void CloseKey();
    // Not of the VCL: waits until what was written to the root's hive is on
    // the disk (RegFlushKey), as a program does once after saving many
    // values. "Failed to save the registry to <file>: <reason>" when it
    // cannot.
    void Flush();

    bool KeyExists(const UnicodeString& Key);
    bool ValueExists(const UnicodeString& Name);
    bool GetDataInfo(const UnicodeString& ValueName, TRegDataInfo& Value);
    TRegDataType GetDataType(const UnicodeString& ValueName);
    int GetDataSize(const UnicodeString& ValueName); // -1 when missing
    void GetKeyNames(TStrings* Strings);
    void GetValueNames(TStrings* Strings);

    // The key with every key below it.
    bool DeleteKey(const UnicodeString& Key);
    bool DeleteValue(const UnicodeString& Name);

    UnicodeString ReadString(const UnicodeString& Name);
    void WriteString(const UnicodeString& Name, const UnicodeString& Value);
    void WriteExpandString(const UnicodeString& Name, const UnicodeString& Value);
    int ReadInteger(const UnicodeString& Name);
    void WriteInteger(const UnicodeString& Name, int Value);
    bool ReadBool(const UnicodeString& Name);
    void WriteBool(const UnicodeString& Name, bool Value);
    double ReadFloat(const UnicodeString& Name);
    void WriteFloat(const UnicodeString& Name, double Value);
    TDateTime ReadDateTime(const UnicodeString& Name);
    void WriteDateTime(const UnicodeString& Name, TDateTime Value);
    TDateTime ReadDate(const UnicodeString& Name) { return ReadDateTime(Name); }
    void WriteDate(const UnicodeString& Name, TDateTime Value) { WriteDateTime(Name, Value); }
    TDateTime ReadTime(const UnicodeString& Name) { return ReadDateTime(Name); }
    void WriteTime(const UnicodeString& Name, TDateTime Value) { WriteDateTime(Name, Value); }
    // A REG_BINARY (or untyped) value of at most BufSize bytes into Buffer;
    // 0 when the value is missing. Another type, or more bytes, raise.
    int ReadBinaryData(const UnicodeString& Name, void* Buffer, int BufSize);
    void WriteBinaryData(const UnicodeString& Name, const void* Buffer, int BufSize);

private:
    bool openKey(const UnicodeString& Key, bool CanCreate, unsigned access);
    // The value's type and bytes; raises when it cannot be read.
    std::vector<win32::BYTE> readData(const UnicodeString& Name, win32::DWORD& type);
    void writeData(const UnicodeString& Name, win32::DWORD type, const void* data, size_t size);
    double readDouble(const UnicodeString& Name);

    HKEY rootKey_ = win32::HKEY_CURRENT_USER;
    unsigned access_;
    HKEY currentKey_ = nullptr;
    UnicodeString currentPath_;
};

// Not of the VCL: a write batch on a root's hive (RegBeginHiveBatch), for a
// program that saves many values at once. While it lives, what any
// TRegistry writes to that root stays in memory; Commit writes the hive
// once and puts it on the disk, or raises "Failed to save the registry to
// <file>: <reason>" and the batch's changes are lost. Left without Commit
// (an exception on its way), it writes what was changed and keeps quiet
// about a failure, which the exception already reports.
//
//   TRegistryBatch batch;
//   ... many writes ...
//   batch.Commit();
class TRegistryBatch {
public:
    explicit TRegistryBatch(HKEY RootKey = win32::HKEY_CURRENT_USER);
    ~TRegistryBatch();
    TRegistryBatch(const TRegistryBatch&) = delete;
    TRegistryBatch& operator=(const TRegistryBatch&) = delete;

    void Commit();

private:
    HKEY rootKey_;
    bool open_;
};

// Sections are the sub-keys of the key FileName under the root, idents their
// values. Integers are REG_DWORD unless the value is already a string, which
// then stays one; booleans are the strings "1" and "0"; floats and dates
// 8-byte REG_BINARY. Every write goes to the registry at once.
class TRegistryIniFile : public TCustomIniFile {
    RTL_CLASS(TRegistryIniFile, TCustomIniFile)
public:
    // Opens FileName, creating it when missing; ERegistryException when it
    // cannot.
    explicit TRegistryIniFile(const UnicodeString& FileName,
                              unsigned AAccess = win32::KEY_ALL_ACCESS,
                              HKEY ARootKey = win32::HKEY_CURRENT_USER);

    // The registry object holding the key FileName open.
    TRegistry& RegIniFile() { return registry_; }

    UnicodeString ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                             const UnicodeString& Default) override;
    void WriteString(const UnicodeString& Section, const UnicodeString& Ident,
                     const UnicodeString& Value) override;
    int ReadInteger(const UnicodeString& Section, const UnicodeString& Ident, int Default) override;
    void WriteInteger(const UnicodeString& Section, const UnicodeString& Ident, int Value) override;
    double ReadFloat(const UnicodeString& Section, const UnicodeString& Ident,
                     double Default) override;
    void WriteFloat(const UnicodeString& Section, const UnicodeString& Ident, double Value) override;
    TDateTime ReadDate(const UnicodeString& Section, const UnicodeString& Ident,
                       TDateTime Default) override;
    void WriteDate(const UnicodeString& Section, const UnicodeString& Ident,
                   TDateTime Value) override;
    TDateTime ReadDateTime(const UnicodeString& Section, const UnicodeString& Ident,
                           TDateTime Default) override;
    void WriteDateTime(const UnicodeString& Section, const UnicodeString& Ident,
                       TDateTime Value) override;
    TDateTime ReadTime(const UnicodeString& Section, const UnicodeString& Ident,
                       TDateTime Default) override;
    void WriteTime(const UnicodeString& Section, const UnicodeString& Ident,
                   TDateTime Value) override;

    void ReadSection(const UnicodeString& Section, TStrings* Strings) override;
    void ReadSections(TStrings* Strings) override;
    // Puts each value of the section into Strings by name; other lines stay,
    // and a missing section leaves Strings as it is.
    void ReadSectionValues(const UnicodeString& Section, TStrings* Strings) override;
    void EraseSection(const UnicodeString& Section) override;
    void DeleteKey(const UnicodeString& Section, const UnicodeString& Ident) override;
    bool ValueExists(const UnicodeString& Section, const UnicodeString& Ident) override;
    void UpdateFile() override {}

private:
    // The section's key opened read-only (null when missing), or for
    // writing, created when missing.
    std::unique_ptr<TRegistry> readSection(const UnicodeString& Section);
    std::unique_ptr<TRegistry> writeSection(const UnicodeString& Section);
    TDateTime readBinary(const UnicodeString& Section, const UnicodeString& Ident, TDateTime Default);
    void writeBinary(const UnicodeString& Section, const UnicodeString& Ident, double Value);

    TRegistry registry_;
};

} // namespace rtl
