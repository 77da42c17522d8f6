/*
 * Keeps the fader list and works out which mixer belongs to a playback device. Add hands the
 * current device name to the factory, so a later change of device leaves existing faders as they
 * are.
 */
#include "packs/audio/SystemMixer.h"

namespace audio {

RTL_IMPLEMENT_CLASS(TALSystemMixer, "ALSystemMixer")

TALMixerFader* TALMixerFaders::Add()
{
    std::unique_ptr<TMixerControl> control = factory_ ? factory_(device_) : nullptr;
    if (!control)
        return nullptr;
    // Each fader has its own allocation, so the returned pointer survives growth of the list,
    // until Clear.
    faders_.push_back(std::make_unique<TALMixerFader>(std::move(control)));
    return faders_.back().get();
}

TALSystemMixer::TALSystemMixer(rtl::TComponent* AOwner) : TComponent(AOwner)
{
    SetControlFactory(OpenAlsaVolumeControl);
}

rtl::UnicodeString MixerNameOfDevice(const rtl::UnicodeString& device)
{
    const std::u16string_view name = device.view();
    // CARD= is looked for first, so the prefixes below only meet positional names: "hw:1,0"
    // becomes "hw:1".
    const size_t card = name.find(u"CARD=");
    if (card != std::u16string_view::npos) {
        std::u16string_view rest = name.substr(card + 5);
        rest = rest.substr(0, rest.find(u','));
        if (rest.empty())
            return {};
        return u"hw:CARD=" + rtl::UnicodeString(std::u16string(rest));
    }
    for (const char16_t* prefix : {u"hw:", u"plughw:"}) {
        if (name.starts_with(prefix)) {
            std::u16string_view rest = name.substr(std::char_traits<char16_t>::length(prefix));
            rest = rest.substr(0, rest.find(u','));
            return u"hw:" + rtl::UnicodeString(std::u16string(rest));
        }
    }
    if (name.empty() || name == u"default" || name == u"pulse" || name == u"pipewire")
        return u"default";
    return {};
}

} // namespace audio
