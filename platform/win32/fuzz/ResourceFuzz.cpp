// Any bytes as a module file, as its resource section and as a version
// block: every reader must refuse what lies outside the bytes, never crash
// or hang.
#include "win32/Resources.h"
#include "win32/VersionInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace win32;

namespace {

// Looks up what the program looks up: its icons, version and data.
void lookUp(const ResourceDirectory& directory)
{
    const ResourceId types[] = {ResourceId::from(RT_GROUP_ICON), ResourceId::from(RT_ICON),
                                ResourceId::from(RT_VERSION), ResourceId::from(RT_RCDATA),
                                ResourceId::from(u"CUSTOM")};
    const ResourceId names[] = {ResourceId::from(MAKEINTRESOURCEW(1)), ResourceId::from(u"MAINICON"),
                                ResourceId::from(u"#2")};
    for (const ResourceId& type : types)
        for (const ResourceId& name : names) {
            (void)directory.find(type, name);
            for (WORD language : directory.languages(type, name))
                (void)directory.find(type, name, language);
        }
}

void queryVersion(const std::vector<BYTE>& block)
{
    // VerQueryValueW trusts the block's own length word no further than the
    // block GetFileVersionInfoW handed out, which holds that many bytes.
    if (block.size() < 2 || size_t(block[0] | block[1] << 8) > block.size())
        return;
    const char16_t* paths[] = {u"\\", u"\\VarFileInfo\\Translation",
                               u"\\StringFileInfo\\040904B0\\FileVersion",
                               u"\\StringFileInfo\\040904b0\\ProductName\\deeper"};
    for (const char16_t* path : paths) {
        void* value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(block.data(), path, &value, &length)) {
            const BYTE* at = static_cast<const BYTE*>(value);
            if (at < block.data() || at + length > block.data() + block.size())
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const BYTE> bytes(data, size);
    if (auto section = ResourceSectionOf(bytes))
        lookUp(ResourceDirectory(section->bytes, section->rva));
    lookUp(ResourceDirectory(bytes, 0));
    // A copy sized exactly, so that any read past the block is caught.
    queryVersion(std::vector<BYTE>(bytes.begin(), bytes.end()));
    return 0;
}
