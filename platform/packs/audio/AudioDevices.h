// The playback devices: ALSA's playback PCM hints. The usual list keeps one
// entry per card device ("plughw:CARD=...,DEV=...") and the sound servers
// ("pulse", "pipewire"); the default device, the raw and duplicate views of
// the same hardware and the other plugins are hidden unless every device is
// asked for. RINGSIFT_AUDIO_DEVICE, when set, names the one device there is
// (a test and demo hook: "null", "file:'<file>',raw").
#pragma once

#include "rtl/UString.h"

#include <cstdint>
#include <vector>

namespace audio {

constexpr const char16_t* AudioDeviceVariable = u"RINGSIFT_AUDIO_DEVICE";
// What an empty device name opens without the hook.
constexpr const char16_t* DefaultAudioDevice = u"default";

// The device RINGSIFT_AUDIO_DEVICE names; empty when unset.
rtl::UnicodeString AudioDeviceHook();
// True for a device the usual list shows.
bool IsUsualPlaybackDevice(const rtl::UnicodeString& name);
// names, less the hidden ones unless showAll; order kept. The hook's
// device is never hidden.
std::vector<rtl::UnicodeString> FilterPlaybackDevices(const std::vector<rtl::UnicodeString>& names, bool showAll);
// Every playback PCM ALSA's hints name, or the hook's one device.
std::vector<rtl::UnicodeString> AllPlaybackDevices();
std::vector<rtl::UnicodeString> PlaybackDevices(bool showAll);

// What an empty device name opens: the hook's device, else "default".
rtl::UnicodeString DefaultPlaybackDevice();

// The number of devices in the usual list (0 without a sound card).
uint32_t waveOutGetNumDevs();

} // namespace audio
