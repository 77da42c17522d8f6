/*
 * Holds independent helpers and a stopwatch; only the two message-box functions share code,
 * through KRUMsgBoxType. The INI helper edits the file's lines in memory and saves them only if
 * they changed. The stopwatch picks its clock at every Start, stores a starting point and turns
 * the distance from it into milliseconds when asked.
 */
#include "system/Kruvclutils.h"

#include "foundation/Krudynuser32.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krufilesearch.h"
#include "foundation/Krufileutils.h"
#include "foundation/Krustrutils.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/IniFiles.h"
#include "rtl/Registry.h"
#include "rtl/ResString.h"
#include "rtl/Encoding.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "win32/Time.h"

#include <utility>

namespace Nkruaf {

using rtl::UnicodeString;

namespace {

// Lines of nothing but whitespace count as blank too, so they are counted and deleted like empty
// ones.
bool isBlank(const UnicodeString& line)
{
    return line.Trim().IsEmpty();
}

// Only an unindented ';' starts a comment here: an indented one is text and
// stops the upward scan.
bool isComment(const UnicodeString& line)
{
    // The blank test must come first: strings are indexed from 1, and an empty line has no first
    // character to read.
    return !isBlank(line) && line[1] == u';';
}

// A string list's text ends at its first NUL, so writing back a file that
// holds one would cut off the rest.
bool holdsNul(const UnicodeString& fileName, rtl::TEncoding* encoding)
{
    rtl::TMemoryStream file;
    file.LoadFromFile(fileName);
    const auto* data = static_cast<const unsigned char*>(file.Memory());
    const rtl::TBytes bytes(data, data + file.Size());
    // The search runs on decoded text, not on bytes: in UTF-16 a plain 'A' is stored as 41 00, so
    // a byte search would find a zero in nearly every such file.
    const rtl::TEncoding* decoder = encoding ? encoding : rtl::TEncoding::Default;
    return decoder->GetString(bytes).str().find(u'\0') != std::u16string::npos;
}

} // namespace

bool SpaceINISections(const UnicodeString& fileName, int minBlankLines, int maxBlankLines)
{
    if (!FileExists(fileName))
        return false;

    rtl::TStringList sections;
    {
        rtl::TIniFile ini(fileName);
        ini.ReadSections(&sections);
    }
    rtl::TStringList lines;
    lines.LoadFromFile(fileName);
    // Asked only after the load, which is what determines the list's encoding.
    if (holdsNul(fileName, lines.Encoding()))
        return false;
    const UnicodeString before = lines.Text();

    for (int s = 0; s < sections.Count(); ++s) {
        // Looked up afresh for each section, since the inserts and deletes made for earlier ones
        // shift the line numbers.
        int h = lines.IndexOf(u"[" + sections[s] + u"]");
        if (h < 0)
            continue;
        while (h > 0 && isComment(lines[h - 1]))
            --h;
        if (h == 0)
            continue;
        int blanks = 0;
        while (h > 0 && isBlank(lines[h - 1])) {
            --h;
            ++blanks;
        }
        // Trimming runs before filling, so if minBlankLines exceeds maxBlankLines the minimum
        // wins: with 3 and 1, five blanks shrink to one and grow back to three.
        for (; blanks > maxBlankLines; --blanks)
            lines.Delete(h);
        for (; blanks < minBlankLines; ++blanks)
            lines.Insert(h, UnicodeString());
    }
    // A file already spaced is not rewritten: each save is a synced one.
    if (lines.Text() != before)
        lines.SaveToFile(fileName);
    return true;
}

win32::UINT KRUMsgBoxType(TKRUMsgBoxIcon icon, TKRUMsgBoxButtons buttons, int defaultButton,
                          TKRUMsgBoxModalType modal, unsigned flags)
{
    static constexpr win32::UINT defaultFlags[] = {win32::MB_DEFBUTTON1, win32::MB_DEFBUTTON2,
                                                   win32::MB_DEFBUTTON3, win32::MB_DEFBUTTON4};
    win32::UINT type = flags | modal | icon | buttons;
    // The range check guards the array index: 2 picks element 1, MB_DEFBUTTON2. Without a flag the
    // system takes the first button.
    if (defaultButton >= 1 && defaultButton <= 4)
        type |= defaultFlags[defaultButton - 1];
    return type;
}

int KRUMsgBox(win32::HWND owner, const UnicodeString& caption, const UnicodeString& text, TKRUMsgBoxIcon icon,
              TKRUMsgBoxButtons buttons, int defaultButton, TKRUMsgBoxModalType modal, unsigned flags)
{
    const int result = win32::MessageBoxW(owner, text.c_str(), caption.c_str(),
                                          KRUMsgBoxType(icon, buttons, defaultButton, modal, flags));
    if (result == 0)
        throw EKRUWin32Exception();
    return result;
}

int KRUMsgBoxTimeout(win32::HWND owner, const UnicodeString& caption, const UnicodeString& text,
                     win32::DWORD timeoutMs, TKRUMsgBoxIcon icon, TKRUMsgBoxButtons buttons, int defaultButton,
                     int timeoutResult, TKRUMsgBoxModalType modal, unsigned flags)
{
    TKRUUser32 user32;
    if (!user32.MessageBoxTimeoutW)
        throw EKRUException(FormatWithArgs(rtl::LoadResString(E_FunctionNotAvailable), u"MessageBoxTimeout"));
    const int result = user32.MessageBoxTimeoutW(owner, text.c_str(), caption.c_str(),
                                                 KRUMsgBoxType(icon, buttons, defaultButton, modal, flags), 0,
                                                 timeoutMs);
    // Tested before the failure check, and returned as it is, so a caller may pass 0 as
    // timeoutResult without causing an exception.
    if (result == win32::IDTIMEOUT)
        return timeoutResult;
    if (result == 0)
        throw EKRUWin32Exception();
    return result;
}

int StringIndexOfIC(rtl::TStrings* list, const UnicodeString& s)
{
    if (!list)
        return -1;
    for (int i = 0; i < list->Count(); ++i)
        if (KRUStringCompare(list->Strings(i), s) == 0)
            return i;
    return -1;
}

bool SetServiceDescription(const UnicodeString& serviceName, const UnicodeString& description)
{
    if (serviceName.Pos(u"\\") > 0 || serviceName.Pos(u"/") > 0)
        return false;
    rtl::TRegistry registry;
    registry.SetRootKey(win32::HKEY_LOCAL_MACHINE);
    // The leading backslash makes the path start at the root key set above.
    if (!registry.OpenKey(u"\\System\\CurrentControlSet\\Services\\" + serviceName, true))
        return false;
    registry.WriteString(u"Description", description);
    registry.CloseKey();
    return true;
}

bool VariantIsNull(const rtl::Variant& v) { return rtl::Variant(v).IsNull(); }

bool VariantIsArray(const rtl::Variant& v) { return rtl::Variant(v).IsArray(); }

TKRUStopWatch::TKRUStopWatch()
{
    win32::LARGE_INTEGER frequency{};
    // On failure Frequency stays 0, which makes Start choose the tick count.
    if (win32::QueryPerformanceFrequency(&frequency))
        Frequency = frequency.QuadPart;
}

// Assignment is built on this swap, so a field left out here would not be assigned.
void TKRUStopWatch::Swap(TKRUStopWatch& other)
{
    std::swap(UsePerformanceCounter, other.UsePerformanceCounter);
    std::swap(Frequency, other.Frequency);
    std::swap(StartCount, other.StartCount);
    TickTracker.Swap(other.TickTracker);
    std::swap(Elapsed, other.Elapsed);
    std::swap(Running, other.Running);
}

void TKRUStopWatch::Start()
{
    Elapsed = 0;
    Running = true;
    win32::LARGE_INTEGER count{};
    // The choice holds until the next Start, so one measurement never mixes two clocks. Starting a
    // running watch begins again from zero.
    UsePerformanceCounter = win32::QueryPerformanceCounter(&count) && Frequency > 0;
    StartCount = count.QuadPart;
    if (!UsePerformanceCounter)
        TickTracker.Reset();
}

double TKRUStopWatch::GetElapsed() const
{
    if (!Running)
        return Elapsed;
    if (!UsePerformanceCounter)
        return TickTracker.GetElapsedTick();
    win32::LARGE_INTEGER now{};
    win32::QueryPerformanceCounter(&now);
    // Multiplying in long double avoids integer overflow and keeps fractions: 25,000 counts at
    // 10,000,000 per second give 2.5 ms.
    return double(static_cast<long double>(now.QuadPart - StartCount) * 1000 / Frequency);
}

double TKRUStopWatch::Stop()
{
    if (Running) {
        // Must be read while Running is still true; afterwards GetElapsed would return the old
        // Elapsed.
        Elapsed = GetElapsed();
        Running = false;
    }
    return Elapsed;
}

} // namespace Nkruaf
