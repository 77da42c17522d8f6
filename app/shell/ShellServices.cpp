/*
 * Answers as a machine with no audio device and no recordable drive would, with zero, false or an
 * empty string, without asking the system.
 */
#include "shell/ShellServices.h"

using rtl::UnicodeString;

namespace {

class SilentAudioOutput : public TAudioOutput {
public:
    int CountAudioDevices(bool) override { return 0; }
    UnicodeString OpenOutput() override { return {}; }
};

class NoCDRecorder : public TCDRecorderProbe {
public:
    bool RecordableDrivePresent() override { return false; }
    UnicodeString StagingFolder() override { return {}; }
};

} // namespace

// Each call makes a new object, which the caller owns.
std::unique_ptr<TAudioOutput> MakeSilentAudioOutput()
{
    return std::make_unique<SilentAudioOutput>();
}

std::unique_ptr<TCDRecorderProbe> MakeNoCDRecorder()
{
    return std::make_unique<NoCDRecorder>();
}
