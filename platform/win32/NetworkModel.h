// The model behind the network stand-ins: the neighbourhood (domains,
// servers, shares) and this process's connections, seeded and scripted by
// tests. The stand-ins record every call and can be made to fail.
#pragma once

#include "win32/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace win32 {

struct HWND__;
using HWND = HWND__*;

struct ModelShare {
    std::u16string server; // without the leading backslashes
    std::u16string name;
    DWORD type = 1;           // RESOURCETYPE_DISK or RESOURCETYPE_PRINT
    std::u16string comment;
    std::u16string password; // empty: anyone may connect
};

struct ConnectionFigures {
    DWORD flags = 0;
    DWORD speed = 0; // units of 100 bit/s
    DWORD delay = 0;
    DWORD optDataSize = 0;
};

// Forgets the whole model: neighbourhood, connections, scripts, faults and
// recorded calls. The remembered connections in the registry stay.
void ResetNetworkModel();

void AddModelDomain(const std::u16string& domain);
void AddModelServer(const std::u16string& domain, const std::u16string& server, const std::u16string& comment = {});
void AddModelShare(const ModelShare& share);

// The performance figures a connection to remoteName reports.
void SetModelConnectionFigures(const std::u16string& remoteName, const ConnectionFigures& figures);
// Open files on a connection block its cancelling without force.
void SetModelConnectionOpenFiles(const std::u16string& remoteName, DWORD openFiles);

// A later call of the named function (e.g. "WNetEnumResourceW") returns
// code without doing anything: the next one, or the one after callsBefore
// calls that still work. A failed WNetCloseEnum closes the handle all the
// same, as a failing close does.
void FailNextNetworkCall(const std::string& function, DWORD code, unsigned callsBefore = 0);

// What a scripted dialog is shown: the function, its flags and names.
struct NetworkDialogRequest {
    std::string function;
    HWND owner = nullptr;
    DWORD flags = 0;
    std::u16string localName;
    std::u16string remoteName;
};
// Answers the dialog functions in place of the user: the result is what the
// function returns. An empty script restores ERROR_NOT_SUPPORTED.
void SetNetworkDialogScript(std::function<DWORD(const NetworkDialogRequest&)> script);

struct NetworkCall {
    std::string function;
    DWORD flags = 0;
    std::u16string localName;
    std::u16string remoteName;
    bool userGiven = false;
    std::u16string userName;
    bool passwordGiven = false;
    DWORD result = 0;
};
std::vector<NetworkCall> RecordedNetworkCalls();

} // namespace win32
