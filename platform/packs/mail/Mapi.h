// Simple MAPI's "send mail" over the desktop's mail hand-off: the message's
// attachments go to `xdg-email`, which opens the user's mail client on a new
// message carrying them.
//
// Only what the program sends is carried: the attachments. Subject, text,
// recipients and originator are not passed on. Attachment paths are UTF-8
// (the system's code page would lose characters of a file name). The mail
// client reads the attachments after MAPISendMail has returned, so they
// must stay until the program ends.
#pragma once

#include <cstdint>

namespace mail {

using ULONG = uint32_t;
using FLAGS = uint32_t;
using LHANDLE = uintptr_t;
using ULONG_PTR = uintptr_t;
using LPSTR = char*;

struct MapiFileDesc {
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition;
    LPSTR lpszPathName;
    LPSTR lpszFileName;
    void* lpFileType;
};

struct MapiRecipDesc {
    ULONG ulReserved;
    ULONG ulRecipClass;
    LPSTR lpszName;
    LPSTR lpszAddress;
    ULONG ulEIDSize;
    void* lpEntryID;
};

struct MapiMessage {
    ULONG ulReserved;
    LPSTR lpszSubject;
    LPSTR lpszNoteText;
    LPSTR lpszMessageType;
    LPSTR lpszDateReceived;
    LPSTR lpszConversationID;
    FLAGS flFlags;
    MapiRecipDesc* lpOriginator;
    ULONG nRecipCount;
    MapiRecipDesc* lpRecips;
    ULONG nFileCount;
    MapiFileDesc* lpFiles;
};

constexpr FLAGS MAPI_LOGON_UI = 0x00000001;
constexpr FLAGS MAPI_NEW_SESSION = 0x00000002;
constexpr FLAGS MAPI_DIALOG = 0x00000008;

constexpr ULONG SUCCESS_SUCCESS = 0;
constexpr ULONG MAPI_USER_ABORT = 1;
constexpr ULONG MAPI_E_FAILURE = 2;
constexpr ULONG MAPI_E_ATTACHMENT_NOT_FOUND = 11;
constexpr ULONG MAPI_E_ATTACHMENT_OPEN_FAILURE = 12;

// Runs `xdg-email --attach <path>...` and waits for it. Results by its exit
// code: 0 → SUCCESS_SUCCESS; 1 (syntax), 3 (a tool missing), 4 (the client
// failed) → MAPI_E_FAILURE; 2 (a file not there) →
// MAPI_E_ATTACHMENT_NOT_FOUND; 5 (no permission to read) →
// MAPI_E_ATTACHMENT_OPEN_FAILURE. No xdg-email at all gives
// MAPI_USER_ABORT, as a missing mail library does. A null message or an
// attachment without a path gives MAPI_E_FAILURE.
ULONG MAPISendMail(LHANDLE session, ULONG_PTR uiParam, MapiMessage* message, FLAGS flags, ULONG reserved);

} // namespace mail
