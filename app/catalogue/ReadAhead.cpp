/*
 * Prefetches files ahead of a search: one worker thread lists the folders and queues the wanted
 * files, and reader threads take them off the queue. The search's thread publishes its position as
 * a single atomic number through EnterFolder and NextEntry, and the worker measures its lead
 * against it, sleeping when the window is full. The folder list and the queue are shared under the
 * mutex. Both sides must count entries alike, in listing order, or the lead comes out wrong.
 */
#include "catalogue/ReadAhead.h"

#include "catalogue/DiskFile.h"

#include "rtl/SysUtils.h"
#include "win32/FileApi.h"

#include <algorithm>
#include <utility>

using rtl::UnicodeString;

namespace {

bool prefetchFile(const UnicodeString& path, win32::DWORD bytes)
{
    return win32::PrefetchFileW(path.c_str(), bytes);
}

} // namespace

namespace {

// How often the search looks whether its reads went to the disk, and how
// much they must have read there (512-byte units): more than a stray file
// the program loads once, such as a time zone's.
constexpr std::size_t kEntriesPerDiskCheck = 16;
// 64 units of 512 bytes are 32 KiB.
constexpr win32::ULONGLONG kDiskReadsToStart = 64;

} // namespace

// A window of at least 2 keeps its half above zero for waitForRoom. The disk-read baseline belongs
// to the calling thread, so the object must be made on the search's thread.
TReadAhead::TReadAhead(win32::DWORD bytes, std::size_t window, TStart start, std::size_t readers,
                       TPrefetch prefetch)
    : bytes_(bytes),
      window_(std::max<std::size_t>(window, 2)),
      readers_(std::max<std::size_t>(readers, 1)),
      prefetch_(prefetch ? std::move(prefetch) : TPrefetch(prefetchFile)),
      diskReads_(win32::GetThreadDiskReads())
{
    if (start == TStart::Now)
        this->start();
}

TReadAhead::~TReadAhead()
{
    {
        // Set under the mutex although atomic: a thread between testing its condition and falling
        // asleep would otherwise miss the notification.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    queued_.notify_all();
    if (worker_.joinable())
        worker_.join();
    for (std::thread& reader : readerThreads_)
        reader.join();
}

void TReadAhead::start()
{
    for (std::size_t i = 0; i < readers_; ++i)
        readerThreads_.emplace_back([this] { read(); });
    worker_ = std::thread([this] { run(); });
}

void TReadAhead::Add(std::vector<TFolder> folders)
{
    {
        std::lock_guard lock(mutex_);
        for (TFolder& folder : folders)
            folders_.push_back(std::move(folder));
    }
    changed_.notify_all();
}

void TReadAhead::EnterFolder()
{
    ++searchFolder_;
    searchEntry_ = 0;
    checkDiskReads();
    moveSearch(position(searchFolder_ - 1, 0));
}

void TReadAhead::NextEntry()
{
    // EnterFolder must have been called before, since the position uses searchFolder_ - 1.
    if (++searchEntry_ % kEntriesPerDiskCheck == 0)
        checkDiskReads();
    moveSearch(position(searchFolder_ - 1, searchEntry_));
}

void TReadAhead::checkDiskReads()
{
    // A joinable worker means the threads have been started, so they are started at most once.
    if (!worker_.joinable() && win32::GetThreadDiskReads() - diskReads_ >= kDiskReadsToStart)
        start();
}

void TReadAhead::moveSearch(std::uint64_t to)
{
    searchAt_.store(to);
    // Whoever takes the wake-up position wakes the worker, once.
    std::uint64_t wake = wakeAt_.load();
    if (to >= wake && wakeAt_.compare_exchange_strong(wake, kAwake)) {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
}

bool TReadAhead::folderAt(std::size_t index, TFolder& folder)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || folders_.size() > index; });
    if (stop_)
        return false;
    // Copied under the lock, because Add may move the vector's elements.
    folder = folders_[index];
    return true;
}

bool TReadAhead::searchPast(std::size_t folder) const
{
    return (searchAt_.load() >> 32) > folder + 1;
}

std::ptrdiff_t TReadAhead::ahead(std::size_t folder, std::size_t entry) const
{
    const std::uint64_t at = searchAt_.load();
    const std::ptrdiff_t worker = std::ptrdiff_t(starts_[folder] + entry);
    if (at == 0)
        return worker;
    const std::size_t searchFolder = std::size_t(at >> 32) - 1;
    // Must precede the indexing below: starts_ reaches no further than the worker's own folder.
    if (searchFolder > folder)
        return -1;
    return worker - std::ptrdiff_t(starts_[searchFolder] + (at & 0xFFFFFFFF));
}

bool TReadAhead::waitForRoom(std::size_t folder, std::size_t entry)
{
    // With a window of 64 and the worker at entry 200 overall, the target is 168; if its folder
    // starts at 150, the wake-up position is entry 18 there.
    while (!stop_ && ahead(folder, entry) >= std::ptrdiff_t(window_)) {
        // Woken once the search has read half the window: where it is then.
        std::size_t target = starts_[folder] + entry - window_ / 2;
        std::size_t wakeFolder = folder;
        while (starts_[wakeFolder] > target)
            --wakeFolder;
        std::uint64_t wake = position(wakeFolder, target - starts_[wakeFolder]);
        std::unique_lock lock(mutex_);
        // Stored before searchAt_ is read again, while the search does the reverse, so one of the
        // two notices the other and no wake-up is lost.
        wakeAt_.store(wake);
        if (searchAt_.load() >= wake && wakeAt_.compare_exchange_strong(wake, kAwake))
            continue; // it got there meanwhile
        changed_.wait(lock, [this] { return stop_ || wakeAt_.load() == kAwake; });
    }
    return !stop_;
}

void TReadAhead::run()
{
    std::size_t start = 0;
    TFolder folder;
    for (std::size_t f = 0; folderAt(f, folder); ++f) {
        starts_.push_back(start);
        const UnicodeString path = rtl::IncludeTrailingPathDelimiter(folder.Path);
        std::size_t entry = 0;
        if (!searchPast(f)) {
            TFolderListing listing(path + folder.Mask);
            for (TDiskEntry found;; ++entry) {
                if (!waitForRoom(f, entry))
                    return;
                const std::ptrdiff_t lead = ahead(f, entry);
                if (lead < 0 && searchPast(f))
                    break;
                if (!listing.Next(found))
                    break;
                // What the search has reached it reads itself.
                if (lead >= 0 && !found.IsFolder && (!folder.Wanted || folder.Wanted(found.Name)))
                    queue(f, entry, path + found.Name);
            }
        }
        // A folder skipped or left early counts too few entries, without harm: the search is in a
        // later folder by then, and leads are differences from there on.
        start += entry;
    }
}

void TReadAhead::queue(std::size_t folder, std::size_t entry, UnicodeString path)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({position(folder, entry), std::move(path)});
    }
    queued_.notify_one();
}

void TReadAhead::read()
{
    for (;;) {
        TQueued next;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_)
                return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        // Tested again because the file may have waited in the queue; the request itself runs
        // outside the lock.
        if (next.At >= searchAt_.load())
            prefetch_(next.Path, bytes_);
    }
}
