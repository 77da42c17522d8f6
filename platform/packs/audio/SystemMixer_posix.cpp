/*
 * Binds a volume control to the first active ALSA mixer element that has a playback volume. The
 * opening function owns the mixer handle until it finds such an element, then passes it to the
 * control, whose destructor closes it. Every failure after the open closes the handle before
 * returning null.
 */
#include "packs/audio/SystemMixer.h"
#include "packs/audio/AlsaSink.h"

#include <alsa/asoundlib.h>

#include <algorithm>

namespace audio {

namespace {

class AlsaVolumeControl : public TMixerControl {
public:
    AlsaVolumeControl(snd_mixer_t* mixer, snd_mixer_elem_t* element) : mixer_(mixer), element_(element)
    {
        // Zeros stand if ALSA cannot give the range. The upper bound is clamped to at least min_,
        // because std::clamp needs ordered limits in the calls below.
        long min = 0, max = 0;
        snd_mixer_selem_get_playback_volume_range(element_, &min, &max);
        min_ = int(std::clamp<long>(min, INT32_MIN, INT32_MAX));
        max_ = int(std::clamp<long>(max, min_, INT32_MAX));
    }
    ~AlsaVolumeControl() override { snd_mixer_close(mixer_); }

    int Min() const override { return min_; }
    int Max() const override { return max_; }
    int Value() override
    {
        // Changes made elsewhere in the system arrive as events.
        snd_mixer_handle_events(mixer_);
        long value = 0;
        snd_mixer_selem_get_playback_volume(element_, SND_MIXER_SCHN_FRONT_LEFT, &value);
        return int(std::clamp<long>(value, min_, max_));
    }
    void SetValue(int value) override
    {
        snd_mixer_selem_set_playback_volume_all(element_, std::clamp(value, min_, max_));
    }

private:
    snd_mixer_t* mixer_;
    // Belongs to mixer_, so it must not be used after the mixer is closed.
    snd_mixer_elem_t* element_;
    int min_ = 0;
    int max_ = 0;
};

} // namespace

std::unique_ptr<TMixerControl> OpenAlsaVolumeControl(const rtl::UnicodeString& device)
{
    const rtl::UnicodeString card = MixerNameOfDevice(device);
    if (card.IsEmpty())
        return nullptr;
    RouteAlsaErrorsToTrace();
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0)
        return nullptr;
    // The order matters: the elements walked below exist only once a card is attached, the simple
    // element class registered and the mixer loaded.
    if (snd_mixer_attach(mixer, card.ToUtf8().c_str()) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer) < 0) {
        snd_mixer_close(mixer);
        return nullptr;
    }
    for (snd_mixer_elem_t* element = snd_mixer_first_elem(mixer); element; element = snd_mixer_elem_next(element))
        if (snd_mixer_selem_is_active(element) && snd_mixer_selem_has_playback_volume(element))
            return std::make_unique<AlsaVolumeControl>(mixer, element);
    snd_mixer_close(mixer);
    return nullptr;
}

} // namespace audio
