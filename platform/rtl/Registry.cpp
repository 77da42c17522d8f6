/*
 * Holds one registry key open per TRegistry and moves typed values through it as raw bytes;
 * TRegistryIniFile lays an INI-style view on top, with sub-keys as sections. Typed reads fetch
 * their bytes through readData and typed writes store them through writeData, which turn a failed
 * call into an exception, while the query and delete calls report failure by their result. Value
 * calls act on the current key, so an open must succeed first. The INI class keeps its base key
 * open and makes a second, short-lived TRegistry for each section it reads or writes.
 */
#include "rtl/Registry.h"

#include "rtl/StringList.h"
#include "win32/Errors.h"

#include <cstring>

namespace rtl {

RTL_IMPLEMENT_CLASS(TRegistry, "Registry")
RTL_IMPLEMENT_CLASS(TRegistryIniFile, "Registry")

using namespace win32;

namespace {

// Types without a case, such as REG_MULTI_SZ, become rdUnknown, which ReadBinaryData still accepts
// as raw bytes.
TRegDataType dataType(DWORD type)
{
    switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
    }
}

[[noreturn]] void invalidType(const UnicodeString& name)
{
    throw ERegistryException(SInvalidRegType, {name});
}

// The hive file that holds the key, for messages; empty for a bad handle.
UnicodeString hiveFile(HKEY key)
{
    std::u16string hive;
    RegQueryHiveFile(key, hive);
    return UnicodeString(hive);
}

// Where and why a change failed, for the message: " in <hive file>: <reason>".
UnicodeString hiveAndReason(HKEY key, LSTATUS status)
{
    const UnicodeString hive = hiveFile(key);
    const UnicodeString reason = u": " + SysErrorMessage(DWORD(status));
    // Without a hive name only ": <reason>" is left, which still reads on from the caller's
    // message.
    return hive.IsEmpty() ? reason : u" in " + hive + reason;
}

[[noreturn]] void saveFailed(HKEY root, LSTATUS status)
{
    throw ERegistryException(Format(SRegFlushFailed, {hiveFile(root)}) + u": " + SysErrorMessage(DWORD(status)));
}

} // namespace

// ------------------------------------------------------------------ TRegistry

TRegistry::~TRegistry()
{
    CloseKey();
}

void TRegistry::SetRootKey(HKEY Value)
{
    // The open key and its path belong to the old root, so they must go before the root changes.
    CloseKey();
    rootKey_ = Value;
}

// Opens the new key before closing the old one, so that a failure leaves the current key and path
// as they were.
bool TRegistry::openKey(const UnicodeString& Key, bool CanCreate, unsigned access)
{
    bool relative = !Key.str().starts_with(u'\\');
    // Drops the leading backslash, since the API wants a path relative to the base handle:
    // "\Software" has 9 characters, and the 8 from the second on are kept.
    UnicodeString path = relative ? Key : Key.SubString(2, Key.Length() - 1);
    HKEY base = relative && currentKey_ ? currentKey_ : rootKey_;
    HKEY opened = nullptr;
    LSTATUS status = CanCreate ? RegCreateKeyExW(base, path.c_str(), 0, nullptr,
                                                 REG_OPTION_NON_VOLATILE, access, nullptr, &opened,
                                                 nullptr)
                               : RegOpenKeyExW(base, path.c_str(), 0, access, &opened);
    if (status != ERROR_SUCCESS)
        return false;
    // A trailing backslash would double up when a later relative open appends to the stored path.
    if (path.str().ends_with(u'\\'))
        path.SetLength(path.Length() - 1);
    // Keeps currentPath_ counted from the root: opening "App" below "Software" gives
    // "Software\App". An empty Key reopens the same key, so the path stays as it is.
    if (relative && currentKey_ && !currentPath_.IsEmpty())
        path = path.IsEmpty() ? currentPath_ : currentPath_ + u"\\" + path;
    // Closing has to wait until here: the open above may use currentKey_ as its base, and the join
    // needs currentPath_, which CloseKey clears.
    CloseKey();
    currentKey_ = opened;
    currentPath_ = path;
    return true;
}

bool TRegistry::OpenKey(const UnicodeString& Key, bool CanCreate)
{
    return openKey(Key, CanCreate, access_);
}

bool TRegistry::OpenKeyReadOnly(const UnicodeString& Key)
{
    // Asks for KEY_READ whatever access_ holds; access_ itself is unchanged and applies again at
    // the next OpenKey.
    return openKey(Key, false, KEY_READ);
}

// May be called with nothing open, as the destructor and SetRootKey do. Afterwards relative keys
// count from the root again.
void TRegistry::CloseKey()
{
    if (currentKey_)
        RegCloseKey(currentKey_);
    currentKey_ = nullptr;
    currentPath_ = UnicodeString();
}

// Resolves Key as openKey does, but through a temporary handle, so the current key does not move.
// A key that exists but cannot be opened for reading also gives false.
bool TRegistry::KeyExists(const UnicodeString& Key)
{
    bool relative = !Key.str().starts_with(u'\\');
    UnicodeString path = relative ? Key : Key.SubString(2, Key.Length() - 1);
    HKEY opened = nullptr;
    if (RegOpenKeyExW(relative && currentKey_ ? currentKey_ : rootKey_, path.c_str(), 0, KEY_READ,
                      &opened)
        != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

bool TRegistry::GetDataInfo(const UnicodeString& ValueName, TRegDataInfo& Value)
{
    DWORD type = 0, size = 0;
    // Reset first, so that after a failure the caller finds rdUnknown and 0 instead of old
    // contents.
    Value = {};
    if (RegQueryValueExW(currentKey_, ValueName.c_str(), nullptr, &type, nullptr, &size)
        != ERROR_SUCCESS)
        return false;
    // The size is in bytes and counts a stored terminator: "ab" written by WriteString reports 6.
    Value = {dataType(type), int(size)};
    return true;
}

bool TRegistry::ValueExists(const UnicodeString& Name)
{
    TRegDataInfo info;
    return GetDataInfo(Name, info);
}

TRegDataType TRegistry::GetDataType(const UnicodeString& ValueName)
{
    TRegDataInfo info;
    return GetDataInfo(ValueName, info) ? info.RegData : rdUnknown;
}

int TRegistry::GetDataSize(const UnicodeString& ValueName)
{
    TRegDataInfo info;
    return GetDataInfo(ValueName, info) ? info.DataSize : -1;
}

void TRegistry::GetKeyNames(TStrings* Strings)
{
    Strings->BeginUpdate();
    Strings->Clear();
    WCHAR name[MAX_KEY_LENGTH + 1];
    for (DWORD i = 0;; ++i) {
        // The call takes the buffer's capacity in length and returns the name's length there, so
        // it must be set anew on each pass.
        DWORD length = MAX_KEY_LENGTH + 1;
        if (RegEnumKeyExW(currentKey_, i, name, &length, nullptr, nullptr, nullptr, nullptr)
            != ERROR_SUCCESS)
            break;
        Strings->Add(UnicodeString(name, int(length)));
    }
    Strings->EndUpdate();
}

void TRegistry::GetValueNames(TStrings* Strings)
{
    Strings->BeginUpdate();
    Strings->Clear();
    // One heap buffer serves every pass; the returned length, not a terminator, decides how much
    // of it is the current name.
    std::u16string name(MAX_VALUE_NAME + 1, u'\0');
    for (DWORD i = 0;; ++i) {
        DWORD length = MAX_VALUE_NAME + 1;
        if (RegEnumValueW(currentKey_, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr)
            != ERROR_SUCCESS)
            break;
        Strings->Add(UnicodeString(name.data(), int(length)));
    }
    Strings->EndUpdate();
}

bool TRegistry::DeleteKey(const UnicodeString& Key)
{
    bool relative = !Key.str().starts_with(u'\\');
    UnicodeString path = relative ? Key : Key.SubString(2, Key.Length() - 1);
    // An empty Key or a bare "\" would name the base key itself, so it is refused before a whole
    // current key or root becomes the target.
    if (path.IsEmpty())
        return false;
    return RegDeleteTreeW(relative && currentKey_ ? currentKey_ : rootKey_, path.c_str())
        == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const UnicodeString& Name)
{
    return RegDeleteValueW(currentKey_, Name.c_str()) == ERROR_SUCCESS;
}

// Asks for the size first, then for the bytes. A value that grows between the two calls makes the
// second one fail, and that ends in the same exception as a missing value.
std::vector<BYTE> TRegistry::readData(const UnicodeString& Name, DWORD& type)
{
    DWORD size = 0;
    if (RegQueryValueExW(currentKey_, Name.c_str(), nullptr, &type, nullptr, &size)
        == ERROR_SUCCESS) {
        std::vector<BYTE> data(size);
        if (RegQueryValueExW(currentKey_, Name.c_str(), nullptr, &type, data.data(), &size)
            == ERROR_SUCCESS) {
            // The second call sets size to the bytes it copied, which may be fewer than the first
            // call announced.
            data.resize(size);
            return data;
        }
    }
    throw ERegistryException(SRegGetDataFailed, {Name});
}

// size is in bytes, and for strings the caller must count the terminator in.
void TRegistry::writeData(const UnicodeString& Name, DWORD type, const void* data, size_t size)
{
    const LSTATUS status = RegSetValueExW(currentKey_, Name.c_str(), 0, type, static_cast<const BYTE*>(data),
                                          DWORD(size));
    if (status != ERROR_SUCCESS)
        throw ERegistryException(Format(SRegSetDataFailed, {Name}) + hiveAndReason(currentKey_, status));
}

void TRegistry::Flush()
{
    // Works on the root, so no key needs to be open.
    if (const LSTATUS status = RegFlushKey(rootKey_); status != ERROR_SUCCESS)
        saveFailed(rootKey_, status);
}

TRegistryBatch::TRegistryBatch(HKEY RootKey)
    : rootKey_(RootKey), open_(RegBeginHiveBatch(RootKey) == ERROR_SUCCESS)
{
}

TRegistryBatch::~TRegistryBatch()
{
    if (open_)
        RegEndHiveBatch(rootKey_);
}

void TRegistryBatch::Commit()
{
    if (!open_)
        return;
    // Cleared before the batch ends, because saveFailed throws and the destructor still runs
    // later; with the flag set it would end the batch a second time.
    open_ = false;
    if (const LSTATUS status = RegEndHiveBatch(rootKey_); status != ERROR_SUCCESS)
        saveFailed(rootKey_, status);
}

UnicodeString TRegistry::ReadString(const UnicodeString& Name)
{
    // Covers a missing value (-1) and a zero-length one (0) alike; readData would raise for the
    // missing one. A zero-length value of any type therefore reads as empty.
    if (GetDataSize(Name) <= 0)
        return UnicodeString();
    DWORD type;
    std::vector<BYTE> data = readData(Name, type);
    // REG_EXPAND_SZ text is returned as stored, with its %variables% not expanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        invalidType(Name);
    // Registry data need not be a whole number of UTF-16 units: 7 bytes give 3 characters, and the
    // odd byte is left out of the copy.
    std::u16string text(data.size() / 2, u'\0');
    std::memcpy(text.data(), data.data(), text.size() * 2);
    // Only the terminating NULs go: a value holding one comes back whole.
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return UnicodeString(std::move(text));
}

void TRegistry::WriteString(const UnicodeString& Name, const UnicodeString& Value)
{
    // Adds the terminator and counts two bytes per character: "abc" is stored as (3 + 1) * 2 = 8
    // bytes.
    writeData(Name, REG_SZ, Value.c_str(), (size_t(Value.Length()) + 1) * 2);
}

void TRegistry::WriteExpandString(const UnicodeString& Name, const UnicodeString& Value)
{
    writeData(Name, REG_EXPAND_SZ, Value.c_str(), (size_t(Value.Length()) + 1) * 2);
}

int TRegistry::ReadInteger(const UnicodeString& Name)
{
    DWORD type;
    std::vector<BYTE> data = readData(Name, type);
    // The size check matters as much as the type, since the copy below takes exactly 4 bytes.
    if (type != REG_DWORD || data.size() != 4)
        invalidType(Name);
    int32_t value;
    // The bits are copied unchanged, so a stored 0xFFFFFFFF reads as -1.
    std::memcpy(&value, data.data(), 4);
    return value;
}

void TRegistry::WriteInteger(const UnicodeString& Name, int Value)
{
    int32_t value = Value;
    writeData(Name, REG_DWORD, &value, 4);
}

bool TRegistry::ReadBool(const UnicodeString& Name)
{
    // Any nonzero REG_DWORD counts as true, though WriteBool stores only 1 or 0.
    return ReadInteger(Name) != 0;
}

void TRegistry::WriteBool(const UnicodeString& Name, bool Value)
{
    WriteInteger(Name, Value ? 1 : 0);
}

// Shared by floats and dates, which are stored alike, so a value written as one can be read as the
// other.
double TRegistry::readDouble(const UnicodeString& Name)
{
    DWORD type;
    std::vector<BYTE> data = readData(Name, type);
    if (type != REG_BINARY || data.size() != sizeof(double))
        invalidType(Name);
    double value;
    std::memcpy(&value, data.data(), sizeof value);
    return value;
}

double TRegistry::ReadFloat(const UnicodeString& Name)
{
    return readDouble(Name);
}

void TRegistry::WriteFloat(const UnicodeString& Name, double Value)
{
    writeData(Name, REG_BINARY, &Value, sizeof Value);
}

TDateTime TRegistry::ReadDateTime(const UnicodeString& Name)
{
    return readDouble(Name);
}

void TRegistry::WriteDateTime(const UnicodeString& Name, TDateTime Value)
{
    WriteFloat(Name, Value.Val);
}

int TRegistry::ReadBinaryData(const UnicodeString& Name, void* Buffer, int BufSize)
{
    TRegDataInfo info;
    // Looked up first because a missing value has to give 0 here, where readData would raise.
    if (!GetDataInfo(Name, info))
        return 0;
    // Too small a buffer raises the same exception as a wrong type: 16 stored bytes with a BufSize
    // of 8 end here, and nothing is copied in part.
    if ((info.RegData != rdBinary && info.RegData != rdUnknown) || info.DataSize > BufSize)
        invalidType(Name);
    DWORD type;
    std::vector<BYTE> data = readData(Name, type);
    // Checked again on the bytes really read, as the value may have changed since GetDataInfo;
    // this bounds the copy into Buffer.
    if (data.size() > size_t(BufSize))
        invalidType(Name);
    if (!data.empty())
        std::memcpy(Buffer, data.data(), data.size());
    return int(data.size());
}

void TRegistry::WriteBinaryData(const UnicodeString& Name, const void* Buffer, int BufSize)
{
    // A negative BufSize stores an empty value; cast directly it would become a huge size.
    writeData(Name, REG_BINARY, Buffer, size_t(BufSize < 0 ? 0 : BufSize));
}

// ----------------------------------------------------------- TRegistryIniFile

TRegistryIniFile::TRegistryIniFile(const UnicodeString& FileName, unsigned AAccess, HKEY ARootKey)
    : TCustomIniFile(FileName), registry_(AAccess)
{
    registry_.SetRootKey(ARootKey);
    // No key is open yet, so FileName counts from the root with or without a leading backslash.
    if (!registry_.OpenKey(FileName, true))
        throw ERegistryException(SRegCreateFailed, {FileName});
}

// Uses a separate TRegistry so that registry_ keeps its own key open; the caller owns the result,
// and dropping it closes the section. The path is built from registry_'s current path, so opening
// another key through RegIniFile() moves all sections with it.
std::unique_ptr<TRegistry> TRegistryIniFile::readSection(const UnicodeString& Section)
{
    auto section = std::make_unique<TRegistry>(registry_.Access());
    section->SetRootKey(registry_.RootKey());
    UnicodeString path = u"\\" + registry_.CurrentPath();
    // With a base of "Software\App", section "Window" gives "\Software\App\Window"; an empty
    // section means the base key itself.
    if (!Section.IsEmpty())
        path = path + u"\\" + Section;
    return section->OpenKeyReadOnly(path) ? std::move(section) : nullptr;
}

// Either returns an open section or raises, so callers use the result without a null check.
std::unique_ptr<TRegistry> TRegistryIniFile::writeSection(const UnicodeString& Section)
{
    auto section = std::make_unique<TRegistry>(registry_.Access());
    section->SetRootKey(registry_.RootKey());
    UnicodeString path = u"\\" + registry_.CurrentPath();
    if (!Section.IsEmpty())
        path = path + u"\\" + Section;
    if (!section->OpenKey(path, true))
        throw ERegistryException(SRegCreateFailed, {Section});
    return section;
}

UnicodeString TRegistryIniFile::ReadString(const UnicodeString& Section, const UnicodeString& Ident,
                                           const UnicodeString& Default)
{
    auto section = readSection(Section);
    // Default stands in only for a missing section or value: a stored empty string is returned as
    // empty, and a non-empty value that is not a string raises.
    return section && section->ValueExists(Ident) ? section->ReadString(Ident) : Default;
}

void TRegistryIniFile::WriteString(const UnicodeString& Section, const UnicodeString& Ident,
                                   const UnicodeString& Value)
{
    writeSection(Section)->WriteString(Ident, Value);
}

int TRegistryIniFile::ReadInteger(const UnicodeString& Section, const UnicodeString& Ident,
                                  int Default)
{
    auto section = readSection(Section);
    if (!section || !section->ValueExists(Ident))
        return Default;
    // Text is parsed, so "780" gives 780 and "wide" gives Default. Only REG_SZ takes this path;
    // other types go to ReadInteger, which raises unless it finds a REG_DWORD.
    if (section->GetDataType(Ident) == rdString)
        return StrToIntDef(section->ReadString(Ident), Default);
    return section->ReadInteger(Ident);
}

void TRegistryIniFile::WriteInteger(const UnicodeString& Section, const UnicodeString& Ident,
                                    int Value)
{
    auto section = writeSection(Section);
    // Keeps the stored form: a value held as the string "780" becomes the string "800", while a
    // new one is written as REG_DWORD.
    if (section->ValueExists(Ident) && section->GetDataType(Ident) == rdString)
        section->WriteString(Ident, IntToStr(Value));
    else
        section->WriteInteger(Ident, Value);
}

// Serves floats, dates and times alike. Default covers absence only; a value that is not 8-byte
// binary raises.
TDateTime TRegistryIniFile::readBinary(const UnicodeString& Section, const UnicodeString& Ident,
                                       TDateTime Default)
{
    auto section = readSection(Section);
    return section && section->ValueExists(Ident) ? section->ReadDateTime(Ident) : Default;
}

void TRegistryIniFile::writeBinary(const UnicodeString& Section, const UnicodeString& Ident,
                                   double Value)
{
    writeSection(Section)->WriteFloat(Ident, Value);
}

double TRegistryIniFile::ReadFloat(const UnicodeString& Section, const UnicodeString& Ident,
                                   double Default)
{
    return readBinary(Section, Ident, Default).Val;
}

void TRegistryIniFile::WriteFloat(const UnicodeString& Section, const UnicodeString& Ident,
                                  double Value)
{
    writeBinary(Section, Ident, Value);
}

// Returns the stored number whole, so a time part written by WriteDateTime is not cut off.
TDateTime TRegistryIniFile::ReadDate(const UnicodeString& Section, const UnicodeString& Ident,
                                     TDateTime Default)
{
    return readBinary(Section, Ident, Default);
}

void TRegistryIniFile::WriteDate(const UnicodeString& Section, const UnicodeString& Ident,
                                 TDateTime Value)
{
    writeBinary(Section, Ident, Value.Val);
}

TDateTime TRegistryIniFile::ReadDateTime(const UnicodeString& Section, const UnicodeString& Ident,
                                         TDateTime Default)
{
    return readBinary(Section, Ident, Default);
}

void TRegistryIniFile::WriteDateTime(const UnicodeString& Section, const UnicodeString& Ident,
                                     TDateTime Value)
{
    writeBinary(Section, Ident, Value.Val);
}

TDateTime TRegistryIniFile::ReadTime(const UnicodeString& Section, const UnicodeString& Ident,
                                     TDateTime Default)
{
    return readBinary(Section, Ident, Default);
}

void TRegistryIniFile::WriteTime(const UnicodeString& Section, const UnicodeString& Ident,
                                 TDateTime Value)
{
    writeBinary(Section, Ident, Value.Val);
}

void TRegistryIniFile::ReadSection(const UnicodeString& Section, TStrings* Strings)
{
    if (auto section = readSection(Section))
        section->GetValueNames(Strings);
    else
        Strings->Clear();
}

void TRegistryIniFile::ReadSections(TStrings* Strings)
{
    // The empty section opens the base key, whose direct sub-keys are the sections.
    if (auto file = readSection(u""))
        file->GetKeyNames(Strings);
    else
        Strings->Clear();
}

void TRegistryIniFile::ReadSectionValues(const UnicodeString& Section, TStrings* Strings)
{
    auto section = readSection(Section);
    if (!section)
        return;
    // Names go into a list of their own because GetValueNames clears its target, and the lines
    // already in Strings must survive.
    TStringList names;
    section->GetValueNames(&names);
    Strings->BeginUpdate();
    for (int i = 0; i < names.Count(); ++i)
        Strings->SetValues(names[i], section->ReadString(names[i]));
    Strings->EndUpdate();
}

void TRegistryIniFile::EraseSection(const UnicodeString& Section)
{
    // An empty name, which means the base key in the other methods, is ignored here. The result is
    // dropped, so erasing a missing section is silent.
    if (!Section.IsEmpty())
        registry_.DeleteKey(Section);
}

void TRegistryIniFile::DeleteKey(const UnicodeString& Section, const UnicodeString& Ident)
{
    // Looking through a read-only handle first also keeps writeSection from creating a section
    // merely to delete from it.
    if (auto section = readSection(Section)) {
        // A read-only handle cannot delete; reopen for writing only when needed.
        if (section->ValueExists(Ident))
            writeSection(Section)->DeleteValue(Ident);
    }
}

bool TRegistryIniFile::ValueExists(const UnicodeString& Section, const UnicodeString& Ident)
{
    auto section = readSection(Section);
    return section && section->ValueExists(Ident);
}

} // namespace rtl
