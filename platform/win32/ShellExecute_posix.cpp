/*
 * Passes names to the desktop's opener and reports a failed exit later through a replaceable
 * handler. The handler is shared by the setter and the exit callback, so a mutex guards it.
 */
#include "win32/ShellExecute.h"

#include "win32/Errors.h"
#include "win32/Spawn.h"

#include <mutex>
#include <string_view>
#include <utility>

namespace win32 {

namespace {

HINSTANCE result(INT_PTR value)
{
    return reinterpret_cast<HINSTANCE>(value);
}

struct FailedHandler {
    std::mutex mutex;
    OpenFailedHandler handler;
};

FailedHandler& failedHandler()
{
    static FailedHandler instance;
    return instance;
}

void openFailed(const std::u16string& name)
{
    // Called from a copy with the lock released, so the handler may itself call
    // SetOpenFailedHandler without deadlock.
    OpenFailedHandler handler;
    {
        std::lock_guard lock(failedHandler().mutex);
        handler = failedHandler().handler;
    }
    if (handler)
        handler(name);
}

} // namespace

bool OpenWithDesktop(const std::u16string& name)
{
    // The callback holds its own copy of the name because the opener can outlast this call.
    return SpawnProgram({u"xdg-open", name}, [name](int exitCode) {
        if (exitCode != 0)
            openFailed(name);
    });
}

OpenFailedHandler SetOpenFailedHandler(OpenFailedHandler handler)
{
    std::lock_guard lock(failedHandler().mutex);
    return std::exchange(failedHandler().handler, std::move(handler));
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT)
{
    if (!file || !*file)
        return result(INT_PTR(ERROR_FILE_NOT_FOUND));
    if ((operation && std::u16string_view(operation) != u"open") || (parameters && *parameters))
        return result(SE_ERR_NOASSOC);
    // 42 is simply a value above 32, the range that means success.
    return result(OpenWithDesktop(file) ? 42 : INT_PTR(SE_ERR_NOASSOC));
}

} // namespace win32
