// The configuration kept in an INI file.
//
// TKRUIniFileAdaptor is the store over one file, with a prefix put in front
// of every section name. The exporter and importer lay the tree out nested
// (a section's INI name is the names of its ancestors, each followed by
// Separator, then the item's own Section: Net, Net/Proxy, Net/Proxy/Auth) or
// flat (the item's Section alone). Values come back whole; a section, key or
// value holding a line break is refused with EIniFileException "Unable to
// write to <file>", and what was written before it stays.
#pragma once

#include "config/kruConfigAdaptor.h"
#include "rtl/IniFiles.h"

#include <memory>

namespace Nkruaf {

class TKRUIniFileAdaptor : public TKRUBaseConfigAdaptor {
public:
    // Closed; the file need not exist and is not created until a write.
    TKRUIniFileAdaptor(const rtl::UnicodeString& fileName, const rtl::UnicodeString& sectionPrefix);
    // Over a file the stores of one export or import share: Close lets go of
    // it, and its holder makes it durable, once for every section.
    TKRUIniFileAdaptor(std::shared_ptr<rtl::TIniFile> file, const rtl::UnicodeString& sectionPrefix);
    // An open file reaches the disk without a report.
    ~TKRUIniFileAdaptor() override = default;

    bool Open() override;
    // Each value reached the file as it was written; this waits until they
    // are on the disk, and raises EIniFileException when they cannot be.
    bool Close() override;
    bool IsOpen() const override { return IniFile != nullptr; }

    // Open: the section's lines when it holds a key, else the defaults.
    // Closed: values stays as it is.
    void ReadSectionValues(const rtl::UnicodeString& section, const TKRUStringList& defaults,
                           TKRUStringList& values) override;
    // Each value in the QuoteCommaText form.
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
    // A value that the file's reading rules would change (blanks at either
    // end trimmed, one pair of enclosing quotes stripped) goes inside one
    // more pair of double quotes, so it reads back unchanged.
    void WriteString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                     const rtl::UnicodeString& value) override;
    // The comma text in the QuoteCommaText form.
    void WriteMultiString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                          const TKRUStringList& value) override;

private:
    rtl::UnicodeString Prefixed(const rtl::UnicodeString& section) const { return SectionPrefix + section; }
    void WriteText(const rtl::UnicodeString& section, const rtl::UnicodeString& key, const rtl::UnicodeString& text);

    rtl::UnicodeString FileName;
    std::shared_ptr<rtl::TIniFile> Shared;
    std::shared_ptr<rtl::TIniFile> IniFile;
    rtl::UnicodeString SectionPrefix;
};

// Writes a configuration into an INI file, then lays out one blank line in
// front of every section (SpaceINISections). Keys the configuration does
// not define stay in the file; an empty configuration creates no file.
class TKRUConfigIniFileExport : public TKRUConfigExport {
public:
    explicit TKRUConfigIniFileExport(const rtl::UnicodeString& fileName) : FileName(fileName) {}

    bool Nested = true;
    rtl::UnicodeString Separator = u"/";

protected:
    void DoExport(const TKRUManagedConfig& config) const override;

private:
    rtl::UnicodeString FileName;
};

// Reads a configuration from an INI file laid out as the exporter writes it.
class TKRUConfigIniFileImport : public TKRUConfigImport {
public:
    explicit TKRUConfigIniFileImport(const rtl::UnicodeString& fileName) : FileName(fileName) {}

    bool Nested = true;
    rtl::UnicodeString Separator = u"/";

protected:
    void DoImport(TKRUManagedConfig* config) override;

private:
    rtl::UnicodeString FileName;
};

} // namespace Nkruaf
