/*
 * Covers the way out of the program: ALSA sinks, the device lists and the system mixer's faders.
 * The sink test plays one file into memory and into ALSA's own "null" and "file" devices, so it
 * needs no sound card. The mixer test swaps in a fake control for the same reason. The device
 * tests work on fixed names or on an environment variable that replaces the real list.
 */
#include "packs/audio/AlsaSink.h"
#include "packs/audio/AudioDevices.h"
#include "packs/audio/SystemMixer.h"

#include "ChainFixture.h"
#include "SunFiles.h"

#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

using namespace audio;

namespace {

// Plays a whole file through the chain into the output the factory makes.
void playThrough(audiotest::Chain& chain, const std::u16string& file)
{
    chain.player.SetFileName(file);
    chain.player.SetEnabled(true);
    // A failed ASSERT leaves only this helper, not the test that called it, so callers go on to
    // their own checks.
    ASSERT_TRUE(chain.Pump(5000, [&] { return chain.Ends() > 0; }));
    chain.player.SetEnabled(false);
}

} // namespace

TEST(AlsaSink, NullAndFileDevicesPlayWhatTheMemorySinkGets)
{
    testsupport::TempFolder folder;
    audiotest::writeFile(folder.path("call.au"), audiotest::sunBytes(audiotest::toneData(1.5, 2200)));
    const std::string raw = folder.path("out.raw").string();

    audiotest::Chain memory(false);
    playThrough(memory, folder.Wide("call.au"));
    const std::vector<int16_t> expected = memory.sink->Samples();
    // 1.5 seconds at 8000 samples a second make 12000.
    ASSERT_EQ(expected.size(), 12000u);

    for (const std::string& device : {std::string("null"), "file:'" + raw + "',raw"}) {
        audiotest::Chain alsa(false);
        // The fixture has already opened its memory sink, so the factory and the device name are
        // replaced first and Open is called again to use them.
        alsa.out.SetSinkFactory([](const rtl::UnicodeString& name) { return std::make_unique<TAlsaSink>(name); });
        alsa.out.AudioOutputDevice().SetDeviceName(rtl::UnicodeString(device.c_str()));
        ASSERT_NO_THROW(alsa.out.Open()) << device;
        EXPECT_EQ(alsa.out.OpenedDeviceName(), rtl::UnicodeString(device.c_str()));
        playThrough(alsa, folder.Wide("call.au"));
    }
    // Each chain is gone by the end of its loop pass, so the output is read only after the device
    // that wrote it has been torn down.
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // Raw output holds two bytes for each sample, here 24000, with no header to skip.
    ASSERT_EQ(bytes.size(), expected.size() * 2);
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), bytes.size()), 0);
}

TEST(AlsaSink, AMissingDeviceFailsQuietly)
{
    // "default" may open on a machine with a sound card, so success is accepted for it; the
    // made-up name has to fail.
    for (const char16_t* device : {u"default", u"no_such_device_here"}) {
        testing::internal::CaptureStderr();
        bool failed = false;
        try {
            TAlsaSink sink(device);
            sink.Open(8000);
        } catch (const EAudioDeviceError& e) {
            failed = true;
            EXPECT_NE(e.Message.Pos(device), 0) << e.Message;
        }
        // Capture ends before the checks, so the test's own messages are not caught in it.
        const std::string printed = testing::internal::GetCapturedStderr();
        if (failed)
            EXPECT_EQ(printed, "") << rtl::UnicodeString(device);
        else
            EXPECT_EQ(std::u16string_view(device), u"default") << "a machine with a sound card";
    }
}

TEST(AudioDevices, TheUsualListHidesDefaultsAndDuplicateViews)
{
    const std::vector<rtl::UnicodeString> hints = {
        u"null", u"default", u"pulse", u"pipewire", u"sysdefault:CARD=PCH", u"hw:CARD=PCH,DEV=0",
        u"plughw:CARD=PCH,DEV=0", u"dmix:CARD=PCH,DEV=0", u"front:CARD=PCH,DEV=0", u"surround51:CARD=PCH,DEV=0",
        u"iec958:CARD=PCH,DEV=0", u"hdmi:CARD=HDMI,DEV=0", u"plughw:CARD=HDMI,DEV=3", u"lavrate", u"jack",
        u"plughw:CARD=USB",
    };
    // Order is kept. "plughw:CARD=USB" is expected to drop out although its prefix matches the
    // kept ones: it names no DEV.
    const std::vector<rtl::UnicodeString> usual = {u"pulse", u"pipewire", u"plughw:CARD=PCH,DEV=0",
                                                   u"plughw:CARD=HDMI,DEV=3"};
    EXPECT_EQ(FilterPlaybackDevices(hints, false), usual);
    EXPECT_EQ(FilterPlaybackDevices(hints, true), hints);
}

TEST(AudioDevices, TheHookNamesTheOneDeviceThereIs)
{
    testsupport::ScopedEnv hook("RINGSIFT_AUDIO_DEVICE", "file:'/tmp/x.raw',raw");
    const std::vector<rtl::UnicodeString> one = {u"file:'/tmp/x.raw',raw"};
    // The hook's answer must be the same for the usual and the full list, and the device count
    // must agree with it.
    EXPECT_EQ(PlaybackDevices(false), one);
    EXPECT_EQ(PlaybackDevices(true), one);
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    std::vector<rtl::UnicodeString> listed;
    EXPECT_TRUE(TAudioOutputDevice().GetDeviceList(listed));
    EXPECT_EQ(listed, one);
}

namespace {

// Writes through to the test's own variable, so the test can see what a fader set; that variable
// must outlive any use of the control.
class FakeVolume : public TMixerControl {
public:
    explicit FakeVolume(int& value) : value_(value) {}
    int Min() const override { return 0; }
    int Max() const override { return 87; }
    int Value() override { return value_; }
    void SetValue(int value) override { value_ = std::clamp(value, 0, 87); }

private:
    int& value_;
};

} // namespace

TEST(SystemMixer, FadersFollowTheCardOfTheDevice)
{
    const std::pair<const char16_t*, const char16_t*> cards[] = {
        {u"plughw:CARD=PCH,DEV=0", u"hw:CARD=PCH"}, {u"hw:1,0", u"hw:1"}, {u"pulse", u"default"},
        {u"", u"default"}, {u"null", u""}, {u"file:'/tmp/x',raw", u""}, {u"plughw:CARD=,DEV=0", u""},
    };
    for (auto [device, card] : cards)
        EXPECT_EQ(MixerNameOfDevice(device), rtl::UnicodeString(card)) << rtl::UnicodeString(device);

    TALSystemMixer mixer;
    // The ALSA factory is still in place here. "null" has no mixer name, so it returns before
    // opening anything.
    mixer.SetDevice(u"null");
    EXPECT_EQ(mixer.ControlGroups.Faders.Add(), nullptr);
    EXPECT_EQ(mixer.ControlGroups.Faders.Count(), 0);

    int volume = 40;
    // The device is still "null", but this factory ignores the name, so Add now succeeds.
    mixer.SetControlFactory([&](const rtl::UnicodeString&) { return std::make_unique<FakeVolume>(volume); });
    ASSERT_NE(mixer.ControlGroups.Faders.Add(), nullptr);
    TALMixerFader& fader = mixer.ControlGroups.Faders[0];
    EXPECT_EQ(fader.Max(), 87);
    // 500 is beyond the fake's range of 0 to 87, so the variable must end at 87.
    fader.SetValue(500);
    EXPECT_EQ(volume, 87);
    mixer.ControlGroups.Faders.Clear();
    EXPECT_EQ(mixer.ControlGroups.Faders.Count(), 0);
}
