/*
 * Wraps three Qt widgets as player components: a row of transport buttons, a slider and a progress
 * bar. The navigator keeps one Qt button per type and two sets, visible and enabled; a setter
 * stores its set and update() pushes both to the buttons, while a click goes through vcl::Deliver
 * to ButtonClick, which tests the sets again before raising the event. The two bars hold range and
 * position in the Qt widget itself, so their getters read from it. The publishing blocks at the
 * end bind property names to these accessors and events.
 */
#include "packs/playerctl/VrControls.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QProxyStyle>
#include <QSlider>
#include <QToolButton>

namespace playerctl {

// ------------------------------------------------------------- navigator

TVrNavigator::TVrNavigator(rtl::TComponent* AOwner) : TControl(AOwner, new QWidget)
{
    SetClicksOnMouseUp(false);
    auto* layout = new QHBoxLayout(Widget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Indexed by TVrButtonType, so the order must follow the enum: btStop is 2 and takes the third
    // glyph. A new button type needs its glyph at the same place.
    static const char16_t* const glyphs[] = {u"\u2016", u"\u25B6", u"\u25A0", u"|\u25C0\u25C0", u"\u25C0\u25C0",
                                             u"\u25B6\u25B6", u"\u25B6\u25B6|", u"\u25CF", u"\u23CF"};
    for (int b = btPause; b <= btEject; ++b) {
        auto* button = new QToolButton(Widget());
        button->setText(QString::fromUtf16(glyphs[b]));
        // A click then leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
        // Copied per button, since b has moved on by the time a click arrives.
        const auto which = TVrButtonType(b);
        QObject::connect(button, &QToolButton::clicked, [this, which] { vcl::Deliver(this, [&] { ButtonClick(which); }); });
        buttons_[size_t(b)] = button;
    }
    // btRecord and btEject start hidden and disabled; to use one, add it to both sets.
    visible_ << btPause << btPlay << btStop << btPrev << btBack << btStep << btNext;
    enabled_ = visible_;
    // Must follow the loop, because update() dereferences every entry of buttons_.
    update();
}

void TVrNavigator::SetVisibleButtons(TVrButtonSet value)
{
    visible_ = value;
    update();
}

void TVrNavigator::SetEnabledButtons(TVrButtonSet value)
{
    enabled_ = value;
    update();
}

void TVrNavigator::update()
{
    for (int b = btPause; b <= btEject; ++b) {
        buttons_[size_t(b)]->setVisible(visible_.Contains(TVrButtonType(b)));
        buttons_[size_t(b)]->setEnabled(enabled_.Contains(TVrButtonType(b)));
    }
}

void TVrNavigator::ButtonClick(TVrButtonType Button)
{
    // Code can call this directly, without the Qt button that would ignore a click while disabled,
    // so both sets and the control's own Enabled() are tested here. The event is tested too, as
    // calling an unset closure would jump through a null pointer.
    if (visible_.Contains(Button) && enabled_.Contains(Button) && Enabled() && OnButtonClick)
        OnButtonClick(this, Button);
}

// ------------------------------------------------------------- track bar

namespace {

// A left click puts the bar where it was clicked, as a position bar should,
// rather than paging toward it.
class ClickToPositionStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // The answer is a mask of the mouse buttons that jump the handle to the pointer; other
        // hints keep the base style's answer.
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

TVrTrackBar::TVrTrackBar(rtl::TComponent* AOwner) : TControl(AOwner, new QSlider(Qt::Horizontal))
{
    As<QSlider>()->setRange(0, 100);
    As<QSlider>()->setTickPosition(QSlider::TicksBelow);
    auto* style = new ClickToPositionStyle;
    // QWidget::setStyle does not take ownership, so the slider is made the parent and deletes the
    // style with itself.
    style->setParent(Widget());
    As<QSlider>()->setStyle(style);
    // valueChanged fires for code as well as for the user: SetPosition raises OnChange when the
    // value differs, and setting the same value again raises nothing.
    QObject::connect(As<QSlider>(), &QSlider::valueChanged, [this] {
        vcl::Deliver(this, [this] {
            if (OnChange)
                OnChange(this);
        });
    });
}

int TVrTrackBar::MinValue() const { return As<QSlider>()->minimum(); }
void TVrTrackBar::SetMinValue(int value) { As<QSlider>()->setMinimum(value); }
int TVrTrackBar::MaxValue() const { return As<QSlider>()->maximum(); }
// Qt pulls the value into the new range, which can raise OnChange: with Position at 80, a maximum
// of 50 moves it to 50.
void TVrTrackBar::SetMaxValue(int value) { As<QSlider>()->setMaximum(value); }
int TVrTrackBar::Position() const { return As<QSlider>()->value(); }
// Bounded by the range at the time of the call, so set the range first: 150 under a maximum of 100
// becomes 100, and a later maximum of 200 does not bring it back.
void TVrTrackBar::SetPosition(int value) { As<QSlider>()->setValue(value); }
int TVrTrackBar::Frequency() const { return As<QSlider>()->tickInterval(); }
void TVrTrackBar::SetFrequency(int value) { As<QSlider>()->setTickInterval(value); }

// ------------------------------------------------------------- level bar

TVrLevelBar::TVrLevelBar(rtl::TComponent* AOwner) : TControl(AOwner, new QProgressBar)
{
    As<QProgressBar>()->setRange(0, 100);
    // A fresh QProgressBar has no progress yet and reports -1, so the start value is set
    // explicitly.
    As<QProgressBar>()->setValue(0);
    As<QProgressBar>()->setTextVisible(false);
}

int TVrLevelBar::MinValue() const { return As<QProgressBar>()->minimum(); }
void TVrLevelBar::SetMinValue(int value) { As<QProgressBar>()->setMinimum(value); }
int TVrLevelBar::MaxValue() const { return As<QProgressBar>()->maximum(); }
void TVrLevelBar::SetMaxValue(int value) { As<QProgressBar>()->setMaximum(value); }
int TVrLevelBar::Position() const { return As<QProgressBar>()->value(); }

// Lit in whole steps, within the range.
void TVrLevelBar::SetPosition(int value)
{
    // QProgressBar ignores a value outside its range, so without the clamp an overshoot would
    // leave the old level showing.
    const int clamped = std::clamp(value, MinValue(), MaxValue());
    // Steps count from MinValue and the division rounds down: range 10 to 50, Step 4, value 17
    // gives 10 + 7 / 4 * 4 = 14. SetStep keeps step_ at 1 or more, so the divisor is never zero.
    // Position() returns the rounded level, not the value passed in.
    As<QProgressBar>()->setValue(MinValue() + (clamped - MinValue()) / step_ * step_);
}

// ------------------------------------------------------------- publishing

RTL_PUBLISHED(TVrNavigator, "VrControls")
{
    p.Property("VisibleButtons", &TVrNavigator::VisibleButtons, &TVrNavigator::SetVisibleButtons);
    p.Property("EnabledButtons", &TVrNavigator::EnabledButtons, &TVrNavigator::SetEnabledButtons);
    p.Property("OnButtonClick", &TVrNavigator::OnButtonClick, &TVrNavigator::OnButtonClick);
}

RTL_PUBLISHED(TVrTrackBar, "VrControls")
{
    // The defaults here and for the level bar repeat what the constructors set; change them
    // together.
    p.Property("MinValue", &TVrTrackBar::MinValue, &TVrTrackBar::SetMinValue).Default(0);
    p.Property("MaxValue", &TVrTrackBar::MaxValue, &TVrTrackBar::SetMaxValue).Default(100);
    p.Property("Position", &TVrTrackBar::Position, &TVrTrackBar::SetPosition).Default(0);
    p.Property("Frequency", &TVrTrackBar::Frequency, &TVrTrackBar::SetFrequency);
    p.Property("OnChange", &TVrTrackBar::OnChange, &TVrTrackBar::OnChange);
}

RTL_PUBLISHED(TVrLevelBar, "VrControls")
{
    p.Property("MinValue", &TVrLevelBar::MinValue, &TVrLevelBar::SetMinValue).Default(0);
    p.Property("MaxValue", &TVrLevelBar::MaxValue, &TVrLevelBar::SetMaxValue).Default(100);
    p.Property("Position", &TVrLevelBar::Position, &TVrLevelBar::SetPosition).Default(0);
    p.Property("Step", &TVrLevelBar::Step, &TVrLevelBar::SetStep).Default(1);
}

} // namespace playerctl
