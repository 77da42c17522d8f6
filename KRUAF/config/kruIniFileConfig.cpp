/*
 * Moves configuration values between a managed configuration and an INI file. The store puts its
 * prefix in front of the section name and hands each typed read or write to rtl::TIniFile, adding
 * quotes where a text would not survive reading. Export and import create one file object and
 * share it among their stores: nested, one store per section with a prefix that grows with depth;
 * flat, a single store without a prefix for the whole tree. A store has to be opened first, since
 * a closed one drops writes and answers single-value reads with the default. Export flushes the
 * shared file once all stores are done, and only then respaces it.
 */
#include "config/kruIniFileConfig.h"

#include "config/kruManagedConfig.h"
#include "foundation/Krufileutils.h"
#include "foundation/Krustrutils.h"
#include "rtl/Streams.h"
#include "system/Kruvclutils.h"

#include <cstring>

namespace Nkruaf {

namespace {

// Whether the file's reading rules (trim, strip one pair of enclosing " or
// ') would give back something else than text.
bool changedByReading(const rtl::UnicodeString& text)
{
    const int n = text.Length();
    if (n == 0)
        return false;
    // Trim takes blanks off both ends, so a changed length means the file would lose them: " a"
    // has length 2 and trims to 1.
    if (text.Trim().Length() != n)
        return true;
    // Strings count from 1, so text[n] is the last character. The test for n >= 2 keeps a lone
    // quote, which is its own first and last character, from passing as a pair.
    return n >= 2 && (text[1] == u'"' || text[1] == u'\'') && text[n] == text[1];
}

// Both functions capture by value, so they keep the file and separator alive after this call
// returns. With "/" the root prefix "" becomes "Net/" for the children of Net and "Net/Proxy/" for
// those of Proxy.
TKRUSectionStores nestedStores(const std::shared_ptr<rtl::TIniFile>& file, const rtl::UnicodeString& separator)
{
    return {
        [file](const rtl::UnicodeString& prefix) { return std::make_unique<TKRUIniFileAdaptor>(file, prefix); },
        [separator](const rtl::UnicodeString& prefix, const TKRUConfigSection& section) {
            return prefix + section.GetName() + separator;
        },
    };
}

// SpaceINISections reads the file as a string list, whose text ends at the
// first NUL: on a file holding one it would drop everything after it.
bool holdsNul(const rtl::UnicodeString& fileName)
{
    // An export that wrote nothing may leave no file, and opening a missing one for reading would
    // raise.
    if (!FileExists(fileName))
        return false;
    rtl::TFileStream stream(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
    char buffer[65536];
    // Only the count bytes just read are searched, because a short last block leaves older or
    // unset bytes behind it. A NUL is one byte, so no block boundary can split it.
    for (int count; (count = stream.Read(buffer, int(sizeof buffer))) > 0;)
        if (std::memchr(buffer, 0, size_t(count)))
            return true;
    return false;
}

// Every section through one store, each item under its own Section alone.
template <class Config, class Visit>
void visitFlat(Config& config, const std::shared_ptr<rtl::TIniFile>& file, Visit visit)
{
    // Steps over the top-level sections only; the visitors passed in recurse into the children
    // themselves. Config is const for an export and not for an import.
    TKRUConfigSectionIterator position;
    if (!config.GetFirstSection(&position))
        return;
    TKRUIniFileAdaptor store(file, u"");
    store.Open();
    do
        visit(*position->second, store);
    while (config.GetNextSection(&position));
    store.Close();
}

} // namespace

// ------------------------------------------------------------------ adaptor

TKRUIniFileAdaptor::TKRUIniFileAdaptor(const rtl::UnicodeString& fileName, const rtl::UnicodeString& sectionPrefix)
    : FileName(fileName), SectionPrefix(sectionPrefix)
{
}

// Members are initialised in the order the class declares them, so FileName is read from file
// before Shared takes the pointer over. Declaring Shared ahead of FileName would call through an
// emptied pointer.
TKRUIniFileAdaptor::TKRUIniFileAdaptor(std::shared_ptr<rtl::TIniFile> file, const rtl::UnicodeString& sectionPrefix)
    : FileName(file->FileName()), Shared(std::move(file)), SectionPrefix(sectionPrefix)
{
}

bool TKRUIniFileAdaptor::Open()
{
    // A store with its own file gets a new file object on each Open, while a sharing store goes
    // back to the same one.
    IniFile = Shared ? Shared : std::make_shared<rtl::TIniFile>(FileName);
    return IsOpen();
}

bool TKRUIniFileAdaptor::Close()
{
    // Closing a store that is not open returns false and touches nothing. The move below empties
    // IniFile, so a second Close ends here.
    if (!IniFile)
        return false;
    // Closed whether or not the file reaches the disk; a failure is reported
    // here, where the file's destructor could only ignore it.
    const std::shared_ptr<rtl::TIniFile> file = std::move(IniFile);
    // Without a shared file Shared is null and differs from file, so the flush happens here; a
    // shared file is left to its holder.
    if (file != Shared)
        file->UpdateFile();
    return true;
}

void TKRUIniFileAdaptor::ReadSectionValues(const rtl::UnicodeString& section, const TKRUStringList& defaults,
                                           TKRUStringList& values)
{
    if (!IniFile)
        return;
    if (IniFile->SectionExists(Prefixed(section)))
        IniFile->ReadSectionValues(Prefixed(section), values.Get());
    else
        values = defaults;
}

void TKRUIniFileAdaptor::WriteSectionValues(const rtl::UnicodeString& section, const TKRUStringList& values)
{
    if (!IniFile)
        return;
    // Clears out entries that the new list no longer has. If A and B are stored and only A is
    // written, B would otherwise come back on the next read.
    IniFile->EraseSection(Prefixed(section));
    ForEachSectionValue(values, [&](const rtl::UnicodeString& name, const rtl::UnicodeString& value) {
        // The section goes in without the prefix because WriteText adds it; prefixing here as well
        // would turn "Net/Proxy" into "Net/Net/Proxy".
        WriteText(section, name, QuoteCommaText(value));
    });
}

void TKRUIniFileAdaptor::ReadInteger(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                     const int& defaultValue, int& value)
{
    // A closed store gives the default, as the other single-value reads do, so value is set either
    // way.
    value = IniFile ? IniFile->ReadInteger(Prefixed(section), key, defaultValue) : defaultValue;
}

void TKRUIniFileAdaptor::ReadDouble(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                    const double& defaultValue, double& value)
{
    value = IniFile ? IniFile->ReadFloat(Prefixed(section), key, defaultValue) : defaultValue;
}

void TKRUIniFileAdaptor::ReadDateTime(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                      const rtl::TDateTime& defaultValue, rtl::TDateTime& value)
{
    value = IniFile ? IniFile->ReadDateTime(Prefixed(section), key, defaultValue) : defaultValue;
}

void TKRUIniFileAdaptor::ReadBool(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                  const bool& defaultValue, bool& value)
{
    value = IniFile ? IniFile->ReadBool(Prefixed(section), key, defaultValue) : defaultValue;
}

void TKRUIniFileAdaptor::ReadString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                    const rtl::UnicodeString& defaultValue, rtl::UnicodeString& value)
{
    // The quotes WriteString may have added are taken off by the file's own reading rules, so
    // nothing is stripped here.
    value = IniFile ? IniFile->ReadString(Prefixed(section), key, defaultValue) : defaultValue;
}

void TKRUIniFileAdaptor::WriteInteger(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                      const int& value)
{
    if (IniFile)
        IniFile->WriteInteger(Prefixed(section), key, value);
}

void TKRUIniFileAdaptor::WriteDouble(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                     const double& value)
{
    if (IniFile)
        IniFile->WriteFloat(Prefixed(section), key, value);
}

void TKRUIniFileAdaptor::WriteDateTime(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                       const rtl::TDateTime& value)
{
    if (IniFile)
        IniFile->WriteDateTime(Prefixed(section), key, value);
}

void TKRUIniFileAdaptor::WriteBool(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                   const bool& value)
{
    if (IniFile)
        IniFile->WriteBool(Prefixed(section), key, value);
}

void TKRUIniFileAdaptor::WriteString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                     const rtl::UnicodeString& value)
{
    // The text "a" with its quotes is stored as ""a"", and reading strips the outer pair only. An
    // empty text is written without quotes.
    WriteText(section, key, changedByReading(value) ? u"\"" + value + u"\"" : value);
}

void TKRUIniFileAdaptor::WriteMultiString(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                          const TKRUStringList& value)
{
    // Skips WriteString, whose own check could put a second pair of quotes around text that is
    // already in its stored form.
    WriteText(section, key, QuoteCommaText(value->CommaText()));
}

// Stores the text exactly as given, so callers must have applied the quoting that reading will
// undo.
void TKRUIniFileAdaptor::WriteText(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                                   const rtl::UnicodeString& text)
{
    if (IniFile)
        IniFile->WriteString(Prefixed(section), key, text);
}

// ------------------------------------------------------- export and import

void TKRUConfigIniFileExport::DoExport(const TKRUManagedConfig& config) const
{
    // Every section's store writes through one file, which reaches the disk
    // once, at the end.
    const auto file = std::make_shared<rtl::TIniFile>(FileName);
    if (Nested)
        SaveSectionsPerStore(config, u"", nestedStores(file, Separator));
    else
        visitFlat(config, file, [](const TKRUConfigSection& section, TKRUIniFileAdaptor& store) {
            section.SaveSection(&store, true);
        });
    // Has to come before the steps below, which open the file by name. If it raises, the layout is
    // left alone.
    file->UpdateFile();
    // A file that was never written is missing, and stays so.
    if (!holdsNul(FileName))
        SpaceINISections(FileName, 1, 1);
}

void TKRUConfigIniFileImport::DoImport(TKRUManagedConfig* config)
{
    // Fills only items the configuration already defines and creates none from the file. Nested
    // and Separator must match those of the export, or the section names differ and the items find
    // no stored values.
    const auto file = std::make_shared<rtl::TIniFile>(FileName);
    if (Nested)
        LoadSectionsPerStore(*config, u"", nestedStores(file, Separator));
    else
        visitFlat(*config, file, [](TKRUConfigSection& section, TKRUIniFileAdaptor& store) {
            section.LoadSection(&store, true);
        });
}

} // namespace Nkruaf
