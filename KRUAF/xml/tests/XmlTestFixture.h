// COM for the test's thread, and scripted answers to the result check.
#pragma once

#include "com/ComBase.h"
#include "win32/MessageBox.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace xmltest {

// Answers message boxes from a script; with the script empty, a box fails
// the test.
class ScriptedBoxes : public win32::ModalInteraction {
public:
    ScriptedBoxes() : previous_(win32::SetModalInteraction(this)) {}
    ~ScriptedBoxes() override { win32::SetModalInteraction(previous_); }

    int messageBox(const win32::MessageBoxRequest& request) override
    {
        texts.emplace_back(request.text);
        captions.emplace_back(request.caption);
        types.push_back(request.type);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected box";
            return win32::IDYES;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void beep(win32::UINT) override {}

    std::deque<int> answers;
    std::vector<std::u16string> texts;
    std::vector<std::u16string> captions;
    std::vector<win32::UINT> types;

private:
    win32::ModalInteraction* previous_;
};

class ComTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(win32::SUCCEEDED(com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED))); }
    void TearDown() override { com::CoUninitialize(); }
};

} // namespace xmltest
