// TALDSAudioOut: the chain's output to a sound device. Open checks the
// device chosen in AudioOutputDevice and keeps its name; each stream then
// opens it at the stream's rate and closes it at the end.
#pragma once

#include "packs/audio/AudioSink.h"
#include "packs/audio/AudioStage.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace audio {

class TAudioOutputDevice {
public:
    using TDeviceLister = std::function<std::vector<rtl::UnicodeString>()>;

    // Empty: the system's default device (or the device hook's).
    const rtl::UnicodeString& DeviceName() const { return deviceName_; }
    void SetDeviceName(const rtl::UnicodeString& value) { deviceName_ = value; }
    // Every playback device there is, unfiltered; false when none can be listed.
    bool GetDeviceList(std::vector<rtl::UnicodeString>& names) const;
    // Where the list comes from: ALSA's hints (or the device hook) unless
    // replaced (tests).
    void SetDeviceLister(TDeviceLister lister) { lister_ = std::move(lister); }

private:
    rtl::UnicodeString deviceName_;
    TDeviceLister lister_;
};

class TALDSAudioOut : public TALAudioStage {
    RTL_CLASS(TALDSAudioOut, TALAudioStage)
public:
    using TSinkFactory = std::function<std::unique_ptr<TAudioSink>(const rtl::UnicodeString& device)>;

    explicit TALDSAudioOut(rtl::TComponent* AOwner = nullptr);
    ~TALDSAudioOut() override;

    // Disabled, the output takes every block and drops it.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }
    TAudioOutputDevice& AudioOutputDevice() { return device_; }

    // Opens the configured device to check that it plays; EAudioDeviceError
    // when it does not. Call while no stream runs.
    void Open();
    void Close();
    bool IsOpen() const { return sink_ != nullptr; }
    // The name the output opened (DefaultPlaybackDevice for an empty device name).
    const rtl::UnicodeString& OpenedDeviceName() const { return openedName_; }

    // Makes the sink for a device name; ALSA's unless replaced (tests).
    void SetSinkFactory(TSinkFactory factory) { factory_ = std::move(factory); }
    TAudioSink* Sink() const { return sink_.get(); }

    void StartStream(const TAudioStream& stream) override;
    void StopStream() override;
    void Process(std::span<int16_t> block) override;
    size_t Room() override;
    size_t Delay() override;
    void WaitForRoom(int milliseconds) override;
    void Drop() override;
    void Finish() override;

private:
    bool streaming() const { return sink_ && streaming_ && enabled_; }

    std::atomic<bool> enabled_{true};
    TAudioOutputDevice device_;
    TSinkFactory factory_;
    std::unique_ptr<TAudioSink> sink_;
    rtl::UnicodeString openedName_;
    bool streaming_ = false;
};

} // namespace audio
