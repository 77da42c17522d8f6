// One entry of a play list or of a tool's list of recordings.
#pragma once

#include "rtl/DateTime.h"
#include "rtl/UString.h"

#include <cstdint>

struct recordingStruct {
    rtl::UnicodeString path; // the call table's FullPath
    rtl::UnicodeString line; // empty in concatenation lists
    rtl::TDateTime timeStamp = 0;
    int64_t fileSize = 0;    // 0 in concatenation lists; 64-bit, so a file over 2 GiB is not taken for a short one
};

// The play list's order: by time stamp to the second, then by line name,
// both compared as text without regard to case.
int CompareRecordingTimes(const recordingStruct* a, const recordingStruct* b);
