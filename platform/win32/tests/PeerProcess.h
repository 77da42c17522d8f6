// Runs the tests' peer program (WindowPeer.cpp) as a second process.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace win32::testing {

struct PeerResult
{
    int exitCode = -1; // -1 when it could not start or did not exit
    std::string errorOutput;
    pid_t pid = 0;
};

// `environment` entries ("NAME=value") are added to this process's own,
// from which RINGSIFT_DEBUGVIEW is left out.
inline PeerResult RunPeer(std::vector<std::string> args, std::vector<std::string> environment = {})
{
    PeerResult result;
    args.insert(args.begin(), RINGSIFT_WINDOW_PEER);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("RINGSIFT_DEBUGVIEW="))
            environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    int spawned = posix_spawn(&result.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[512];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            result.errorOutput.append(buffer, static_cast<size_t>(n));
        int status = 0;
        if (::waitpid(result.pid, &status, 0) == result.pid && WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
    }
    ::close(pipeFds[0]);
    return result;
}

} // namespace win32::testing
