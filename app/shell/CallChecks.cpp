/*
 * Sets and clears the Check field over the call list and compares the checked rows with a
 * selection. The work goes through separate cursors of TCallTable: the shadow cursor for walking
 * and looking up rows, the checked view for rows already marked.
 */
#include "shell/CallChecks.h"

#include <algorithm>

using namespace memtable;

namespace {

// Edit and Post can throw and leave the cursor in edit state, so callers catch the exception and
// call Cancel.
void setCheck(TkbmMemTable& cursor, TField* check, bool value)
{
    cursor.Edit();
    check->SetAsBoolean(value);
    cursor.Post();
}

} // namespace

void CheckAllCalls(TCallTable& calls)
{
    const TBookmark current = calls.MTblCall.GetBookmark();
    // The checked view would otherwise follow every single post.
    calls.MTblCallChecked.SetFiltered(false);
    TkbmMemTable& shadow = calls.MTblCallShadow;
    TField* check = shadow.FieldByName(u"Check");
    for (shadow.First(); !shadow.Eof(); shadow.Next()) {
        try {
            setCheck(shadow, check, true);
        } catch (const rtl::Exception&) {
            shadow.Cancel();
        }
    }
    // A bookmark that can no longer be reached is ignored, so the checked view's filter is still
    // switched on again below.
    try {
        calls.MTblCall.GotoBookmark(current);
    } catch (const rtl::Exception&) {
    }
    calls.MTblCallChecked.SetFiltered(true);
}

void UncheckAllCalls(TCallTable& calls)
{
    // The destructor enables the controls again on every way out, including the rethrow below.
    struct Suspend {
        TkbmMemTable& table;
        explicit Suspend(TkbmMemTable& t) : table(t) { table.DisableControls(); }
        ~Suspend() { table.EnableControls(); }
    } suspend(calls.MTblCall);
    TkbmMemTable& checked = calls.MTblCallChecked;
    TField* check = checked.FieldByName(u"Check");
    // Each unchecked row leaves the view, so the next checked one comes up; a
    // failed post ends the walk with its error instead of retrying forever.
    for (checked.First(); !checked.Eof();) {
        try {
            setCheck(checked, check, false);
        } catch (const rtl::Exception&) {
            checked.Cancel();
            throw;
        }
    }
}

// Compares sorted keys, so order does not matter: B, A matches A, B. Two empty sets match. The
// checked and shadow cursors are left where the walk ended.
bool CheckedMatchesSelected(TCallTable& calls, const std::vector<TBookmark>& selected)
{
    std::vector<UnicodeString> checkedKeys;
    TkbmMemTable& checked = calls.MTblCallChecked;
    for (checked.First(); !checked.Eof(); checked.Next())
        checkedKeys.push_back(checked.FieldByName(u"Key")->AsString());

    std::vector<UnicodeString> selectedKeys;
    TkbmMemTable& shadow = calls.MTblCallShadow;
    for (const TBookmark& bookmark : selected) {
        shadow.GotoBookmark(bookmark);
        selectedKeys.push_back(shadow.FieldByName(u"Key")->AsString());
    }
    std::sort(checkedKeys.begin(), checkedKeys.end());
    std::sort(selectedKeys.begin(), selectedKeys.end());
    return checkedKeys == selectedKeys;
}
