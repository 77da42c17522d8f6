/*
 * Gives the configuration one-call loads and saves for ini files, XML, HTML and the registry. Each
 * method builds a temporary importer or exporter for the given place, runs it on this
 * configuration and drops it at the end of the statement, so no store or setting outlives the
 * call.
 */
#include "config/kruHTMLConfig.h"
#include "config/kruIniFileConfig.h"
#include "config/kruManagedConfig.h"
#include "config/kruRegistryConfig.h"
#include "config/kruXMLConfig.h"

namespace Nkruaf {

void TKRUManagedConfig::LoadFromIniFile(const rtl::UnicodeString& fileName)
{
    TKRUConfigIniFileImport(fileName).Import(this, nullptr);
}

void TKRUManagedConfig::SaveToIniFile(const rtl::UnicodeString& fileName) const
{
    TKRUConfigIniFileExport(fileName).Export(*this);
}

void TKRUManagedConfig::LoadFromXML(const rtl::UnicodeString& fileName)
{
    TKRUConfigXMLImport(fileName).Import(this, nullptr);
}

void TKRUManagedConfig::SaveToXML(const rtl::UnicodeString& fileName) const
{
    TKRUConfigXMLExport(fileName).Export(*this);
}

void TKRUManagedConfig::SaveToHTML(const rtl::UnicodeString& fileName) const
{
    TKRUConfigHTMLExport(fileName, u"", u"", u"").Export(*this);
}

void TKRUManagedConfig::LoadFromRegistry(const rtl::UnicodeString& keyPath)
{
    TKRUConfigRegistryImport(keyPath).Import(this, nullptr);
}

void TKRUManagedConfig::LoadFromRegistry(win32::HKEY root, const rtl::UnicodeString& keyPath)
{
    TKRUConfigRegistryImport(root, keyPath).Import(this, nullptr);
}

void TKRUManagedConfig::LoadFromRegistry(TKRURegistryRootKey root, const rtl::UnicodeString& keyPath)
{
    // The root is converted to an HKEY while the importer is built, so an unknown one raises
    // EKRURegistryException before Import runs and the configuration keeps its values.
    TKRUConfigRegistryImport(root, keyPath).Import(this, nullptr);
}

void TKRUManagedConfig::SaveToRegistry(const rtl::UnicodeString& keyPath) const
{
    TKRUConfigRegistryExport(keyPath).Export(*this);
}

void TKRUManagedConfig::SaveToRegistry(win32::HKEY root, const rtl::UnicodeString& keyPath) const
{
    TKRUConfigRegistryExport(root, keyPath).Export(*this);
}

void TKRUManagedConfig::SaveToRegistry(TKRURegistryRootKey root, const rtl::UnicodeString& keyPath) const
{
    // As with the load, an unknown root raises before Export starts, so nothing is written.
    TKRUConfigRegistryExport(root, keyPath).Export(*this);
}

} // namespace Nkruaf
