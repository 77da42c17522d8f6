// Named index definitions of a dataset.
#pragma once

#include "packs/memtable/DB.h"

#include "rtl/Set.h"

#include <functional>
#include <vector>

namespace memtable {

enum TIndexOption {
    ixPrimary,         // unique, the table's key
    ixUnique,          // posting a second record with an equal key fails
    ixDescending,      // every field in reverse order
    ixCaseInsensitive, // text compared without regard to case
};
using TIndexOptions = rtl::Set<TIndexOption, ixPrimary, ixCaseInsensitive>;

struct TIndexDef {
    UnicodeString Name;
    UnicodeString Fields; // "Line;TimeStamp": names separated by ';', matched without case
    TIndexOptions Options;

    bool IsUnique() const { return Options.Contains(ixPrimary) || Options.Contains(ixUnique); }
};

// Changes take effect at once on an open dataset: an added definition is
// built, a cleared one dropped.
class TIndexDefs {
public:
    void Add(const UnicodeString& name, const UnicodeString& fields, TIndexOptions options = {});
    void Clear();
    int Count() const { return int(defs_.size()); }
    const TIndexDef& operator[](int index) const { return defs_.at(size_t(index)); }
    // Names match without regard to case; -1 when missing.
    int IndexOf(const UnicodeString& name) const;

private:
    friend class TkbmMemTable;
    std::vector<TIndexDef> defs_;
    std::function<void()> changed_;
};

} // namespace memtable
