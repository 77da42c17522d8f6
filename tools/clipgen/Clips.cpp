/*
 * Turns a fixed list of phrases into mu-law Sun files. The list is built first; worker threads
 * then draw entries from it by a shared counter, speak the phrase, encode the samples and put the
 * file in place by a rename. The first exception stops the handing out of further clips and is
 * rethrown to the caller once the workers have been joined.
 */
#include "clipgen/Clips.h"

#include "recgen/MuLaw.h"
#include "recgen/Recording.h"
#include "recgen/Speech.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace clipgen {

namespace fs = std::filesystem;

// The list has 12 months, 60 numbers, 105 years (1995 to 2099 inclusive) and one end marker, 178
// together.
std::vector<Clip> timestampClips()
{
    static const char* const kMonths[12][2] = {
        {"jan", "January"}, {"feb", "February"}, {"mar", "March"},     {"apr", "April"},
        {"may", "May"},     {"jun", "June"},     {"jul", "July"},      {"aug", "August"},
        {"sep", "September"}, {"oct", "October"}, {"nov", "November"}, {"dec", "December"}};
    std::vector<Clip> clips;
    for (const auto& month : kMonths)
        clips.push_back({std::string(month[0]) + ".au", month[1]});
    char name[16];
    for (int n = 0; n < 60; ++n) {
        // The name is padded to two digits but the phrase is not: 5 gives "05.au" and "5".
        std::snprintf(name, sizeof name, "%02d.au", n);
        clips.push_back({name, std::to_string(n)});
    }
    for (int year = 1995; year <= 2099; ++year)
        clips.push_back({std::to_string(year) + ".au", std::to_string(year)});
    clips.push_back({"eor.au", "end of recording"});
    return clips;
}

std::vector<uint8_t> encodeClip(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> audio(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        audio[i] = recgen::muLawEncode(samples[i]);
    // A bare header: the Sun fields, no logger texts, no extended header.
    recgen::RecordingPlan plan;
    plan.channelLabel = false;
    plan.numberPrefix.clear();
    return recgen::encodeRecording(plan, audio).bytes;
}

namespace {

void writeClip(const fs::path& folder, const Clip& clip, recgen::Speaker& speaker)
{
    const std::vector<int16_t>& samples = speaker.say(clip.phrase);
    if (samples.empty())
        throw std::runtime_error("espeak-ng could not speak \"" + clip.phrase + "\" for "
                                 + clip.fileName);
    const std::vector<uint8_t> bytes = encodeClip(samples);
    const fs::path target = folder / clip.fileName;
    // Lies in the same folder as the target, so the rename stays within one file system.
    const fs::path temporary = folder / ("." + clip.fileName + ".part");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Flushed here because the destructor would close the file without reporting a failed
        // write.
        if (!out.flush())
            throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, target);
}

} // namespace

void generateClips(const fs::path& folder, unsigned threads)
{
    if (!recgen::Speaker::available())
        throw std::runtime_error("espeak-ng is not installed: the time-stamp clips cannot be made");
    fs::create_directories(folder);
    const std::vector<Clip> clips = timestampClips();
    std::atomic<size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto work = [&] {
        recgen::Speaker speaker; // one per thread: a speaker keeps what it said
        // The atomic increment gives each index to one thread only.
        for (size_t i; (i = next++) < clips.size();) {
            try {
                writeClip(folder, clips[i], speaker);
            } catch (...) {
                // An exception leaving a thread would terminate the program, so the first is kept
                // here and later ones are dropped.
                std::lock_guard guard(failureLock);
                if (!failure)
                    failure = std::current_exception();
                // Puts the counter at the end, so the other threads stop after the clip they are
                // on.
                next = clips.size();
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < std::max(1u, threads); ++t)
        pool.emplace_back(work);
    for (std::thread& thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace clipgen
