// clipgen FOLDER: speaks the concatenation's time-stamp clips into FOLDER.
#include "clipgen/Clips.h"

#include <cstdio>
#include <exception>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: clipgen FOLDER\n");
        // Status 2 marks wrong usage, 1 a failed run.
        return 2;
    }
    try {
        // hardware_concurrency may return 0 when the count is unknown; generateClips still starts
        // one thread then.
        clipgen::generateClips(argv[1], std::thread::hardware_concurrency());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "clipgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
