/*
 * Loads a module's version resource into fields and into LanguageData, a table of strings per
 * translation. The SetModule overloads reset the object, store the file name and call GetInfo,
 * which fetches the raw block, decodes its fixed part, reads the strings of each listed
 * translation and picks a starting locale. From then on the string getters look only in
 * LanguageData, under CurrentLocale, which SetLocale changes. When Windows yields no version block
 * nothing is raised: the fields keep their reset values.
 */
#include "system/Kruversioninfo.h"

#include "foundation/Kruconsts.h"
#include "foundation/Krudatetimeutils.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krutypeconversions.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/ResString.h"
#include "rtl/SysUtils.h"
#include "win32/Language.h"

#include <cstring>
#include <vector>

using namespace win32;

namespace Nkruaf {

// GetDefaultKeyValue takes a position in this array, so reordering it changes what callers get for
// an index. The names are also the ones looked up in the resource for every translation.
const std::array<rtl::WideString, 12> cDefaultVersionKeys = {
    u"CompanyName",  u"FileDescription", u"FileVersion", u"InternalName",
    u"LegalCopyright", u"OriginalFileName", u"ProductName", u"ProductVersion",
    u"Comments",     u"LegalTrademarks", u"PrivateBuild", u"SpecialBuild"};

TKRUFileVersionInfo::TKRUFileVersionInfo() { Reset(); }

TKRUFileVersionInfo::TKRUFileVersionInfo(HINSTANCE module, rtl::TStrings* extraKeys) { SetModule(module, extraKeys); }

TKRUFileVersionInfo::TKRUFileVersionInfo(const rtl::WideString& fileName, rtl::TStrings* extraKeys)
{
    SetModule(fileName, extraKeys);
}

void TKRUFileVersionInfo::SetModule(HINSTANCE module, rtl::TStrings* extraKeys)
{
    TKRUWStringQ keys;
    ConvertToWStringQ(extraKeys, &keys);
    SetModule(module, keys);
}

void TKRUFileVersionInfo::SetModule(const rtl::WideString& fileName, rtl::TStrings* extraKeys)
{
    TKRUWStringQ keys;
    ConvertToWStringQ(extraKeys, &keys);
    SetModule(fileName, keys);
}

void TKRUFileVersionInfo::SetModule(HINSTANCE module, const TKRUWStringQ& extraKeys)
{
    Reset();
    char16_t name[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, name, MAX_PATH);
    // A path that does not fit is cut off and reported with the buffer's full size, so at most
    // MAX_PATH - 1 characters are accepted. A cut path could name some other file; the object
    // stays reset instead.
    if (length == 0 || length >= MAX_PATH)
        return;
    FileName = rtl::WideString(name, int(length));
    GetInfo(extraKeys);
}

void TKRUFileVersionInfo::SetModule(const rtl::WideString& fileName, const TKRUWStringQ& extraKeys)
{
    Reset();
    FileName = fileName;
    GetInfo(extraKeys);
}

// Has to run before a load: GetBuildAttributes only adds flags, and GetBestLocale only fills in a
// BestLocale that is still 0. Values from the previous module would otherwise survive.
void TKRUFileVersionInfo::Reset()
{
    FileName = rtl::WideString();
    Translations = nullptr;
    BuildAttributes = TKRUBuildAttributes();
    FileOS = fosUnknown;
    FileType = ftUnknown;
    DriverSubtype = dsNone;
    FontSubtype = fsNone;
    FileDate = cNullDate;
    BestLocale = 0;
    CurrentLocale = 0;
    LanguageData.clear();
    FileVersion.fill(0);
    ProductVersion.fill(0);
}

void TKRUFileVersionInfo::GetInfo(rtl::TStrings* extraKeys)
{
    TKRUWStringQ keys;
    ConvertToWStringQ(extraKeys, &keys);
    GetInfo(keys);
}

void TKRUFileVersionInfo::GetInfo(const TKRUWStringQ& extraKeys)
{
    const DWORD size = GetFileVersionInfoSizeW(FileName.c_str(), nullptr);
    if (size == 0)
        return;
    // The pointers VerQueryValueW hands out point into this block, so it has to live until the
    // last string has been copied.
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(FileName.c_str(), 0, size, block.data()))
        return;

    void* value = nullptr;
    UINT length = 0;
    // The value may sit anywhere in the block: copy it out aligned.
    if (VerQueryValueW(block.data(), u"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        VS_FIXEDFILEINFO fixed;
        std::memcpy(&fixed, value, sizeof fixed);
        GetBuildAttributes(&fixed);
        GetOSType(&fixed);
        DriverSubtype = dsNone;
        FontSubtype = fsNone;
        GetFileType(&fixed);
        try {
            FileDate = FileTimeToDateTime(FILETIME{fixed.dwFileDateLS, fixed.dwFileDateMS}, false);
        } catch (const rtl::EConvertError&) {
            FileDate = cNullDate; // past what a TDateTime holds: no date, the rest still reads
        }
        // Each 32-bit half packs two parts, the higher one in the upper word: 0x000A0002 gives 10
        // and 2.
        FileVersion = {WORD(fixed.dwFileVersionMS >> 16), WORD(fixed.dwFileVersionMS),
                       WORD(fixed.dwFileVersionLS >> 16), WORD(fixed.dwFileVersionLS)};
        ProductVersion = {WORD(fixed.dwProductVersionMS >> 16), WORD(fixed.dwProductVersionMS),
                          WORD(fixed.dwProductVersionLS >> 16), WORD(fixed.dwProductVersionLS)};
    }

    // The length is in bytes and each entry takes 4, a language word followed by a code-page word;
    // the division drops an incomplete entry at the end.
    if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
        std::vector<DWORD> table(length / 4);
        std::memcpy(table.data(), value, table.size() * 4);
        // Translations only borrows the local table for GetLanguageKeyValues and is set back to
        // null before the table goes away.
        Translations = table.data();
        GetLanguageKeyValues(block.data(), unsigned(table.size()), extraKeys);
        Translations = nullptr;
        GetBestLocale();
    }
}

void TKRUFileVersionInfo::GetBuildAttributes(const VS_FIXEDFILEINFO* info)
{
    // Flags outside the mask are not valid for this file and are dropped. The enumerators double
    // as bit numbers, so their order matters: the value 3 tests the bit 8.
    const DWORD flags = info->dwFileFlagsMask & info->dwFileFlags;
    for (int bit = baDebug; bit <= baSpecialBuild; ++bit)
        if (flags & (1u << bit))
            BuildAttributes << TKRUBuildAttribute(bit);
}

void TKRUFileVersionInfo::GetOSType(const VS_FIXEDFILEINFO* info)
{
    // The upper word names the system and the lower one the environment on it: 0x40004 is 0x40000
    // with 4, NT with 32-bit Windows. A combination that is not listed, such as 0x10002, becomes
    // fosUnknown.
    static const std::map<DWORD, TKRUFileOS> systems = {
        {0x00000, fosUnknown},      {0x00001, fosWindows16},    {0x00002, fosPM16},       {0x00003, fosPM32},
        {0x00004, fosWindows32},    {0x10000, fosDOS},          {0x20000, fosOS2_16},     {0x30000, fosOS2_32},
        {0x40000, fosNT},           {0x10001, fosDOSWindows16}, {0x10004, fosDOSWindows32},
        {0x20002, fosOS2_16PM16},   {0x30003, fosOS2_32PM32},   {0x40004, fosNTWindows32}};
    const auto found = systems.find(info->dwFileOS);
    FileOS = found == systems.end() ? fosUnknown : found->second;
}

void TKRUFileVersionInfo::GetFileType(const VS_FIXEDFILEINFO* info)
{
    switch (info->dwFileType) {
    case 1: FileType = ftApplication; break;
    case 2: FileType = ftDLL; break;
    case 3: FileType = ftDriver; break;
    case 4: FileType = ftFont; break;
    case 5: FileType = ftVirtualDevice; break;
    case 7: FileType = ftStaticLibrary; break;
    default: FileType = ftUnknown; break;
    }
    // Driver subtypes 0..11 map one up; the versioned printer (12) has no member.
    if (FileType == ftDriver && info->dwFileSubtype <= 11)
        DriverSubtype = TKRUDriverSubtype(info->dwFileSubtype + 1);
    // Font subtypes convert without a shift, so the enumerators must keep the values 1 to 3. Other
    // values leave the fsNone that GetInfo set before the call.
    if (FileType == ftFont && info->dwFileSubtype >= 1 && info->dwFileSubtype <= 3)
        FontSubtype = TKRUFontSubtype(info->dwFileSubtype);
}

void TKRUFileVersionInfo::GetLanguageKeyValues(const void* block, unsigned translationCount,
                                               const TKRUWStringQ& extraKeys)
{
    for (unsigned i = 0; i < translationCount; ++i) {
        const TKRULangCodePage translation(Translations[i]);
        TKRUVersionKeyValues keys;
        // Indexing creates each entry with an empty value, and GetVersionKeys fills only entries
        // that exist. A key the file lacks therefore reads as empty, and an extra key that repeats
        // a default one adds nothing.
        for (const rtl::WideString& key : cDefaultVersionKeys)
            keys[key];
        for (const rtl::WideString& key : extraKeys)
            keys[key];
        // The block names its string tables by eight hex digits, language first: language 0x0409
        // with code page 0x04B0 gives \StringFileInfo\040904B0\.
        const rtl::WideString path = rtl::WideString(u"\\StringFileInfo\\") +
                                     rtl::WideString(rtl::IntToHex(translation.Language, 4)) +
                                     rtl::WideString(rtl::IntToHex(translation.CodePage, 4)) + u"\\";
        GetVersionKeys(block, path, &keys);
        char16_t name[256];
        const DWORD length = VerLanguageNameW(translation.Key(), name, 256);
        // A translation listed twice overwrites its earlier entry.
        LanguageData[translation.Key()] = TKRULangVersionData(rtl::WideString(name, int(length)), keys);
    }
}

void TKRUFileVersionInfo::GetVersionKeys(const void* block, const rtl::WideString& path,
                                         TKRUVersionKeyValues* keys) const
{
    for (auto& [key, value] : *keys) {
        void* text = nullptr;
        UINT length = 0;
        if (VerQueryValueW(block, (path + key).c_str(), &text, &length) && length > 0) {
            // For strings the length counts characters including the closing NUL: "1.2.3" reports
            // 6, and 5 characters or 10 bytes are copied. The zero check above keeps length - 1
            // from wrapping around.
            std::u16string copy(length - 1, u'\0');
            std::memcpy(copy.data(), text, (length - 1) * sizeof(char16_t));
            value = rtl::WideString(std::move(copy));
        }
    }
}

// Tries three choices in turn: the user's exact language, then one whose low byte, the primary
// language, agrees, then the first entry. For a user language of 0x0C07 and a file with 0x0407 and
// 0x0409, the second pass picks 0x0407 because both end in 07. BestLocale == 0 means nothing
// chosen yet, so the first hit in a pass stays.
void TKRUFileVersionInfo::GetBestLocale()
{
    const LANGID user = GetUserDefaultLangID();
    const auto language = [](unsigned long key) { return LANGID(key & 0xFFFF); };
    for (const auto& [key, data] : LanguageData)
        if (BestLocale == 0 && language(key) == user)
            BestLocale = key;
    for (const auto& [key, data] : LanguageData)
        if (BestLocale == 0 && (language(key) & 0xFF) == (user & 0xFF))
            BestLocale = key;
    if (BestLocale == 0 && !LanguageData.empty())
        BestLocale = LanguageData.begin()->first;
    CurrentLocale = BestLocale;
}

rtl::WideString TKRUFileVersionInfo::GetKeyValue(const rtl::WideString& key) { return DoGetKeyValue(key, false); }

rtl::WideString TKRUFileVersionInfo::GetDefaultKeyValue(int index)
{
    // Checked while the index is still signed; as a size_t a negative one would turn into a huge
    // number.
    if (index < 0 || index >= int(cDefaultVersionKeys.size()))
        throw rtl::EListError(rtl::UnicodeString(u"List index out of bounds (") + rtl::IntToStr(index) + u")");
    return DoGetKeyValue(cDefaultVersionKeys[size_t(index)], true);
}

// Without data for the current locale, a default key reads as empty while a key asked for by name
// raises. Once the locale is there, an unknown key gives an empty string either way.
rtl::WideString TKRUFileVersionInfo::DoGetKeyValue(const rtl::WideString& key, bool defaultKey)
{
    const auto translation = LanguageData.find(CurrentLocale);
    if (translation == LanguageData.end()) {
        if (defaultKey)
            return rtl::WideString();
        throw EKRUException(rtl::LoadResString(E_VersionInfoNotExistForLocale));
    }
    const auto value = translation->second.KeyValues.find(key);
    return value == translation->second.KeyValues.end() ? rtl::WideString() : value->second;
}

rtl::WideString TKRUFileVersionInfo::GetLanguageName()
{
    const auto translation = LanguageData.find(CurrentLocale);
    return translation == LanguageData.end() ? rtl::WideString() : translation->second.LanguageName;
}

void TKRUFileVersionInfo::SetLocale(TKRULangCodePage locale) { SetLocale(locale.Key()); }

void TKRUFileVersionInfo::SetLocale(unsigned long key)
{
    // Only a translation read from the file is accepted, so the getters find an entry for it
    // afterwards. On the exception CurrentLocale keeps its former value.
    if (!LanguageData.count(key))
        throw EKRUException(rtl::LoadResString(E_LocaleInfoNoAvailable));
    CurrentLocale = key;
}

} // namespace Nkruaf
