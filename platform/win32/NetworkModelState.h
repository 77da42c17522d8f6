// The state behind the network stand-ins (NetworkModel.h), shared by the
// provider and the server functions. Not for use outside this layer.
#pragma once

#include "win32/NetworkModel.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace win32::netmodel {

std::u16string Text(LPCWSTR text);
// ASCII letters in upper case.
char16_t Folded(char16_t c);
// Network names compare as Windows compares them: without regard to case.
bool SameName(const std::u16string& a, const std::u16string& b);
std::u16string UpperName(std::u16string name);

// A connection of this process.
struct Connection {
    std::u16string localName; // upper case, or empty
    std::u16string remoteName;
    std::u16string userName;
    DWORD type = 1;
};

struct Server {
    std::u16string domain;
    std::u16string name;
    std::u16string comment;
    std::vector<ModelServerConnection> connections;
    std::vector<ModelOpenFile> openFiles;
    std::vector<ModelSession> sessions;
    std::vector<ModelAccount> accounts;
};

struct Model {
    std::vector<std::u16string> domains;
    std::vector<Server> servers; // the first is the local one, named ""
    std::vector<ModelShare> shares;
    std::vector<Connection> connections;
    std::map<std::u16string, ConnectionFigures> figures; // by upper-case remote name
    std::map<std::u16string, DWORD> openFiles;           // by upper-case remote name
    DWORD sharePageSize = 0;
    struct Fault {
        DWORD code;
        unsigned callsBefore;
    };
    std::map<std::string, Fault> faults;
    std::function<DWORD(const NetworkDialogRequest&)> dialogScript;
    std::vector<NetworkCall> calls;

    Model();
};

std::mutex& ModelLock();
// Only under ModelLock().
Model& TheModel();

// The injected result of function, if any.
std::optional<DWORD> TakeFault(Model& model, const std::string& function);
NetworkCall NewCall(std::string function, DWORD flags = 0);
// Records call with its result and returns the result.
DWORD Record(Model& model, NetworkCall call, DWORD result);
// By name, with or without leading backslashes; "" and this computer's name
// are the local server.
Server* FindServer(Model& model, std::u16string name);

} // namespace win32::netmodel
