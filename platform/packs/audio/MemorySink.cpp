/*
 * Stands in for a sound device by counting frames in memory. Under the manual clock, written
 * frames are held until Play hears them or Drop discards them; under the free clock they count as
 * heard at once. One mutex guards all the state, and changes to what is held signal changed_, so a
 * test thread and a writing thread can wait for each other.
 */
#include "packs/audio/AudioSink.h"

#include <algorithm>
#include <chrono>

namespace audio {

void TMemorySink::SetManualClock(bool manual)
{
    std::lock_guard lock(mutex_);
    manual_ = manual;
}

size_t TMemorySink::Play(size_t frames, int timeoutMs)
{
    std::unique_lock lock(mutex_);
    size_t heard = 0;
    while (heard < frames) {
        // The wait releases the mutex so that a writer can add frames. With 800 held, Play(1000)
        // hears 800, then waits for the other 200.
        if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return held_ > 0; }))
            break;
        const size_t part = std::min(held_, frames - heard);
        held_ -= part;
        heard_ += part;
        heard += part;
        // Wakes a writer in WaitForRoom, as there is room again.
        changed_.notify_all();
    }
    return heard;
}

bool TMemorySink::WaitHeld(size_t frames, int timeoutMs)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return held_ >= frames; });
}

std::vector<int16_t> TMemorySink::Samples() const
{
    std::lock_guard lock(mutex_);
    return samples_;
}

uint64_t TMemorySink::FramesWritten() const { std::lock_guard lock(mutex_); return written_; }
uint64_t TMemorySink::FramesHeard() const { std::lock_guard lock(mutex_); return heard_; }
uint32_t TMemorySink::SampleRate() const { std::lock_guard lock(mutex_); return sampleRate_; }
bool TMemorySink::IsOpen() const { std::lock_guard lock(mutex_); return open_; }
int TMemorySink::OpenCount() const { std::lock_guard lock(mutex_); return openCount_; }

void TMemorySink::Open(uint32_t sampleRate)
{
    std::lock_guard lock(mutex_);
    sampleRate_ = sampleRate;
    open_ = true;
    ++openCount_;
    // Only the held frames are reset; the totals and kept samples run on across openings.
    held_ = 0;
}

void TMemorySink::Close()
{
    std::lock_guard lock(mutex_);
    open_ = false;
    held_ = 0;
    changed_.notify_all();
}

size_t TMemorySink::Room()
{
    std::lock_guard lock(mutex_);
    if (!open_)
        return 0;
    return manual_ ? capacity() - std::min(held_, capacity()) : capacity();
}

size_t TMemorySink::Write(std::span<const int16_t> frames)
{
    std::lock_guard lock(mutex_);
    if (!open_)
        return 0;
    // At 8000 Hz the capacity is 800 frames: with 700 held, a write of 160 takes 100.
    const size_t taken = manual_ ? std::min(frames.size(), capacity() - std::min(held_, capacity())) : frames.size();
    if (keepSamples_)
        samples_.insert(samples_.end(), frames.begin(), frames.begin() + std::ptrdiff_t(taken));
    written_ += taken;
    if (manual_)
        held_ += taken;
    else
        heard_ += taken;
    changed_.notify_all();
    return taken;
}

size_t TMemorySink::Delay()
{
    std::lock_guard lock(mutex_);
    return held_;
}

void TMemorySink::WaitForRoom(int milliseconds)
{
    std::unique_lock lock(mutex_);
    // Closing the sink also ends the wait, though Room() is then 0.
    changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                      [&] { return !open_ || !manual_ || held_ < capacity(); });
}

void TMemorySink::Drop()
{
    std::lock_guard lock(mutex_);
    // Dropped frames stay in the written count and the samples but are not added to those heard.
    held_ = 0;
    changed_.notify_all();
}

} // namespace audio
