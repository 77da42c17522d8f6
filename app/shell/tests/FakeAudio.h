// An audio output chain for tests of what the shell asks of it.
#pragma once

#include "shell/ShellServices.h"

#include "rtl/SysUtils.h"

#include <vector>

namespace shelltest {

// An output chain that records what the store asks of it.
class FakeAudio : public TAudioOutput {
public:
    int CountAudioDevices(bool showAll) override
    {
        countedWithAll = showAll;
        return showAll ? devices + 1 : devices;
    }
    void SetNotchEdges(int l, int h) override
    {
        low = l;
        high = h;
    }
    rtl::UnicodeString OutputDeviceName() override { return resolved; }
    void RestoreOutputDevice(const rtl::UnicodeString& name) override
    {
        restored.push_back(name);
        if (failRestore)
            throw rtl::Exception(u"no such device");
    }
    void CloseOutput() override { ++closed; }

    int devices = 2;
    bool countedWithAll = false;
    rtl::UnicodeString resolved = u"hw:Fake";
    int low = 0;
    int high = 0;
    std::vector<rtl::UnicodeString> restored;
    bool failRestore = false;
    int closed = 0;
};

} // namespace shelltest
