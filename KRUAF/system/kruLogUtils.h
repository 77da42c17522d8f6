// Log files with daily roll-over, a size limit and retention; and a logger
// that carries lines from any thread to one closure on its owner thread.
#pragma once

#include "foundation/Krulockpolicies.h"
#include "foundation/Krustrutils.h"
#include "foundation/kruManagedContainer.h"
#include "rtl/Closure.h"
#include "rtl/DateTime.h"
#include "rtl/Object.h"
#include "rtl/UString.h"
#include "system/Krudestroyedflag.h"
#include "system/Krutimer.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace rtl {
class TEncoding;
}

namespace Nkruaf {

class TKRUFileStream;

// Where and how a TKRULogFile writes; its published properties are its
// streamable state.
class TKRULogFileOptions : public rtl::TPersistent {
    RTL_CLASS(TKRULogFileOptions, rtl::TPersistent)
public:
    // Copies every value from another TKRULogFileOptions; other sources are
    // ignored.
    void Assign(rtl::TPersistent* source) override;
    // The encoding of EncodingFormat (the system's shared object).
    rtl::TEncoding* GetEncoding() const;

    // Blank: the application's folder. Relative to the application's folder
    // unless absolute here (a leading '/', or a drive form such as "C:").
    rtl::UnicodeString LogFolder;
    rtl::UnicodeString LogPrefix;
    rtl::UnicodeString LogExt = u".log";
    // Without DailyLog: lines are dropped once the file is larger; 0 or
    // less is no limit.
    int MaxLogSize = 0;
    // One file per day, named with the date and time it was made.
    bool DailyLog = true;
    // Add to an existing file of the same name rather than replace it.
    bool AppendLog = true;
    TKRUEncodingFormat EncodingFormat = efDefault;
    // Files older than this many days are deleted.
    int DaysKept = 31;
};

// Writes lines to a log file, opened on the first line after enabling.
// Once a minute, on the timer thread, it deletes this log's old files.
// For one writing thread.
class TKRULogFile {
public:
    TKRULogFile();
    TKRULogFile(const TKRULogFile&) = delete;
    TKRULogFile& operator=(const TKRULogFile&) = delete;
    ~TKRULogFile();

    // Copies the options; they apply from the next file made.
    void SetOptions(TKRULogFileOptions* options);
    const TKRULogFileOptions& GetOptions() const { return *Options; }
    bool GetEnabled() const { return Enabled; }
    // Enabling starts the purge, the first one a minute later.
    void SetEnabled(bool enabled);
    // The open file's full name, or "".
    rtl::UnicodeString GetFileName() const;

    // Closes the open file and opens the next. EKRUFileFolderException when
    // the folder cannot be made; EKRUWin32Exception with the file's name and
    // the system's reason when the file cannot be opened (no file is open
    // then, so the next line tries again).
    void CreateLogFile();
    // Writes text and CR LF at once, opening the file (a new one on a new
    // day with DailyLog) as needed; nothing when disabled. A failed write
    // raises EWriteError with the file's name and the system's reason; when
    // it left part of the line in the file, the next line starts with a line
    // break, so no two lines run together.
    void Write(const rtl::UnicodeString& text);
    // Deletes this log's files (LogPrefix*LogExt) last written more than
    // DaysKept days ago; nothing for logs in the application's folder.
    void CheckForOldLogs(TKRUProcTimer* sender);

private:
    std::unique_ptr<TKRULogFileOptions> optionsSnapshot() const;

    TKRUProcTimer PurgeTimer;
    std::unique_ptr<TKRUFileStream> FileStream;
    int CurrentDay = 0;
    // The file ends inside a line a failed write cut short.
    bool LineCut = false;
    bool Enabled = false;
    std::unique_ptr<TKRULogFileOptions> Options;
    // SetOptions runs on the owner thread, the purge on the timer's.
    mutable std::mutex OptionsLock;
};

class TKRUThreadLogger;
using TKRUThreadLogEvent =
    rtl::Closure<void(TKRUThreadLogger* sender, const rtl::UnicodeString& text, rtl::TDateTime time)>;

// Collects lines from any thread and hands them, oldest first, to OnLog on
// the thread that activated it, every update interval (100 ms at first).
// OnLog may destroy the logger.
class TKRUThreadLogger {
public:
    TKRUThreadLogger();
    TKRUThreadLogger(const TKRUThreadLogger&) = delete;
    TKRUThreadLogger& operator=(const TKRUThreadLogger&) = delete;
    // Lines not yet delivered are dropped.
    ~TKRUThreadLogger();

    // Any thread may ask.
    bool GetActive() const { return Active.load(); }
    // The first activation makes the calling thread the one that gets OnLog.
    void SetActive(bool active);
    int GetUpdateInterval() const { return Timer->GetInterval(); }
    void SetUpdateInterval(int ms);

    // Queues the line with the current time; false when inactive.
    // EKRULockTimeout when the queue lock is not had within lockTimeoutMs
    // (the line is lost).
    bool AddLog(const rtl::UnicodeString& text, int lockTimeoutMs);
    // One delivery: the lines queued now, oldest first, each taken from the
    // queue as OnLog gets it; a raise ends the delivery, its line gone.
    void DoTimerEvent(TKRUThreadSafeTimer* sender);

    TKRUThreadLogEvent OnLog;

private:
    using TKRULogLines = Nkrugenerics::TKRUManagedContainer<std::deque<std::pair<rtl::TDateTime, rtl::UnicodeString>>,
                                                            TKRUMutexLockPolicy, TKRUNoOwnObjectsPolicy,
                                                            Nkrugenerics::TKRUNoAssignmentPolicy>;

    std::unique_ptr<TKRUThreadSafeTimer> Timer;
    TKRULogLines Queue;
    // Apart from the timer's Enabled, which each tick clears for a moment
    // and which only the owner thread may read.
    std::atomic<bool> Active{false};
    TKRUDestroyedFlag DestroyedFlag;
};

} // namespace Nkruaf
