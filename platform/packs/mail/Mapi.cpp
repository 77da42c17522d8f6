/*
 * Turns a message's attachments into one xdg-email command line, runs it and translates the exit
 * code into a MAPI result.
 */
#include "packs/mail/Mapi.h"

#include "win32/CodePages.h"
#include "win32/Spawn.h"

namespace mail {

namespace {

ULONG resultOf(int exitCode)
{
    switch (exitCode) {
    case 0:
        return SUCCESS_SUCCESS;
    case 2:
        return MAPI_E_ATTACHMENT_NOT_FOUND;
    case 5:
        return MAPI_E_ATTACHMENT_OPEN_FAILURE;
    default:
        return MAPI_E_FAILURE;
    }
}

} // namespace

ULONG MAPISendMail(LHANDLE, ULONG_PTR, MapiMessage* message, FLAGS, ULONG)
{
    if (!message || (message->nFileCount > 0 && !message->lpFiles))
        return MAPI_E_FAILURE;
    win32::ProgramArguments arguments{u"xdg-email"};
    // The whole command line is built before anything runs, so one attachment without a path stops
    // the sending even if those before it were good.
    for (ULONG i = 0; i < message->nFileCount; ++i) {
        const char* path = message->lpFiles[i].lpszPathName;
        if (!path || !*path)
            return MAPI_E_FAILURE;
        arguments.push_back(u"--attach");
        arguments.push_back(win32::PathFromNative(path));
    }
    const win32::ProgramOutcome outcome = win32::RunProgram(arguments);
    // Checked first, because the exit code means something only if the program started.
    if (!outcome.Started)
        return MAPI_USER_ABORT;
    return resultOf(outcome.ExitCode);
}

} // namespace mail
