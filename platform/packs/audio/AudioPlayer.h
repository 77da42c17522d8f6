// TALDSAudioPlayer: plays a Sun mu-law file into the chain connected to its
// output, on a worker thread of its own. Setting FileName opens and checks
// the file; Enabled starts the output (device errors reach the caller);
// Paused, Stop and SetCurrentTime drop what the device holds, so a change is
// heard within one period.
//
// Times are 100-nanosecond units; CurrentTime counts the frames heard (the
// frames written less the device's delay). OnProgress comes on the UI
// thread at most every 50 ms, and once more with CurrentSample = EndSample
// when the device has played the last frame. Every event carries the
// player's generation, new with each file, Stop, pause and seek; an event of
// an older generation is dropped, so a late one never acts twice. So are the
// chain's own events (the meter's levels): none comes after a Stop.
#pragma once

#include "packs/audio/AudioStage.h"
#include "packs/audio/SunAudio.h"

#include "rtl/Closure.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace rtl {
class TThread;
}

namespace audio {

using TALProgressEvent =
    rtl::Closure<void(rtl::TObject* Sender, int64_t StartSample, int64_t EndSample, int64_t CurrentSample)>;

constexpr int64_t TimeUnitsPerSecond = 10'000'000;

class TALDSAudioPlayer : public TALAudioStage {
    RTL_CLASS(TALDSAudioPlayer, TALAudioStage)
public:
    explicit TALDSAudioPlayer(rtl::TComponent* AOwner = nullptr);
    ~TALDSAudioPlayer() override;

    const rtl::UnicodeString& FileName() const { return fileName_; }
    // Stops what plays and opens the file; EAudioFileError (or the stream's
    // open error) when it cannot be played. An empty name closes the file.
    void SetFileName(const rtl::UnicodeString& value);

    bool Enabled() const;
    // True starts the stream at the current time (EAudioDeviceError when the
    // output cannot play, EAudioFileError without a file); false ends it.
    void SetEnabled(bool value);
    bool Paused() const;
    void SetPaused(bool value);
    void Pause() { SetPaused(true); }
    void Resume() { SetPaused(false); }
    // Ends the stream and goes back to the start.
    void Stop();

    double PlaybackRate() const { return playbackRate_; }
    void SetPlaybackRate(double value) { playbackRate_ = value; }

    int64_t CurrentTime() const;
    // Clamped to [0, DurationTime]; the end of the file ends it.
    void SetCurrentTime(int64_t value);
    // EAudioFileError without a file.
    int64_t DurationTime() const;
    uint64_t Generation() const;

    TALProgressEvent OnProgress;

private:
    class TWorker;
    friend class TWorker;
    enum class Command { None, Start, Stop };

    void run();
    void runCommand(Command command);
    // Moves to frame and waits until the worker has dropped what the device held.
    void seekLocked(std::unique_lock<std::mutex>& lock, uint64_t frame);
    void post(std::function<void()> call);
    // The stages' calls (the meter's levels): dropped, as progress is, when
    // the play they belong to stopped, paused or sought meanwhile.
    void postForStages(std::function<void()> call);
    void queueProgress(uint64_t generation, int64_t end, int64_t current);
    int64_t toTime(uint64_t frames) const;

    rtl::UnicodeString fileName_;
    double playbackRate_ = 1;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<TWorker> worker_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<TSunAudioFile> file_;
    bool enabled_ = false;
    bool paused_ = false;
    bool terminate_ = false;
    Command command_ = Command::None;
    bool commandDone_ = false;
    std::exception_ptr commandError_;
    std::optional<uint64_t> seekTo_;
    uint64_t heard_ = 0;
    uint64_t generation_ = 0;
};

} // namespace audio
