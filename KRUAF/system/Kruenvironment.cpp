/*
 * Reads and changes environment variables of the running process through the Win32 calls, and
 * those of the system and the user through their registry keys. OpenScope turns a scope into an
 * open key and gives null for the process scope, which callers handle apart or answer with false.
 * ModifyEnvironmentVariable checks the name, settles the stored value's type, edits the text
 * through EditList and writes it back. Failed checks raise EKRUEnvironmentException, while a key
 * that cannot be opened gives false or an empty list.
 */
#include "system/Kruenvironment.h"

#include "system/Kruvclutils.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krufilesearch.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruTypes.h"

#include "rtl/Registry.h"
#include "win32/Environment.h"
#include "win32/Registry.h"
#include "win32/WinUser.h"

#include <memory>
#include <vector>

namespace Nkruaf {

const rtl::UnicodeString cSystemEnvironmentKey = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const rtl::UnicodeString cUserEnvironmentKey = u"Environment";

namespace {

[[noreturn]] void Throw(const rtl::TResStringRec& message)
{
    throw EKRUEnvironmentException(rtl::LoadResString(message));
}

[[noreturn]] void Throw(const rtl::TResStringRec& message, const rtl::UnicodeString& name)
{
    throw EKRUEnvironmentException(FormatWithArgs(rtl::LoadResString(message), name));
}

// The scope's key opened (created when missing), or null.
std::unique_ptr<rtl::TRegistry> OpenScope(TKRUEnvironmentType type, bool readOnly)
{
    // The process scope has no key and ends here, so ModifyEnvironmentVariable returns false for
    // it.
    if (type != etSystem && type != etUser)
        return nullptr;
    auto registry = std::make_unique<rtl::TRegistry>();
    registry->SetRootKey(type == etSystem ? win32::HKEY_LOCAL_MACHINE : win32::HKEY_CURRENT_USER);
    const rtl::UnicodeString& key = type == etSystem ? cSystemEnvironmentKey : cUserEnvironmentKey;
    // Only the writing mode creates a missing key; read-only access also spares a mere listing the
    // need for write rights.
    const bool opened = readOnly ? registry->OpenKeyReadOnly(key) : registry->OpenKey(key, true);
    return opened ? std::move(registry) : nullptr;
}

void WriteText(rtl::TRegistry& registry, const rtl::UnicodeString& name, const rtl::UnicodeString& text,
               bool expandable)
{
    if (expandable)
        registry.WriteExpandString(name, text);
    else
        registry.WriteString(name, text);
}

// The ';' list edit: the stored text after adding or removing item.
rtl::UnicodeString EditList(const rtl::UnicodeString& text, const rtl::UnicodeString& item,
                            TKRUModifyEnvironmentVariable mode)
{
    rtl::TStringList items;
    int start = 1;
    // Runs one past the end so that the end closes the last item like a ';'. The length is tested
    // first, so text[i] is not read there.
    for (int i = 1; i <= text.Length() + 1; ++i) {
        if (i > text.Length() || text[i] == u';') {
            // Empty pieces are dropped: "A;;B" gives the items "A" and "B", so adding "C" stores
            // "A;B;C".
            if (i > start)
                items.Add(text.SubString(start, i - start));
            start = i + 1;
        }
    }
    // With nothing to add or remove the text goes back untouched, empty pieces included. A removal
    // deletes one entry, so a duplicate of it stays.
    const int found = StringIndexOfIC(&items, item);
    if (mode == mevRemove && found >= 0)
        items.Delete(found);
    else if (mode == mevAdd && found < 0)
        items.Add(item);
    else
        return text;
    rtl::UnicodeString joined;
    for (int i = 0; i < items.Count(); ++i)
        joined += (i ? u";" : u"") + items[i];
    return joined;
}

} // namespace

rtl::UnicodeString GetProcessEnvironmentVariable(const rtl::UnicodeString& name)
{
    // This size counts the NUL, while the length from the second call does not: "abc" gives 4,
    // then 3. A variable that is set but empty gives 1, so it does not raise.
    const win32::DWORD size = win32::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0)
        Throw(E_EnvironmentVariableNotFound);
    std::vector<char16_t> buffer(size);
    const win32::DWORD length = win32::GetEnvironmentVariableW(name.c_str(), buffer.data(), size);
    // A length of size or more means the variable grew between the two calls; the result is then
    // empty.
    return rtl::UnicodeString(buffer.data(), int(length < size ? length : 0));
}

bool ProcessEnvironmentVariableExists(const rtl::UnicodeString& name)
{
    return win32::GetEnvironmentVariableW(name.c_str(), nullptr, 0) != 0;
}

rtl::UnicodeString ExpandProcessEnvironmentVariable(const rtl::UnicodeString& text)
{
    const win32::DWORD size = win32::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (size == 0)
        return rtl::UnicodeString();
    std::vector<char16_t> buffer(size);
    const win32::DWORD needed = win32::ExpandEnvironmentStringsW(text.c_str(), buffer.data(), size);
    // More than size means the expansion grew since it was measured, and the buffer holds no
    // usable text. Otherwise needed counts the NUL, hence the - 1 below.
    if (needed == 0 || needed > size)
        return rtl::UnicodeString();
    return rtl::UnicodeString(buffer.data(), int(needed - 1));
}

bool SetProcessEnvironmentVariable(const rtl::UnicodeString& name, const rtl::UnicodeString& value)
{
    return win32::SetEnvironmentVariableW(name.c_str(), value.c_str()) != 0;
}

// Percent signs around the name ask for an expandable value: "%PATH%" is stored under "PATH" as
// REG_EXPAND_SZ, "PATH" as a plain string. The checks on name and value come before the key is
// opened, so a call they reject changes nothing.
bool ModifyEnvironmentVariable(TKRUEnvironmentType type, const rtl::UnicodeString& name,
                               const rtl::UnicodeString& value, TKRUModifyEnvironmentVariable mode)
{
    if (name.IsEmpty())
        Throw(E_EnvironmentVariableNameRequired);
    if (mode == mevAdd && value.IsEmpty())
        Throw(E_EnvironmentVariableCannotBeBlank);
    rtl::UnicodeString valueName = name;
    // The blank-name check above makes reading the first character valid; strings count from 1.
    const bool expandable = name[1] == u'%';
    if (expandable) {
        if (name.Length() < 2 || name[name.Length()] != u'%')
            Throw(E_EnvironmentVariableNameInvalid, name);
        valueName = name.SubString(2, name.Length() - 2);
    }
    auto registry = OpenScope(type, false);
    if (!registry)
        return false;

    const bool exists = registry->ValueExists(valueName);
    if (exists) {
        // A plain name on an expandable value raises, since rewriting it as a plain string would
        // stop its references from being expanded. The other way round the value is converted,
        // keeping its text, before the edit.
        const bool storedExpandable = registry->GetDataType(valueName) == rtl::rdExpandString;
        if (storedExpandable && !expandable)
            Throw(E_EnvironmentVariableTypeMismatch, name);
        if (!storedExpandable && expandable) {
            const rtl::UnicodeString text = registry->ReadString(valueName);
            registry->DeleteValue(valueName);
            registry->WriteExpandString(valueName, text);
        }
    }
    if (mode == mevReplace) {
        WriteText(*registry, valueName, value, expandable);
    } else {
        // A value not yet there starts as an empty list. Removing the last entry writes an empty
        // value and does not delete it.
        const rtl::UnicodeString stored = exists ? registry->ReadString(valueName) : rtl::UnicodeString();
        WriteText(*registry, valueName, EditList(stored, value, mode), expandable);
    }
    if (type == etSystem) {
        win32::DWORD_PTR result = 0;
        // Tells running programs that the environment changed. Hung windows are skipped and the
        // wait for each one is limited to 5000 ms; the outcome is not looked at, so true speaks
        // only of the registry.
        win32::SendMessageTimeoutW(win32::HWND_BROADCAST, win32::WM_SETTINGCHANGE, 0,
                                   reinterpret_cast<win32::LPARAM>(u"Environment"), win32::SMTO_ABORTIFHUNG, 5000,
                                   &result);
    }
    return true;
}

// Takes the bare name for the registry scopes: percent signs are not stripped here as
// ModifyEnvironmentVariable does.
bool DeleteEnvironmentVariable(TKRUEnvironmentType type, const rtl::UnicodeString& name)
{
    if (name.IsEmpty())
        Throw(E_EnvironmentVariableNameRequired);
    if (type == etProcess)
        return SetProcessEnvironmentVariable(name, rtl::UnicodeString());
    auto registry = OpenScope(type, false);
    return registry && registry->DeleteValue(name);
}

void GetEnvironmentVariables(TKRUEnvironmentType type, rtl::TStrings* list)
{
    if (!list)
        return;
    // Cleared before anything can fail, so the caller gets an empty list and not old entries.
    list->Clear();
    if (type == etProcess) {
        win32::LPWSTR block = win32::GetEnvironmentStringsW();
        if (!block)
            return;
        // The entries are copied out before the block is freed.
        TKRUDoubleNullTerminatedList(block).CopyTo(list);
        win32::FreeEnvironmentStringsW(block);
        // Windows keeps per-drive folders as "=C:=..." entries: not variables.
        for (int i = list->Count() - 1; i >= 0; --i) {
            // Going from the last entry down keeps the indexes still to visit valid after a
            // Delete.
            if ((*list)[i].Length() > 0 && (*list)[i][1] == u'=')
                list->Delete(i);
        }
        return;
    }
    auto registry = OpenScope(type, true);
    if (!registry)
        return;
    rtl::TStringList names;
    registry->GetValueNames(&names);
    for (int i = 0; i < names.Count(); ++i)
        list->SetValues(names[i], registry->ReadString(names[i]));
}

} // namespace Nkruaf
