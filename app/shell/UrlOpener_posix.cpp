#include "shell/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

extern char** environ;

bool OpenUrlWithXdgOpen(const rtl::UnicodeString& Url)
{
    std::string program = "xdg-open";
    std::string url = Url.ToUtf8();
    char* argv[] = {program.data(), url.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return false;
    // xdg-open ends once the handler runs; reap it without holding up the UI.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}
