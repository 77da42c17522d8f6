// The pins of an audio chain. A stage takes blocks of 16-bit mono samples on
// its input and hands them to the stages connected to its output; the
// stream's control (start, room, delay, drop, drain) runs along the same
// pins to the outputs at the end of the chain. A chain runs on its player's
// worker thread; a stage's settings may change on the UI thread meanwhile.
#pragma once

#include "rtl/Component.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace audio {

// What a stage learns when a stream starts.
struct TAudioStream {
    uint32_t sampleRate = 0;
    // Hands a call to the UI thread (the player's worker queue); it is
    // dropped there when the player stopped, paused or sought since.
    std::function<void(std::function<void()>)> post;
};

// Frames a stage without outputs can always take.
constexpr size_t UnlimitedRoom = size_t(1) << 40;

class TALAudioStage : public rtl::TComponent {
    RTL_CLASS(TALAudioStage, rtl::TComponent)
public:
    explicit TALAudioStage(rtl::TComponent* AOwner = nullptr) : TComponent(AOwner) {}

    // The output pin: each connected stage gets every block.
    void Connect(TALAudioStage* next);
    void Disconnect(TALAudioStage* next);
    const std::vector<TALAudioStage*>& Outputs() const { return outputs_; }

    // Stream control, called by the player on its worker thread.
    virtual void StartStream(const TAudioStream& stream);
    virtual void StopStream();
    virtual void Process(std::span<int16_t> block);
    // Frames the outputs can take now without waiting.
    virtual size_t Room();
    // Frames taken but not yet heard.
    virtual size_t Delay();
    // Waits up to milliseconds for room.
    virtual void WaitForRoom(int milliseconds);
    // Discards what the outputs hold.
    virtual void Drop();
    // No more blocks follow: play out what is held.
    virtual void Finish();

protected:
    // Changes a block in place before it is handed on.
    virtual void Transform(std::span<int16_t>) {}

private:
    std::vector<TALAudioStage*> outputs_;
    std::vector<int16_t> copy_;
};

} // namespace audio
