// The shell's automation object, Shell.Application, in the class table.
//
// Opening and exploring a folder hand it to the desktop ("xdg-open" with the
// folder as its one argument, never through a shell). The other commands
// drive parts of the Windows desktop that Linux lacks (minimising every
// window, the Run and shut-down dialogs, window arrangement, the clock and
// task-bar properties, the search windows) and answer E_NOTIMPL. Every
// command is recorded.
#pragma once

#include "com/OAIdl.h"

#include <string>
#include <vector>

namespace com {

inline constexpr CLSID CLSID_Shell = {0x13709620, 0xC279, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr IID IID_IShellDispatch = {0xD8F015C0, 0xC278, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// The commands this system calls, in the interface's order. The object
// answers IID_IDispatch with this interface, as a dual interface does.
class IShellDispatch : public IDispatch {
public:
    // folder: its path as a VT_BSTR; E_INVALIDARG for anything else or an
    // empty path, E_FAIL when the desktop's opener cannot be started.
    virtual HRESULT Open(VARIANT folder) = 0;
    virtual HRESULT Explore(VARIANT folder) = 0;
    virtual HRESULT MinimizeAll() = 0;
    virtual HRESULT UndoMinimizeALL() = 0;
    virtual HRESULT FileRun() = 0;
    virtual HRESULT CascadeWindows() = 0;
    virtual HRESULT TileVertically() = 0;
    virtual HRESULT TileHorizontally() = 0;
    virtual HRESULT ShutdownWindows() = 0;
    virtual HRESULT SetTime() = 0;
    virtual HRESULT TrayProperties() = 0;
    virtual HRESULT FindFiles() = 0;
    virtual HRESULT FindComputer() = 0;

protected:
    ~IShellDispatch() = default;
};

// Enters Shell.Application into the class table; later calls do nothing.
// Called by those who create the object, not by a static initialiser a
// linker could drop.
void RegisterShellClasses();

struct ShellCommand {
    std::string method;     // "Open", "MinimizeAll", ...
    std::u16string folder;  // Open and Explore
    HRESULT result = 0;
};
// The commands of every Shell.Application object, oldest first.
std::vector<ShellCommand> RecordedShellCommands();
void ClearRecordedShellCommands();

} // namespace com
