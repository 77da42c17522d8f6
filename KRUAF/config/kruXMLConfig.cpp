/*
 * Keeps a configuration in an XML document, through a store that forwards its typed reads and
 * writes to the document object it holds while open. A store either loads a document of its own on
 * Open and saves it on Close, or works on one handed to it, whose holder does the saving. Export
 * and import use the second kind: they create one document, let the per-section walk open stores
 * on it at nested backslash paths, and save it after the walk. While a store is closed, its writes
 * are dropped and its single-value reads give the default.
 */
#include "config/kruXMLConfig.h"

#include "config/kruManagedConfig.h"
#include "xml/kruXMLIniFile.h"

namespace Nkruaf {

namespace {

// Bundles the three functions the section walk needs: one makes a store at a path, one derives a
// child's path, one creates a section in an open store. The first captures the shared pointer by
// value, so the document lives at least as long as that function or a store made by it.
TKRUSectionStores xmlStores(const std::shared_ptr<TKRUXMLIniFile>& file)
{
    return {
        [file](const rtl::UnicodeString& path) { return std::make_unique<TKRUXMLAdaptor>(file, path); },
        [](const rtl::UnicodeString& path, const TKRUConfigSection& section) {
            // The child path is the parent's path, a backslash and the section's name: "\A" and B
            // give "\A\B".
            return path + u"\\" + section.GetName();
        },
        [](TKRUBaseConfigAdaptor& store, const TKRUConfigSection& section) {
            // The cast is unchecked and holds only because the stores passed in come from the
            // first function, which makes nothing but TKRUXMLAdaptor.
            static_cast<TKRUXMLAdaptor&>(store).CreateSection(section.GetName(), u"");
        },
    };
}

// Asks for the first section only to learn whether there is one; the position it fills is thrown
// away.
bool hasSections(const TKRUManagedConfig& config)
{
    TKRUConfigSectionIterator position;
    return config.GetFirstSection(&position);
}

} // namespace

TKRUXMLAdaptor::TKRUXMLAdaptor(const rtl::UnicodeString& fileName, const rtl::UnicodeString& path)
    : XMLFileName(fileName), SectionPath(path)
{
}

// The file must not be null, as its name is read here. Members are initialised in the order the
// class declares them, so XMLFileName is taken before Shared moves the pointer away; declaring
// Shared first would make this read a null pointer.
TKRUXMLAdaptor::TKRUXMLAdaptor(std::shared_ptr<TKRUXMLIniFile> file, const rtl::UnicodeString& path)
    : XMLFileName(file->FileName()), Shared(std::move(file)), SectionPath(path)
{
}

// Uses DoClose and not Close because UpdateFile may raise, and an exception leaving a destructor
// ends the program.
TKRUXMLAdaptor::~TKRUXMLAdaptor()
{
    DoClose();
}

bool TKRUXMLAdaptor::Open()
{
    // Shared stays set after a Close, so a store over a shared document can be opened again on the
    // same content, while a store without one gets a new document object at each Open.
    IniFile = Shared ? Shared : std::make_shared<TKRUXMLIniFile>(XMLFileName, u"");
    // The path is selected in the document, not in the store. With a shared document the latest
    // Open therefore decides where section names are looked up for all its stores, so finish with
    // one store before opening the next.
    IniFile->SetCurrentPath(SectionPath);
    return true;
}

bool TKRUXMLAdaptor::Close()
{
    if (!IniFile)
        return false;
    // Closed whether the save succeeds or not; its failure is reported here,
    // where the file's destructor could only trace it.
    const std::shared_ptr<TKRUXMLIniFile> file = std::move(IniFile);
    // Shared is null in a store that loads its own document, so the two differ and the file is
    // saved. For a shared document they are equal and the save is left to its holder.
    if (file != Shared)
        file->UpdateFile();
    return true;
}

// Lets go of the document without an explicit save; returns whether the store was open.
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
    // An existing section counts even when it is empty. With the default "a=1", an empty section
    // adds nothing to values, while a missing one makes values "a=1".
    if (IniFile->SectionExists(section))
        IniFile->ReadSectionValues(section, values.Get());
    else
        values = defaults;
}

void TKRUXMLAdaptor::WriteSectionValues(const rtl::UnicodeString& section, const TKRUStringList& values)
{
    if (!IniFile)
        return;
    // Erasing first makes the section hold just the names in values; without it, names written
    // earlier would survive.
    IniFile->EraseSection(section);
    ForEachSectionValue(values, [&](const rtl::UnicodeString& name, const rtl::UnicodeString& value) {
        WriteString(section, name, value);
    });
}

void TKRUXMLAdaptor::ReadInteger(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                 const int& defaultValue, int& value)
{
    // Both branches assign value, so what the caller had in it is replaced even when the store is
    // closed. The other single-value reads follow the same pattern.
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
    // A write to a closed store is lost without an error, here and in the writes below; a caller
    // who needs to know must ask IsOpen first.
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

// Every section's store works on one document, loaded once and saved once,
// at the end (a missing file is then created); a configuration without
// sections leaves the file alone.
void TKRUConfigXMLExport::DoExport(const TKRUManagedConfig& config) const
{
    if (!hasSections(config))
        return;
    const auto file = std::make_shared<TKRUXMLIniFile>(XMLFileName, u"");
    // The walk starts at the root path "\"; the stores it opens and closes leave the saving to the
    // next line.
    SaveSectionsPerStore(config, u"\\", xmlStores(file));
    file->UpdateFile();
}

void TKRUConfigXMLImport::DoImport(TKRUManagedConfig* config)
{
    // The configuration is dereferenced at once, so it must not be null.
    if (!hasSections(*config))
        return;
    const auto file = std::make_shared<TKRUXMLIniFile>(XMLFileName, u"");
    LoadSectionsPerStore(*config, u"\\", xmlStores(file));
    // An import saves too: this is how a file that was missing ends up on disk with its empty
    // root.
    file->UpdateFile();
}

} // namespace Nkruaf
