/*
 * Writes log lines to a file with roll-over and purging, and carries lines queued by other threads
 * to one closure. A write first opens a file when none is open or the day has changed; the stream,
 * its day and the cut-line flag then last until the next open. The purge runs on a timer thread
 * and so works from a copy of the options taken under a lock. The thread logger's adders and its
 * timer tick share one locked queue, which the tick empties.
 */
#include "system/kruLogUtils.h"

#include "foundation/Kruconsts.h"
#include "foundation/Krudatetimeutils.h"
#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krufilesearch.h"
#include "foundation/Krufileutils.h"
#include "foundation/kruBasicStreams.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/Encoding.h"
#include "rtl/ResString.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"
#include "win32/Errors.h"
#include "win32/FileApi.h"

#include <cmath>

RTL_ENUM_TYPEINFO(Nkruaf::TKRUEncodingFormat, "Krustrutils", efASCII, efBigEndianUnicode, efDefault, efUnicode,
                  efUTF7, efUTF8)

namespace Nkruaf {

using rtl::UnicodeString;

// ------------------------------------------------------------ options

RTL_PUBLISHED(TKRULogFileOptions, "kruLogUtils")
{
    p.Property("LogFolder", &TKRULogFileOptions::LogFolder, &TKRULogFileOptions::LogFolder);
    p.Property("LogPrefix", &TKRULogFileOptions::LogPrefix, &TKRULogFileOptions::LogPrefix);
    p.Property("LogExt", &TKRULogFileOptions::LogExt, &TKRULogFileOptions::LogExt);
    // The defaults given here, 0 and 31 for DaysKept, repeat the initial values in the class.
    // Change both places together, or a property left out as default would load with another
    // value.
    p.Property("MaxLogSize", &TKRULogFileOptions::MaxLogSize, &TKRULogFileOptions::MaxLogSize).Default(0);
    p.Property("DailyLog", &TKRULogFileOptions::DailyLog, &TKRULogFileOptions::DailyLog);
    p.Property("AppendLog", &TKRULogFileOptions::AppendLog, &TKRULogFileOptions::AppendLog);
    p.Property("EncodingFormat", &TKRULogFileOptions::EncodingFormat, &TKRULogFileOptions::EncodingFormat);
    p.Property("DaysKept", &TKRULogFileOptions::DaysKept, &TKRULogFileOptions::DaysKept).Default(31);
}

void TKRULogFileOptions::Assign(rtl::TPersistent* source)
{
    auto* other = dynamic_cast<TKRULogFileOptions*>(source);
    if (!other)
        return;
    LogFolder = other->LogFolder;
    LogPrefix = other->LogPrefix;
    LogExt = other->LogExt;
    MaxLogSize = other->MaxLogSize;
    DailyLog = other->DailyLog;
    AppendLog = other->AppendLog;
    EncodingFormat = other->EncodingFormat;
    DaysKept = other->DaysKept;
}

rtl::TEncoding* TKRULogFileOptions::GetEncoding() const { return EncodingFormatAsTEncoding(EncodingFormat); }

namespace {

bool isAbsolute(const UnicodeString& folder)
{
    if (folder.IsEmpty())
        return false;
    if (folder[1] == u'/')
        return true;
    const char16_t drive = folder[1];
    // The length is tested first, so "C" is not read past its end, while "C:" passes.
    return folder.Length() > 1 && folder[2] == u':'
        && ((drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z'));
}

// The folder the options name, with a trailing delimiter.
UnicodeString logFolder(const TKRULogFileOptions& options)
{
    if (options.LogFolder.Trim().IsEmpty())
        return GetApplicationPath(true);
    const UnicodeString folder = isAbsolute(options.LogFolder)
                                     ? options.LogFolder
                                     : ResolveRelativePath(GetApplicationPath(true), options.LogFolder);
    return rtl::IncludeTrailingPathDelimiter(folder);
}

UnicodeString fileStamp(rtl::TDateTime now)
{
    // Only the two separators are replaced. Anything else cDateTimeFormat yields goes into the
    // file name as it is.
    UnicodeString stamp = rtl::FormatDateTime(cDateTimeFormat, now);
    stamp = rtl::StringReplace(stamp, cDateSeparator, u"_", rtl::rfReplaceAll);
    return rtl::StringReplace(stamp, cTimeSeparator, u"_", rtl::rfReplaceAll);
}

int dayOf(rtl::TDateTime value) { return int(std::floor(value.Val)); }

} // namespace

// ------------------------------------------------------------ TKRULogFile

TKRULogFile::TKRULogFile() : Options(std::make_unique<TKRULogFileOptions>())
{
    PurgeTimer.SetInterval(unsigned(cMSecsPerMin));
    PurgeTimer.Resolution = 100;
    PurgeTimer.Periodic = true;
    PurgeTimer.KillSynchronous = true;
    PurgeTimer.OnTimer = rtl::MakeClosure<&TKRULogFile::CheckForOldLogs>(this);
}

// PurgeTimer is declared before Options and OptionsLock and would outlive them; it is stopped
// here, before the members go, because its tick uses both.
TKRULogFile::~TKRULogFile() { PurgeTimer.SetEnabled(false); }

void TKRULogFile::SetOptions(TKRULogFileOptions* options)
{
    if (!options)
        return;
    std::lock_guard lock(OptionsLock);
    Options->Assign(options);
}

std::unique_ptr<TKRULogFileOptions> TKRULogFile::optionsSnapshot() const
{
    // The purge gets its own copy, so the lock is held for the copying only and not while files
    // are deleted.
    auto copy = std::make_unique<TKRULogFileOptions>();
    std::lock_guard lock(OptionsLock);
    copy->Assign(Options.get());
    return copy;
}

void TKRULogFile::SetEnabled(bool enabled)
{
    if (enabled == Enabled)
        return;
    Enabled = enabled;
    PurgeTimer.SetEnabled(enabled);
}

UnicodeString TKRULogFile::GetFileName() const { return FileStream ? FileStream->FileName : UnicodeString(); }

void TKRULogFile::CreateLogFile()
{
    // Closed before the new open, because the old handle shares reading only: opening the same
    // name again for writing would fail. It also leaves no stream behind if a step below raises.
    FileStream.reset();
    const TKRULogFileOptions& options = *Options;
    const UnicodeString folder = logFolder(options);
    if (!ForceDirectories(folder)) {
        const UnicodeString named = rtl::ExcludeTrailingPathDelimiter(folder);
        throw EKRUFileFolderException(FormatWithArgs(rtl::LoadResString(E_CannotCreateFolder), named), named);
    }
    // One reading of the clock serves both the name and CurrentDay, so midnight falling between
    // them cannot make them differ.
    const rtl::TDateTime now = rtl::Now();
    const UnicodeString name =
        folder + options.LogPrefix + (options.DailyLog ? fileStamp(now) : UnicodeString()) + options.LogExt;
    if (!options.AppendLog)
        win32::DeleteFileW(name.c_str());
    auto stream = std::make_unique<TKRUFileStream>(
        name, options.AppendLog ? win32::OPEN_ALWAYS : win32::CREATE_ALWAYS, win32::GENERIC_WRITE,
        win32::FILE_SHARE_READ, TKRUFileFlagsAndAttributes() << ffaNormal, nullptr);
    // A failed open leaves no stream, so the next line tries again.
    if (stream->Handle() == win32::INVALID_HANDLE_VALUE) {
        const win32::DWORD error = win32::GetLastError();
        throw EKRUWin32Exception(error, rtl::Format(u"Cannot open file \"%s\". %s", {name, rtl::SysErrorMessage(error)}));
    }
    // Only an empty file gets the preamble; in one that already has text it would land in the
    // middle.
    if (options.AppendLog && stream->GetSize() > 0) {
        stream->Seek(0, smEnd);
    } else {
        const rtl::TBytes preamble = options.GetEncoding()->GetPreamble();
        if (!preamble.empty())
            stream->WriteBuffer(preamble.data(), std::int32_t(preamble.size()));
    }
    // The members change only once the file is open and its preamble written; a raise before this
    // closes the local stream and leaves FileStream empty.
    FileStream = std::move(stream);
    LineCut = false;
    CurrentDay = dayOf(now);
}

void TKRULogFile::Write(const UnicodeString& text)
{
    if (!Enabled)
        return;
    const TKRULogFileOptions& options = *Options;
    // The size is tested before the line is added, so the file can pass the limit by one line:
    // with a limit of 1000, a file of exactly 1000 bytes still takes a line, and the next is
    // dropped.
    if (FileStream && !options.DailyLog && options.MaxLogSize > 0 && FileStream->GetSize() > options.MaxLogSize)
        return;
    if (!FileStream || (options.DailyLog && dayOf(rtl::Now()) != CurrentDay))
        CreateLogFile();
    // After a write that left part of its line in the file, the next line
    // starts on a line of its own.
    const rtl::TBytes line = options.GetEncoding()->GetBytes((LineCut ? cCRLF : UnicodeString()) + text + cCRLF);
    const std::int64_t start = FileStream->GetPosition();
    const auto size = std::int32_t(line.size());
    if (FileStream->Write(line.data(), size) == size) {
        LineCut = false;
        return;
    }
    // Read before GetPosition and the formatting, which could replace the thread's last error.
    const win32::DWORD error = win32::GetLastError();
    // A write that moves the position from 100 to 104 and then fails sets the flag. A further
    // failure that writes nothing keeps it, since the file still ends inside a line; a full write
    // or a new file clears it.
    LineCut = LineCut || FileStream->GetPosition() != start;
    throw rtl::EWriteError(
        rtl::Format(u"Cannot write to file \"%s\". %s", {FileStream->FileName, rtl::SysErrorMessage(error)}));
}

void TKRULogFile::CheckForOldLogs(TKRUProcTimer*)
{
    const std::unique_ptr<TKRULogFileOptions> options = optionsSnapshot();
    if (options->LogFolder.Trim().IsEmpty())
        return;
    const UnicodeString folder = logFolder(*options);
    if (!DirExists(folder))
        return;
    // Files are matched by name alone: "app" and ".log" give "app*.log", which also takes
    // "apple.log". Logs that share a folder need prefixes that do not begin alike.
    PurgeFiles(options->LogPrefix + u"*" + options->LogExt, folder, false,
               rtl::TDateTime(NowUTC().Val - options->DaysKept), nullptr);
}

// ------------------------------------------------------------ TKRUThreadLogger

TKRUThreadLogger::TKRUThreadLogger() : Timer(std::make_unique<TKRUThreadSafeTimer>(100))
{
    // Keeps an OnLog that pumps messages from starting a second delivery inside the first.
    Timer->DisableWhileRunning = true;
    Timer->SetOnTimer(rtl::MakeClosure<&TKRUThreadLogger::DoTimerEvent>(this));
}

TKRUThreadLogger::~TKRUThreadLogger() { Timer->SetEnabled(false); }

void TKRUThreadLogger::SetActive(bool active)
{
    // Lines still queued when the logger is switched off stay in Queue and are delivered after the
    // next activation.
    Timer->SetEnabled(active);
    Active.store(active);
}

void TKRUThreadLogger::SetUpdateInterval(int ms) { Timer->SetInterval(ms); }

bool TKRUThreadLogger::AddLog(const UnicodeString& text, int lockTimeoutMs)
{
    if (!GetActive())
        return false;
    // The time is taken before the wait for the lock, so it tells when the caller logged, and
    // queue order can differ slightly from time order.
    const std::pair<rtl::TDateTime, UnicodeString> line(rtl::Now(), text);
    if (!Queue.AttemptLock(lockTimeoutMs, 0))
        throw EKRULockTimeout();
    Queue.push_back(line);
    Queue.Unlock();
    return true;
}

void TKRUThreadLogger::DoTimerEvent(TKRUThreadSafeTimer*)
{
    // A tick that cannot get the lock leaves the lines for a later one. Once taken, the lock is
    // held through every OnLog call, so a slow closure can make AddLog time out on other threads.
    if (!Queue.AttemptLock(100, 0))
        return;
    const TKRUDestroyedFlag::TWatch watch(DestroyedFlag);
    try {
        // The count is fixed at the start, so lines added during the delivery wait for the next
        // tick and the loop ends.
        for (std::size_t n = Queue.size(); n > 0; --n) {
            // Taken out first: OnLog may free the logger, and the queue with it.
            const std::pair<rtl::TDateTime, UnicodeString> line = std::move(Queue.front());
            Queue.pop_front();
            if (OnLog)
                OnLog(this, line.second, line.first);
            // Once the logger is destroyed, its queue and lock are gone too, so this returns
            // without unlocking or touching a member.
            if (watch.GetDestroyed())
                return;
        }
    } catch (...) {
        if (!watch.GetDestroyed())
            Queue.Unlock();
        throw;
    }
    Queue.Unlock();
}

} // namespace Nkruaf
