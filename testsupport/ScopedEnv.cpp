/*
 * Sets an environment variable for one scope through the win32 calls and puts the earlier value
 * back at the end. A variable that was not set is kept as nullopt and restored by removing it, so
 * it stays distinct from an empty one.
 */
#include "testsupport/ScopedEnv.h"

#include "win32/CodePages.h"
#include "win32/Environment.h"
#include "win32/Errors.h"

#include <stdexcept>
#include <utility>

namespace testsupport {

namespace {

std::optional<std::string> GetEnv(const std::string& name)
{
    const std::u16string wideName = win32::PathFromNative(name);
    std::u16string value(64, u'\0');
    for (;;) {
        // An empty value also gives length 0; clearing the error first lets the next check tell it
        // from a missing variable.
        win32::SetLastError(win32::ERROR_SUCCESS);
        const win32::DWORD length =
            win32::GetEnvironmentVariableW(wideName.c_str(), value.data(), win32::DWORD(value.size()));
        if (length == 0 && win32::GetLastError() == win32::ERROR_ENVVAR_NOT_FOUND)
            return std::nullopt;
        // A value of 100 characters does not fit in 64: the call returns 101, the buffer grows to
        // that, and the next pass returns 100.
        if (length < value.size()) {
            value.resize(length);
            return win32::PathToNative(value);
        }
        value.resize(length); // the size needed, with the NUL
    }
}

} // namespace

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name))
{
    if (name_.empty() || name_.find('=') != std::string::npos)
        throw std::invalid_argument("not an environment variable name: " + name_);
    saved_ = GetEnv(name_);
    Set(value);
}

ScopedEnv::~ScopedEnv()
{
    Restore();
}

void ScopedEnv::Restore()
{
    Set(saved_ ? saved_->c_str() : nullptr);
}

void ScopedEnv::Set(const char* value)
{
    const std::u16string wideValue = value ? win32::PathFromNative(value) : std::u16string();
    // Fails only for a bad name, which the constructor refused.
    win32::SetEnvironmentVariableW(win32::PathFromNative(name_).c_str(), value ? wideValue.c_str() : nullptr);
}

} // namespace testsupport
