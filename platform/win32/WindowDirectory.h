// The per-user directory through which processes of the same user find each
// other's top-level windows and post messages to them.
//
// The directory is the private runtime folder "ringsift-windows"
// (PrivateRuntimeFolder). It must be ours and closed to everyone else (mode
// 0700); otherwise nothing is published or looked up. Each process
// that has top-level windows keeps two entries there:
//   <pid>.sock     a Unix stream socket on which it takes posted messages;
//   <pid>.windows  its top-level windows, replaced whole on every change.
// An entry whose socket takes no connection belongs to a process that has
// ended: lookups skip it and remove it.
//
// One connection carries one PostFrame; the receiver answers one byte. It
// reads nothing from a peer of another user (SO_PEERCRED), and it takes only
// messages whose parameters are plain integers. The whole exchange has one
// deadline of 2 s on both sides, and the receiver serves its connections side
// by side, so a peer that sends slowly or not at all delays no other.
#pragma once

#include "win32/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32::windowdir {

struct WindowEntry
{
    uint64_t hwnd = 0;
    DWORD threadId = 0;
    std::u16string className;
    std::u16string caption;

    bool operator==(const WindowEntry&) const = default;
};

// "<dir>/<pid>.windows": "RSWL", a 32-bit count, then per window its handle
// (64 bits), thread id, class-name length, caption length (32 bits each) and
// the two texts in UTF-16 units; all little-endian.
std::string EncodeWindowList(const std::vector<WindowEntry>& windows);
// Nothing when the bytes are not a complete, well-formed list.
std::optional<std::vector<WindowEntry>> DecodeWindowList(std::string_view bytes);

struct PostFrame
{
    uint32_t magic;
    uint32_t message;
    uint64_t hwnd;
    uint64_t wParam;
    int64_t lParam;
};
static_assert(sizeof(PostFrame) == 32);

constexpr uint32_t FrameMagic = 0x31505352; // "RSP1"

enum Answer : uint8_t {
    Accepted = 1,
    NoSuchWindow = 2,
    NotAllowed = 3,
};

// WM_NULL, WM_CLOSE and everything from WM_USER up; the system messages in
// between may carry pointers.
bool CarriesOnlyIntegers(UINT message);

// The directory, made when missing; empty when it cannot be used safely.
std::string DirectoryPath();
std::string SocketPath(const std::string& directory, DWORD processId);
std::string ListPath(const std::string& directory, DWORD processId);

} // namespace win32::windowdir
