/*
 * Plays a file by reading it in short blocks on a worker thread and pushing them into the
 * connected stages. The calling thread and the worker share their state under mutex_ and wake each
 * other through changed_: a caller leaves a command or a seek target there and blocks until the
 * worker has carried it out. Events travel back through the worker's queue, each tagged with the
 * generation it was made in, and are dropped on arrival if that number has moved on. The worker is
 * created by the first command and joined by the destructor.
 */
#include "packs/audio/AudioPlayer.h"

#include "packs/audio/AudioSink.h"

#include "rtl/Threads.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace audio {

RTL_IMPLEMENT_CLASS(TALDSAudioPlayer, "ALDSAudioPlayer")

namespace {

constexpr auto ProgressInterval = std::chrono::milliseconds(50);
// Nothing signals changed_ when the device runs empty, so at the end of the file the worker polls
// Delay() at this interval.
constexpr auto DrainPoll = std::chrono::milliseconds(5);
// A wait for room is not woken by changed_, so this bounds how long a command or seek can go
// unnoticed there.
constexpr int RoomWaitMilliseconds = 20;
constexpr uint32_t PeriodsPerSecond = 50; // 20 ms blocks

} // namespace

class TALDSAudioPlayer::TWorker : public rtl::TThread {
public:
    explicit TWorker(TALDSAudioPlayer& player) : TThread(true), player_(player) {}

protected:
    void Execute() override { player_.run(); }

private:
    TALDSAudioPlayer& player_;
};

TALDSAudioPlayer::TALDSAudioPlayer(rtl::TComponent* AOwner)
    : TALAudioStage(AOwner), alive_(std::make_shared<bool>(true))
{
}

TALDSAudioPlayer::~TALDSAudioPlayer()
{
    // Queued events must not reach a player that is gone: they are removed,
    // and any the worker's end lets through find it dead.
    *alive_ = false;
    OnProgress = nullptr;
    if (worker_) {
        {
            // The lock must be released again before WaitFor: the worker needs the mutex to see
            // terminate_ and to leave its loop.
            std::lock_guard lock(mutex_);
            terminate_ = true;
        }
        changed_.notify_all();
        rtl::TThread::RemoveQueuedEvents(worker_.get());
        worker_->WaitFor();
        rtl::TThread::RemoveQueuedEvents(worker_.get());
        worker_.reset();
    }
}

void TALDSAudioPlayer::post(std::function<void()> call)
{
    // The closure shares ownership of the flag, so it can still be read after the player is
    // destroyed; call, which may hold the player's pointer, is then not touched.
    rtl::TThread::Queue(worker_.get(), [alive = alive_, call = std::move(call)] {
        if (*alive)
            call();
    });
}

void TALDSAudioPlayer::postForStages(std::function<void()> call)
{
    // Generation() locks mutex_, which is not recursive, so a stage may post only from calls the
    // worker makes with the lock released, such as StartStream and Process.
    post([this, generation = Generation(), call = std::move(call)] {
        if (generation == Generation())
            call();
    });
}

void TALDSAudioPlayer::queueProgress(uint64_t generation, int64_t end, int64_t current)
{
    // The worker calls this holding mutex_, so the generation is passed in; reading it here
    // through Generation() would lock the mutex twice.
    post([this, generation, end, current] {
        if (generation == Generation() && OnProgress)
            OnProgress(this, 0, end, current);
    });
}

int64_t TALDSAudioPlayer::toTime(uint64_t frames) const
{
    const uint32_t rate = file_ ? file_->SampleRate() : 0;
    // At 8000 Hz, 4000 frames give 4000 * 10,000,000 / 8000 = 5,000,000 units, half a second.
    // Without a file the time is 0. Callers hold mutex_, which guards file_.
    return rate ? int64_t(frames * uint64_t(TimeUnitsPerSecond) / rate) : 0;
}

void TALDSAudioPlayer::runCommand(Command command)
{
    if (!worker_) {
        worker_ = std::make_unique<TWorker>(*this);
        worker_->Start();
    }
    std::unique_lock lock(mutex_);
    command_ = command;
    commandDone_ = false;
    commandError_ = nullptr;
    changed_.notify_all();
    // Waiting releases the mutex, which lets the worker take the command. An error it caught comes
    // back through commandError_ and is thrown on the caller's thread.
    changed_.wait(lock, [this] { return commandDone_; });
    if (commandError_)
        std::rethrow_exception(commandError_);
}

void TALDSAudioPlayer::SetFileName(const rtl::UnicodeString& value)
{
    // The worker uses file_ for as long as it streams, so the stream has to end before the file is
    // replaced.
    if (Enabled())
        runCommand(Command::Stop);
    {
        std::lock_guard lock(mutex_);
        fileName_ = value;
        file_.reset();
        heard_ = 0;
        seekTo_.reset();
        ++generation_;
    }
    // The file is opened without the lock. If that throws, the player keeps the new name but has
    // no file and stands at frame 0.
    std::unique_ptr<TSunAudioFile> file = value.IsEmpty() ? nullptr : std::make_unique<TSunAudioFile>(value);
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
}

bool TALDSAudioPlayer::Enabled() const
{
    std::lock_guard lock(mutex_);
    return enabled_;
}

void TALDSAudioPlayer::SetEnabled(bool value)
{
    if (value == Enabled())
        return;
    if (value) {
        {
            // Checked before the command is sent, because the worker reads the file's length as
            // soon as the stream has started.
            std::lock_guard lock(mutex_);
            if (!file_)
                throw EAudioFileError(u"No audio file to play");
        }
        runCommand(Command::Start);
    } else {
        runCommand(Command::Stop);
    }
}

bool TALDSAudioPlayer::Paused() const
{
    std::lock_guard lock(mutex_);
    return paused_;
}

void TALDSAudioPlayer::SetPaused(bool value)
{
    std::unique_lock lock(mutex_);
    if (paused_ == value)
        return;
    // Set before seekLocked waits: once the worker has handled the seek it must find paused_ true,
    // or it would go on writing blocks.
    paused_ = value;
    // What the device holds is dropped; playing goes on from what was heard.
    if (value)
        seekLocked(lock, heard_);
    else
        changed_.notify_all();
}

void TALDSAudioPlayer::seekLocked(std::unique_lock<std::mutex>& lock, uint64_t frame)
{
    heard_ = frame;
    seekTo_ = frame;
    ++generation_;
    changed_.notify_all();
    // Once this returns, the device holds nothing from before.
    changed_.wait(lock, [this] { return !seekTo_ || !enabled_; });
}

void TALDSAudioPlayer::Stop()
{
    if (Enabled())
        runCommand(Command::Stop);
    std::lock_guard lock(mutex_);
    // Rewinds even if no stream was running. SetEnabled(false) leaves heard_ alone, so enabling
    // again resumes there.
    heard_ = 0;
    seekTo_.reset();
    ++generation_;
}

int64_t TALDSAudioPlayer::CurrentTime() const
{
    std::lock_guard lock(mutex_);
    return toTime(heard_);
}

void TALDSAudioPlayer::SetCurrentTime(int64_t value)
{
    std::unique_lock lock(mutex_);
    if (!file_)
        return;
    const uint64_t frames = file_->Frames();
    const uint64_t rate = file_->SampleRate();
    // Past the end in whole seconds first, so the product cannot overflow.
    const uint64_t seconds = uint64_t(std::max<int64_t>(value, 0)) / uint64_t(TimeUnitsPerSecond);
    // For 80,000 frames at 8000 Hz, a value of 25,000,000 is 2 whole seconds, within the file's
    // 10, and gives frame 20,000. Negative values give frame 0.
    const uint64_t target = seconds > frames / rate
                                ? frames
                                : std::min(frames, uint64_t(std::max<int64_t>(value, 0)) * rate / uint64_t(TimeUnitsPerSecond));
    seekLocked(lock, target);
}

int64_t TALDSAudioPlayer::DurationTime() const
{
    std::lock_guard lock(mutex_);
    if (!file_)
        throw EAudioFileError(u"No audio file");
    return toTime(file_->Frames());
}

uint64_t TALDSAudioPlayer::Generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

// Holds mutex_ except while waiting or inside unlocked. State may change whenever the lock is
// released, so each such step returns to the top of the loop or compares generations. The order of
// the checks matters: commands come before seeks, and seeks before the pause test, so that a seek
// also completes while paused.
void TALDSAudioPlayer::run()
{
    std::unique_lock lock(mutex_);
    std::vector<int16_t> block;
    bool streaming = false;
    uint64_t position = 0; // next frame to write
    uint64_t end = 0;      // frames of the file, less what was cut off meanwhile
    bool endSent = false;
    bool finishing = false;
    auto lastProgress = std::chrono::steady_clock::time_point{};

    // Chain calls that may wait run with the lock released.
    auto unlocked = [&](auto&& call) {
        lock.unlock();
        try {
            call();
        } catch (...) {
            // Relocked on failure too, since the handlers change shared state.
            lock.lock();
            throw;
        }
        lock.lock();
    };

    for (;;) {
        if (terminate_)
            break;
        if (command_ != Command::None) {
            const Command command = command_;
            std::exception_ptr error;
            const TAudioStream stream{file_ ? file_->SampleRate() : 0,
                                      [this](std::function<void()> call) { postForStages(std::move(call)); }};
            try {
                if (command == Command::Start)
                    unlocked([&] { StartStream(stream); });
                else if (streaming)
                    unlocked([&] {
                        Drop();
                        StopStream();
                    });
            } catch (...) {
                error = std::current_exception();
                // A stream that failed half way is closed again.
                try {
                    unlocked([&] { StopStream(); });
                } catch (...) {
                }
            }
            streaming = command == Command::Start && !error;
            enabled_ = streaming;
            if (streaming) {
                // Starting goes through the seek branch on the next pass, which positions the file
                // and clears the end flags.
                seekTo_ = heard_;
                end = file_->Frames();
            }
            command_ = Command::None;
            commandError_ = error;
            commandDone_ = true;
            changed_.notify_all();
            continue;
        }
        if (!streaming) {
            changed_.wait(lock);
            continue;
        }
        if (seekTo_) {
            Drop();
            file_->Seek(*seekTo_);
            // The position the file reports counts, not the one asked for.
            position = heard_ = file_->Position();
            seekTo_.reset();
            // Read afresh, which undoes an end cut short by an earlier read or device failure.
            end = file_->Frames();
            endSent = finishing = false;
            changed_.notify_all();
            continue;
        }
        if (paused_) {
            changed_.wait(lock);
            continue;
        }

        // The delay is capped at position so the unsigned subtraction cannot wrap: 1600 written
        // with 800 still held means 800 heard.
        const uint64_t delay = std::min<uint64_t>(Delay(), position);
        heard_ = position - delay;
        // Finish is called once, then the loop polls until the delay is 0 and sends the closing
        // event once. The stream stays enabled afterwards, so a seek back plays on.
        if (position >= end) {
            if (!finishing) {
                finishing = true;
                Finish();
            }
            if (delay == 0 && !endSent) {
                endSent = true;
                heard_ = end;
                queueProgress(generation_, int64_t(end), int64_t(end));
            }
            changed_.wait_for(lock, DrainPoll);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastProgress >= ProgressInterval) {
            lastProgress = now;
            queueProgress(generation_, int64_t(end), int64_t(heard_));
        }

        const size_t room = Room();
        if (room == 0) {
            unlocked([&] { WaitForRoom(RoomWaitMilliseconds); });
            continue;
        }
        const size_t period = std::max<size_t>(1, file_->SampleRate() / PeriodsPerSecond);
        // At 8000 Hz a period is 160 frames; with room for 800 but 100 left in the file, the block
        // is 100.
        block.resize(size_t(std::min<uint64_t>({room, period, end - position})));
        const size_t got = file_->Read(block);
        if (got == 0) {
            end = position; // cut short while playing
            continue;
        }
        const uint64_t generation = generation_;
        try {
            unlocked([&] { Process(std::span(block.data(), got)); });
        } catch (...) {
            end = position; // the device failed: the file ends here
            continue;
        }
        // If a pause or seek came during Process, the block is not counted; the pending seek sets
        // position anew.
        if (generation == generation_)
            position += got;
    }
    if (streaming) {
        Drop();
        StopStream();
    }
}

} // namespace audio
