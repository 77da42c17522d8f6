#include "config/kruXMLConfig.h"

#include "config/kruManagedConfig.h"
#include "xml/kruXMLIniFile.h"

namespace Nkruaf {

namespace {

TKRUSectionStores xmlStores(const rtl::UnicodeString& fileName)
{
    return {
        [fileName](const rtl::UnicodeString& path) { return std::make_unique<TKRUXMLAdaptor>(fileName, path); },
        [](const rtl::UnicodeString& path, const TKRUConfigSection& section) {
            return path + u"\\" + section.GetName();
        },
        [](TKRUBaseConfigAdaptor& store, const TKRUConfigSection& section) {
            static_cast<TKRUXMLAdaptor&>(store).CreateSection(section.GetName(), u"");
        },
    };
}

} // namespace

TKRUXMLAdaptor::TKRUXMLAdaptor(const rtl::UnicodeString& fileName, const rtl::UnicodeString& path)
    : XMLFileName(fileName), SectionPath(path)
{
}

TKRUXMLAdaptor::~TKRUXMLAdaptor()
{
    DoClose();
}

bool TKRUXMLAdaptor::Open()
{
    IniFile = std::make_unique<TKRUXMLIniFile>(XMLFileName, u"");
    IniFile->SetCurrentPath(SectionPath);
    return true;
}

bool TKRUXMLAdaptor::Close()
{
    if (!IniFile)
        return false;
    // Closed whether the save succeeds or not; its failure is reported here,
    // where the file's destructor could only trace it.
    const std::unique_ptr<TKRUXMLIniFile> file = std::move(IniFile);
    file->UpdateFile();
    return true;
}

bool TKRUXMLAdaptor::DoClose()
{
    if (!IniFile)
        return false;
    IniFile.reset();
    return true;
}

void TKRUXMLAdaptor::ReadSectionValues(const rtl::UnicodeString& section, const TKRUStringList& defaults,
                                       TKRUStringList& values)
{
    if (!IniFile)
        return;
    if (IniFile->SectionExists(section))
        IniFile->ReadSectionValues(section, values.Get());
    else
        values = defaults;
}

void TKRUXMLAdaptor::WriteSectionValues(const rtl::UnicodeString& section, const TKRUStringList& values)
{
    if (!IniFile)
        return;
    IniFile->EraseSection(section);
    ForEachSectionValue(values, [&](const rtl::UnicodeString& name, const rtl::UnicodeString& value) {
        WriteString(section, name, value);
    });
}

void TKRUXMLAdaptor::ReadInteger(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                 const int& defaultValue, int& value)
{
    value = IniFile ? IniFile->ReadInteger(section, key, defaultValue) : defaultValue;
}

void TKRUXMLAdaptor::ReadDouble(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                const double& defaultValue, double& value)
{
    value = IniFile ? IniFile->ReadFloat(section, key, defaultValue) : defaultValue;
}

void TKRUXMLAdaptor::ReadDateTime(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                  const rtl::TDateTime& defaultValue, rtl::TDateTime& value)
{
    value = IniFile ? IniFile->ReadDateTime(section, key, defaultValue) : defaultValue;
}

void TKRUXMLAdaptor::ReadBool(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                              const bool& defaultValue, bool& value)
{
    value = IniFile ? IniFile->ReadBool(section, key, defaultValue) : defaultValue;
}

void TKRUXMLAdaptor::ReadString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                const rtl::UnicodeString& defaultValue, rtl::UnicodeString& value)
{
    value = IniFile ? IniFile->ReadString(section, key, defaultValue) : defaultValue;
}

void TKRUXMLAdaptor::WriteInteger(const rtl::UnicodeString& section, const rtl::UnicodeString& key, const int& value)
{
    if (IniFile)
        IniFile->WriteInteger(section, key, value);
}

void TKRUXMLAdaptor::WriteDouble(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                 const double& value)
{
    if (IniFile)
        IniFile->WriteFloat(section, key, value);
}

void TKRUXMLAdaptor::WriteDateTime(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                   const rtl::TDateTime& value)
{
    if (IniFile)
        IniFile->WriteDateTime(section, key, value);
}

void TKRUXMLAdaptor::WriteBool(const rtl::UnicodeString& section, const rtl::UnicodeString& key, const bool& value)
{
    if (IniFile)
        IniFile->WriteBool(section, key, value);
}

void TKRUXMLAdaptor::WriteString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                 const rtl::UnicodeString& value)
{
    if (IniFile)
        IniFile->WriteString(section, key, value);
}

void TKRUXMLAdaptor::CreateSection(const rtl::UnicodeString& name, const rtl::UnicodeString& description)
{
    if (IniFile)
        IniFile->CreateSection(name, description);
}

void TKRUConfigXMLExport::DoExport(const TKRUManagedConfig& config) const
{
    SaveSectionsPerStore(config, u"\\", xmlStores(XMLFileName));
}

void TKRUConfigXMLImport::DoImport(TKRUManagedConfig* config)
{
    LoadSectionsPerStore(*config, u"\\", xmlStores(XMLFileName));
}

} // namespace Nkruaf
