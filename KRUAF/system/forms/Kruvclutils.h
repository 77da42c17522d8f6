// Message boxes that need the application object.
#pragma once

namespace rtl {
class Exception;
}

namespace Nkruaf {

// The exception's message in a warning box over the application, captioned
// with its title: OK only, set to the foreground and top-most.
void KRUShowException(const rtl::Exception& e);

} // namespace Nkruaf
