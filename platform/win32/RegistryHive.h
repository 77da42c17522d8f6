// The tree of one registry hive and its text form (see Registry.h).
#pragma once

#include "win32/WinTypes.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    std::vector<Value> values_;
    // FoldName of each value's name to its place in values_, so that a hive
    // of many values loads in linear time.
    std::unordered_map<std::u16string, size_t> valueIndex_;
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
