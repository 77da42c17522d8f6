#include "shell/UrlOpener.h"

#include "vcl/DesktopLinks.h"
#include "win32/Spawn.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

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
        if (std::isalnum(c) || (c && std::strchr("/-._~", c)))
            url += char(c);
        else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return rtl::UnicodeString(std::string_view(url));
}

bool StartProgram(const std::vector<rtl::UnicodeString>& Arguments)
{
    return !Arguments.empty() && !Arguments[0].IsEmpty() && currentStarter()(Arguments);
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
    return !Url.IsEmpty() && StartProgram({u"xdg-open", Url});
}

void RouteDesktopLinks()
{
    vcl::RouteDesktopLinks([](const rtl::UnicodeString& Url) { OpenUrl(Url); });
}
