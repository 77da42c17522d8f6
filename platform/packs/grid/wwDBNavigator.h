// TwwDBNavigator: buttons that move a dataset's current record to the first,
// previous page, previous, next, next page or last row. A button is enabled
// when its move can go somewhere; a button held down repeats its move.
#pragma once

#include "packs/memtable/DataSource.h"

#include "vcl/Controls.h"

#include <array>
#include <memory>

class QToolButton;

namespace grid {

enum TNavigateBtn { nbFirst, nbPriorPage, nbPrior, nbNext, nbNextPage, nbLast };
using TNavButtonSet = rtl::Set<TNavigateBtn, nbFirst, nbLast>;

class TwwDBNavigator : public vcl::TWinControl {
    RTL_CLASS(TwwDBNavigator, vcl::TWinControl)
public:
    explicit TwwDBNavigator(rtl::TComponent* AOwner);
    ~TwwDBNavigator() override;

    memtable::TDataSource* DataSource() const;
    void SetDataSource(memtable::TDataSource* value);

    TNavButtonSet VisibleButtons() const { return visible_; }
    void SetVisibleButtons(TNavButtonSet value);
    // Rows moved by the page buttons.
    int PageSize() const { return pageSize_; }
    void SetPageSize(int value) { pageSize_ = std::max(value, 1); }
    // Milliseconds before a held button repeats, and between repeats.
    void SetRepeatInterval(int initialDelay, int interval);

    rtl::UnicodeString ButtonHint(TNavigateBtn button) const;
    void SetButtonHint(TNavigateBtn button, const rtl::UnicodeString& hint);
    bool ButtonEnabled(TNavigateBtn button) const;

    // The button's move, as a click does.
    void BtnClick(TNavigateBtn button);

private:
    class NavLink;
    friend class NavLink;
    void updateButtons();
    void queueUpdate();

    std::unique_ptr<NavLink> link_;
    std::array<QToolButton*, nbLast + 1> buttons_{};
    TNavButtonSet visible_;
    int pageSize_ = 10;
    bool updateQueued_ = false;
};

} // namespace grid

RTL_ENUM_TYPEINFO(grid::TNavigateBtn, "wwDBNavigator", nbFirst, nbPriorPage, nbPrior, nbNext, nbNextPage, nbLast)
RTL_SET_TYPEINFO(grid::TNavButtonSet, "wwDBNavigator")
