// The process the debugger tests attach to. It answers one letter per
// command read from its standard input:
//   p -> P           still alive
//   t -> T           starts a thread that waits for j
//   j -> J           ends that thread
//   b -> B           runs a breakpoint, answering once it goes on
//   s                faults on a null pointer
//   x<code>          exits with the byte that follows
// The end of its input ends it with 0.
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

// AddressSanitizer's leak check at exit stops the process with ptrace,
// which a debugger holding the process refuses; its fault handler would
// turn a fault passed back into an exit with a report.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

extern "C" const char* __asan_default_options()
{
    return "handle_segv=0";
}

namespace {

void Answer(char letter)
{
    (void)!::write(1, &letter, 1);
}

// A real fault on the null pointer: no sanitizer check comes first.
[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] void Fault()
{
    std::signal(SIGSEGV, SIG_DFL);
    volatile int* volatile target = nullptr;
    *target = 1;
}

void Breakpoint()
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("int3");
#else
    std::raise(SIGTRAP);
#endif
}

} // namespace

int main()
{
    // The tests send SIGUSR1 expecting its default end, whether or not the
    // runner that started them ignores it.
    std::signal(SIGUSR1, SIG_DFL);
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    std::thread worker;
    char command = 0;
    while (::read(0, &command, 1) == 1) {
        switch (command) {
        case 'p':
            Answer('P');
            break;
        case 't':
            worker = std::thread([&] {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return release; });
            });
            Answer('T');
            break;
        case 'j':
            {
                std::lock_guard guard(lock);
                release = true;
            }
            changed.notify_all();
            worker.join();
            Answer('J');
            break;
        case 'b':
            Breakpoint();
            Answer('B');
            break;
        case 's':
            Fault();
            break;
        case 'x':
            if (::read(0, &command, 1) == 1)
                std::exit(static_cast<unsigned char>(command));
            break;
        default:
            break;
        }
    }
    return 0;
}
