/*
 * Decides which playback devices are shown and which one an unnamed output opens. Each function
 * reads the environment hook afresh, so a change takes effect on the next call. A set hook
 * replaces both the list and the default; otherwise ALSA's names pass through the filter.
 */
#include "packs/audio/AudioDevices.h"

#include "win32/Environment.h"

namespace audio {

namespace {

bool startsWith(const rtl::UnicodeString& text, const char16_t* prefix)
{
    return text.view().starts_with(prefix);
}

rtl::UnicodeString environmentValue(const char16_t* name)
{
    std::u16string value(256, u'\0');
    win32::DWORD length = win32::GetEnvironmentVariableW(name, value.data(), win32::DWORD(value.size()));
    // When the buffer is too small the call returns the size needed, terminator included. A value
    // of 300 characters returns 301 first; after the resize the second call returns 300, which is
    // kept.
    if (length >= value.size()) {
        value.resize(length);
        length = win32::GetEnvironmentVariableW(name, value.data(), win32::DWORD(value.size()));
    }
    // Zero for an unset variable, or a value that grew between the two calls, ends as an empty
    // string.
    value.resize(length < value.size() ? length : 0);
    return rtl::UnicodeString(value);
}

} // namespace

bool IsUsualPlaybackDevice(const rtl::UnicodeString& name)
{
    return (startsWith(name, u"plughw:CARD=") && name.Pos(u",DEV=") > 0) || name == u"pulse" || name == u"pipewire";
}

rtl::UnicodeString AudioDeviceHook()
{
    return environmentValue(AudioDeviceVariable);
}

std::vector<rtl::UnicodeString> FilterPlaybackDevices(const std::vector<rtl::UnicodeString>& names, bool showAll)
{
    const rtl::UnicodeString hook = AudioDeviceHook();
    std::vector<rtl::UnicodeString> kept;
    for (const rtl::UnicodeString& name : names)
        if (showAll || IsUsualPlaybackDevice(name) || (!hook.IsEmpty() && name == hook))
            kept.push_back(name);
    return kept;
}

std::vector<rtl::UnicodeString> PlaybackDevices(bool showAll)
{
    const rtl::UnicodeString hook = AudioDeviceHook();
    if (!hook.IsEmpty())
        return {hook};
    return FilterPlaybackDevices(AllPlaybackDevices(), showAll);
}

rtl::UnicodeString DefaultPlaybackDevice()
{
    const rtl::UnicodeString hook = AudioDeviceHook();
    return hook.IsEmpty() ? rtl::UnicodeString(DefaultAudioDevice) : hook;
}

uint32_t waveOutGetNumDevs()
{
    return uint32_t(PlaybackDevices(false).size());
}

} // namespace audio
