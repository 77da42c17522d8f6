/*
 * Holds the one in-memory network that the provider answers from, with the helpers for matching
 * names, injecting failures and logging calls. The seeding functions take ModelLock() themselves
 * and then change TheModel(); the helpers that are handed a Model leave locking to their caller.
 * std::mutex is not recursive, so a seeding function must not be called with the lock already
 * held. Names match without regard to ASCII case, either by comparison or through upper-case map
 * keys.
 */
#include "win32/NetworkModelState.h"

#include "win32/Environment.h"

namespace win32::netmodel {

std::u16string Text(LPCWSTR text)
{
    return text ? std::u16string(text) : std::u16string();
}

// Letters outside a to z come back unchanged, so ä and Ä count as different.
char16_t Folded(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

bool SameName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Folded(a[i]) != Folded(b[i]))
            return false;
    return true;
}

std::u16string UpperName(std::u16string name)
{
    for (char16_t& c : name)
        c = Folded(c);
    return name;
}

Model::Model()
{
    // The local server must be at the front before anything is added: FindServer returns
    // servers.front() without checking for an empty list.
    servers.push_back({});
}

std::mutex& ModelLock()
{
    static std::mutex lock;
    return lock;
}

Model& TheModel()
{
    static Model model;
    return model;
}

// Counts down the calls that still work: with callsBefore 2, two calls get nullopt and lower it to
// 0, and the third gets the code. The entry is then erased, so a fault strikes once.
std::optional<DWORD> TakeFault(Model& model, const std::string& function)
{
    const auto it = model.faults.find(function);
    if (it == model.faults.end())
        return std::nullopt;
    if (it->second.callsBefore > 0) {
        --it->second.callsBefore;
        return std::nullopt;
    }
    const DWORD code = it->second.code;
    model.faults.erase(it);
    return code;
}

NetworkCall NewCall(std::string function, DWORD flags)
{
    NetworkCall call;
    call.function = std::move(function);
    call.flags = flags;
    return call;
}

DWORD Record(Model& model, NetworkCall call, DWORD result)
{
    call.result = result;
    model.calls.push_back(std::move(call));
    return result;
}

// The pointer goes into the servers vector, so it is good only until a server is added or the
// model is reset.
Server* FindServer(Model& model, std::u16string name)
{
    while (!name.empty() && (name[0] == u'\\' || name[0] == u'/'))
        name.erase(0, 1);
    char16_t computer[64] = {};
    DWORD size = 64;
    if (name.empty() || (GetComputerNameW(computer, &size) && SameName(name, computer)))
        return &model.servers.front();
    for (Server& server : model.servers)
        if (!server.name.empty() && SameName(server.name, name))
            return &server;
    return nullptr;
}

} // namespace win32::netmodel

namespace win32 {

using namespace netmodel;

void ResetNetworkModel()
{
    std::lock_guard guard(ModelLock());
    // Assigned in place, so references to the model stay valid, and the fresh Model brings its
    // local server again.
    TheModel() = Model();
}

void AddModelDomain(const std::u16string& domain)
{
    std::lock_guard guard(ModelLock());
    TheModel().domains.push_back(domain);
}

void AddModelServer(const std::u16string& domain, const std::u16string& server, const std::u16string& comment)
{
    std::lock_guard guard(ModelLock());
    Server entry;
    entry.domain = domain;
    entry.name = server;
    entry.comment = comment;
    TheModel().servers.push_back(std::move(entry));
}

void AddModelShare(const ModelShare& share)
{
    std::lock_guard guard(ModelLock());
    TheModel().shares.push_back(share);
}

void AddModelServerConnection(const std::u16string& server, const ModelServerConnection& connection)
{
    std::lock_guard guard(ModelLock());
    // An unknown server drops the entry silently, so AddModelServer has to come first.
    if (Server* entry = FindServer(TheModel(), server))
        entry->connections.push_back(connection);
}

void AddModelOpenFile(const std::u16string& server, const ModelOpenFile& file)
{
    std::lock_guard guard(ModelLock());
    if (Server* entry = FindServer(TheModel(), server))
        entry->openFiles.push_back(file);
}

void AddModelSession(const std::u16string& server, const ModelSession& session)
{
    std::lock_guard guard(ModelLock());
    if (Server* entry = FindServer(TheModel(), server))
        entry->sessions.push_back(session);
}

void AddModelAccount(const std::u16string& server, const ModelAccount& account)
{
    std::lock_guard guard(ModelLock());
    if (Server* entry = FindServer(TheModel(), server))
        entry->accounts.push_back(account);
}

void SetModelSharePageSize(DWORD records)
{
    std::lock_guard guard(ModelLock());
    TheModel().sharePageSize = records;
}

void SetModelConnectionFigures(const std::u16string& remoteName, const ConnectionFigures& figures)
{
    std::lock_guard guard(ModelLock());
    // Keyed by name alone, so the figures may be set before the connection exists.
    TheModel().figures[UpperName(remoteName)] = figures;
}

void SetModelConnectionOpenFiles(const std::u16string& remoteName, DWORD openFiles)
{
    std::lock_guard guard(ModelLock());
    TheModel().openFiles[UpperName(remoteName)] = openFiles;
}

void FailNextNetworkCall(const std::string& function, DWORD code, unsigned callsBefore)
{
    std::lock_guard guard(ModelLock());
    // There is one fault per function: a second request replaces a pending one.
    TheModel().faults[function] = {code, callsBefore};
}

void SetNetworkDialogScript(std::function<DWORD(const NetworkDialogRequest&)> script)
{
    std::lock_guard guard(ModelLock());
    TheModel().dialogScript = std::move(script);
}

std::vector<NetworkCall> RecordedNetworkCalls()
{
    std::lock_guard guard(ModelLock());
    return TheModel().calls;
}

} // namespace win32
