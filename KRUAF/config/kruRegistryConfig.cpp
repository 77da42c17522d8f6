/*
 * Keeps a managed configuration in the registry, and separately tests and extends single values
 * that hold ';'-separated lists. The adaptor wraps a registry ini object opened at one key; while
 * it is closed, reads give the defaults and writes do nothing. Export and import hand the tree
 * walkers a recipe for making such adaptors, one per section, with the key path growing by a
 * section's name at each level down.
 */
#include "config/kruRegistryConfig.h"

#include "config/kruManagedConfig.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krustrutils.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/ResString.h"
#include "rtl/SysUtils.h"

namespace Nkruaf {

namespace {

// Whether entry is one of the ';'-separated entries of list, ignoring case.
bool holdsEntry(const rtl::UnicodeString& list, const rtl::UnicodeString& entry)
{
    // Positions count from 1, and end is relative to start. For "a;bc" the first pass finds ';' at
    // 2 and compares "a"; start becomes 3, no ';' is left, and the length 4 - 3 + 1 = 2 gives
    // "bc".
    int start = 1;
    for (;;) {
        const int end = list.SubString(start, list.Length()).Pos(u";");
        const int length = end ? end - 1 : list.Length() - start + 1;
        // Entries are compared whole and untrimmed, so "b" does not match " b". An empty list
        // counts as one empty entry, as does the end of "a;".
        if (rtl::AnsiSameText(list.SubString(start, length), entry))
            return true;
        if (!end)
            return false;
        start += end;
    }
}

rtl::UnicodeString withEntry(const rtl::UnicodeString& list, const rtl::UnicodeString& entry)
{
    if (list.IsEmpty())
        return entry;
    // A list already ending in ';' gets no second one: both "a" and "a;" become "a;b". The empty
    // list has to be dealt with first, as it has no last character to look at.
    if (list[list.Length()] == u';')
        return list + entry;
    return list + u";" + entry;
}

} // namespace

win32::HKEY RootKeyAsHKEY(TKRURegistryRootKey root)
{
    switch (root) {
    case rkClassesRoot:
        return win32::HKEY_CLASSES_ROOT;
    case rkCurrentUser:
        return win32::HKEY_CURRENT_USER;
    case rkLocalMachine:
        return win32::HKEY_LOCAL_MACHINE;
    case rkUsers:
        return win32::HKEY_USERS;
    case rkDynData:
        return win32::HKEY_DYN_DATA;
    }
    // Reached by a value that has no case above, such as an integer cast to the type.
    throw EKRURegistryException(rtl::LoadResString(E_RegistryUnknownRootKey));
}

bool RegistryKeySubValueExists(TKRURegistryRootKey root, const rtl::UnicodeString& keyPath,
                               const rtl::UnicodeString& valueName, const rtl::UnicodeString& subValue)
{
    rtl::TRegistry registry(win32::KEY_READ);
    registry.SetRootKey(RootKeyAsHKEY(root));
    // Read access is all a check needs, and all a normal user has on
    // HKEY_LOCAL_MACHINE.
    if (!registry.OpenKeyReadOnly(keyPath))
        return false;
    // Without ValueExists a missing value, read as an empty string, would seem to hold an empty
    // subValue. The name is taken literally here: what AddRegistryKeySubValue stores for "%Path%"
    // is found under "Path".
    return registry.ValueExists(valueName) && holdsEntry(registry.ReadString(valueName), subValue);
}

bool AddRegistryKeySubValue(TKRURegistryRootKey root, const rtl::UnicodeString& keyPath,
                            const rtl::UnicodeString& valueName, const rtl::UnicodeString& subValue, bool canCreate)
{
    rtl::TRegistry registry;
    registry.SetRootKey(RootKeyAsHKEY(root));
    const int length = valueName.Length();
    const bool expandable = length > 0 && valueName[1] == u'%';
    // Percent signs must come as a pair: "%Path%" has length 6 and gives the 4 characters from
    // position 2, "Path", while "%Path" and a lone "%" raise. This runs before OpenKey, so a bad
    // name creates no key.
    if (expandable && (length < 2 || valueName[length] != u'%'))
        throw EKRURegistryException(rtl::Format(rtl::LoadResString(E_RegistryInvalidKeyName), {valueName}));
    const rtl::UnicodeString name = expandable ? valueName.SubString(2, length - 2) : valueName;

    if (!registry.OpenKey(keyPath, canCreate))
        return false;
    rtl::UnicodeString text = subValue;
    if (registry.ValueExists(name)) {
        text = registry.ReadString(name);
        // An entry already present leaves the text alone, but the value is still written below and
        // the result is still true.
        if (!holdsEntry(text, subValue))
            text = withEntry(text, subValue);
    }
    // The form of the name decides the stored type, REG_EXPAND_SZ or REG_SZ, so rewriting an
    // existing value can change its type.
    if (expandable)
        registry.WriteExpandString(name, text);
    else
        registry.WriteString(name, text);
    registry.CloseKey();
    return true;
}

// ------------------------------------------------------------------ adaptor

TKRURegistryAdaptor::TKRURegistryAdaptor(win32::HKEY root, const rtl::UnicodeString& keyPath, unsigned access)
    : RootKey(root), KeyPath(keyPath), Access(access)
{
}

bool TKRURegistryAdaptor::Open()
{
    // Releases the old key before the new one is opened; if the constructor then raises, the
    // adaptor is left closed.
    RegIniFile.reset();
    RegIniFile = std::make_unique<rtl::TRegistryIniFile>(KeyPath, Access, RootKey);
    return IsOpen();
}

bool TKRURegistryAdaptor::Close()
{
    // Closing twice is harmless; the result tells whether there was anything to close.
    if (!RegIniFile)
        return false;
    RegIniFile.reset();
    return true;
}

void TKRURegistryAdaptor::ReadSectionValues(const rtl::UnicodeString& section, const TKRUStringList& defaults,
                                            TKRUStringList& values)
{
    if (RegIniFile)
        RegIniFile->ReadSectionValues(section, values.Get());
    else
        values = defaults;
}

void TKRURegistryAdaptor::WriteSectionValues(const rtl::UnicodeString& section, const TKRUStringList& values)
{
    if (!RegIniFile)
        return;
    // Erased first, or names missing from values would survive: with A and B stored and only A
    // given, B would stay.
    RegIniFile->EraseSection(section);
    ForEachSectionValue(values, [&](const rtl::UnicodeString& name, const rtl::UnicodeString& value) {
        WriteString(section, name, QuoteCommaText(value));
    });
}

void TKRURegistryAdaptor::ReadInteger(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                      const int& defaultValue, int& value)
{
    // A closed store and a missing value look the same to the caller: both give defaultValue. The
    // other typed reads follow this pattern.
    value = RegIniFile ? RegIniFile->ReadInteger(section, key, defaultValue) : defaultValue;
}

void TKRURegistryAdaptor::ReadDouble(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                     const double& defaultValue, double& value)
{
    value = RegIniFile ? RegIniFile->ReadFloat(section, key, defaultValue) : defaultValue;
}

void TKRURegistryAdaptor::ReadDateTime(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                       const rtl::TDateTime& defaultValue, rtl::TDateTime& value)
{
    value = RegIniFile ? RegIniFile->ReadDateTime(section, key, defaultValue) : defaultValue;
}

void TKRURegistryAdaptor::ReadBool(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                   const bool& defaultValue, bool& value)
{
    value = RegIniFile ? RegIniFile->ReadBool(section, key, defaultValue) : defaultValue;
}

void TKRURegistryAdaptor::ReadString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                     const rtl::UnicodeString& defaultValue, rtl::UnicodeString& value)
{
    value = RegIniFile ? RegIniFile->ReadString(section, key, defaultValue) : defaultValue;
}

void TKRURegistryAdaptor::WriteInteger(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                       const int& value)
{
    // A write to a closed store is dropped without an error, here and in the writes below.
    if (RegIniFile)
        RegIniFile->WriteInteger(section, key, value);
}

void TKRURegistryAdaptor::WriteDouble(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                      const double& value)
{
    if (RegIniFile)
        RegIniFile->WriteFloat(section, key, value);
}

void TKRURegistryAdaptor::WriteDateTime(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                        const rtl::TDateTime& value)
{
    if (RegIniFile)
        RegIniFile->WriteDateTime(section, key, value);
}

void TKRURegistryAdaptor::WriteBool(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                    const bool& value)
{
    if (RegIniFile)
        RegIniFile->WriteBool(section, key, value);
}

void TKRURegistryAdaptor::WriteString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                      const rtl::UnicodeString& value)
{
    if (RegIniFile)
        RegIniFile->WriteString(section, key, value);
}

// ------------------------------------------------------- export and import

TKRURegistryConfigLocation::TKRURegistryConfigLocation(const rtl::UnicodeString& keyPath)
    : TKRURegistryConfigLocation(win32::HKEY_CURRENT_USER, keyPath)
{
}

TKRURegistryConfigLocation::TKRURegistryConfigLocation(win32::HKEY root, const rtl::UnicodeString& keyPath)
    : RootKey(root), KeyPath(keyPath)
{
}

TKRURegistryConfigLocation::TKRURegistryConfigLocation(TKRURegistryRootKey root, const rtl::UnicodeString& keyPath)
    : TKRURegistryConfigLocation(RootKeyAsHKEY(root), keyPath)
{
}

TKRUSectionStores TKRURegistryConfigLocation::SectionStores() const
{
    // Fills Make and ChildLocation and leaves SaveEmpty unset, so a section without items writes
    // nothing. The root and access are captured by value, so the functions do not depend on this
    // object's lifetime.
    return {
        [root = RootKey, access = Access](const rtl::UnicodeString& keyPath) {
            return std::make_unique<TKRURegistryAdaptor>(root, keyPath, access);
        },
        [](const rtl::UnicodeString& keyPath, const TKRUConfigSection& section) {
            // A section's own store opens at its parent's path, and the ini section adds the last
            // key. From Software\App, an item with Section Net goes to Software\App\Net, and the
            // stores of Net's children open there.
            return keyPath + u"\\" + section.GetName();
        },
    };
}

void TKRUConfigRegistryExport::DoExport(const TKRUManagedConfig& config) const
{
    SaveSectionsPerStore(config, KeyPath, SectionStores());
}

void TKRUConfigRegistryImport::DoImport(TKRUManagedConfig* config)
{
    // Dereferenced at once, so config must not be null by this point.
    LoadSectionsPerStore(*config, KeyPath, SectionStores());
}

} // namespace Nkruaf
