/*
 * Walks ALSA's null-terminated hint array and keeps the names that can play, duplicates and
 * plugins included, for others to filter.
 */
#include "packs/audio/AudioDevices.h"
#include "packs/audio/AlsaSink.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <cstring>

namespace audio {

std::vector<rtl::UnicodeString> AllPlaybackDevices()
{
    RouteAlsaErrorsToTrace();
    std::vector<rtl::UnicodeString> names;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
        return names;
    for (void** hint = hints; *hint; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* io = snd_device_name_get_hint(*hint, "IOID");
        // No IOID: both directions.
        if (name && (!io || std::strcmp(io, "Output") == 0))
            names.push_back(rtl::UnicodeString(name));
        // The hint strings are allocated for the caller, so each is freed here; free accepts null
        // for a missing one.
        std::free(name);
        std::free(io);
    }
    snd_device_name_free_hint(hints);
    return names;
}

} // namespace audio
