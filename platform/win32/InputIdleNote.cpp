// The ELF note that marks a program built on this layer (see InputIdle.h).
#include <cstdint>

namespace {

struct LayerNote {
    uint32_t nameSize;
    uint32_t descriptionSize;
    uint32_t type;
    char name[12];
    uint32_t description;
};

[[gnu::section(".note.ringsift"), gnu::used, gnu::aligned(4)]] const LayerNote note = {9, 4, 1, "Ringsift", 1};

} // namespace
