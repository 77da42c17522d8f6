#include "config/kruConfigAdaptor.h"

#include "config/kruManagedConfig.h"
#include "foundation/Krustrutils.h"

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

void TKRUBaseConfigAdaptor::WriteEachSectionValue(const rtl::UnicodeString& section, const TKRUStringList& values,
                                                  bool quoted)
{
    for (int i = 0; i < values->Count(); ++i) {
        const rtl::UnicodeString name = values->Names(i);
        const rtl::UnicodeString value = values->Values(name);
        WriteString(section, name, quoted ? QuoteCommaText(value) : value);
    }
}

void TKRUConfigImport::Import(TKRUManagedConfig* config, const TKRUConfigExport* exporter)
{
    if (!config)
        return;
    config->ResetToDefaults();
    DoImport(config);
    UpdateConfig(config, exporter);
}

void TKRUConfigImport::UpdateConfig(TKRUManagedConfig* config, const TKRUConfigExport* exporter)
{
    if (config && exporter)
        exporter->Export(*config);
}

} // namespace Nkruaf
