/*
 * Turns a failed HRESULT into a message box, and the answer into a return value or an exception;
 * the text comes from the system's message table, with the bare code as fallback.
 */
#include "xml/kruXMLCheck.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/SysUtils.h"
#include "win32/DebugOutput.h"
#include "win32/Errors.h"
#include "win32/MessageBox.h"

#include <cstdio>

namespace Nkruaf {

namespace {

rtl::UnicodeString resultText(win32::HRESULT result)
{
    char16_t buffer[512] = {};
    const win32::DWORD length = win32::FormatMessageW(win32::FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                                                       win32::DWORD(result), 0, buffer, 512, nullptr);
    // length is 0 when the system has no text for the code, which leaves text empty; 0x80041234
    // would then read "Error 0x80041234".
    rtl::UnicodeString text(std::u16string(buffer, length));
    text = rtl::TrimRight(text);
    if (text.IsEmpty()) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "Error 0x%08X", unsigned(result));
        text = rtl::UnicodeString(hex);
    }
    return text;
}

} // namespace

bool CheckComResult(win32::HRESULT result, const char16_t* call, const char* file, int line)
{
    if (win32::SUCCEEDED(result))
        return true;
    const rtl::UnicodeString text = rtl::UnicodeString(call) + u"\r\n" + resultText(result) + u"\r\n"
        + rtl::UnicodeString(file) + u":" + rtl::IntToStr(line)
        + u"\r\n\r\nPress [Y]es to terminate,[N]o to continue and [C]ancel to Debug";
    const int answer = win32::MessageBoxW(nullptr, text.c_str(), u"HRCHECK: ",
                                          win32::MB_YESNOCANCEL | win32::MB_TASKMODAL);
    if (answer == win32::IDNO)
        return false;
    // Without a debugger Cancel falls through to the throw, and so does the 0 of a box that
    // couldn't be shown.
    if (answer == win32::IDCANCEL && win32::IsDebuggerPresent()) {
        win32::DebugBreak();
        return false;
    }
    throw EKRUException(text);
}

} // namespace Nkruaf
