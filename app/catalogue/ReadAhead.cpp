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

TReadAhead::TReadAhead(std::vector<TFolder> folders, win32::DWORD bytes, std::size_t window, TPrefetch prefetch)
    : folders_(std::move(folders)),
      bytes_(bytes),
      window_(std::max<std::size_t>(window, 1)),
      prefetch_(prefetch ? std::move(prefetch) : TPrefetch(prefetchFile)),
      starts_(folders_.size(), 0)
{
    if (!folders_.empty())
        worker_ = std::thread([this] { run(); });
}

TReadAhead::~TReadAhead()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

std::ptrdiff_t TReadAhead::aheadLocked() const
{
    if (starts_.empty())
        return 0;
    const std::ptrdiff_t worker = std::ptrdiff_t(starts_[workerFolder_] + workerEntry_);
    if (searchFolder_ < 0)
        return worker;
    if (std::size_t(searchFolder_) > workerFolder_)
        return -1;
    return worker - std::ptrdiff_t(starts_[std::size_t(searchFolder_)] + searchEntry_);
}

void TReadAhead::EnterFolder()
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        ++searchFolder_;
        searchEntry_ = 0;
        wake = std::exchange(waiting_, false);
    }
    if (wake)
        changed_.notify_all();
}

void TReadAhead::NextEntry()
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        ++searchEntry_;
        // Woken only once half the window is free, not for every entry.
        if (waiting_ && aheadLocked() <= std::ptrdiff_t(window_ / 2))
            wake = std::exchange(waiting_, false);
    }
    if (wake)
        changed_.notify_all();
}

void TReadAhead::run()
{
    std::unique_lock lock(mutex_);
    std::size_t start = 0;
    for (std::size_t f = 0; f < folders_.size() && !stop_; ++f) {
        workerFolder_ = f;
        workerEntry_ = 0;
        starts_[f] = start;
        if (searchFolder_ > std::ptrdiff_t(f))
            continue; // the search is past it
        const TFolder& folder = folders_[f];
        const UnicodeString path = rtl::IncludeTrailingPathDelimiter(folder.Path);
        lock.unlock();
        TFolderListing listing(path + folder.Mask);
        lock.lock();
        for (TDiskEntry entry;;) {
            while (!stop_ && aheadLocked() >= std::ptrdiff_t(window_)) {
                waiting_ = true;
                changed_.wait(lock, [this] { return stop_ || !waiting_; });
            }
            if (stop_ || searchFolder_ > std::ptrdiff_t(f))
                break;
            // What the search has reached already it reads itself.
            const bool behind = aheadLocked() < 0;
            lock.unlock();
            const bool more = listing.Next(entry);
            if (more && !behind && !entry.IsFolder && (!folder.Wanted || folder.Wanted(entry.Name)))
                prefetch_(path + entry.Name, bytes_);
            lock.lock();
            if (!more)
                break;
            ++workerEntry_;
        }
        start += workerEntry_;
    }
}
