// Hands a link (a web page, a mail address) to the desktop, which opens
// it with the user's browser or mail program.
//
// Every link the program opens goes through OpenUrl: once
// RouteDesktopLinks has run, so do the web and mail links that the
// controls hand to the desktop (the link fields). The program's opener
// asks the shell to open the link; tests put a recorder in its place.
#pragma once

#include "rtl/UString.h"

#include <functional>

// Returns false when the link could not be handed on.
using TUrlOpener = std::function<bool(const rtl::UnicodeString& Url)>;

bool OpenUrl(const rtl::UnicodeString& Url);

// Replaces the opener and returns the one it replaced (main thread only).
TUrlOpener SetUrlOpener(TUrlOpener Opener);

// The program's opener: the shell's "open" of the link.
bool OpenUrlWithShell(const rtl::UnicodeString& Url);

// Makes OpenUrl the handler of the http, https and mailto links the
// controls hand to the desktop. Needs the application object; repeat calls
// change nothing.
void RouteDesktopLinks();
