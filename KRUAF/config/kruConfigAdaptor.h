// The configuration store: what the managed configuration asks of an INI
// file, a registry key or a document, and the importer and exporter that
// move a whole configuration between a store and its tree of sections.
//
// A store starts closed. Open attaches the underlying object (a second Open
// replaces it), Close releases it and says whether there was one; the
// destructor of a concrete store closes it. While closed, every read puts its
// default into the out-parameter and every write does nothing. A missing
// section or key is never an error: it reads as the default.
#pragma once

#include "foundation/kruTypes.h"
#include "rtl/DateTime.h"
#include "rtl/UString.h"

#include <functional>

namespace Nkruaf {

class TKRUManagedConfig;

class TKRUBaseConfigAdaptor {
public:
    TKRUBaseConfigAdaptor() = default;
    virtual ~TKRUBaseConfigAdaptor() = default;
    TKRUBaseConfigAdaptor(const TKRUBaseConfigAdaptor&) = delete;
    TKRUBaseConfigAdaptor& operator=(const TKRUBaseConfigAdaptor&) = delete;

    // True when the store is open afterwards.
    virtual bool Open() = 0;
    // True when the store had been open.
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;

    // The section's name=value lines; what a missing section or a closed
    // store gives is the store's own rule.
    virtual void ReadSectionValues(const rtl::UnicodeString& section, const TKRUStringList& defaults,
                                   TKRUStringList& values) = 0;
    // Erases the section, then writes each line's name with the value of the
    // first line of that name.
    virtual void WriteSectionValues(const rtl::UnicodeString& section, const TKRUStringList& values) = 0;

    virtual void ReadInteger(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                             const int& defaultValue, int& value) = 0;
    virtual void ReadDouble(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                            const double& defaultValue, double& value) = 0;
    virtual void ReadDateTime(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                              const rtl::TDateTime& defaultValue, rtl::TDateTime& value) = 0;
    virtual void ReadBool(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                          const bool& defaultValue, bool& value) = 0;
    virtual void ReadString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                            const rtl::UnicodeString& defaultValue, rtl::UnicodeString& value) = 0;
    // The list as comma text through ReadString, so a closed store gives the
    // default list parsed back from its comma text.
    virtual void ReadMultiString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                 const TKRUStringList& defaultValue, TKRUStringList& value);

    virtual void WriteInteger(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                              const int& value) = 0;
    virtual void WriteDouble(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                             const double& value) = 0;
    virtual void WriteDateTime(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                               const rtl::TDateTime& value) = 0;
    virtual void WriteBool(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                           const bool& value) = 0;
    virtual void WriteString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                             const rtl::UnicodeString& value) = 0;
    // The list's comma text through WriteString, unquoted.
    virtual void WriteMultiString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                  const TKRUStringList& value);

protected:
    using TKRUNameValueWriter = std::function<void(const rtl::UnicodeString& name, const rtl::UnicodeString& value)>;
    // What WriteSectionValues writes once the section is erased: each
    // line's name with the value of the first line of that name.
    static void ForEachSectionValue(const TKRUStringList& values, const TKRUNameValueWriter& write);
};

// Writes a whole configuration to one kind of store.
class TKRUConfigExport {
public:
    TKRUConfigExport() = default;
    virtual ~TKRUConfigExport() = default;
    TKRUConfigExport(const TKRUConfigExport&) = delete;
    TKRUConfigExport& operator=(const TKRUConfigExport&) = delete;

    void Export(const TKRUManagedConfig& config) const { DoExport(config); }

protected:
    // Every section, top-level ones in name order, each section's own items
    // before its children.
    virtual void DoExport(const TKRUManagedConfig& config) const = 0;
};

// Reads a whole configuration from one kind of store.
class TKRUConfigImport {
public:
    TKRUConfigImport() = default;
    virtual ~TKRUConfigImport() = default;
    TKRUConfigImport(const TKRUConfigImport&) = delete;
    TKRUConfigImport& operator=(const TKRUConfigImport&) = delete;

    // Resets config to its defaults, reads it from the store, then hands it
    // to exporter (when given) to write it out again. A null config does
    // nothing. There is no rollback: a failure leaves the items not yet read
    // at their defaults.
    void Import(TKRUManagedConfig* config, const TKRUConfigExport* exporter);
    // exporter->Export(*config) when both are given.
    void UpdateConfig(TKRUManagedConfig* config, const TKRUConfigExport* exporter);

protected:
    virtual void DoImport(TKRUManagedConfig* config) = 0;
};

} // namespace Nkruaf
