// A report of a managed configuration for people to read: a header table
// (title, description, author, date), then for each section its parent,
// name and description and a table of its keys with default, current value
// and description. Texts taken from the configuration are escaped, so
// values cannot inject markup.
#pragma once

#include "config/kruConfigAdaptor.h"
#include "html/kruHTML.h"

#include <map>
#include <memory>
#include <utility>

namespace Nkruaf {

class TKRUConfigSection;

// A write-only store that builds the report in memory and writes it on
// Close. Reads leave their out-parameters untouched.
class TKRUConfigHTMLAdaptor : public TKRUBaseConfigAdaptor {
public:
    TKRUConfigHTMLAdaptor(const rtl::UnicodeString& fileName, const rtl::UnicodeString& title,
                          const rtl::UnicodeString& description, const rtl::UnicodeString& author);
    // An open report is dropped, not written.
    ~TKRUConfigHTMLAdaptor() override;

    // Starts a new report, dated now.
    bool Open() override;
    // Writes the file atomically; a failure raises and keeps the store open.
    bool Close() override;
    bool IsOpen() const override { return ReportDocument != nullptr; }

    void ReadSectionValues(const rtl::UnicodeString&, const TKRUStringList&, TKRUStringList&) override {}
    void ReadInteger(const rtl::UnicodeString&, const rtl::UnicodeString&, const int&, int&) override {}
    void ReadDouble(const rtl::UnicodeString&, const rtl::UnicodeString&, const double&, double&) override {}
    void ReadDateTime(const rtl::UnicodeString&, const rtl::UnicodeString&, const rtl::TDateTime&,
                      rtl::TDateTime&) override
    {
    }
    void ReadBool(const rtl::UnicodeString&, const rtl::UnicodeString&, const bool&, bool&) override {}
    void ReadString(const rtl::UnicodeString&, const rtl::UnicodeString&, const rtl::UnicodeString&,
                    rtl::UnicodeString&) override
    {
    }
    void ReadMultiString(const rtl::UnicodeString&, const rtl::UnicodeString&, const TKRUStringList&,
                         TKRUStringList&) override
    {
    }

    // The writes fill the Current cell of a key made by CreateKey; they
    // raise as SetCurrentValue does. Section values go to the key "Items".
    void WriteSectionValues(const rtl::UnicodeString& section, const TKRUStringList& values) override;
    void WriteInteger(const rtl::UnicodeString& section, const rtl::UnicodeString& key, const int& value) override;
    void WriteDouble(const rtl::UnicodeString& section, const rtl::UnicodeString& key, const double& value) override;
    void WriteDateTime(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                       const rtl::TDateTime& value) override;
    void WriteBool(const rtl::UnicodeString& section, const rtl::UnicodeString& key, const bool& value) override;
    void WriteString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                     const rtl::UnicodeString& value) override;
    void WriteMultiString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                          const TKRUStringList& value) override;

    // The parent shown for the sections created next.
    void SetParentSection(const rtl::UnicodeString& parent) { ParentSection = parent; }
    // Adds the section's rows and an empty key table, which the keys created
    // next go into. Nothing on a closed store.
    void CreateSection(const rtl::UnicodeString& name, const rtl::UnicodeString& description);
    // A row in the last section's key table for the item of section and
    // key. Raises EKRUConfigSectionNotExistException for section when no
    // section was created since Open, EKRUConfigKeyExistsException when the
    // row exists.
    void CreateKey(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                   const rtl::UnicodeString& defaultText, const rtl::UnicodeString& description);
    // Raises as CreateKey does for a missing section, and
    // EKRUConfigKeyNotExistException for a missing row.
    void SetCurrentValue(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                         const rtl::UnicodeString& value);

    // s with & < > " escaped, characters outside Windows-1252 as numeric
    // references, line feeds as "<br>"; "&nbsp;" for an empty s.
    static rtl::UnicodeString CheckString(const rtl::UnicodeString& s);
    // s with & < > " escaped and characters outside Windows-1252 as numeric
    // references.
    static rtl::UnicodeString EscapeString(const rtl::UnicodeString& s);

private:
    // The rows of one key table, by the item's section and key.
    using TKRUKeyRows = std::map<std::pair<rtl::UnicodeString, rtl::UnicodeString>, TKRUProtectedRow>;

    TKRUKeyRows& currentKeyRows(const rtl::UnicodeString& section);

    rtl::UnicodeString HTMLFileName;
    rtl::UnicodeString ReportTitle;
    rtl::UnicodeString ReportDescription;
    rtl::UnicodeString ReportAuthor;
    std::unique_ptr<TKRUHTMLDoc> ReportDocument;
    rtl::UnicodeString ParentSection;
    TKRUProtectedTable MainTable;
    // The key table of the section created last, and its rows.
    TKRUProtectedTable KeyTable;
    TKRUKeyRows KeyRows;
};

// Writes a configuration as an HTML report. A section's children show it
// as their parent, after its own ancestors (joined without a separator).
class TKRUConfigHTMLExport : public TKRUConfigExport {
public:
    TKRUConfigHTMLExport(const rtl::UnicodeString& fileName, const rtl::UnicodeString& title,
                         const rtl::UnicodeString& description, const rtl::UnicodeString& author);
    ~TKRUConfigHTMLExport() override;

protected:
    void DoExport(const TKRUManagedConfig& config) const override;

private:
    void ExportSection(const TKRUConfigSection& section, const rtl::UnicodeString& parent) const;

    std::unique_ptr<TKRUConfigHTMLAdaptor> HTMLAdaptor;
};

} // namespace Nkruaf
