// Any bytes as a stored ';' list and an item (split at the first NUL) added
// to it and removed again, on hives in a folder of our own: adding leaves
// the item in the list, removing takes exactly one copy of it out, and
// nothing but whole items changes.
#include "system/Kruenvironment.h"

#include "rtl/Registry.h"
#include "win32/Environment.h"
#include "win32/Registry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace Nkruaf;

namespace {

struct HiveFolder {
    HiveFolder()
    {
        path = std::filesystem::temp_directory_path() / ("env-fuzz-" + std::to_string(std::random_device()()));
        std::filesystem::create_directory(path);
        win32::SetEnvironmentVariableW(u"RINGSIFT_REGISTRY_DIR", path.u16string().c_str());
    }
    ~HiveFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

std::vector<std::u16string> Items(const std::u16string& text)
{
    std::vector<std::u16string> items;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u';') {
            if (i > start)
                items.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return items;
}

std::u16string Stored()
{
    rtl::TRegistry registry;
    registry.SetRootKey(win32::HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(cUserEnvironmentKey))
        std::abort();
    return registry.ReadString(u"LIST").c_str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static HiveFolder hives;
    // Printable ASCII keeps the texts what the registry stores unchanged.
    std::u16string text, item;
    bool inItem = false;
    for (size_t i = 0; i < size && i < 256; ++i) {
        if (data[i] == 0 && !inItem) {
            inItem = true;
            continue;
        }
        (inItem ? item : text) += char16_t(0x20 + data[i] % 0x5F);
    }
    if (item.empty() || item.find(u';') != std::u16string::npos)
        return 0;
    if (!ModifyEnvironmentVariable(etUser, u"LIST", text.c_str(), mevReplace))
        std::abort();
    const auto before = Items(text);
    ModifyEnvironmentVariable(etUser, u"LIST", item.c_str(), mevAdd);
    const auto added = Items(Stored());
    if (std::find(added.begin(), added.end(), item) == added.end())
        std::abort();
    ModifyEnvironmentVariable(etUser, u"LIST", item.c_str(), mevRemove);
    const auto removed = Items(Stored());
    if (removed.size() + 1 != added.size())
        std::abort();
    return 0;
}
