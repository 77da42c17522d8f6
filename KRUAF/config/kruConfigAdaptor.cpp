/*
 * Gives stores their default list handling, where a list travels as one comma-text string through
 * the store's own ReadString and WriteString, and fixes the reset, read, re-export sequence of an
 * import.
 */
#include "config/kruConfigAdaptor.h"

#include "config/kruManagedConfig.h"

namespace Nkruaf {

void TKRUBaseConfigAdaptor::ReadMultiString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                            const TKRUStringList& defaultValue, TKRUStringList& value)
{
    rtl::UnicodeString text;
    ReadString(section, key, defaultValue->CommaText(), text);
    value->SetCommaText(text);
}

void TKRUBaseConfigAdaptor::WriteMultiString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                             const TKRUStringList& value)
{
    WriteString(section, key, value->CommaText());
}

void TKRUBaseConfigAdaptor::ForEachSectionValue(const TKRUStringList& values, const TKRUNameValueWriter& write)
{
    for (int i = 0; i < values->Count(); ++i) {
        // Values searches by name from the top, so the lines a=1 and a=2 give two calls, both with
        // a and 1.
        const rtl::UnicodeString name = values->Names(i);
        write(name, values->Values(name));
    }
}

void TKRUConfigImport::Import(TKRUManagedConfig* config, const TKRUConfigExport* exporter)
{
    if (!config)
        return;
    config->ResetToDefaults();
    // A throw here skips the export, so a half-read configuration is not written out.
    DoImport(config);
    UpdateConfig(config, exporter);
}

void TKRUConfigImport::UpdateConfig(TKRUManagedConfig* config, const TKRUConfigExport* exporter)
{
    if (config && exporter)
        exporter->Export(*config);
}

} // namespace Nkruaf
