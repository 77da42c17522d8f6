/*
 * Passes blocks and stream control from a stage to the stages connected after it. Blocks and
 * commands go to the outputs in order of connection, while room and delay are gathered back from
 * them. The outputs are plain pointers walked without a lock, so connections should change only
 * while no stream runs.
 */
#include "packs/audio/AudioStage.h"

#include <algorithm>
#include <thread>

namespace audio {

RTL_IMPLEMENT_CLASS(TALAudioStage, "ALAudio")

void TALAudioStage::Connect(TALAudioStage* next)
{
    // Null and repeated connections are ignored, so no output gets a block twice.
    if (next && std::find(outputs_.begin(), outputs_.end(), next) == outputs_.end())
        outputs_.push_back(next);
}

void TALAudioStage::Disconnect(TALAudioStage* next)
{
    std::erase(outputs_, next);
}

void TALAudioStage::StartStream(const TAudioStream& stream)
{
    for (TALAudioStage* out : outputs_)
        out->StartStream(stream);
}

void TALAudioStage::StopStream()
{
    for (TALAudioStage* out : outputs_)
        out->StopStream();
}

void TALAudioStage::Process(std::span<int16_t> block)
{
    Transform(block);
    // Every output but the last gets its own copy, so one that changes the
    // block in place does not change what its siblings see.
    for (size_t i = 0; i < outputs_.size(); ++i) {
        if (i + 1 == outputs_.size()) {
            outputs_[i]->Process(block);
        } else {
            copy_.assign(block.begin(), block.end());
            outputs_[i]->Process(copy_);
        }
    }
}

size_t TALAudioStage::Room()
{
    // The fullest output decides: rooms of 800 and 300 give 300.
    size_t room = UnlimitedRoom;
    for (TALAudioStage* out : outputs_)
        room = std::min(room, out->Room());
    return room;
}

size_t TALAudioStage::Delay()
{
    size_t delay = 0;
    for (TALAudioStage* out : outputs_)
        delay = std::max(delay, out->Delay());
    return delay;
}

void TALAudioStage::WaitForRoom(int milliseconds)
{
    for (TALAudioStage* out : outputs_)
        if (out->Room() == 0) {
            // Only the first full output is waited for, which keeps to the time limit; the caller
            // asks Room() again.
            out->WaitForRoom(milliseconds);
            return;
        }
}

void TALAudioStage::Drop()
{
    for (TALAudioStage* out : outputs_)
        out->Drop();
}

void TALAudioStage::Finish()
{
    for (TALAudioStage* out : outputs_)
        out->Finish();
}

} // namespace audio
