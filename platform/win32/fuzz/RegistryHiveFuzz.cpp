// Any bytes as a registry hive's text. Nothing may crash or hang, and a
// hive that reads is written and read again to the same tree.
#include "win32/RegistryHive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace win32::registry;

namespace {

bool sameKey(const Key& a, const Key& b)
{
    if (a.name != b.name || a.values().size() != b.values().size() || a.subKeys.size() != b.subKeys.size())
        return false;
    for (size_t i = 0; i < a.values().size(); ++i) {
        const Value& x = a.values()[i];
        const Value& y = b.values()[i];
        if (x.name != y.name || x.type != y.type || x.data != y.data)
            return false;
    }
    for (auto x = a.subKeys.begin(), y = b.subKeys.begin(); x != a.subKeys.end(); ++x, ++y)
        if (x->first != y->first || !sameKey(*x->second, *y->second))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Key read;
    if (ReadHive(std::string_view(reinterpret_cast<const char*>(data), size), read))
        return 0;
    const std::string written = WriteHive(read);
    Key again;
    if (ReadHive(written, again) || !sameKey(read, again) || WriteHive(again) != written)
        std::abort();
    return 0;
}
