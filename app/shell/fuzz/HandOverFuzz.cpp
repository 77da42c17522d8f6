// Any bytes as the hand-over file. Nothing may crash or hang, and the lines
// read, handed over again once taken in (as the running window takes each
// in), arrive as the same paths on disk.
#include "shell/HandOverFile.h"

#include "win32/CodePages.h"

#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<rtl::UnicodeString> linesOf(const rtl::TStrings& strings)
{
    std::vector<rtl::UnicodeString> lines;
    for (int i = 0; i < strings.Count(); ++i)
        lines.push_back(strings[i]);
    return lines;
}

// The lines as the file system sees them: UTF-16 the codec cannot carry
// (a lone surrogate read from a UTF-16 file) has no spelling of its own.
std::vector<std::string> nativeOf(const std::vector<rtl::UnicodeString>& lines)
{
    std::vector<std::string> native;
    for (const rtl::UnicodeString& line : lines)
        native.push_back(win32::PathToNative(line.str()));
    return native;
}

// The private runtime folder the hand-over file lives in.
struct RuntimeFolder {
    RuntimeFolder() { fs::permissions(root.path(), fs::perms::owner_all, fs::perm_options::replace); }
    testsupport::TempFolder root{"handover-fuzz"};
    testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", root.path().string()};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const RuntimeFolder folder;
    const fs::path path(handover::HandOverPath().ToUtf8());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   std::streamsize(size));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);

    rtl::TStringList read;
    if (handover::ReadHandOverFile(read) != handover::TReadResult::Read)
        return 0;
    const std::vector<rtl::UnicodeString> lines = linesOf(read);
    handover::DeleteHandOverFile();
    rtl::TStringList again;
    if (!handover::WriteHandOverFile(lines) || handover::ReadHandOverFile(again) != handover::TReadResult::Read
        || nativeOf(linesOf(again)) != nativeOf(lines))
        std::abort();
    return 0;
}
