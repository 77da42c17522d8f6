// An environment variable set for one scope.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace testsupport {

// Sets (or, with a null value, removes) the variable and gives it back its
// old value, or removes it again, when the scope ends. Names and values are
// UTF-8.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const char* value);
    ScopedEnv(std::string name, const std::string& value) : ScopedEnv(std::move(name), value.c_str()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Changes the value again within the scope; null removes it.
    void Set(const char* value);
    // Gives the variable its old value now (again at the end of the scope).
    void Restore();

private:
    std::string name_;
    std::optional<std::string> saved_;
};

} // namespace testsupport
