#include "shell/HandOverFile.h"

#include "rtl/Encoding.h"
#include "win32/AtomicFile.h"
#include "win32/CodePages.h"
#include "win32/FileApi.h"
#include "win32/RuntimeFolder.h"

#include <string>
#include <string_view>

using rtl::UnicodeString;

namespace handover {

namespace {

// A list path and a kind: anything larger is no hand-over of ours.
constexpr size_t MaxHandOverBytes = 64 * 1024;

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

std::string handOverFile()
{
    const std::string folder = win32::PrivateRuntimeFolder("ringsift");
    return folder.empty() ? std::string() : folder + "/kz.dat";
}

} // namespace

UnicodeString HandOverPath()
{
    return UnicodeString(handOverFile().c_str());
}

bool WriteHandOverFile(const std::vector<UnicodeString>& lines)
{
    const UnicodeString target = HandOverPath();
    if (target.IsEmpty())
        return false;
    // Through the file-name codec: bytes of a path that are no UTF-8 are
    // written as they are, so the path arrives as the file system spells it.
    std::string bytes(Utf8Mark);
    for (const UnicodeString& line : lines)
        bytes += win32::PathToNative(line.str()) + "\r\n";
    return win32::WriteFileAtomically(target.c_str(), bytes, true);
}

TReadResult ReadHandOverFile(rtl::TStrings& lines)
{
    lines.Clear();
    const std::string path = handOverFile();
    if (path.empty())
        return TReadResult::Refused;
    std::string read;
    switch (win32::ReadPrivateFile(path, MaxHandOverBytes, read)) {
    case win32::PrivateFileRead::Missing:
        return TReadResult::Missing;
    case win32::PrivateFileRead::Refused:
        return TReadResult::Refused;
    case win32::PrivateFileRead::Read:
        break;
    }
    if (read.starts_with(Utf8Mark)) {
        lines.SetText(UnicodeString(win32::PathFromNative(std::string_view(read).substr(Utf8Mark.size()))));
        return TReadResult::Read;
    }
    const rtl::TBytes bytes(read.begin(), read.end());
    rtl::TEncoding* encoding = nullptr;
    const int mark = rtl::TEncoding::GetBufferEncoding(bytes, encoding);
    lines.SetText(encoding->GetString(bytes, mark, int(bytes.size()) - mark));
    return TReadResult::Read;
}

bool DeleteHandOverFile()
{
    const UnicodeString path = HandOverPath();
    return !path.IsEmpty() && win32::DeleteFileW(path.c_str());
}

} // namespace handover
