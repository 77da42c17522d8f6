// Lets the disk work ahead of a search. On a folder whose files are not in
// memory (a first search after a start, a network share, a large tree) the
// search would wait for one file after another; a worker thread asks the
// system for the next files it will read instead, so that their reads run
// while the search decodes the ones before.
//
// The worker lists the folders it is given, in the order the search will
// read them, and asks for each wanted file's first bytes, never more than
// Window entries ahead of the search. It only warms the system's cache: the
// search reads every file itself, so its rows, order and messages are those
// it makes without read-ahead.
#pragma once

#include "rtl/UString.h"
#include "win32/WinTypes.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TReadAhead {
public:
    struct TFolder {
        rtl::UnicodeString Path;
        rtl::UnicodeString Mask; // "*.au"
        // The entries the search will read (by name); null: every file.
        // Called on the worker.
        std::function<bool(const rtl::UnicodeString& name)> Wanted;
    };
    // Asks the system for a file's first bytes; false when it would not.
    using TPrefetch = std::function<bool(const rtl::UnicodeString& path, win32::DWORD bytes)>;

    // Starts the worker on folders, which the search will enter in this
    // order; bytes of each file (0: all), at most window entries ahead.
    TReadAhead(std::vector<TFolder> folders, win32::DWORD bytes, std::size_t window, TPrefetch prefetch = {});
    // Stops the worker and waits for it.
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // The search enters the next folder given.
    void EnterFolder();
    // The search is at the next entry of the folder it entered, in the
    // folder listing's order, whether it reads it or passes over it.
    void NextEntry();

private:
    // Entries the worker has passed beyond the search's position; negative
    // when the search has entered a later folder than the worker.
    std::ptrdiff_t aheadLocked() const;
    void run();

    const std::vector<TFolder> folders_;
    const win32::DWORD bytes_;
    const std::size_t window_;
    const TPrefetch prefetch_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool waiting_ = false; // the worker waits for the search to catch up
    // Where each folder starts, counted in entries from the first folder's
    // first; known for the folders the worker has reached.
    std::vector<std::size_t> starts_;
    std::size_t workerFolder_ = 0;
    std::size_t workerEntry_ = 0;
    std::ptrdiff_t searchFolder_ = -1; // none entered yet
    std::size_t searchEntry_ = 0;

    std::thread worker_; // last: starts once the rest is set up
};
