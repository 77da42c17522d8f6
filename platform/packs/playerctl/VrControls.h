// The player's controls: a media navigator, a position track bar and a
// level bar. They show and report; what playing means is the caller's.
#pragma once

#include "vcl/Controls.h"

#include <array>

class QToolButton;

namespace playerctl {

enum TVrButtonType { btPause, btPlay, btStop, btPrev, btBack, btStep, btNext, btRecord, btEject };
using TVrButtonSet = rtl::Set<TVrButtonType, btPause, btEject>;
using TVrButtonEvent = rtl::Closure<void(rtl::TObject* Sender, TVrButtonType Button)>;

// One button per type; OnButtonClick hears clicks of visible, enabled buttons.
class TVrNavigator : public vcl::TControl {
    RTL_CLASS(TVrNavigator, vcl::TControl)
public:
    explicit TVrNavigator(rtl::TComponent* AOwner);

    TVrButtonSet VisibleButtons() const { return visible_; }
    void SetVisibleButtons(TVrButtonSet value);
    TVrButtonSet EnabledButtons() const { return enabled_; }
    void SetEnabledButtons(TVrButtonSet value);

    // As the user's click: nothing unless the button is visible and enabled.
    void ButtonClick(TVrButtonType Button);

    TVrButtonEvent OnButtonClick;

private:
    void update();
    std::array<QToolButton*, btEject + 1> buttons_{};
    TVrButtonSet visible_;
    TVrButtonSet enabled_;
};

// A position between MinValue and MaxValue; OnChange when it changes. A
// left click moves it to the point clicked: OnMouseDown, OnChange,
// OnMouseUp, then OnClick, which finds the new position.
class TVrTrackBar : public vcl::TControl {
    RTL_CLASS(TVrTrackBar, vcl::TControl)
public:
    explicit TVrTrackBar(rtl::TComponent* AOwner);
    int MinValue() const;
    void SetMinValue(int value);
    int MaxValue() const;
    void SetMaxValue(int value);
    int Position() const;
    void SetPosition(int value);
    // Spacing of the tick marks.
    int Frequency() const;
    void SetFrequency(int value);

    rtl::TNotifyEvent OnChange;
};

// A bar lit up to Position, in steps of Step, out of MinValue..MaxValue.
class TVrLevelBar : public vcl::TControl {
    RTL_CLASS(TVrLevelBar, vcl::TControl)
public:
    explicit TVrLevelBar(rtl::TComponent* AOwner);
    int MinValue() const;
    void SetMinValue(int value);
    int MaxValue() const;
    void SetMaxValue(int value);
    int Position() const;
    void SetPosition(int value);
    int Step() const { return step_; }
    void SetStep(int value) { step_ = std::max(value, 1); }

private:
    int step_ = 1;
};

} // namespace playerctl

RTL_ENUM_TYPEINFO(playerctl::TVrButtonType, "VrControls", btPause, btPlay, btStop, btPrev, btBack, btStep, btNext,
                  btRecord, btEject)
RTL_SET_TYPEINFO(playerctl::TVrButtonSet, "VrControls")
RTL_METHOD_TYPEINFO(playerctl::TVrButtonEvent, "VrControls", "Sender", "Button")
