// TAlsaSink: a sound device through ALSA, 16-bit mono at the stream's rate
// through ALSA's plug layer (20 ms periods, 100 ms buffer). Underruns are
// recovered and traced; ALSA's own messages go to the debug trace.
#pragma once

#include "packs/audio/AudioSink.h"

#include <string>

namespace audio {

// ALSA's error messages go to the debug trace from the first call on.
void RouteAlsaErrorsToTrace();

class TAlsaSink : public TAudioSink {
public:
    // device: an ALSA PCM name ("default", "plughw:CARD=PCH,DEV=0", "null",
    // "file:'/tmp/out.raw',raw").
    explicit TAlsaSink(rtl::UnicodeString device);
    ~TAlsaSink() override;

    rtl::UnicodeString Name() const override { return device_; }
    void Open(uint32_t sampleRate) override;
    void Close() override;
    size_t Room() override;
    size_t Write(std::span<const int16_t> frames) override;
    size_t Delay() override;
    void WaitForRoom(int milliseconds) override;
    void Drop() override;
    void Finish() override;

private:
    // Recovers from an underrun or suspend; false when that failed too.
    bool recover(int error, const char* where);

    rtl::UnicodeString device_;
    void* pcm_ = nullptr; // snd_pcm_t
};

} // namespace audio
