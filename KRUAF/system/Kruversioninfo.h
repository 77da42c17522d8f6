// TKRUFileVersionInfo: the version resource of a module or file, read once.
//
// Keeps the fixed part (versions, build attributes, target system, file type,
// date) and, for every translation the resource declares, its language name
// and the values of the default keys and any extra keys. A caller picks a
// translation (the best one for the user is chosen on reading) and asks for
// values by key name or by the index of a default key.
#pragma once

#include "foundation/kruTypes.h"
#include "rtl/DateTime.h"
#include "rtl/Set.h"
#include "rtl/UString.h"
#include "win32/Modules.h"
#include "win32/VersionInfo.h"

#include <array>
#include <map>

namespace Nkruaf {

// The keys GetDefaultKeyValue indexes. "OriginalFileName" is spelled with a
// capital N; the query ignores case, and callers find the value under it.
extern const std::array<rtl::WideString, 12> cDefaultVersionKeys;

using TKRUVersionKeyValues = std::map<rtl::WideString, rtl::WideString>;

// One translation of the resource: language id in the low word, code page
// in the high word, as one DWORD of the resource's translation table.
struct TKRULangCodePage {
    win32::WORD Language = 0;
    win32::WORD CodePage = 0;

    TKRULangCodePage() = default;
    explicit TKRULangCodePage(win32::DWORD key) : Language(key & 0xFFFF), CodePage(key >> 16) {}
    TKRULangCodePage(win32::WORD language, win32::WORD codePage) : Language(language), CodePage(codePage) {}
    win32::DWORD Key() const { return win32::DWORD(CodePage) << 16 | Language; }
};

class TKRULangVersionData {
public:
    TKRULangVersionData() = default;
    TKRULangVersionData(const rtl::WideString& languageName, const TKRUVersionKeyValues& keyValues)
        : LanguageName(languageName), KeyValues(keyValues) {}
    TKRULangVersionData(const TKRULangVersionData&) = default;
    TKRULangVersionData& operator=(TKRULangVersionData other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRULangVersionData& other)
    {
        std::swap(LanguageName, other.LanguageName);
        std::swap(KeyValues, other.KeyValues);
    }

    rtl::WideString LanguageName;
    TKRUVersionKeyValues KeyValues;
};

// Translation key -> its data; ordered by code page, then language.
using TKRULanguageKeyValues = std::map<unsigned long, TKRULangVersionData>;

enum TKRUBuildAttribute { baDebug, baPreRelease, baPatched, baPrivateBuild, baInfoInferred, baSpecialBuild };
using TKRUBuildAttributes = rtl::Set<TKRUBuildAttribute, baDebug, baSpecialBuild>;

enum TKRUFileOS {
    fosUnknown,
    fosWindows16,
    fosPM16,
    fosPM32,
    fosWindows32,
    fosDOS,
    fosOS2_16,
    fosOS2_32,
    fosNT,
    fosDOSWindows16,
    fosDOSWindows32,
    fosOS2_16PM16,
    fosOS2_32PM32,
    fosNTWindows32
};
enum TKRUFileType { ftUnknown, ftApplication, ftDLL, ftDriver, ftFont, ftVirtualDevice, ftStaticLibrary };
enum TKRUDriverSubtype {
    dsNone,
    dsUnknown,
    dsPrinter,
    dsKeyboard,
    dsLanguage,
    dsDisplay,
    dsMouse,
    dsNetwork,
    dsSystem,
    dsInstallable,
    dsSound,
    dsCommunications,
    dsInputMethod
};
enum TKRUFontSubtype { fsNone, fsRaster, fsVector, fsTrueType };

class TKRUFileVersionInfo {
public:
    TKRUFileVersionInfo();
    TKRUFileVersionInfo(win32::HINSTANCE module, rtl::TStrings* extraKeys);
    TKRUFileVersionInfo(const rtl::WideString& fileName, rtl::TStrings* extraKeys);

    void SetModule(win32::HINSTANCE module, rtl::TStrings* extraKeys);
    void SetModule(const rtl::WideString& fileName, rtl::TStrings* extraKeys);
    // A module without a file name leaves the object reset.
    void SetModule(win32::HINSTANCE module, const TKRUWStringQ& extraKeys);
    void SetModule(const rtl::WideString& fileName, const TKRUWStringQ& extraKeys);
    void Reset();
    // Reads FileName's resource into the object without resetting it first;
    // a file without one (or unreadable) adds nothing.
    void GetInfo(rtl::TStrings* extraKeys);
    void GetInfo(const TKRUWStringQ& extraKeys);

    // The key's value in the current translation; raises when there is none.
    rtl::WideString GetKeyValue(const rtl::WideString& key);
    // cDefaultVersionKeys[index] (0..11); empty when there is no translation.
    rtl::WideString GetDefaultKeyValue(int index);
    rtl::WideString DoGetKeyValue(const rtl::WideString& key, bool defaultKey);
    rtl::WideString GetLanguageName();
    // Raises "Locale information not available" for a translation the
    // resource lacks, and keeps the current one.
    void SetLocale(TKRULangCodePage locale);
    void SetLocale(unsigned long key);

    // The steps of GetInfo.
    void GetBuildAttributes(const win32::VS_FIXEDFILEINFO* info);
    void GetOSType(const win32::VS_FIXEDFILEINFO* info);
    void GetFileType(const win32::VS_FIXEDFILEINFO* info);
    void GetLanguageKeyValues(const void* block, unsigned translationCount, const TKRUWStringQ& extraKeys);
    void GetVersionKeys(const void* block, const rtl::WideString& path, TKRUVersionKeyValues* keys) const;
    // An exact language match first, then one on the primary language (low
    // byte), then the first translation.
    void GetBestLocale();

    rtl::WideString FileName;
    // The translation table while GetInfo runs; null otherwise.
    const win32::DWORD* Translations = nullptr;
    TKRUBuildAttributes BuildAttributes;
    TKRUFileOS FileOS = fosUnknown;
    TKRUFileType FileType = ftUnknown;
    TKRUDriverSubtype DriverSubtype = dsNone;
    TKRUFontSubtype FontSubtype = fsNone;
    rtl::TDateTime FileDate;
    unsigned long BestLocale = 0;
    unsigned long CurrentLocale = 0;
    // Major, minor, release, build.
    std::array<win32::WORD, 4> FileVersion{};
    std::array<win32::WORD, 4> ProductVersion{};
    TKRULanguageKeyValues LanguageData;
};

} // namespace Nkruaf
