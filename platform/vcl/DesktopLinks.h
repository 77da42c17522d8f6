// The web and mail links that controls hand to the desktop (a link field
// clicked) go to one handler instead, so the program decides how every
// link it shows is opened.
#pragma once

#include "rtl/UString.h"

#include <functional>

namespace vcl {

using TDesktopLinkHandler = std::function<void(const rtl::UnicodeString& Url)>;

// Makes handler receive the http, https and mailto links the controls open.
// Needs the application object; a later call replaces the handler.
void RouteDesktopLinks(TDesktopLinkHandler Handler);

} // namespace vcl
