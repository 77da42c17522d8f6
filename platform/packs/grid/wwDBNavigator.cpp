/*
 * Builds a row of tool buttons that drive a dataset through a data link. A click goes to BtnClick,
 * which moves the current record; the dataset's notifications then come back through NavLink to
 * updateButtons, which enables or disables the buttons from Bof and Eof. BtnClick itself leaves
 * the buttons alone, so a move made elsewhere, such as in a grid on the same dataset, updates them
 * the same way. Changes to a single record take a queued path that folds many notifications into
 * one update.
 */
#include "packs/grid/wwDBNavigator.h"

#include "packs/memtable/kbmMemTable.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace grid {

class TwwDBNavigator::NavLink : public memtable::TDataLink {
public:
    explicit NavLink(TwwDBNavigator& navigator) : navigator_(navigator) {}

private:
    void ActiveChanged() override { navigator_.updateButtons(); }
    void DataSetChanged() override
    {
        // A search posts row after row: the buttons follow once the messages are pumped.
        memtable::TkbmMemTable* table = DataSet();
        // A non-null ChangedRecord means one record changed, which can wait; without one the
        // change is wider and the buttons are set at once.
        if (table && !table->ChangedRecord().IsNull())
            navigator_.queueUpdate();
        else
            navigator_.updateButtons();
    }
    void DataSetScrolled() override { navigator_.updateButtons(); }
    TwwDBNavigator& navigator_;
};

TwwDBNavigator::TwwDBNavigator(rtl::TComponent* AOwner)
    : TWinControl(AOwner, new QWidget), link_(std::make_unique<NavLink>(*this))
{
    Widget()->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(Widget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Indexed by TNavigateBtn, so the order here must match the enum.
    static const char16_t* const glyphs[] = {u"|\u25C0", u"\u25C0\u25C0", u"\u25C0", u"\u25B6", u"\u25B6\u25B6", u"\u25B6|"};
    for (int b = nbFirst; b <= nbLast; ++b) {
        auto* button = new QToolButton(Widget());
        button->setText(QString::fromUtf16(glyphs[b]));
        button->setFocusPolicy(Qt::NoFocus);
        // While the button is held, Qt emits clicked again at each repeat, so BtnClick needs no
        // code for holding.
        button->setAutoRepeat(true);
        layout->addWidget(button);
        const auto which = TNavigateBtn(b);
        QObject::connect(button, &QToolButton::clicked, [this, which] { vcl::Deliver(this, [&] { BtnClick(which); }); });
        buttons_[size_t(b)] = button;
        visible_ << which;
    }
    // A held button repeats after 500 ms, then about ten times a second.
    SetRepeatInterval(500, 100);
    updateButtons();
}

TwwDBNavigator::~TwwDBNavigator()
{
    // Comes before the unlinking: updateButtons and queueUpdate return early once csDestroying is
    // set, so a notification caused by clearing the source does not touch the buttons.
    Destroying();
    link_->SetDataSource(nullptr);
}

memtable::TDataSource* TwwDBNavigator::DataSource() const { return link_->DataSource(); }
void TwwDBNavigator::SetDataSource(memtable::TDataSource* value) { link_->SetDataSource(value); }

void TwwDBNavigator::SetVisibleButtons(TNavButtonSet value)
{
    visible_ = value;
    for (int b = nbFirst; b <= nbLast; ++b)
        buttons_[size_t(b)]->setVisible(value.Contains(TNavigateBtn(b)));
}

void TwwDBNavigator::SetRepeatInterval(int initialDelay, int interval)
{
    for (QToolButton* button : buttons_) {
        button->setAutoRepeatDelay(initialDelay);
        button->setAutoRepeatInterval(interval);
    }
}

rtl::UnicodeString TwwDBNavigator::ButtonHint(TNavigateBtn button) const
{
    return vcl::FromQString(buttons_[size_t(button)]->toolTip());
}

void TwwDBNavigator::SetButtonHint(TNavigateBtn button, const rtl::UnicodeString& hint)
{
    buttons_[size_t(button)]->setToolTip(vcl::ToQString(hint));
}

bool TwwDBNavigator::ButtonEnabled(TNavigateBtn button) const { return buttons_[size_t(button)]->isEnabled(); }

void TwwDBNavigator::updateButtons()
{
    if (ComponentState().Contains(rtl::csDestroying))
        return;
    memtable::TkbmMemTable* table = link_->DataSet();
    // Without a source, or with a closed or empty dataset, both directions are disabled and
    // neither Bof nor Eof is asked.
    const bool rows = table && table->Active() && !table->IsEmpty();
    const bool back = rows && !table->Bof();
    const bool forward = rows && !table->Eof();
    for (TNavigateBtn b : {nbFirst, nbPriorPage, nbPrior})
        buttons_[size_t(b)]->setEnabled(back);
    for (TNavigateBtn b : {nbNext, nbNextPage, nbLast})
        buttons_[size_t(b)]->setEnabled(forward);
}

void TwwDBNavigator::queueUpdate()
{
    // One pending call serves any number of changes: 1,000 posts before the messages are pumped
    // give one update.
    if (updateQueued_ || ComponentState().Contains(rtl::csDestroying))
        return;
    updateQueued_ = true;
    QMetaObject::invokeMethod(
        Widget(),
        [this] {
            // Cleared before the update, so a change arriving from here on can queue another.
            updateQueued_ = false;
            updateButtons();
        },
        Qt::QueuedConnection);
}

void TwwDBNavigator::BtnClick(TNavigateBtn button)
{
    memtable::TkbmMemTable* table = link_->DataSet();
    if (!table || !table->Active())
        return;
    // A page is pageSize_ single steps, cut short at either end: with a page size of 10 and four
    // rows left, the loop ends as soon as Eof is reported.
    switch (button) {
    case nbFirst: table->First(); break;
    case nbPrior: table->Prior(); break;
    case nbNext: table->Next(); break;
    case nbLast: table->Last(); break;
    case nbPriorPage:
        for (int i = 0; i < pageSize_ && !table->Bof(); ++i)
            table->Prior();
        break;
    case nbNextPage:
        for (int i = 0; i < pageSize_ && !table->Eof(); ++i)
            table->Next();
        break;
    }
}

RTL_PUBLISHED(TwwDBNavigator, "wwDBNavigator")
{
    p.Property("DataSource", &TwwDBNavigator::DataSource, &TwwDBNavigator::SetDataSource);
    p.Property("VisibleButtons", &TwwDBNavigator::VisibleButtons, &TwwDBNavigator::SetVisibleButtons);
    // The default repeats the initial value of pageSize_; change both together.
    p.Property("PageSize", &TwwDBNavigator::PageSize, &TwwDBNavigator::SetPageSize).Default(10);
}

} // namespace grid
