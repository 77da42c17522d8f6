/*
 * Produces spoken phrases by running espeak-ng as a child process and converting its output to
 * 8000 Hz samples. Speaker::say looks in its map first; on a miss, synthesise passes the text
 * through one pipe, collects the WAVE stream from another, and hands it to decodeWave and then
 * resample. Failures along the way come back as an empty vector instead of an exception. The order
 * in which pipe ends are closed matters, since each reader stops only when no write end remains
 * open.
 */
#include "recgen/Speech.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace recgen {

namespace {

constexpr const char* kProgram = "espeak-ng";

// Owns both descriptors of a pipe; either end can be closed early, and the destructor closes what
// is left.
class Pipe {
public:
    // Close-on-exec keeps these descriptors out of the child, which gets only the dup2 copies on
    // its standard streams, as dup2 clears the flag on the copy.
    Pipe() { ok_ = ::pipe2(fd_, O_CLOEXEC) == 0; }
    ~Pipe() { closeRead(); closeWrite(); }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool ok() const { return ok_; }
    int readEnd() const { return fd_[0]; }
    int writeEnd() const { return fd_[1]; }
    void closeRead() { closeFd(fd_[0]); }
    void closeWrite() { closeFd(fd_[1]); }

private:
    static void closeFd(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        // Marks the end as closed, so the destructor cannot close a number that has since been
        // reused for another file.
        fd = -1;
    }
    int fd_[2] = {-1, -1};
    bool ok_ = false;
};

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A write may accept only part of the data, so the loop goes on with the remainder.
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string readAll(int fd)
{
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of stream and a read error both end here with the bytes gathered so far; the caller
        // judges them by exit status and content.
        if (n <= 0)
            return out;
        out.append(buffer, static_cast<size_t>(n));
    }
}

uint32_t le32(const std::string& s, size_t at)
{
    // Going through uint8_t stops a negative char from sign-extending over the other bytes. The
    // caller must ensure that four bytes exist at this position.
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

uint16_t le16(const std::string& s, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

// 16-bit PCM mono samples of a RIFF/WAVE stream. espeak-ng streams its
// output, so the data chunk's size is a placeholder: take what is there.
std::vector<int16_t> decodeWave(const std::string& wav, uint32_t& rate)
{
    if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0)
        return {};
    bool formatOk = false;
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        const std::string id = wav.substr(at, 4);
        const uint64_t size = le32(wav, at + 4);
        const size_t body = at + 8;
        if (id == "fmt " && body + 16 <= wav.size()) {
            // Accepts only format tag 1 (PCM), one channel and 16 bits per sample; anything else
            // makes the data chunk yield nothing.
            formatOk = le16(wav, body) == 1 && le16(wav, body + 2) == 1 && le16(wav, body + 14) == 16;
            rate = le32(wav, body + 4);
        } else if (id == "data") {
            if (!formatOk || rate == 0)
                return {};
            // The smaller of the stated and available size, rounded down to whole samples: a size
            // of 0xFFFFFFFF with 1001 bytes left gives 1000 bytes, or 500 samples.
            const size_t bytes = static_cast<size_t>(std::min<uint64_t>(size, wav.size() - body)) & ~size_t{1};
            std::vector<int16_t> samples(bytes / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>(le16(wav, body + 2 * i));
            return samples;
        }
        // RIFF pads chunks to an even length, so a 5-byte body moves on by 6.
        at = body + static_cast<size_t>(size) + (size & 1);
    }
    return {};
}

std::vector<int16_t> synthesise(const std::string& text)
{
    Pipe input;
    Pipe output;
    if (!input.ok() || !output.ok())
        return {};

    // The phrase is far smaller than a pipe's buffer: handing it over before
    // the program starts means no write can meet a closed pipe (SIGPIPE).
    if (!writeAll(input.writeEnd(), text + "\n"))
        return {};
    // The child sees the end of its input only once this write end is closed.
    input.closeWrite();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.readEnd(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.writeEnd(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // posix_spawnp takes pointers to non-const char, hence writable arrays instead of literals.
    char arg0[] = "espeak-ng", arg1[] = "--stdout", arg2[] = "-v", arg3[] = "en-us", arg4[] = "-s", arg5[] = "165";
    char* argv[] = {arg0, arg1, arg2, arg3, arg4, arg5, nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, kProgram, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return {};

    input.closeRead();
    // While the parent held this copy open, readAll would never reach the end of the stream.
    output.closeWrite();
    // Reading comes before waiting: a child blocked on a full pipe could not exit, and both
    // processes would hang.
    const std::string wav = readAll(output.readEnd());

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that was killed or exited with an error loses its output, even if part of it would
    // decode.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};

    uint32_t rate = 0;
    const std::vector<int16_t> samples = decodeWave(wav, rate);
    return samples.empty() ? samples : resample(samples, rate, 8000);
}

} // namespace

bool Speaker::available()
{
    // The search runs once per process, so later changes to PATH go unnoticed.
    static const bool found = [] {
        const char* path = std::getenv("PATH");
        std::string_view rest = path ? path : "";
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            const std::string dir(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            if (!dir.empty() && ::access((dir + "/" + kProgram).c_str(), X_OK) == 0)
                return true;
        }
        return false;
    }();
    return found;
}

const std::vector<int16_t>& Speaker::say(const std::string& text)
{
    auto it = spoken_.find(text);
    // An empty result is stored too, so a failed phrase is not tried again by this speaker. Map
    // nodes stay in place, so references returned earlier survive later insertions.
    if (it == spoken_.end())
        it = spoken_.emplace(text, available() ? synthesise(text) : std::vector<int16_t>()).first;
    return it->second;
}

// Each output sample is a weighted sum of up to 32 input samples around its position in the input.
// From 22050 to 8000 Hz the step is 2.75625 and the cut-off about 0.327 of the input's Nyquist
// frequency.
std::vector<int16_t> resample(const std::vector<int16_t>& in, uint32_t fromRate, uint32_t toRate)
{
    if (in.empty() || fromRate == 0 || toRate == 0)
        return {};
    constexpr int kHalfTaps = 16;
    const double pi = std::acos(-1.0);
    const double step = static_cast<double>(fromRate) / toRate;
    // Cut-off a little below the lower Nyquist frequency, relative to the input rate.
    const double cutoff = 0.45 * std::min(fromRate, toRate) / fromRate * 2.0;
    // Widened to 64 bits before multiplying; the division rounds down, so 100 samples from 22050
    // to 8000 Hz give 36.
    const size_t count = static_cast<size_t>(static_cast<uint64_t>(in.size()) * toRate / fromRate);

    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = i * step;
        const std::ptrdiff_t centre = static_cast<std::ptrdiff_t>(t);
        double sum = 0.0;
        for (std::ptrdiff_t k = centre - kHalfTaps + 1; k <= centre + kHalfTaps; ++k) {
            // Positions beyond either end count as silence.
            if (k < 0 || k >= static_cast<std::ptrdiff_t>(in.size()))
                continue;
            const double x = t - k;
            // At x = 0 the quotient would be 0/0, so its limit 1 is used.
            const double sinc = x == 0.0 ? 1.0 : std::sin(pi * cutoff * x) / (pi * cutoff * x);
            // A Hann window, falling to zero 16 samples from the centre, so the cut-off sinc ends
            // smoothly.
            const double window = 0.5 + 0.5 * std::cos(pi * x / kHalfTaps);
            // The cutoff factor keeps the weights summing to about 1, which preserves loudness.
            sum += in[static_cast<size_t>(k)] * cutoff * sinc * window;
        }
        // The filter can overshoot near loud peaks, and converting an out-of-range double to
        // int16_t is undefined.
        out[i] = static_cast<int16_t>(std::clamp(sum, -32768.0, 32767.0));
    }
    return out;
}

} // namespace recgen
