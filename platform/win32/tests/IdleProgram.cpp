// A program on this layer for the input-idle tests: "wait" waits for
// messages (and so tells its starter it is idle), "exit" ends before that.
#include "win32/WinUser.h"

#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "wait") == 0) {
        win32::MSG msg;
        while (win32::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        }
    }
    return 4;
}
