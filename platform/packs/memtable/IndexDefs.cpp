/*
 * Keeps a dataset's index definitions and reports changes through the changed_ callback, if one is
 * set.
 */
#include "packs/memtable/IndexDefs.h"

namespace memtable {

void TIndexDefs::Add(const UnicodeString& name, const UnicodeString& fields, TIndexOptions options)
{
    if (IndexOf(name) >= 0)
        throw EDatabaseError("Duplicate index name '" + name + "'");
    defs_.push_back({name, fields, options});
    if (changed_) {
        // The definition is already listed when changed_ runs; if that throws, it is taken off
        // again.
        try {
            changed_();
        } catch (...) {
            defs_.pop_back();
            throw;
        }
    }
}

void TIndexDefs::Clear()
{
    defs_.clear();
    if (changed_)
        changed_();
}

int TIndexDefs::IndexOf(const UnicodeString& name) const
{
    for (size_t i = 0; i < defs_.size(); ++i)
        if (rtl::SameText(defs_[i].Name, name))
            return int(i);
    return -1;
}

} // namespace memtable
