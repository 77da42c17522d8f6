// Feeds arbitrary bytes to the XML INI file as its file: it either raises
// or loads; then every section found is listed and entered, level by
// level, and the file is imported into a small nested configuration.
// Nothing may crash or hang. A file that fails to load, and a file that
// was only read, must stay byte for byte; a path that cannot be entered
// must leave the current path as it was. A file that loaded, saved again
// with a value and a key made of the input's first bytes (control
// characters and all), always loads again.
#include "config/kruManagedConfig.h"
#include "config/kruXMLConfig.h"
#include "com/ComBase.h"
#include "rtl/StringList.h"
#include "testsupport/TempFolder.h"
#include "xml/kruXMLIniFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace Nkruaf;
using rtl::UnicodeString;

// Enough to reach every level of the small files the fuzzer makes without
// letting a wide file turn one run into minutes.
constexpr int MaxSections = 200;

std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void walk(TKRUXMLIniFile& ini)
{
    std::deque<UnicodeString> paths{u"\\"};
    for (int visited = 0; !paths.empty() && visited < MaxSections; ++visited) {
        const UnicodeString path = paths.front();
        paths.pop_front();
        const UnicodeString before = ini.GetCurrentPath();
        try {
            ini.SetCurrentPath(path);
        } catch (const rtl::Exception&) {
            if (ini.GetCurrentPath() != before)
                std::abort();
            continue;
        }
        rtl::TStringList names;
        try {
            ini.ReadSections(&names);
        } catch (const rtl::Exception&) {
            // A nameless section stops the listing; what came before stays.
        }
        for (int i = 0; i < names.Count(); ++i) {
            const UnicodeString name = names.Strings(i);
            rtl::TStringList lines;
            ini.ReadSection(name, &lines);
            ini.ReadSectionValues(name, &lines);
            paths.push_back((path == u"\\" ? path : path + u"\\") + name);
        }
    }
}

// Each byte as one character, so that any control character can appear.
UnicodeString charactersOf(const std::string& bytes, std::size_t count)
{
    std::u16string text;
    for (std::size_t i = 0; i < std::min(count, bytes.size()); ++i)
        text += char16_t(static_cast<unsigned char>(bytes[i]));
    return UnicodeString(std::move(text));
}

void saveAndLoadAgain(const UnicodeString& file, const std::string& input)
{
    try {
        TKRUXMLIniFile ini(file, u"Fuzz");
        try {
            ini.WriteString(u"Fuzz", charactersOf(input.substr(input.size() / 2), 8), charactersOf(input, 32));
        } catch (const rtl::EIniFileException&) {
            // A text the file could not hold is refused.
        }
        ini.UpdateFile();
    } catch (const rtl::Exception&) {
        return;  // did not load
    }
    try {
        TKRUXMLIniFile again(file, u"");
    } catch (const rtl::Exception&) {
        std::abort();
    }
}

void defineNested(TKRUManagedConfig& config)
{
    auto a = config.AddSection(u"A", u"");
    a->DefineItem(u"n", u"n", new TKRUConfigInt(u"A", u"n", 1, u""));
    a->DefineItem(u"list", u"list", new TKRUConfigStringList(u"A", u"list", TKRUStringList(), u""));
    auto b = a->AddChildSection(u"B", u"");
    b->DefineItem(u"text", u"text", new TKRUConfigString(u"B", u"text", u"x", u""));
    b->DefineItem(u"on", u"on", new TKRUConfigBool(u"B", u"on", false, u""));
    b->DefineItem(u"rate", u"rate", new TKRUConfigDouble(u"B", u"rate", 0.5, u""));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = win32::SUCCEEDED(com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED));
    // Memory is far faster than a disk for a file written every run.
    static testsupport::TempFolder folder("xmlinifuzz",
                                          std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "");
    if (!started)
        return 0;
    const auto path = folder.path("fuzz.xml");
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << input;
    }
    const UnicodeString file(folder.Wide("fuzz.xml"));

    try {
        TKRUXMLIniFile ini(file, u"Fuzz");
        walk(ini);
    } catch (const rtl::Exception&) {
    }
    if (contents(path) != input)
        std::abort();
    saveAndLoadAgain(file, input);

    TKRUManagedConfig config;
    defineNested(config);
    try {
        TKRUConfigXMLImport(file).Import(&config, nullptr);
    } catch (const rtl::Exception&) {
    }
    return 0;
}
