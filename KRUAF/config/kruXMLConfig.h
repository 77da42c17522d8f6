// The configuration kept in an XML INI file (xml/kruXMLIniFile.h).
//
// TKRUXMLAdaptor is the store over one file, positioned at a backslash
// section path ("\" is the root). The exporter and importer open a store
// per configuration section, all over one document: the file is loaded
// once, at the start, and saved once, at the end, and the sections nest as
// the configuration's do. String lists are kept as plain comma text.
#pragma once

#include "config/kruConfigAdaptor.h"

#include <memory>

namespace Nkruaf {

class TKRUXMLIniFile;

class TKRUXMLAdaptor : public TKRUBaseConfigAdaptor {
public:
    // Closed; the file is not read until Open.
    TKRUXMLAdaptor(const rtl::UnicodeString& fileName, const rtl::UnicodeString& path);
    // Over a document the stores of one export or import share: Open only
    // selects the path in it, Close lets go of it, and its holder saves it,
    // once for every section.
    TKRUXMLAdaptor(std::shared_ptr<TKRUXMLIniFile> file, const rtl::UnicodeString& path);
    ~TKRUXMLAdaptor() override;

    // Loads the file afresh (unless shared) and selects the path. A missing
    // section on the path raises EKRUXMLException "Invalid XML Section:
    // '%s'"; a file that cannot be loaded raises too.
    bool Open() override;
    // Saves the file when it changed (unless shared); a failed save raises
    // EIniFileException "Unable to write to %s", the store being closed all
    // the same. The destructor's close only traces such a failure.
    bool Close() override;
    bool IsOpen() const override { return IniFile != nullptr; }

    // Open: the section's lines added to values when the section exists,
    // even empty, else the defaults. Closed: values stays as it is.
    void ReadSectionValues(const rtl::UnicodeString& section, const TKRUStringList& defaults,
                           TKRUStringList& values) override;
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

    // Creates the section (a name relative to the path) when open.
    void CreateSection(const rtl::UnicodeString& name, const rtl::UnicodeString& description);

private:
    bool DoClose();

    rtl::UnicodeString XMLFileName;
    std::shared_ptr<TKRUXMLIniFile> Shared;
    std::shared_ptr<TKRUXMLIniFile> IniFile;
    rtl::UnicodeString SectionPath;
};

// Writes a configuration into an XML INI file. What the file holds that the
// configuration does not name stays; a section without items is still
// written, empty.
class TKRUConfigXMLExport : public TKRUConfigExport {
public:
    explicit TKRUConfigXMLExport(const rtl::UnicodeString& fileName) : XMLFileName(fileName) {}

protected:
    void DoExport(const TKRUManagedConfig& config) const override;

private:
    rtl::UnicodeString XMLFileName;
};

// Reads a configuration from an XML INI file. A missing file is created
// with an empty root; a parent section missing from the file raises for its
// children's path.
class TKRUConfigXMLImport : public TKRUConfigImport {
public:
    explicit TKRUConfigXMLImport(const rtl::UnicodeString& fileName) : XMLFileName(fileName) {}

protected:
    void DoImport(TKRUManagedConfig* config) override;

private:
    rtl::UnicodeString XMLFileName;
};

} // namespace Nkruaf
