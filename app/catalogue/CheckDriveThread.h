// Tests on a worker thread whether a folder exists, so that a folder on an
// unreachable network share or an empty removable drive cannot freeze the
// window that waits for the answer.
#pragma once

#include "rtl/Threads.h"
#include "rtl/UString.h"

#include <atomic>
#include <functional>
#include <memory>

// The answer of one test, shared by the worker and the side waiting for it.
// The waiting side may stop waiting at any time and drop its share; an
// answer that comes later goes nowhere.
class TDriveCheckResult {
public:
    // The test has returned.
    bool Done() const { return done_.load(std::memory_order_acquire); }
    // The folder was found; false until the test has returned.
    bool Found() const { return found_.load(std::memory_order_acquire); }

private:
    friend class TCheckDriveThread;
    std::atomic<bool> found_{false};
    std::atomic<bool> done_{false};
};

// One test, one worker. The creator sets Path and takes Result() before
// Start; the worker frees itself when its test has returned, so nothing
// ever waits for it (the test itself may block for as long as the system
// takes). The creator does not touch the object after Start.
class TCheckDriveThread : public rtl::TThread {
public:
    using TFolderTest = std::function<bool(const rtl::UnicodeString& path)>;

    explicit TCheckDriveThread(bool CreateSuspended);

    rtl::UnicodeString Path;
    // How the folder is tested; by default its attributes say it is a folder.
    TFolderTest FolderTest;
    std::shared_ptr<const TDriveCheckResult> Result() const { return result_; }

protected:
    void Execute() override;

private:
    std::shared_ptr<TDriveCheckResult> result_ = std::make_shared<TDriveCheckResult>();
};
