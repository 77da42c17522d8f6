// The tree of one registry hive and its text form (see Registry.h).
#pragma once

#include "win32/WinTypes.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32::registry {

// Keys nest at most this deep below a root, as on Windows; it also bounds
// the recursion over a tree read from a file.
constexpr size_t kMaxKeyDepth = 512;

struct Value {
    std::u16string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

class Key {
public:
    std::u16string name;
    std::map<std::u16string, std::unique_ptr<Key>> subKeys; // by FoldName, so in name order

    Key* findSubKey(std::u16string_view name) const;
    // The sub-key of that name, created when missing.
    Key& subKey(std::u16string_view name);

    // In creation order.
    const std::vector<Value>& values() const { return values_; }
    const Value* findValue(std::u16string_view name) const;
    void setValue(std::u16string_view name, DWORD type, std::vector<BYTE> data);
    // False when there is no value of that name.
    bool removeValue(std::u16string_view name);
    void clearValues();

private:
    struct Slot {
        uint32_t place = 0; // in values_, plus one; 0 for a free slot
        uint32_t hash = 0;  // of the folded name
    };

    // The place in slots_ of the value of that name, or of the free slot where it goes.
    size_t slotOf(std::u16string_view name, uint32_t hash) const;
    void index(size_t place, uint32_t hash);
    void reindex();

    std::vector<Value> values_;
    // Values by folded name, open-addressed and at most half full, so that a
    // hive of many values loads in linear time.
    std::vector<Slot> slots_;
};

// The name that two names equal without regard to case share (simple
// upper-casing of the Latin, Greek and Cyrillic letters, as the registry
// compares them).
std::u16string FoldName(std::u16string_view name);

// The hive's text, first line included.
std::string WriteHive(const Key& root);

struct HiveError {
    size_t line;
    std::string reason;
};

// Parses a hive's text into `root` (which should be empty). An empty text is
// an empty hive. On error `root` holds what was read before it.
std::optional<HiveError> ReadHive(std::string_view text, Key& root);

} // namespace win32::registry
