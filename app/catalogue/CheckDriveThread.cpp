/*
 * Runs one folder test on a worker thread and publishes the answer through the shared result.
 */
#include "catalogue/CheckDriveThread.h"

#include "win32/FileApi.h"

TCheckDriveThread::TCheckDriveThread(bool CreateSuspended) : TThread(CreateSuspended)
{
    SetFreeOnTerminate(true);
}

void TCheckDriveThread::Execute()
{
    bool found;
    if (FolderTest) {
        found = FolderTest(Path);
    } else {
        const win32::DWORD attributes = win32::GetFileAttributesW(Path.c_str());
        found = attributes != win32::INVALID_FILE_ATTRIBUTES && (attributes & win32::FILE_ATTRIBUTE_DIRECTORY);
    }
    // found_ is stored before done_, so a waiter that sees done_ set also reads the final answer.
    result_->found_.store(found, std::memory_order_release);
    result_->done_.store(true, std::memory_order_release);
}
