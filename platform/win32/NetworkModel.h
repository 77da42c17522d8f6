// The model behind the network stand-ins: the neighbourhood (domains,
// servers, shares) and this process's connections, seeded and scripted by
// tests. The stand-ins record every call and can be made to fail.
#pragma once

#include "win32/Accounts.h"
#include "win32/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace win32 {

struct HWND__;
using HWND = HWND__*;

struct ModelShare {
    std::u16string server{}; // without the leading backslashes; empty: this computer
    std::u16string name{};
    DWORD type = 1;           // RESOURCETYPE_DISK or RESOURCETYPE_PRINT
    std::u16string comment{};
    std::u16string password{}; // empty: anyone may connect
    // What the server functions report.
    DWORD serverType = DWORD(-1); // the STYPE_* word; -1: from type
    std::u16string path{};
    DWORD permissions = 0;
    DWORD maxUses = DWORD(-1);
    DWORD currentUses = 0;
};

// A connection to a share of a model server.
struct ModelServerConnection {
    DWORD id = 0;
    std::u16string share{};
    std::u16string client{}; // the computer it comes from
    std::u16string user{};
    DWORD type = 0; // STYPE_*
    DWORD opens = 0;
    DWORD users = 1;
    DWORD time = 0; // seconds
};

struct ModelOpenFile {
    DWORD id = 0;
    DWORD permissions = 0; // PERM_FILE_*
    DWORD locks = 0;
    std::u16string path{};
    std::u16string user{};
};

struct ModelSession {
    std::u16string client{};
    std::u16string user{};
    DWORD opens = 0;
    DWORD time = 0;
    DWORD idleTime = 0;
    DWORD userFlags = 0; // SESS_*
    std::u16string clientType{};
    std::u16string transport{};
};

// An account of a model server, as LookupAccountNameW on it finds it.
struct ModelAccount {
    std::u16string name{};
    std::u16string domain{}; // empty: the server's name
    std::u16string sid{};    // as text: "S-1-5-21-..."
    SID_NAME_USE use = SidTypeUser;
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

// What the server functions list for a model server ("" is this computer).
void AddModelServerConnection(const std::u16string& server, const ModelServerConnection& connection);
void AddModelOpenFile(const std::u16string& server, const ModelOpenFile& file);
void AddModelSession(const std::u16string& server, const ModelSession& session);
// Accounts of a model server; this computer's accounts are the system's.
void AddModelAccount(const std::u16string& server, const ModelAccount& account);
// The most records NetShareEnum hands out per call; 0 (the start): all.
void SetModelSharePageSize(DWORD records);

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
    std::u16string localName{};
    std::u16string remoteName{};
};
// Answers the dialog functions in place of the user: the result is what the
// function returns. An empty script restores ERROR_NOT_SUPPORTED.
void SetNetworkDialogScript(std::function<DWORD(const NetworkDialogRequest&)> script);

struct NetworkCall {
    std::string function;
    DWORD flags = 0;
    std::u16string localName{};
    std::u16string remoteName{};
    bool userGiven = false;
    std::u16string userName{};
    bool passwordGiven = false;
    DWORD result = 0;
};
std::vector<NetworkCall> RecordedNetworkCalls();

} // namespace win32
