// TALSystemMixer: the volume of the output's sound card, as faders. A fader
// added binds to the card's first mixer element with a playback volume and
// uses its raw range; a device without a mixer (a sound server without one,
// "null", "file") gets no fader, so the fader list stays empty.
#pragma once

#include "rtl/Component.h"
#include "rtl/UString.h"

#include <functional>
#include <memory>
#include <vector>

namespace audio {

// One volume control of a mixer.
class TMixerControl {
public:
    virtual ~TMixerControl() = default;
    virtual int Min() const = 0;
    virtual int Max() const = 0;
    // The current value (of the first channel), as the system has it now.
    virtual int Value() = 0;
    // Sets every channel; clamped to Min..Max.
    virtual void SetValue(int value) = 0;
};

class TALMixerFader {
public:
    explicit TALMixerFader(std::unique_ptr<TMixerControl> control) : control_(std::move(control)) {}
    int Min() const { return control_->Min(); }
    int Max() const { return control_->Max(); }
    int Value() { return control_->Value(); }
    void SetValue(int value) { control_->SetValue(value); }

private:
    std::unique_ptr<TMixerControl> control_;
};

class TALMixerFaders {
public:
    using TControlFactory = std::function<std::unique_ptr<TMixerControl>(const rtl::UnicodeString& device)>;

    int Count() const { return int(faders_.size()); }
    TALMixerFader& operator[](int index) { return *faders_.at(size_t(index)); }
    // Adds a fader for device's volume; none when it has no volume control.
    TALMixerFader* Add();
    void Clear() { faders_.clear(); }

private:
    friend class TALSystemMixer;
    rtl::UnicodeString device_;
    TControlFactory factory_;
    std::vector<std::unique_ptr<TALMixerFader>> faders_;
};

struct TALMixerControlGroups {
    TALMixerFaders Faders;
};

class TALSystemMixer : public rtl::TComponent {
    RTL_CLASS(TALSystemMixer, rtl::TComponent)
public:
    explicit TALSystemMixer(rtl::TComponent* AOwner = nullptr);

    // The playback device (PCM name) whose card the faders control.
    const rtl::UnicodeString& Device() const { return ControlGroups.Faders.device_; }
    void SetDevice(const rtl::UnicodeString& value) { ControlGroups.Faders.device_ = value; }
    // ALSA's simple mixer unless replaced (tests).
    void SetControlFactory(TALMixerFaders::TControlFactory factory) { ControlGroups.Faders.factory_ = std::move(factory); }

    TALMixerControlGroups ControlGroups;
};

// The first playback volume of the card behind an ALSA PCM name; null when
// there is none.
std::unique_ptr<TMixerControl> OpenAlsaVolumeControl(const rtl::UnicodeString& device);
// The mixer (control) name of the card behind a PCM name: "hw:CARD=X" for
// "plughw:CARD=X,DEV=0", "default" for the default device and the sound
// servers, empty for devices without a card ("null", "file:...").
rtl::UnicodeString MixerNameOfDevice(const rtl::UnicodeString& device);

} // namespace audio
