// Where an output's samples go: a sound device (TAlsaSink) or memory
// (TMemorySink, for tests and benchmarks). A sink is used by one thread at
// a time, the player's worker while a stream plays.
#pragma once

#include "rtl/SysUtils.h"
#include "rtl/UString.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace audio {

// An output that cannot be opened or fails while playing.
class EAudioDeviceError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class TAudioSink {
public:
    virtual ~TAudioSink() = default;
    // The device's name as opened.
    virtual rtl::UnicodeString Name() const = 0;
    // Opens for 16-bit mono at sampleRate; EAudioDeviceError on failure.
    virtual void Open(uint32_t sampleRate) = 0;
    virtual void Close() = 0;
    // Frames that can be written now without waiting.
    virtual size_t Room() = 0;
    // Writes up to Room() frames; returns how many it took.
    virtual size_t Write(std::span<const int16_t> frames) = 0;
    // Frames written but not yet heard.
    virtual size_t Delay() = 0;
    virtual void WaitForRoom(int milliseconds) = 0;
    // Discards the frames not yet heard.
    virtual void Drop() = 0;
    // No more frames follow: play out what is held.
    virtual void Finish() = 0;
};

// Keeps what is written. Its clock runs free (every frame is heard as it is
// written) unless set to manual, when it holds up to 100 ms and a test
// moves the clock with Play.
class TMemorySink : public TAudioSink {
public:
    explicit TMemorySink(bool keepSamples = true) : keepSamples_(keepSamples) {}

    void SetManualClock(bool manual);
    // Hears up to frames frames, waiting up to timeoutMs for each part to be
    // written; returns how many were heard.
    size_t Play(size_t frames, int timeoutMs = 2000);
    // Waits until at least frames are held or timeoutMs passed.
    bool WaitHeld(size_t frames, int timeoutMs = 2000);

    // Every frame written, in order (with keepSamples).
    std::vector<int16_t> Samples() const;
    uint64_t FramesWritten() const;
    uint64_t FramesHeard() const;
    uint32_t SampleRate() const;
    bool IsOpen() const;
    int OpenCount() const;

    rtl::UnicodeString Name() const override { return u"memory"; }
    void Open(uint32_t sampleRate) override;
    void Close() override;
    size_t Room() override;
    size_t Write(std::span<const int16_t> frames) override;
    size_t Delay() override;
    void WaitForRoom(int milliseconds) override;
    void Drop() override;
    void Finish() override {}

private:
    size_t capacity() const { return sampleRate_ / 10; }

    const bool keepSamples_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool manual_ = false;
    bool open_ = false;
    int openCount_ = 0;
    uint32_t sampleRate_ = 8000;
    size_t held_ = 0;
    uint64_t written_ = 0;
    uint64_t heard_ = 0;
    std::vector<int16_t> samples_;
};

} // namespace audio
