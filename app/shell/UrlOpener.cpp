/*
 * Sends links and program starts through two replaceable function objects, so that callers of
 * OpenUrl and StartProgram need not know which opener or starter is in place. The setters swap
 * them and hand back the old one for restoring. Failures to open travel the other way: they arrive
 * off the main thread, are queued to it, and reach the current handler with file links turned back
 * into paths.
 */
#include "shell/UrlOpener.h"

#include "shell/MainForm.h"

#include "packs/localizer/LocalizerOnFly.h"
#include "rtl/Threads.h"
#include "vcl/DesktopLinks.h"
#include "vcl/Forms.h"
#include "win32/MessageBox.h"
#include "win32/ShellExecute.h"
#include "win32/Spawn.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>

namespace {

// A static inside the function is built on first use, so the opener is ready even for a call made
// during static initialisation.
TUrlOpener& currentOpener()
{
    static TUrlOpener opener = OpenUrlWithShell;
    return opener;
}

bool spawn(const std::vector<rtl::UnicodeString>& arguments)
{
    win32::ProgramArguments native;
    for (const rtl::UnicodeString& a : arguments)
        native.emplace_back(a.c_str(), size_t(a.Length()));
    return win32::SpawnProgram(native);
}

TProgramStarter& currentStarter()
{
    static TProgramStarter starter = spawn;
    return starter;
}

} // namespace

bool OpenUrl(const rtl::UnicodeString& Url)
{
    return currentOpener()(Url);
}

rtl::UnicodeString FileUrl(const rtl::UnicodeString& Path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : Path.ToUtf8()) {
        // The test of c comes first because strchr also finds the terminating zero, which would
        // let a zero byte through unencoded.
        if (std::isalnum(c) || (c && std::strchr("/-._~", c)))
            url += char(c);
        else {
            // A space (0x20) becomes "%20" and '#' becomes "%23", so a '#' left bare in a link can
            // only start a place within the document.
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return rtl::UnicodeString(std::string_view(url));
}

bool StartProgram(const std::vector<rtl::UnicodeString>& Arguments)
{
    // The order matters: Arguments[0] may be read only once the list is known not to be empty.
    return !Arguments.empty() && !Arguments[0].IsEmpty() && currentStarter()(Arguments);
}

bool StartProgramOrTell(const std::vector<rtl::UnicodeString>& Arguments)
{
    if (StartProgram(Arguments))
        return true;
    // Before the localizer exists the message falls back to English.
    const bool french = Localizer && Localizer->Language() == localizer::lgFrench;
    const rtl::UnicodeString program = Arguments.empty() ? rtl::UnicodeString() : Arguments[0];
    vcl::Application->MessageBox((french ? u"Impossible de lancer " : u"Cannot start ") + program,
                                 vcl::Application->Title(), win32::MB_OK | win32::MB_ICONERROR);
    return false;
}

TUrlOpener SetUrlOpener(TUrlOpener Opener)
{
    TUrlOpener previous = std::move(currentOpener());
    currentOpener() = std::move(Opener);
    return previous;
}

TProgramStarter SetProgramStarter(TProgramStarter Starter)
{
    TProgramStarter previous = std::move(currentStarter());
    currentStarter() = std::move(Starter);
    return previous;
}

bool OpenUrlWithShell(const rtl::UnicodeString& Url)
{
    return !Url.IsEmpty() && win32::OpenWithDesktop(Url.str());
}

namespace {

// The path of a file: link (FileUrl's, with or without a place after '#');
// any other name as it is.
rtl::UnicodeString shownName(const rtl::UnicodeString& name)
{
    const std::string url = name.ToUtf8();
    if (url.rfind("file://", 0) != 0)
        return name;
    std::string path;
    for (size_t i = std::strlen("file://"); i < url.size() && url[i] != '#'; ++i) {
        // Decodes only a '%' followed by two hex digits, which also keeps stoi from throwing;
        // "%41" gives "A", while "%zz" stays as it is.
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(uint8_t(url[i + 1])) &&
            std::isxdigit(uint8_t(url[i + 2]))) {
            path += char(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += url[i];
        }
    }
    return rtl::UnicodeString(std::string_view(path));
}

TOpenFailedHandler& currentFailedHandler()
{
    static TOpenFailedHandler handler;
    return handler;
}

} // namespace

TOpenFailedHandler SetOpenFailedHandler(TOpenFailedHandler Handler)
{
    // The opener is waited for on a thread of its own: its failures are
    // handed to the main thread, where the handler is looked up.
    static const bool routed = [] {
        win32::SetOpenFailedHandler([](const std::u16string& name) {
            // Captures the name by value, since the queued call runs after this callback may have
            // returned.
            rtl::TThread::Queue(nullptr, [name] {
                // Looked up when the queued call runs, so a handler replaced meanwhile is not
                // called; an empty one is skipped, as calling it would throw.
                if (const TOpenFailedHandler& handler = currentFailedHandler())
                    handler(shownName(rtl::UnicodeString(name)));
            });
        });
        return true;
    }();
    (void)routed;
    return std::exchange(currentFailedHandler(), std::move(Handler));
}

void RouteDesktopLinks()
{
    // Goes through OpenUrl rather than the opener itself, so a later SetUrlOpener applies to these
    // links too.
    vcl::RouteDesktopLinks([](const rtl::UnicodeString& Url) { OpenUrl(Url); });
}
