// The configuration kept in the registry, and helpers for list-valued
// registry strings such as search paths.
//
// TKRURegistryAdaptor is the store over one key: each store section is a
// sub-key, each item a named value in it. The exporter and importer give
// every section of the tree its own store: a top-level section P lies at
// KeyPath\P, its child C at KeyPath\P\C (for items whose Section is their
// section's name). Value forms: integers REG_DWORD (a value already held as
// a string stays one), doubles and date-times 8-byte REG_BINARY, booleans
// the strings "1" and "0", strings and multi-strings (as unquoted comma
// text) REG_SZ. Neither side deletes what the configuration does not
// define.
#pragma once

#include "config/kruConfigAdaptor.h"
#include "rtl/Registry.h"

#include <memory>

namespace Nkruaf {

struct TKRUSectionStores;

enum TKRURegistryRootKey : int { rkClassesRoot, rkCurrentUser, rkLocalMachine, rkUsers, rkDynData };

// The predefined key of root (rkDynData: HKEY_DYN_DATA); EKRURegistryException
// "Unknown RootKey type" for any other value.
win32::HKEY RootKeyAsHKEY(TKRURegistryRootKey root);

// Whether the string value valueName of keyPath holds subValue as one of
// its ';'-separated entries, ignoring case. The key is opened read-only;
// false when it or the value is missing.
bool RegistryKeySubValueExists(TKRURegistryRootKey root, const rtl::UnicodeString& keyPath,
                               const rtl::UnicodeString& valueName, const rtl::UnicodeString& subValue);
// Appends subValue as an entry of the string value valueName of keyPath
// unless it holds it already (ignoring case): "a" becomes "a;sub", "a;"
// becomes "a;sub", an empty or missing value becomes "sub". A valueName
// enclosed in '%' names the value without them, written as REG_EXPAND_SZ;
// one that only begins with '%' raises EKRURegistryException "Invalid key
// name: '<name>'" before anything is touched. False when the key cannot be
// opened (or, with canCreate, created).
bool AddRegistryKeySubValue(TKRURegistryRootKey root, const rtl::UnicodeString& keyPath,
                            const rtl::UnicodeString& valueName, const rtl::UnicodeString& subValue, bool canCreate);

class TKRURegistryAdaptor : public TKRUBaseConfigAdaptor {
public:
    // Closed: no key is opened or created yet.
    TKRURegistryAdaptor(win32::HKEY root, const rtl::UnicodeString& keyPath, unsigned access);
    ~TKRURegistryAdaptor() override { Close(); }

    // Opens KeyPath, creating it when missing; ERegistryException when it
    // cannot.
    bool Open() override;
    bool Close() override;
    bool IsOpen() const override { return RegIniFile != nullptr; }

    // Open: each value of the section's key is put into values by name,
    // other lines stay, and a missing key leaves values as it is. Closed:
    // values becomes the defaults.
    void ReadSectionValues(const rtl::UnicodeString& section, const TKRUStringList& defaults,
                           TKRUStringList& values) override;
    // Deletes the section's key with everything below it, then writes each
    // value in the QuoteCommaText form.
    void WriteSectionValues(const rtl::UnicodeString& section, const TKRUStringList& values) override;

    void ReadInteger(const rtl::UnicodeString& section, const rtl::UnicodeString& key, const int& defaultValue,
                     int& value) override;
    void ReadDouble(const rtl::UnicodeString& section, const rtl::UnicodeString& key, const double& defaultValue,
                    double& value) override;
    void ReadDateTime(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                      const rtl::TDateTime& defaultValue, rtl::TDateTime& value) override;
    void ReadBool(const rtl::UnicodeString& section, const rtl::UnicodeString& key, const bool& defaultValue,
                  bool& value) override;
    void ReadString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                    const rtl::UnicodeString& defaultValue, rtl::UnicodeString& value) override;

    void WriteInteger(const rtl::UnicodeString& section, const rtl::UnicodeString& key, const int& value) override;
    void WriteDouble(const rtl::UnicodeString& section, const rtl::UnicodeString& key, const double& value) override;
    void WriteDateTime(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                       const rtl::TDateTime& value) override;
    void WriteBool(const rtl::UnicodeString& section, const rtl::UnicodeString& key, const bool& value) override;
    void WriteString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                     const rtl::UnicodeString& value) override;

private:
    win32::HKEY RootKey;
    rtl::UnicodeString KeyPath;
    unsigned Access;
    std::unique_ptr<rtl::TRegistryIniFile> RegIniFile;
};

// Where a registry exporter or importer keeps the configuration: KeyPath
// below RootKey (HKEY_CURRENT_USER unless given), opened with full access.
class TKRURegistryConfigLocation {
public:
    explicit TKRURegistryConfigLocation(const rtl::UnicodeString& keyPath);
    TKRURegistryConfigLocation(win32::HKEY root, const rtl::UnicodeString& keyPath);
    // EKRURegistryException for a root outside the enumeration.
    TKRURegistryConfigLocation(TKRURegistryRootKey root, const rtl::UnicodeString& keyPath);

    win32::HKEY GetRootKey() const { return RootKey; }
    const rtl::UnicodeString& GetKeyPath() const { return KeyPath; }

protected:
    // One store per section, each child's key below its parent's.
    TKRUSectionStores SectionStores() const;

    win32::HKEY RootKey;
    rtl::UnicodeString KeyPath;
    unsigned Access = win32::KEY_ALL_ACCESS;
};

class TKRUConfigRegistryExport : public TKRUConfigExport, public TKRURegistryConfigLocation {
public:
    using TKRURegistryConfigLocation::TKRURegistryConfigLocation;

protected:
    void DoExport(const TKRUManagedConfig& config) const override;
};

// Opening a section's store creates its key when missing, on import too.
class TKRUConfigRegistryImport : public TKRUConfigImport, public TKRURegistryConfigLocation {
public:
    using TKRURegistryConfigLocation::TKRURegistryConfigLocation;

protected:
    void DoImport(TKRUManagedConfig* config) override;
};

} // namespace Nkruaf
