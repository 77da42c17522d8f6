#include "win32/ShellExecute.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <string_view>
#include <thread>

extern char** environ;

namespace win32 {

namespace {

HINSTANCE result(INT_PTR value)
{
    return reinterpret_cast<HINSTANCE>(value);
}

} // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT)
{
    if (!file || !*file)
        return result(INT_PTR(ERROR_FILE_NOT_FOUND));
    if ((operation && std::u16string_view(operation) != u"open") || (parameters && *parameters))
        return result(SE_ERR_NOASSOC);
    std::string program = "xdg-open";
    std::string name = PathToNative(file);
    char* argv[] = {program.data(), name.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return result(SE_ERR_NOASSOC);
    // xdg-open ends once the handler runs; reap it without holding up the caller.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return result(42);
}

} // namespace win32
