/*
 * Holds typing in a line edit to a picture mask: setting a mask installs a Qt validator that puts
 * each new text to it.
 */
#include "packs/editors/wwDBEdit.h"

#include <QValidator>

namespace editors {

namespace {

class PictureValidator : public QValidator {
public:
    PictureValidator(const TPictureMask& mask, QObject* parent) : QValidator(parent), mask_(mask) {}

    State validate(QString& input, int&) const override
    {
        const rtl::UnicodeString text = vcl::FromQString(input);
        if (mask_.Matches(text))
            return Acceptable;
        // Intermediate lets unfinished input stand, such as "55" under "###"; Invalid makes the
        // line edit refuse the change.
        return mask_.IsPrefix(text) ? Intermediate : Invalid;
    }

private:
    const TPictureMask& mask_;
};

} // namespace

TwwDBEdit::TwwDBEdit(rtl::TComponent* AOwner) : TEdit(AOwner) {}

void TwwDBEdit::SetPictureMask(const rtl::UnicodeString& value)
{
    // The validator refers to the mask stored in mask_, so it must go before the reset.
    delete Line()->validator();
    Line()->setValidator(nullptr);
    mask_.reset();
    if (value.IsEmpty())
        return;
    // A malformed mask throws here, leaving the edit with neither mask nor validator.
    mask_.emplace(value);
    Line()->setValidator(new PictureValidator(*mask_, Line()));
}

bool TwwDBEdit::KeyDown(uint16_t& Key, vcl::TShiftState Shift)
{
    return Key != 0 && TEdit::KeyDown(Key, Shift);
}

bool TwwDBEdit::IsValidPictureValue(const rtl::UnicodeString& text) const
{
    return !mask_ || mask_->Matches(text);
}

RTL_PUBLISHED(TwwDBEdit, "wwdbedit")
{
    p.Property("PictureMask", &TwwDBEdit::PictureMask, &TwwDBEdit::SetPictureMask);
}

} // namespace editors
