#include "system/signal.h"

#include "platform/port_signals.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace platform::sdl {
namespace {

int wakePipe[2] = {-1, -1};
std::atomic<bool> endRequested{false};
std::atomic<int> lastEndSignal{0};
std::atomic<bool> boxOpen{false};

// Only what is safe in a handler: the thread below does the rest.
void onSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(wakePipe[1], &number, 1);
    errno = saved;
}

// SDL shows a box from a child process and waits for it: ending that child
// ends the box, and start-up goes on to shut down as after an answer. Our
// handler is in the child too, so only KILL ends it.
void closeBox(int signal) {
    const pid_t self = getpid();
    if (DIR* processes = opendir("/proc")) {
        while (const dirent* entry = readdir(processes)) {
            const long pid = std::strtol(entry->d_name, nullptr, 10);
            if (pid <= 0)
                continue;
            char path[64];
            std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
            std::FILE* stat = std::fopen(path, "r");
            if (!stat)
                continue;
            // "pid (name) state ppid": the name may hold spaces and brackets.
            char line[512] = {};
            const bool read = std::fgets(line, sizeof line, stat) != nullptr;
            std::fclose(stat);
            const char* afterName = read ? std::strrchr(line, ')') : nullptr;
            long parent = 0;
            if (afterName && std::sscanf(afterName + 1, " %*c %ld", &parent) == 1 && parent == self)
                kill(static_cast<pid_t>(pid), SIGKILL);
        }
        closedir(processes);
    }
    // A box of the process's own cannot be ended from here: whatever the
    // game holds, the system takes back, and the code tells of the signal.
    for (int waited = 0; boxOpen && waited < 1000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (boxOpen)
        _exit(128 + signal);
}

void watch() {
    for (;;) {
        unsigned char number = 0;
        const ssize_t got = read(wakePipe[0], &number, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        lastEndSignal = number;
        endRequested = true;
        if (boxOpen)
            closeBox(number);
        // Wakes the message pump when a pause has it waiting on events.
        if (SDL_WasInit(SDL_INIT_EVENTS)) {
            SDL_Event wake{};
            wake.type = SDL_USEREVENT;
            SDL_PushEvent(&wake);
        }
    }
}

} // namespace

bool takeEndRequest() { return endRequested.exchange(false); }

int endSignal() { return lastEndSignal; }

bool messageBoxOpening() {
    boxOpen = true;
    if (!endRequested)
        return true;
    boxOpen = false;
    return false;
}

void messageBoxClosed() { boxOpen = false; }

namespace {
void (*keepFirst)() = nullptr;
} // namespace

void endAbruptly(const char* why) {
    std::fprintf(stderr, "morvanta: %s\n", why);
    std::fflush(stderr);
    static bool ending = false;
    if (!ending && keepFirst) {
        ending = true;
        keepFirst();
    }
    std::fflush(nullptr);
    // Not exit: what would run then may need the display that is gone.
    _exit(1);
}

} // namespace platform::sdl

namespace platform {

void keepBeforeAbruptEnd(void (*keep)()) { platform::sdl::keepFirst = keep; }

void endOnSignals() {
    using namespace platform::sdl;
    if (wakePipe[0] >= 0 || pipe2(wakePipe, O_CLOEXEC) != 0)
        return;
    std::thread(watch).detach();
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // SDL leaves a handler that is already set alone.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Started to outlive its terminal (nohup), the game keeps doing so.
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &action, nullptr);
}

} // namespace platform
