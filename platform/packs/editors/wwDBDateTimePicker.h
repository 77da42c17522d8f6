// TwwDBDateTimePicker: an unbound date or time picker with a calendar
// drop-down.
//
// The value is a TDateTime kept by the control, so a display format that
// shows less (no seconds, no date) never cuts it; the user's edits change
// only the part the picker is for. DisplayFormat uses the RTL's date-time
// format letters ("mm/dd/yyyy", "hh:nn:ss AM/PM"). As with the edits,
// OnChange fires whenever the value changes, by the user or by code;
// OnCloseUp when the calendar closes after a pick; OnExit when the picker
// loses the focus.
#pragma once

#include "vcl/Controls.h"

#include "rtl/DateTime.h"

class QDateTimeEdit;

namespace editors {

using rtl::TDateTime;

enum TwwDTEdtType { wwDTEdtDate, wwDTEdtTime, wwDTEdtDateTime };

// The Qt display format for an RTL date-time format.
QString QtDateTimeFormat(const rtl::UnicodeString& format);

class TwwDBDateTimePicker : public vcl::TWinControl {
    RTL_CLASS(TwwDBDateTimePicker, vcl::TWinControl)
public:
    explicit TwwDBDateTimePicker(rtl::TComponent* AOwner);

    // Whether a picker can show the value: a finite one from 1 January 100
    // to the end of 31 December 9999.
    static bool CanShow(TDateTime value);

    TDateTime DateTime() const { return value_; }
    void SetDateTime(TDateTime value);
    // The day; setting it keeps the time of day.
    TDateTime Date() const;
    void SetDate(TDateTime value);
    // The time of day; setting it keeps the day.
    TDateTime Time() const;
    void SetTime(TDateTime value);

    TwwDTEdtType UnboundDataType() const { return dataType_; }
    void SetUnboundDataType(TwwDTEdtType value);
    // Empty: the short date format, the long time format, or both.
    rtl::UnicodeString DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const rtl::UnicodeString& value);
    // Kept as the form sets it; two-digit years follow Qt's reading.
    int Epoch() const { return epoch_; }
    void SetEpoch(int value) { epoch_ = value; }
    bool ShowButton() const;
    void SetShowButton(bool value);

    QDateTimeEdit* Edit() const;

    rtl::TNotifyEvent OnChange;
    rtl::TNotifyEvent OnCloseUp;

protected:
    virtual void Change();
    virtual void CloseUp();

private:
    void show();
    void edited();

    TDateTime value_ = 0;
    TwwDTEdtType dataType_ = wwDTEdtDate;
    rtl::UnicodeString displayFormat_;
    int epoch_ = 1990;
    bool showing_ = false; // the widget is being set from the value
};

} // namespace editors

RTL_ENUM_TYPEINFO(editors::TwwDTEdtType, "wwdbdatetimepicker", wwDTEdtDate, wwDTEdtTime, wwDTEdtDateTime)
