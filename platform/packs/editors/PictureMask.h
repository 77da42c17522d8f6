// Picture masks of the InfoPower edits, the subset the forms use:
//
//   #   a digit              ?   a letter            @   any character
//   ;c  the character c      [..] optional part      {a,b} one of the parts
//   *n  n times the next     *   any number of the next (none included)
//   any other character stands for itself.
//
// "###" takes three digits; "{#,;*,;#}[{#,;*,;#}]" one or two characters,
// each a digit, '*' or '#'.
#pragma once

#include "rtl/UString.h"

#include <memory>
#include <vector>

namespace editors {

class TPictureMask {
public:
    // Raises rtl::Exception on a mask with unbalanced brackets or braces.
    explicit TPictureMask(const rtl::UnicodeString& mask);
    ~TPictureMask();
    TPictureMask(TPictureMask&&) noexcept;
    TPictureMask& operator=(TPictureMask&&) noexcept;

    const rtl::UnicodeString& Mask() const { return mask_; }
    // The whole text fits the mask.
    bool Matches(const rtl::UnicodeString& text) const;
    // Typing can go on from the text to one that fits.
    bool IsPrefix(const rtl::UnicodeString& text) const;

    struct Node;

private:
    bool match(const rtl::UnicodeString& text, bool partial) const;

    rtl::UnicodeString mask_;
    std::unique_ptr<std::vector<Node>> nodes_;
};

} // namespace editors
