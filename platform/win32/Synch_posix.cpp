/*
 * Implements Windows events, mutexes and waits on pthread mutexes and Linux futexes, and critical
 * sections on std::recursive_mutex. An object keeps its state on the heap or, when named, in a
 * shared block, next to a wake counter and a count of waiters. A wait registers with its objects,
 * reads their counters, tries to take what it needs and sleeps until a counter moves; a change
 * that may release a wait bumps the counter and wakes the sleepers. Registering before reading,
 * and changing state before bumping, keeps wake-ups from being lost. A wait on a single mutex
 * blocks in the pthread lock instead.
 */
#include "win32/Synch.h"

#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/NamedBlock.h"
#include "win32/SyncObject.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <new>
#include <string>
#include <pthread.h>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace win32 {

// The counters live beside the state, in shared memory for named objects,
// hence shared (non-private) futexes.
void detail::NotifyWaiters(WakeWord& word, const std::atomic<uint32_t>& waiters)
{
    // The counter moves before the waiters are counted, while a wait registers before it reads the
    // counter. So either this call sees the waiter and wakes it, or the waiter reads the new value
    // and finds the change by itself.
    word.fetch_add(1);
    // Saves the system call when nobody is registered. INT_MAX wakes all sleepers; they compete
    // for the object again, and the losers go back to waiting.
    if (waiters.load() != 0)
        syscall(SYS_futex, &word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

namespace {

using detail::NotifyWaiters;
using detail::SyncObject;
using detail::Taken;
using detail::WaitToken;
using detail::WakeWord;

// How often a wait looks again on its own at objects that change unseen (a
// mutex whose owner dies is marked by the kernel without anybody bumping its
// counter).
constexpr long kAbandonCheckNs = 10'000'000;

timespec MonotonicNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// Expects a normalised `t` and `ns` of 0 or more. Both nanosecond parts are then below one second,
// so one carry is enough: 1.9 s plus 250 ms gives 1,150,000,000 ns, which becomes 2 s and
// 150,000,000 ns.
timespec AddNs(timespec t, long long ns)
{
    t.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
    t.tv_nsec += static_cast<long>(ns % 1'000'000'000);
    if (t.tv_nsec >= 1'000'000'000) {
        t.tv_nsec -= 1'000'000'000;
        ++t.tv_sec;
    }
    return t;
}

bool Before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Fixes the end of a wait as an absolute monotonic time, so repeated sleeps don't stretch the
// time-out and changes of the wall clock don't move it. For INFINITE the stored time has no
// meaning; ask Infinite() before using At().
class Deadline {
public:
    explicit Deadline(DWORD milliseconds)
        : infinite_(milliseconds == INFINITE), at_(AddNs(MonotonicNow(), milliseconds * 1'000'000LL))
    {
    }
    bool Infinite() const { return infinite_; }
    // Reaching the end exactly counts as passed, so a time-out of 0 has passed at the first check.
    bool Passed() const { return !infinite_ && !Before(MonotonicNow(), at_); }
    const timespec& At() const { return at_; }

private:
    bool infinite_;
    timespec at_;
};

// Process-shared because the mutex may lie in a block that several processes map; robust so that
// locking after the owner's death returns EOWNERDEAD instead of blocking forever.
void InitSharedMutex(pthread_mutex_t* mutex, bool recursive)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    if (recursive)
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

// Guards an event's few fields. A process that died holding it left them
// whole (each update is a single store), so the lock is simply made usable.
class StateLock {
public:
    explicit StateLock(pthread_mutex_t* mutex) : mutex_(mutex)
    {
        // EOWNERDEAD means the lock has been acquired. Unlocking without marking it consistent
        // first would make the mutex permanently unusable.
        if (pthread_mutex_lock(mutex_) == EOWNERDEAD)
            pthread_mutex_consistent(mutex_);
    }
    ~StateLock() { pthread_mutex_unlock(mutex_); }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    pthread_mutex_t* mutex_;
};

// The state of a named object lives in its shared block, that of an unnamed
// one on the heap; either way the object reaches it through `state`.
template <class State>
class StateHome {
public:
    // Members are initialised in the order of their declaration, so block_ already holds the block
    // when Info() is read. state_ must stay declared after it.
    explicit StateHome(std::unique_ptr<detail::NamedBlock> block)
        : block_(std::move(block)), state_(static_cast<State*>(block_->Info()))
    {
    }
    explicit StateHome(State* own) : own_(own), state_(own) {}

    State* state() const { return state_; }
    bool Named() const { return block_ != nullptr; }
    // Keeps the state mapped for good (see MutexObject's destructor).
    void Abandon()
    {
        (void)block_.release();
        (void)own_.release();
    }

private:
    // One of the two owners is set, depending on the constructor. Moving a StateHome moves the
    // owner but not the memory, so state_ stays valid.
    std::unique_ptr<detail::NamedBlock> block_;
    std::unique_ptr<State> own_;
    State* state_;
};

// The plain fields that change are guarded by `lock`. The two atomics are also used outside it, by
// NotifyWaiters and by sleeping waits.
struct EventState {
    pthread_mutex_t lock;
    WakeWord wakeCount{0};
    std::atomic<uint32_t> waiters{0};
    uint32_t manualReset;
    uint32_t signalled;
    uint32_t pulseGeneration = 0; // a manual-reset pulse releases waits begun before it
    uint32_t pulseTokens = 0;     // an auto-reset pulse releases one current wait

    EventState(bool manual, bool initial) : manualReset(manual), signalled(initial)
    {
        InitSharedMutex(&lock, false);
    }
};

class EventObject final : public SyncObject {
public:
    explicit EventObject(StateHome<EventState> home) : home_(std::move(home)), s_(home_.state()) {}
    ~EventObject() override
    {
        // Other processes may still be using the lock of a named event.
        if (!home_.Named())
            pthread_mutex_destroy(&s_->lock);
    }

    void Set()
    {
        {
            StateLock lock(&s_->lock);
            s_->signalled = 1;
        }
        // Done after the lock is released, so that a woken thread doesn't run straight into it.
        NotifyWaiters(s_->wakeCount, s_->waiters);
    }

    void Reset()
    {
        // No wake-up is needed, as clearing the signal can't satisfy a wait.
        StateLock lock(&s_->lock);
        s_->signalled = 0;
    }

    // Releases present waits and leaves the event unsignalled. A manual-reset pulse moves the
    // generation that registered waits compare with their own. An auto-reset pulse leaves a token
    // only if somebody is waiting. The token is set to 1, not added to, so two pulses in quick
    // succession may release just one wait.
    void Pulse()
    {
        {
            StateLock lock(&s_->lock);
            if (s_->manualReset)
                ++s_->pulseGeneration;
            else if (s_->waiters.load() != 0)
                s_->pulseTokens = 1;
            s_->signalled = 0;
        }
        NotifyWaiters(s_->wakeCount, s_->waiters);
    }

    uint32_t Waiters() const { return s_->waiters.load(); }

    WakeWord& Word() override { return s_->wakeCount; }

    // Takes the lock so that a pulse falls wholly before or after the registration. A wait that
    // starts at generation 4 is released when a pulse makes it 5; one that starts afterwards
    // records 5 and is not.
    void BeginWait(WaitToken& token) override
    {
        StateLock lock(&s_->lock);
        s_->waiters.fetch_add(1);
        token.pulseGeneration = s_->pulseGeneration;
    }

    void EndWait() override
    {
        StateLock lock(&s_->lock);
        if (s_->waiters.fetch_sub(1) == 1)
            s_->pulseTokens = 0; // a pulse nobody took is gone
    }

    // An auto-reset signal is consumed under the lock by the first taker, so one Set releases one
    // wait. A manual-reset event stays signalled for everybody.
    Taken TryTake(const WaitToken& token) override
    {
        StateLock lock(&s_->lock);
        if (s_->signalled) {
            if (!s_->manualReset)
                s_->signalled = 0;
            return Taken::Yes;
        }
        if (s_->manualReset && token.pulseGeneration != s_->pulseGeneration)
            return Taken::Yes;
        if (!s_->manualReset && s_->pulseTokens != 0) {
            --s_->pulseTokens;
            return Taken::Yes;
        }
        return Taken::No;
    }

    // Gives back what a wait for all objects took before a later object failed. Setting the event
    // again also wakes waits that missed the signal meanwhile. Taking a manual-reset event
    // consumed nothing, so there is nothing to return.
    void Untake() override
    {
        if (!s_->manualReset)
            Set();
    }

    bool ChangesUnseen() const override { return false; }

private:
    StateHome<EventState> home_;
    EventState* s_;
};

// The Windows mutex is a robust recursive process-shared pthread mutex: the
// kernel marks it when its owner thread or process ends holding it. The
// owner's thread id and depth are kept beside it so that a release by another
// thread is refused before touching the lock.
struct MutexState {
    pthread_mutex_t mutex;
    WakeWord wakeCount{0};
    std::atomic<uint32_t> waiters{0};
    // 0 after the last release. The id of an owner that died holding the mutex stays here until
    // the next successful lock.
    std::atomic<pid_t> ownerThread{0};
    uint32_t depth = 0; // changed by the owner only

    MutexState() { InitSharedMutex(&mutex, true); }
};

class MutexObject final : public SyncObject {
public:
    explicit MutexObject(StateHome<MutexState> home) : home_(std::move(home)), s_(home_.state()) {}

    ~MutexObject() override
    {
        // A mutex that a thread of ours holds sits in that thread's robust
        // list, which the C library and the kernel walk later: its memory
        // must stay. Rare (closing a handle while owning it), so it is kept.
        if (OwnedByThisProcess()) {
            home_.Abandon();
            return;
        }
        if (!home_.Named())
            pthread_mutex_destroy(&s_->mutex);
    }

    // Acquires for the calling thread after the lock call returned `rc`.
    Taken Took(int rc)
    {
        // EBUSY from a try and ETIMEDOUT from a timed lock end here. EOWNERDEAD goes on, since the
        // caller then holds the lock.
        if (rc != 0 && rc != EOWNERDEAD)
            return Taken::No;
        if (rc == EOWNERDEAD) {
            pthread_mutex_consistent(&s_->mutex);
            // Drops the dead owner's depth, so counting starts at 1 even if the caller happens to
            // have the same thread id.
            s_->depth = 0;
        }
        if (s_->ownerThread.load() == gettid()) {
            ++s_->depth;
        } else {
            s_->ownerThread.store(gettid());
            s_->depth = 1;
        }
        return rc == EOWNERDEAD ? Taken::Abandoned : Taken::Yes;
    }

    // Blocking in the mutex itself lets the kernel wake this wait when the owner dies, without
    // periodic checks. A free mutex is taken even if the deadline has passed, so a time-out of 0
    // is a plain try.
    DWORD WaitAlone(const Deadline& deadline)
    {
        int rc = deadline.Infinite() ? pthread_mutex_lock(&s_->mutex)
                                     : pthread_mutex_clocklock(&s_->mutex, CLOCK_MONOTONIC, &deadline.At());
        switch (Took(rc)) {
        case Taken::Yes: return WAIT_OBJECT_0;
        case Taken::Abandoned: return WAIT_ABANDONED;
        case Taken::No: break;
        }
        if (rc == ETIMEDOUT)
            return WAIT_TIMEOUT;
        // EAGAIN means that the pthread mutex has reached its limit of recursive locks.
        SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ErrorFromErrno(rc));
        return WAIT_FAILED;
    }

    bool Release()
    {
        // Checked before anything changes, so a refused release leaves depth and lock as they
        // were.
        if (s_->ownerThread.load() != gettid()) {
            SetLastError(ERROR_NOT_OWNER);
            return false;
        }
        // The owner is cleared while the lock is still held; after the unlock another thread may
        // have stored its own id, which a late clear would erase. At depth 2 the first release
        // keeps the owner, and the pthread mutex stays locked as well.
        if (--s_->depth == 0)
            s_->ownerThread.store(0);
        pthread_mutex_unlock(&s_->mutex);
        // A WaitSet sleeps on the counter, not in the pthread mutex, so the unlock alone wouldn't
        // wake it.
        NotifyWaiters(s_->wakeCount, s_->waiters);
        return true;
    }

    WakeWord& Word() override { return s_->wakeCount; }
    void BeginWait(WaitToken&) override { s_->waiters.fetch_add(1); }
    void EndWait() override { s_->waiters.fetch_sub(1); }
    // Doesn't block. A mutex the caller already holds is taken once more and then needs one more
    // release.
    Taken TryTake(const WaitToken&) override { return Took(pthread_mutex_trylock(&s_->mutex)); }
    // Runs on the thread that took the mutex in TryTake, as Release demands.
    void Untake() override { Release(); }
    bool ChangesUnseen() const override { return true; }

private:
    // The kernel lists the live threads of this process under /proc/self/task, which tells an
    // owner here from one in another process.
    bool OwnedByThisProcess() const
    {
        pid_t owner = s_->ownerThread.load();
        if (owner == 0)
            return false;
        std::string status = "/proc/self/task/" + std::to_string(owner);
        return access(status.c_str(), F_OK) == 0;
    }

    StateHome<MutexState> home_;
    MutexState* s_;
};

// One wait over a set of objects and possibly a wait source.
std::u16string_view NameOf(LPCWSTR name)
{
    // A null name and an empty one both mean an unnamed object.
    return name ? std::u16string_view(name) : std::u16string_view();
}

// Builds the state and the object around it, and returns a handle. `initialise` constructs State
// in raw memory, so the same callback serves the heap and a shared block. An unnamed object counts
// as newly created.
template <class State, class Object, class Init>
HANDLE CreateSyncObject(LPCWSTR name, detail::NamedKind kind, bool create, Init initialise)
{
    std::u16string_view objectName = NameOf(name);
    std::shared_ptr<Object> object;
    bool created = true;
    if (objectName.empty()) {
        // Left unconstructed because `initialise` does that; StateHome's unique_ptr later destroys
        // and frees it.
        auto* state = static_cast<State*>(::operator new(sizeof(State)));
        initialise(state);
        object = std::make_shared<Object>(StateHome<State>(state));
    } else {
        detail::NamedBlock::Request request;
        request.name = objectName;
        request.kind = kind;
        request.infoSize = sizeof(State);
        request.create = create;
        request.initialise = [&](void* info) { initialise(static_cast<State*>(info)); };
        auto block = detail::NamedBlock::Open(request, created);
        if (!block)
            return nullptr;
        object = std::make_shared<Object>(StateHome<State>(std::move(block)));
    }
    HANDLE handle = RegisterHandle(std::move(object));
    // Creating tells whether the name was taken; opening leaves the last error.
    if (create)
        SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

} // namespace

// Runs one wait; friend of WaitSource.
class WaitSet {
public:
    // Registers with the objects and the source for the whole life of the WaitSet, before Wait
    // reads a counter; a change in between could otherwise pass without a wake-up. The shared
    // pointers keep the objects alive even if their handles are closed meanwhile.
    WaitSet(std::vector<std::shared_ptr<SyncObject>> objects, WaitSource* source)
        : objects_(std::move(objects)), tokens_(objects_.size()), source_(source)
    {
        for (size_t i = 0; i < objects_.size(); ++i) {
            objects_[i]->BeginWait(tokens_[i]);
            pollUnseen_ = pollUnseen_ || objects_[i]->ChangesUnseen();
        }
        if (source_)
            source_->waiters_.fetch_add(1);
    }

    ~WaitSet()
    {
        for (auto& object : objects_)
            object->EndWait();
        if (source_)
            source_->waiters_.fetch_sub(1);
    }

    // Objects are tried before the source, and a ready source ends the wait even if `all` isn't
    // met. Its result is the index after the last object: with two objects, WAIT_OBJECT_0 + 2.
    DWORD Wait(bool all, const Deadline& deadline)
    {
        std::vector<futex_waitv> words(objects_.size() + (source_ ? 1 : 0));
        for (size_t i = 0; i < objects_.size(); ++i)
            Watch(words[i], objects_[i]->Word());
        if (source_)
            Watch(words.back(), source_->wakeCount_);
        for (;;) {
            // Must come before the objects are tried. A change after this point makes the counter
            // differ from `val`, and the kernel then returns at once instead of sleeping.
            for (auto& word : words)
                word.val = reinterpret_cast<WakeWord*>(word.uaddr)->load();
            if (DWORD result = all ? TakeAll() : TakeAny(); result != WAIT_TIMEOUT)
                return result;
            if (source_ && source_->IsReady())
                return WAIT_OBJECT_0 + static_cast<DWORD>(objects_.size());
            // Checked after an attempt, so a time-out of 0 still takes what is available.
            if (deadline.Passed())
                return WAIT_TIMEOUT;
            Sleep(words, deadline);
        }
    }

private:
    static void Watch(futex_waitv& entry, WakeWord& word)
    {
        // Zeroes the reserved field too, which the kernel insists on.
        entry = futex_waitv{};
        entry.uaddr = reinterpret_cast<uintptr_t>(&word);
        entry.flags = FUTEX_32;
    }

    void Sleep(std::vector<futex_waitv>& words, const Deadline& deadline)
    {
        const timespec* until = deadline.Infinite() ? nullptr : &deadline.At();
        timespec soon;
        // With a mutex in the set, sleep at most 10 ms so that the next round notices an abandoned
        // one. `until` may point to `soon`, which therefore has to outlive the system call.
        if (pollUnseen_) {
            soon = AddNs(MonotonicNow(), kAbandonCheckNs);
            if (!until || Before(soon, *until))
                until = &soon;
        }
        // Returns early on a change, a signal or the time-out; the loop rechecks.
        syscall(SYS_futex_waitv, words.data(), static_cast<unsigned>(words.size()), 0, until, CLOCK_MONOTONIC);
    }

    // The lowest index wins when several objects are ready, and the ones after it are left
    // untouched.
    DWORD TakeAny()
    {
        for (size_t i = 0; i < objects_.size(); ++i) {
            switch (objects_[i]->TryTake(tokens_[i])) {
            case Taken::Yes: return WAIT_OBJECT_0 + static_cast<DWORD>(i);
            case Taken::Abandoned: return WAIT_ABANDONED_0 + static_cast<DWORD>(i);
            case Taken::No: break;
            }
        }
        return WAIT_TIMEOUT;
    }

    DWORD TakeAll()
    {
        // An empty set would otherwise count as fully taken at once; a time-out leaves the
        // decision to the source.
        if (objects_.empty())
            return WAIT_TIMEOUT;
        DWORD result = WAIT_OBJECT_0;
        for (size_t i = 0; i < objects_.size(); ++i) {
            Taken taken = objects_[i]->TryTake(tokens_[i]);
            if (taken == Taken::No) {
                // Returns objects i-1 down to 0. If index 2 isn't available, 1 and 0 are given
                // back, so the wait holds nothing while it sleeps.
                while (i-- > 0)
                    objects_[i]->Untake();
                return WAIT_TIMEOUT;
            }
            // The first abandoned mutex determines the result; later ones don't change it.
            if (taken == Taken::Abandoned && result == WAIT_OBJECT_0)
                result = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
        }
        return result;
    }

    std::vector<std::shared_ptr<SyncObject>> objects_;
    // One per object at the same index, carrying what BeginWait recorded to TryTake. Declared
    // after objects_, whose size it is built from.
    std::vector<WaitToken> tokens_;
    WaitSource* source_;
    bool pollUnseen_ = false;
};

// Whatever makes IsReady() true must be in place before this call, because a woken wait asks it
// again.
void WaitSource::Signal()
{
    NotifyWaiters(wakeCount_, waiters_);
}

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    return CreateSyncObject<EventState, EventObject>(name, detail::NamedKind::Event, true, [&](EventState* state) {
        new (state) EventState(manualReset != FALSE, initialState != FALSE);
    });
}

namespace {

// Runs one of EventObject's state changes on the event a handle names.
BOOL OnEvent(HANDLE event, void (EventObject::*change)())
{
    auto object = LookupHandleAs<EventObject>(event);
    if (!object)
        return FALSE;
    (object.get()->*change)();
    return TRUE;
}

} // namespace

BOOL SetEvent(HANDLE event)
{
    return OnEvent(event, &EventObject::Set);
}

BOOL ResetEvent(HANDLE event)
{
    return OnEvent(event, &EventObject::Reset);
}

BOOL PulseEvent(HANDLE event)
{
    return OnEvent(event, &EventObject::Pulse);
}

DWORD EventWaitersForTesting(HANDLE event)
{
    auto object = LookupHandleAs<EventObject>(event);
    return object ? object->Waiters() : 0;
}

HANDLE CreateMutexW(SECURITY_ATTRIBUTES*, BOOL initialOwner, LPCWSTR name)
{
    // The creator takes the new mutex before any other process can see it.
    return CreateSyncObject<MutexState, MutexObject>(name, detail::NamedKind::Mutex, true, [&](MutexState* state) {
        new (state) MutexState;
        if (initialOwner) {
            // Does by hand what Took does after a first lock, as no MutexObject exists yet. The
            // creating thread becomes the owner.
            pthread_mutex_lock(&state->mutex);
            state->ownerThread.store(gettid());
            state->depth = 1;
        }
    });
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name)
{
    // CreateSyncObject would take a missing name as a request for an unnamed object, and the empty
    // initialiser below would leave its state unconstructed.
    if (NameOf(name).empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateSyncObject<MutexState, MutexObject>(name, detail::NamedKind::Mutex, false, [](MutexState*) {});
}

BOOL ReleaseMutex(HANDLE mutex)
{
    auto object = LookupHandleAs<MutexObject>(mutex);
    return object && object->Release() ? TRUE : FALSE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    Deadline deadline(milliseconds);
    auto object = LookupHandleAs<SyncObject>(handle);
    if (!object)
        return WAIT_FAILED;
    if (auto* mutex = dynamic_cast<MutexObject*>(object.get()))
        return mutex->WaitAlone(deadline);
    return WaitSet({object}, nullptr).Wait(false, deadline);
}

namespace {

DWORD WaitForObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, WaitSource* source)
{
    Deadline deadline(milliseconds);
    // With neither an object nor a source, nothing but the time-out could end the wait.
    if (count > MAXIMUM_WAIT_OBJECTS || (count == 0 && !source) || (count != 0 && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<SyncObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto object = LookupHandleAs<SyncObject>(handles[i]);
        if (!object)
            return WAIT_FAILED;
        // An auto-reset event listed twice would give its signal to the first entry and fail the
        // second, so a wait for all could not complete. A wait for any one object accepts
        // duplicates.
        if (waitAll) {
            for (auto& earlier : objects) {
                if (earlier == object) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
        objects.push_back(std::move(object));
    }
    return WaitSet(std::move(objects), source).Wait(waitAll != FALSE, deadline);
}

} // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return WaitForObjects(count, handles, waitAll, milliseconds, nullptr);
}

DWORD WaitForObjectsOrSource(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                             WaitSource& source)
{
    return WaitForObjects(count, handles, waitAll, milliseconds, &source);
}

namespace {

// Valid only between InitializeCriticalSection and DeleteCriticalSection, while a mutex lives in
// the section's storage. launder yields a usable pointer to the object built there.
std::recursive_mutex& SectionLock(LPCRITICAL_SECTION section)
{
    return *std::launder(reinterpret_cast<std::recursive_mutex*>(section->Lock));
}

} // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    new (section->Lock) std::recursive_mutex;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    // Ends the mutex but frees no memory, which belongs to the caller. No thread may hold the
    // section at this point.
    SectionLock(section).~recursive_mutex();
}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    SectionLock(section).lock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    return SectionLock(section).try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    // Must run on the owning thread, once for each successful enter.
    SectionLock(section).unlock();
}

} // namespace win32
