// Any bytes as a module file: its resources are listed level by level, then
// one is added through an update. The update must either leave the file as
// it was, or give a file that lists the added resource and every resource
// listed before with the same bytes. The file is only ever read as data,
// never loaded as code.
#include "win32/Errors.h"
#include "win32/Modules.h"
#include "win32/ResourceUpdate.h"
#include "win32/ThreadIds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace win32;

namespace {

// Type, name (upper-cased, numbers as "#n") and language.
using Key = std::tuple<std::u16string, std::u16string, WORD>;
using Listing = std::map<Key, std::string>;

std::u16string keyText(LPCWSTR id)
{
    if (IS_INTRESOURCE(id)) {
        const std::string number = "#" + std::to_string(reinterpret_cast<uintptr_t>(id));
        return std::u16string(number.begin(), number.end());
    }
    std::u16string text(id);
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
    return text;
}

BOOL language(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param)
{
    // A listed resource whose data lies outside the file is not found.
    HRSRC found = FindResourceExW(module, type, name, language);
    if (!found)
        return TRUE;
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    reinterpret_cast<Listing*>(param)->try_emplace({keyText(type), keyText(name), language},
                                                   std::string(data, SizeofResource(module, found)));
    return TRUE;
}

BOOL name(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param)
{
    EnumResourceLanguagesW(module, type, name, language, param);
    return TRUE;
}

BOOL type(HMODULE module, LPWSTR type, LONG_PTR param)
{
    EnumResourceNamesW(module, type, name, param);
    return TRUE;
}

Listing listing(const std::u16string& file)
{
    Listing found;
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        std::abort();
    EnumResourceTypesW(module, type, reinterpret_cast<LONG_PTR>(&found));
    FreeLibrary(module);
    return found;
}

std::vector<char> contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path()
        / ("ringsift-resource-fuzz-" + std::to_string(GetCurrentProcessId()) + ".dll");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const std::u16string file = path.u16string();
    const Listing before = listing(file);
    HANDLE update = BeginUpdateResourceW(file.c_str(), FALSE);
    if (!update)
        return 0;
    char added[] = "ringsift";
    if (!UpdateResourceW(update, u"Fuzz", MAKEINTRESOURCEW(7), 0x0407, added, 8))
        std::abort();
    const std::vector<char> original(data, data + size);
    if (!EndUpdateResourceW(update, FALSE)) {
        if (contents(path) != original)
            std::abort();
        return 0;
    }
    const Listing after = listing(file);
    const Key fuzzKey{u"FUZZ", u"#7", 0x0407};
    for (const auto& [key, bytes] : before) {
        const auto kept = after.find(key);
        if (key != fuzzKey && (kept == after.end() || kept->second != bytes))
            std::abort();
    }
    const auto fuzz = after.find(fuzzKey);
    if (fuzz == after.end() || fuzz->second != "ringsift")
        std::abort();
    return 0;
}
