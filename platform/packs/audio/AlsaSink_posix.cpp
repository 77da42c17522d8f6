/*
 * Plays 16-bit mono frames through a non-blocking ALSA handle. Open configures and prepares the
 * device and stores the handle only when every step worked; the other calls treat a null handle as
 * a closed device. Writers ask for room, write what fits and wait when nothing was taken.
 * Underruns show up as negative results from ALSA, which Room and Write hand to recover before
 * carrying on. Close discards what is still queued, so a caller that wants the end heard must
 * first call Finish and let Delay run down to 0.
 */
#include "packs/audio/AlsaSink.h"

#include "win32/DebugOutput.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

namespace audio {

namespace {

constexpr unsigned PeriodMicroseconds = 20000;
// Five periods. At 8000 Hz that asks for 800 frames of buffer in periods of 160.
constexpr unsigned BufferMicroseconds = 100000;

void traceText(const std::string& text)
{
    win32::OutputDebugStringW(rtl::UnicodeString(text.c_str()).c_str());
}

void alsaErrorToTrace(const char* file, int line, const char* function, int error, const char* format, ...)
{
    char message[512];
    va_list args;
    va_start(args, format);
    // Messages longer than the buffer are cut off; vsnprintf terminates the text in either case.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    char text[768];
    std::snprintf(text, sizeof text, "ALSA %s:%d (%s) %s%s%s", file, line, function, message, error ? ": " : "",
                  error ? snd_strerror(error) : "");
    traceText(text);
}

snd_pcm_t* pcmOf(void* p) { return static_cast<snd_pcm_t*>(p); }

[[noreturn]] void fail(const rtl::UnicodeString& device, const char* what, int error)
{
    throw EAudioDeviceError(u"Cannot open audio output \"" + device + u"\": " +
                            rtl::UnicodeString(what) + u": " +
                            rtl::UnicodeString(snd_strerror(error)));
}

} // namespace

void RouteAlsaErrorsToTrace()
{
    static std::once_flag once;
    // The handler is global to the ALSA library, so one installation serves all sinks, and
    // call_once keeps threads from racing to set it.
    std::call_once(once, [] { snd_lib_error_set_handler(alsaErrorToTrace); });
}

TAlsaSink::TAlsaSink(rtl::UnicodeString device) : device_(std::move(device))
{
    RouteAlsaErrorsToTrace();
}

TAlsaSink::~TAlsaSink()
{
    Close();
}

void TAlsaSink::Open(uint32_t sampleRate)
{
    Close();
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, so a busy device fails instead of hanging; writes never
    // exceed the room asked for first.
    int error = snd_pcm_open(&pcm, device_.ToUtf8().c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0)
        fail(device_, "open", error);
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = sampleRate;
    unsigned buffer = BufferMicroseconds;
    unsigned period = PeriodMicroseconds;
    const char* step = "hardware parameters";
    // snd_pcm_hw_params_any starts with everything the device can do, and each later call narrows
    // that down, so it has to come first. The chain stops at the first negative result and leaves
    // it in error for the report below.
    if ((error = snd_pcm_hw_params_any(pcm, hw)) >= 0 &&
        (error = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1)) >= 0 &&
        (error = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) >= 0 &&
        (error = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16)) >= 0 &&
        (error = snd_pcm_hw_params_set_channels(pcm, hw, 1)) >= 0 &&
        (error = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr)) >= 0 &&
        (error = snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer, nullptr)) >= 0 &&
        (error = snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, nullptr)) >= 0)
        error = snd_pcm_hw_params(pcm, hw);
    // The "near" call may settle on another rate, and frames played at that rate would change
    // pitch and speed. Such a device is refused, although a different buffer or period time is
    // accepted.
    if (error >= 0 && rate != sampleRate) {
        step = "sample rate";
        error = -EINVAL;
    }
    if (error >= 0) {
        step = "prepare";
        error = snd_pcm_prepare(pcm);
    }
    if (error < 0) {
        // The handle is not in pcm_ yet, so Close would not find it; it must be released here
        // before fail throws.
        snd_pcm_close(pcm);
        fail(device_, step, error);
    }
    pcm_ = pcm;
}

void TAlsaSink::Close()
{
    if (pcm_) {
        // Drop stops at once and throws away queued frames instead of waiting for them to play.
        snd_pcm_drop(pcmOf(pcm_));
        snd_pcm_close(pcmOf(pcm_));
        pcm_ = nullptr;
    }
}

bool TAlsaSink::recover(int error, const char* where)
{
    traceText(std::string("Audio output ") + where + ": " + snd_strerror(error) + ", recovering");
    // The 1 keeps ALSA from printing its own message, as the line above has already traced the
    // error.
    return snd_pcm_recover(pcmOf(pcm_), error, 1) >= 0;
}

size_t TAlsaSink::Room()
{
    if (!pcm_)
        return 0;
    snd_pcm_sframes_t avail = snd_pcm_avail_update(pcmOf(pcm_));
    if (avail < 0) {
        if (!recover(int(avail), "underrun"))
            return 0;
        // Recovery prepares the device again, so the room is asked for anew; the first answer was
        // an error code and not a count.
        avail = snd_pcm_avail_update(pcmOf(pcm_));
    }
    return avail > 0 ? size_t(avail) : 0;
}

size_t TAlsaSink::Write(std::span<const int16_t> frames)
{
    if (!pcm_ || frames.empty())
        return 0;
    snd_pcm_sframes_t written = snd_pcm_writei(pcmOf(pcm_), frames.data(), frames.size());
    // A full buffer is no error on a non-blocking handle: nothing was taken and the caller may try
    // again.
    if (written == -EAGAIN)
        return 0;
    if (written < 0) {
        if (!recover(int(written), "write"))
            throw EAudioDeviceError(u"Audio output \"" + device_ + u"\" failed: " +
                                    rtl::UnicodeString(snd_strerror(int(written))));
        // The device works again but took none of these frames. Returning 0 makes the caller offer
        // them once more.
        return 0;
    }
    return size_t(written);
}

size_t TAlsaSink::Delay()
{
    if (!pcm_)
        return 0;
    // Stopped after its last frame (an underrun at the end) or never
    // started: nothing more will be heard.
    const snd_pcm_state_t state = snd_pcm_state(pcmOf(pcm_));
    if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_DRAINING && state != SND_PCM_STATE_PREPARED)
        return 0;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcmOf(pcm_), &delay) < 0 || delay < 0)
        return 0;
    return size_t(delay);
}

void TAlsaSink::WaitForRoom(int milliseconds)
{
    // Only a running device frees room as time passes. In any other state the thread sleeps
    // instead, so that a caller's retry loop keeps its pace.
    if (pcm_ && snd_pcm_state(pcmOf(pcm_)) == SND_PCM_STATE_RUNNING)
        snd_pcm_wait(pcmOf(pcm_), milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void TAlsaSink::Drop()
{
    if (!pcm_)
        return;
    snd_pcm_drop(pcmOf(pcm_));
    // A dropped device accepts no frames until it is prepared again.
    snd_pcm_prepare(pcmOf(pcm_));
}

void TAlsaSink::Finish()
{
    // Fewer frames than the start threshold leave the device waiting.
    if (pcm_ && snd_pcm_state(pcmOf(pcm_)) == SND_PCM_STATE_PREPARED && Delay() > 0)
        snd_pcm_start(pcmOf(pcm_));
}

} // namespace audio
