#include "shell/UrlOpener.h"

#include "vcl/DesktopLinks.h"
#include "win32/ShellExecute.h"

namespace {

TUrlOpener& currentOpener()
{
    static TUrlOpener opener = OpenUrlWithShell;
    return opener;
}

} // namespace

bool OpenUrl(const rtl::UnicodeString& Url)
{
    return currentOpener()(Url);
}

TUrlOpener SetUrlOpener(TUrlOpener Opener)
{
    TUrlOpener previous = std::move(currentOpener());
    currentOpener() = std::move(Opener);
    return previous;
}

bool OpenUrlWithShell(const rtl::UnicodeString& Url)
{
    return win32::ShellExecuteResult(
               win32::ShellExecuteW(nullptr, u"open", Url.c_str(), nullptr, nullptr, win32::SW_SHOWNORMAL)) > 32;
}

void RouteDesktopLinks()
{
    vcl::RouteDesktopLinks([](const rtl::UnicodeString& Url) { OpenUrl(Url); });
}
