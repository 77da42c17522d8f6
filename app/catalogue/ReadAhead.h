// Lets the disk work ahead of a search. On a folder whose files are not in
// memory (a first search after a start, a network share, a large tree) the
// search would wait for one file after another; a worker thread asks the
// system for the next files it will read instead, so that their reads run
// while the search decodes the ones before.
//
// The worker lists the folders it is given, in the order the search will
// read them, never more than the window's entries ahead of the search, and
// hands each wanted file to a few readers that ask the system for its first
// bytes: a request for pages can wait for the disk, and several in flight
// keep the disk busy. A reader passes over a file the search has reached by
// then. The read-ahead only warms the system's cache: the search reads every
// file itself, so its rows, order and messages are those it makes without
// read-ahead. The search never waits for the worker: it tells where it is
// without a lock, and wakes the worker once half the window is free.
//
// On a cache that holds the files already, reading ahead would only take
// processor time from the search: the worker may be started only once the
// search's own reads have had to go to the disk.
#pragma once

#include "rtl/UString.h"
#include "win32/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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

    enum class TStart {
        Now,
        // Once reads of the thread that made the object went to the disk.
        OnDiskReads,
    };

    // bytes of each file (0: all), at most window entries ahead, asked for by
    // readers threads (one asks in the search's order).
    TReadAhead(win32::DWORD bytes, std::size_t window, TStart start, std::size_t readers = 1,
               TPrefetch prefetch = {});
    // Stops the worker and the readers and waits for them.
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // Folders the search will enter, in this order, after those added before.
    void Add(std::vector<TFolder> folders);
    // The search enters the next folder added.
    void EnterFolder();
    // The search is at the next entry of the folder it entered, in the
    // folder listing's order, whether it reads it or passes over it.
    void NextEntry();

private:
    // Where the search is: (folder + 1) << 32 | entries reached; 0 before
    // the first folder. Ordered as the search moves.
    static std::uint64_t position(std::size_t folder, std::size_t entry)
    {
        return std::uint64_t(folder + 1) << 32 | entry;
    }
    void moveSearch(std::uint64_t to);
    // Starts the worker and the readers once the search's reads went to the disk.
    void checkDiskReads();
    void start();

    // Worker side.
    void run();
    // Waits for the start and the folder; false when stopped.
    bool folderAt(std::size_t index, TFolder& folder);
    // The search has entered a later folder.
    bool searchPast(std::size_t folder) const;
    // Entries the worker at (folder, entry) is ahead of the search; negative
    // when the search has passed it.
    std::ptrdiff_t ahead(std::size_t folder, std::size_t entry) const;
    // Waits while the window is full; false when stopped.
    bool waitForRoom(std::size_t folder, std::size_t entry);
    // Hands a file at (folder, entry) to the readers.
    void queue(std::size_t folder, std::size_t entry, rtl::UnicodeString path);

    // Reader side: asks for the queued files the search has not reached.
    void read();

    const win32::DWORD bytes_;
    const std::size_t window_;
    const std::size_t readers_;
    const TPrefetch prefetch_;

    // The search's side, its own.
    std::size_t searchFolder_ = 0; // folders entered
    std::size_t searchEntry_ = 0;
    win32::ULONGLONG diskReads_; // the search's at the start

    std::atomic<std::uint64_t> searchAt_{0};
    // While the worker sleeps: the position that wakes it; else none.
    static constexpr std::uint64_t kAwake = UINT64_MAX;
    std::atomic<std::uint64_t> wakeAt_{kAwake};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TFolder> folders_;   // under mutex_
    std::vector<std::size_t> starts_; // the worker's: each folder's first entry, counted from the first folder's

    struct TQueued {
        std::uint64_t At; // position()
        rtl::UnicodeString Path;
    };
    std::condition_variable queued_;
    std::deque<TQueued> queue_; // under mutex_

    // Started on the search's thread, from the constructor or once its
    // reads went to the disk; last, so that the rest is set up by then.
    std::thread worker_;
    std::vector<std::thread> readerThreads_;
};
