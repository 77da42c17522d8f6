// One entry of a play list or of a tool's list of recordings.
#pragma once

#include "rtl/DateTime.h"
#include "rtl/UString.h"

#include <cstdint>

struct recordingStruct {
    rtl::UnicodeString path; // the call table's FullPath
    rtl::UnicodeString line; // empty in concatenation lists
    rtl::TDateTime timeStamp = 0;
    int32_t fileSize = 0;    // 0 in concatenation lists
};
