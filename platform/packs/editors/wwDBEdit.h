// TwwDBEdit: an edit whose typing is held to a picture mask (see
// PictureMask.h). Keys that would leave the text no longer a beginning of
// what the mask takes are refused; text assigned by code is taken as it
// is, and IsValidPictureValue tells whether it fits.
#pragma once

#include "packs/editors/PictureMask.h"

#include "vcl/StdCtrls.h"

#include <optional>

namespace editors {

class TwwDBEdit : public vcl::TEdit {
    RTL_CLASS(TwwDBEdit, vcl::TEdit)
public:
    explicit TwwDBEdit(rtl::TComponent* AOwner);

    rtl::UnicodeString PictureMask() const { return mask_ ? mask_->Mask() : rtl::UnicodeString(); }
    // An empty mask takes any text.
    void SetPictureMask(const rtl::UnicodeString& value);
    bool IsValidPictureValue(const rtl::UnicodeString& text) const;

protected:
    // Keys without a virtual-key code ('*', '#') are typed, not swallowed:
    // the masks are made of them.
    bool KeyDown(uint16_t& Key, vcl::TShiftState Shift) override;

private:
    std::optional<TPictureMask> mask_;
};

} // namespace editors
