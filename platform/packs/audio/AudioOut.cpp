/*
 * Feeds the blocks of a stage chain to a sound device and passes them on to the base stage. Open
 * must come before StartStream on an enabled output: it tries the device out and keeps a closed
 * sink, which each stream opens at its own rate. Disabled or between streams, calls go to the base
 * stage alone.
 */
#include "packs/audio/AudioOut.h"

#include "packs/audio/AlsaSink.h"
#include "packs/audio/AudioDevices.h"

namespace audio {

RTL_IMPLEMENT_CLASS(TALDSAudioOut, "ALDSAudioOut")

namespace {

// A device that takes nothing for this long is given up on for the block.
constexpr int StalledWaits = 50;
// Fifty waits of 20 ms come to about a second for one block.
constexpr int WaitMilliseconds = 20;
constexpr uint32_t CheckRate = 8000;

} // namespace

bool TAudioOutputDevice::GetDeviceList(std::vector<rtl::UnicodeString>& names) const
{
    names = lister_ ? lister_() : PlaybackDevices(true);
    return true;
}

TALDSAudioOut::TALDSAudioOut(rtl::TComponent* AOwner)
    : TALAudioStage(AOwner),
      factory_([](const rtl::UnicodeString& device) { return std::make_unique<TAlsaSink>(device); })
{
}

TALDSAudioOut::~TALDSAudioOut()
{
    Close();
}

void TALDSAudioOut::Open()
{
    Close();
    const rtl::UnicodeString name = device_.DeviceName().IsEmpty() ? DefaultPlaybackDevice() : device_.DeviceName();
    std::unique_ptr<TAudioSink> sink = factory_(name);
    // Opened once just to see that it works, then closed so that the device is free until a stream
    // starts. A throw here leaves sink_ empty and the output closed.
    sink->Open(CheckRate);
    sink->Close();
    sink_ = std::move(sink);
    openedName_ = name;
}

void TALDSAudioOut::Close()
{
    if (sink_)
        sink_->Close();
    sink_.reset();
    streaming_ = false;
    openedName_ = rtl::UnicodeString();
}

void TALDSAudioOut::StartStream(const TAudioStream& stream)
{
    if (enabled_) {
        if (!sink_)
            throw EAudioDeviceError(u"No audio output is open");
        sink_->Open(stream.sampleRate);
        streaming_ = true;
    }
    TALAudioStage::StartStream(stream);
}

void TALDSAudioOut::StopStream()
{
    if (sink_ && streaming_)
        sink_->Close();
    streaming_ = false;
    TALAudioStage::StopStream();
}

void TALDSAudioOut::Process(std::span<int16_t> block)
{
    if (streaming()) {
        size_t done = 0;
        // Waits add up over the whole block and progress does not reset them, so a stuck device
        // cannot hold the chain forever; frames left over are skipped.
        for (int waits = 0; done < block.size() && waits < StalledWaits;) {
            const size_t taken = sink_->Write(block.subspan(done));
            done += taken;
            if (taken == 0) {
                sink_->WaitForRoom(WaitMilliseconds);
                ++waits;
            }
        }
    }
    TALAudioStage::Process(block);
}

size_t TALDSAudioOut::Room()
{
    // The slower side sets the pace: with 300 frames free here and 200 in the base stage, the
    // answer is 200.
    return streaming() ? std::min(sink_->Room(), TALAudioStage::Room()) : TALAudioStage::Room();
}

size_t TALDSAudioOut::Delay()
{
    return streaming() ? std::max(sink_->Delay(), TALAudioStage::Delay()) : TALAudioStage::Delay();
}

void TALDSAudioOut::WaitForRoom(int milliseconds)
{
    if (streaming() && sink_->Room() == 0)
        sink_->WaitForRoom(milliseconds);
    else
        TALAudioStage::WaitForRoom(milliseconds);
}

void TALDSAudioOut::Drop()
{
    if (streaming())
        sink_->Drop();
    TALAudioStage::Drop();
}

void TALDSAudioOut::Finish()
{
    if (streaming())
        sink_->Finish();
    TALAudioStage::Finish();
}

} // namespace audio
