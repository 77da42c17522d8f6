// The program the restart tests start.
//   restart <lingerMs> <timeoutMs> <delayMs> <file>: restarts itself as
//     "wait <timeoutMs> <delayMs> <file>", then ends after lingerMs.
//   idle: waits for messages until it is ended.
//   exit <ms>: ends after ms, never having waited for input.
//   wait <timeoutMs> <delayMs> <file>: after delayMs, WaitIfRestarted and
//     writes "ok" or the exception's message into the file.
#include "system/Krulaunchapp.h"

#include "rtl/SysUtils.h"
#include "win32/Time.h"
#include "win32/WinUser.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "restart" && argc == 6) {
        const std::string parameters = std::string("wait ") + argv[3] + " " + argv[4] + " \"" + argv[5] + "\"";
        const bool restarted = Nkruaf::RestartApplication(std::u16string(parameters.begin(), parameters.end()).c_str());
        win32::Sleep(win32::DWORD(std::stoul(argv[2])));
        return restarted ? 0 : 1;
    }
    if (mode == "idle") {
        win32::MSG msg;
        while (win32::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        }
        return 0;
    }
    if (mode == "exit" && argc == 3) {
        win32::Sleep(win32::DWORD(std::stoul(argv[2])));
        return 0;
    }
    if (mode == "wait" && argc == 5) {
        win32::Sleep(win32::DWORD(std::stoul(argv[3])));
        std::string outcome = "ok";
        try {
            Nkruaf::WaitIfRestarted(std::stoul(argv[2]));
        } catch (const rtl::Exception& e) {
            const std::u16string message = e.Message.c_str();
            outcome.assign(message.begin(), message.end());
        }
        std::ofstream(std::string(argv[4]) + ".tmp") << outcome;
        std::rename((std::string(argv[4]) + ".tmp").c_str(), argv[4]);
        return 0;
    }
    return 2;
}
