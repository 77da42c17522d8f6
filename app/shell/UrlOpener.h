// Hands a link (a web page, a mail address) to the desktop, which opens
// it with the user's browser or mail program.
//
// Every link the program opens goes through OpenUrl: once
// RouteDesktopLinks has run, so do the web and mail links that Qt's
// desktop services are asked to open (the link fields). The program's
// opener starts "xdg-open" with the link as its only argument, no shell in
// between; tests put a recorder in its place.
#pragma once

#include "rtl/UString.h"

#include <functional>

// Returns false when the link could not be handed on.
using TUrlOpener = std::function<bool(const rtl::UnicodeString& Url)>;

bool OpenUrl(const rtl::UnicodeString& Url);

// Replaces the opener and returns the one it replaced (main thread only).
TUrlOpener SetUrlOpener(TUrlOpener Opener);

// The program's opener: "xdg-open" Url.
bool OpenUrlWithXdgOpen(const rtl::UnicodeString& Url);

// Makes OpenUrl the handler of the http, https and mailto links opened
// through Qt's desktop services. Needs the QApplication; repeat calls do
// nothing.
void RouteDesktopLinks();
