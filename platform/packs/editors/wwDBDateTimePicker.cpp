#include "packs/editors/wwDBDateTimePicker.h"

#include "rtl/FormatSettings.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace editors {

using rtl::UnicodeString;

namespace {

// TDateTime days count from 1899-12-30; the time of day is the fraction
// (of the absolute value for days before it).
QDateTime toQt(TDateTime value)
{
    const double days = std::trunc(double(value));
    std::int64_t ms = std::llround(std::fabs(double(value) - days) * 86400000.0);
    std::int64_t day = std::int64_t(days);
    if (ms >= 86400000) {
        ms -= 86400000;
        ++day;
    }
    return QDateTime(QDate(1899, 12, 30).addDays(day), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

TDateTime fromQt(const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    return rtl::EncodeDate(rtl::WORD(date.year()), rtl::WORD(date.month()), rtl::WORD(date.day())) +
           rtl::EncodeTime(rtl::WORD(time.hour()), rtl::WORD(time.minute()), rtl::WORD(time.second()),
                           rtl::WORD(time.msec()));
}

void appendLiteral(QString& out, QChar c)
{
    if (c.isLetter() || c == u'\'')
        out += c == u'\'' ? QStringLiteral("''") : QStringLiteral("'") + c + QStringLiteral("'");
    else
        out += c;
}

bool startsWithNoCase(const std::u16string& text, size_t at, std::u16string_view word)
{
    if (text.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (QChar(text[at + i]).toLower() != QChar(word[i]))
            return false;
    return true;
}

// Typing a date or time part by part, as "10/01/2026", over whatever was
// selected or at a mere cursor. Qt checks each key against the whole text:
// it drops a key typed over a text selected across sections (all of it,
// say), or at a cursor into a full section, and the part keeps its old
// value. Such a key goes to the first selected section, and the first key
// typed into a part (after a click, an arrow key, or typing in another part)
// replaces the whole part, as in the Windows picker. And Qt moves on to the
// next section by itself once one is full, then again on the separator the
// user types after it; that separator is taken as typed already. A retype
// of the whole text starts from 1 January of a leap year, so that no part
// typed first is checked against an old part about to be replaced.
class SectionTyping : public QObject {
public:
    explicit SectionTyping(QDateTimeEdit* edit) : QObject(edit)
    {
        edit->installEventFilter(this);
        // Clicks land in the text, not in the edit around it.
        if (auto* line = edit->findChild<QLineEdit*>())
            line->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusOut) {
            typedIn_ = QDateTimeEdit::NoSection;
            return false;
        }
        auto* edit = qobject_cast<QDateTimeEdit*>(watched);
        if (event->type() != QEvent::KeyPress || !edit)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isModifier(key->key()))
            return false; // the Shift before a ':' changes nothing here
        auto* line = edit->findChild<QLineEdit*>();
        const QString typed = key->text();
        const bool printable = typed.size() == 1 && typed[0].isPrint();
        const bool separator = printable && !typed[0].isLetterOrNumber();
        const QDateTimeEdit::Section previous = typedIn_;
        typedIn_ = QDateTimeEdit::NoSection;
        if (!line)
            return false;
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
            typedIn_ = lastPart_ = edit->currentSection(); // a correction within the part
            return false;
        }
        if (!printable)
            return false;
        if (separator)
            return previous != QDateTimeEdit::NoSection && edit->currentSection() != lastPart_; // moved on already
        if (spansSections(line->selectedText())) {
            const bool whole = line->selectedText() == line->text();
            line->setCursorPosition(line->selectionStart());
            const QDateTimeEdit::Section first = edit->currentSection();
            // A day typed before its month is checked against the month
            // shown: over all of the text, 31/12 must not meet February.
            if (whole && (edit->displayedSections() & QDateTimeEdit::DateSections_Mask))
                edit->setDate(QDate(2000, 1, 1));
            edit->setSelectedSection(first);
        } else if (!line->hasSelectedText() && edit->currentSection() != previous) {
            edit->setSelectedSection(edit->currentSection());
        }
        typedIn_ = lastPart_ = edit->currentSection();
        return false;
    }

private:
    static bool isModifier(int key)
    {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr ||
               key == Qt::Key_Meta;
    }
    // The sections of the formats here stand apart by separators.
    static bool spansSections(const QString& selected)
    {
        return std::any_of(selected.begin(), selected.end(), [](QChar c) { return !c.isLetterOrNumber(); });
    }

    QDateTimeEdit::Section typedIn_ = QDateTimeEdit::NoSection; // by the last key
    QDateTimeEdit::Section lastPart_ = QDateTimeEdit::NoSection;
};

} // namespace

QString QtDateTimeFormat(const UnicodeString& format)
{
    const std::u16string& f = format.str();
    QString out;
    bool afterHour = false; // 'm' right after an hour means minutes
    size_t i = 0;
    while (i < f.size()) {
        const char16_t c = f[i];
        const char16_t lower = QChar(c).toLower().unicode();
        if (startsWithNoCase(f, i, u"am/pm") || startsWithNoCase(f, i, u"a/p") || startsWithNoCase(f, i, u"ampm")) {
            out += QChar(c).isUpper() ? QStringLiteral("AP") : QStringLiteral("ap");
            i += startsWithNoCase(f, i, u"am/pm") ? 5 : startsWithNoCase(f, i, u"a/p") ? 3 : 4;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            size_t end = f.find(c, i + 1);
            if (end == std::u16string::npos)
                end = f.size();
            for (size_t k = i + 1; k < end; ++k)
                appendLiteral(out, QChar(f[k]));
            i = end + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < f.size() && QChar(f[i + run]).toLower() == QChar(lower))
            ++run;
        switch (lower) {
        case u'y': out += run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"); break;
        case u'd': out += QString(int(std::min<size_t>(run, 4)), u'd'); break;
        case u'm':
            out += afterHour ? QString(int(std::min<size_t>(run, 2)), u'm') : QString(int(std::min<size_t>(run, 4)), u'M');
            break;
        case u'n': out += QString(int(std::min<size_t>(run, 2)), u'm'); break;
        case u'h': out += QString(int(std::min<size_t>(run, 2)), u'h'); break;
        case u's': out += QString(int(std::min<size_t>(run, 2)), u's'); break;
        case u'z': out += run >= 3 ? QStringLiteral("zzz") : QStringLiteral("z"); break;
        case u'/': out += QChar(rtl::FormatSettings.DateSeparator); break;
        case u':': out += QChar(rtl::FormatSettings.TimeSeparator); break;
        default:
            for (size_t k = 0; k < run; ++k)
                appendLiteral(out, QChar(c));
            break;
        }
        if (QChar(lower).isLetter())
            afterHour = lower == u'h';
        i += run;
    }
    return out;
}

QDateTimeEdit* TwwDBDateTimePicker::Edit() const
{
    return As<QDateTimeEdit>();
}

bool TwwDBDateTimePicker::CanShow(TDateTime value)
{
    static const double first = double(rtl::EncodeDate(100, 1, 1));
    static const double end = double(rtl::EncodeDate(9999, 12, 31)) + 1;
    return std::isfinite(double(value)) && double(value) >= first && double(value) < end;
}

TwwDBDateTimePicker::TwwDBDateTimePicker(rtl::TComponent* AOwner) : TWinControl(AOwner, new QDateTimeEdit)
{
    QDateTimeEdit* edit = Edit();
    new SectionTyping(edit);
    edit->setTimeSpec(Qt::UTC); // a TDateTime knows no zone, so no day lacks an hour
    edit->setCalendarPopup(true);
    edit->setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC));
    QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, [this] { vcl::Deliver(this, [this] { edited(); }); });
    QObject::connect(edit->calendarWidget(), &QCalendarWidget::clicked, [this] {
        // The pick reaches the value first, then the calendar closes.
        QMetaObject::invokeMethod(Edit(), [this] { vcl::Deliver(this, [this] { CloseUp(); }); }, Qt::QueuedConnection);
    });
    SetDateTime(rtl::Date());
}

void TwwDBDateTimePicker::SetDateTime(TDateTime value)
{
    const bool changed = double(value) != double(value_);
    value_ = value;
    show();
    if (changed)
        Change();
}

TDateTime TwwDBDateTimePicker::Date() const { return std::trunc(double(value_)); }

void TwwDBDateTimePicker::SetDate(TDateTime value)
{
    SetDateTime(std::trunc(double(value)) + (double(value_) - std::trunc(double(value_))));
}

TDateTime TwwDBDateTimePicker::Time() const { return double(value_) - std::trunc(double(value_)); }

void TwwDBDateTimePicker::SetTime(TDateTime value)
{
    SetDateTime(std::trunc(double(value_)) + (double(value) - std::trunc(double(value))));
}

void TwwDBDateTimePicker::SetUnboundDataType(TwwDTEdtType value)
{
    dataType_ = value;
    Edit()->setCalendarPopup(value != wwDTEdtTime);
    show();
}

void TwwDBDateTimePicker::SetDisplayFormat(const UnicodeString& value)
{
    displayFormat_ = value;
    show();
}

bool TwwDBDateTimePicker::ShowButton() const { return Edit()->buttonSymbols() != QAbstractSpinBox::NoButtons; }

void TwwDBDateTimePicker::SetShowButton(bool value)
{
    Edit()->setButtonSymbols(value ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
}

void TwwDBDateTimePicker::show()
{
    UnicodeString format = displayFormat_;
    if (format.IsEmpty()) {
        const rtl::TFormatSettings& settings = rtl::FormatSettings;
        format = dataType_ == wwDTEdtDate   ? settings.ShortDateFormat
                 : dataType_ == wwDTEdtTime ? settings.LongTimeFormat
                                            : settings.ShortDateFormat + u" " + settings.LongTimeFormat;
    }
    showing_ = true;
    Edit()->setDisplayFormat(QtDateTimeFormat(format));
    // Without date sections Qt pins the widget to one day; the value's day
    // is kept here, not there.
    QDateTime shown = toQt(value_);
    if (!(Edit()->displayedSections() & QDateTimeEdit::DateSections_Mask))
        shown.setDate(Edit()->date());
    Edit()->setDateTime(shown);
    showing_ = false;
}

// The user changed the picker's part of the value.
void TwwDBDateTimePicker::edited()
{
    if (showing_)
        return;
    const TDateTime shown = fromQt(Edit()->dateTime());
    const QDateTimeEdit::Sections sections = Edit()->displayedSections();
    const bool date = dataType_ != wwDTEdtTime && (sections & QDateTimeEdit::DateSections_Mask);
    const bool time = dataType_ != wwDTEdtDate && (sections & QDateTimeEdit::TimeSections_Mask);
    const TDateTime value = std::trunc(double(date ? shown : value_)) +
                            (double(time ? shown : value_) - std::trunc(double(time ? shown : value_)));
    if (double(value) == double(value_))
        return;
    value_ = value;
    Change();
}

void TwwDBDateTimePicker::Change()
{
    if (OnChange)
        OnChange(this);
}

void TwwDBDateTimePicker::CloseUp()
{
    if (OnCloseUp)
        OnCloseUp(this);
}

RTL_PUBLISHED(TwwDBDateTimePicker, "wwdbdatetimepicker")
{
    p.Property("DateTime", &TwwDBDateTimePicker::DateTime, &TwwDBDateTimePicker::SetDateTime);
    p.Property("UnboundDataType", &TwwDBDateTimePicker::UnboundDataType, &TwwDBDateTimePicker::SetUnboundDataType)
        .Default(wwDTEdtDate);
    p.Property("DisplayFormat", &TwwDBDateTimePicker::DisplayFormat, &TwwDBDateTimePicker::SetDisplayFormat);
    p.Property("Epoch", &TwwDBDateTimePicker::Epoch, &TwwDBDateTimePicker::SetEpoch).Default(1990);
    p.Property("ShowButton", &TwwDBDateTimePicker::ShowButton, &TwwDBDateTimePicker::SetShowButton);
    p.Property("OnChange", &TwwDBDateTimePicker::OnChange, &TwwDBDateTimePicker::OnChange);
    p.Property("OnCloseUp", &TwwDBDateTimePicker::OnCloseUp, &TwwDBDateTimePicker::OnCloseUp);
}

} // namespace editors
