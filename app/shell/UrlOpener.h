// The one way the program hands something to the desktop or starts another
// program: links (a web page, a mail address), documents and folders open
// with the user's program for them; programs (the audio editor) start with
// an argument vector, never through a shell.
//
// Every link, document and folder the program opens goes through OpenUrl:
// once RouteDesktopLinks has run, so do the web and mail links that the
// controls hand to the desktop (the link fields). OpenUrl hands the name to
// the desktop's opener, "xdg-open"; a name it could not open comes back to
// the handler of SetOpenFailedHandler. Tests put a recorder in the place of
// the opener or the starter.
#pragma once

#include "rtl/UString.h"

#include <functional>
#include <vector>

// Returns false when the link could not be handed on.
using TUrlOpener = std::function<bool(const rtl::UnicodeString& Url)>;
// The program first, then its arguments; false when it could not start.
using TProgramStarter = std::function<bool(const std::vector<rtl::UnicodeString>& Arguments)>;

// A link, a document or a folder, opened with the user's program for it.
bool OpenUrl(const rtl::UnicodeString& Url);
// The file: link of an absolute path, its bytes percent-encoded where a
// link needs it.
rtl::UnicodeString FileUrl(const rtl::UnicodeString& Path);
// Starts the program (Arguments[0], looked up on the search path) and
// returns without waiting for it.
bool StartProgram(const std::vector<rtl::UnicodeString>& Arguments);
// As StartProgram; a program that does not start is told in an error box,
// in the language shown, the same words wherever it is started from.
bool StartProgramOrTell(const std::vector<rtl::UnicodeString>& Arguments);

// Replace the opener or the starter and return the one replaced (main
// thread only).
TUrlOpener SetUrlOpener(TUrlOpener Opener);
TProgramStarter SetProgramStarter(TProgramStarter Starter);

// The program's opener: "xdg-open" with the name as its only argument.
bool OpenUrlWithShell(const rtl::UnicodeString& Url);

// Told, on the main thread, of a name the desktop's opener took but could
// not open (no program for it), whoever handed it over (OpenUrlWithShell,
// the folder shown by Explore); a file: link comes as its path.
using TOpenFailedHandler = std::function<void(const rtl::UnicodeString& Name)>;
// Replaces the handler (empty: none) and returns the one replaced (main
// thread only).
TOpenFailedHandler SetOpenFailedHandler(TOpenFailedHandler Handler);

// Makes OpenUrl the handler of the http, https and mailto links the
// controls hand to the desktop. Needs the application object; repeat calls
// change nothing.
void RouteDesktopLinks();
