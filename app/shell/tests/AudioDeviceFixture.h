// The output device a shell test plays to: RINGSIFT_AUDIO_DEVICE names one,
// and the window's once-per-program device count starts afresh.
#pragma once

#include "shell/MainForm.h"

#include "packs/audio/AudioOut.h"
#include "packs/audio/AudioSink.h"

#include "testsupport/ScopedEnv.h"

#include <memory>

namespace shelltest {

class ScopedAudioDevice {
public:
    // Null: no device hook (no device on a machine without a sound card).
    explicit ScopedAudioDevice(const char* device) : hook_("RINGSIFT_AUDIO_DEVICE", device) { forget(); }
    ~ScopedAudioDevice() { forget(); }

private:
    static void forget()
    {
        DeviceCountTaken = false;
        CachedDeviceCount = 0;
    }
    testsupport::ScopedEnv hook_;
};

// Makes the output of the window play into memory sinks (the last one made
// is sink) and counts the devices opened.
struct MemoryOutput {
    void Install(audio::TALDSAudioOut& out, bool manualClock = true)
    {
        out.SetSinkFactory([this, manualClock](const rtl::UnicodeString& device) {
            ++opened;
            lastDevice = device;
            auto memory = std::make_unique<audio::TMemorySink>();
            memory->SetManualClock(manualClock);
            sink = memory.get();
            return memory;
        });
    }
    audio::TMemorySink* sink = nullptr;
    int opened = 0;
    rtl::UnicodeString lastDevice;
};

} // namespace shelltest
