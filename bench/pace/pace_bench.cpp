// The game's pace and its sleep, measured from outside on the real program in
// a real X server: every present is stamped as it reaches the server, each
// thread's wake-ups are read from /proc, the keys come through the server's
// test extension. The previous loop and the game without run-ahead run in the
// same session, so the figures share one machine's load.
//
// Run under tools/with-xvfb.sh -screen 0 1024x768x24 -- with no argument; see usage().
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Launches a game program as a child process, feeds it key events, watches its window for drawing
// and prints tables that set two programs side by side. main opens a single Server and passes it
// to pace and latency, each of which forks its own Game and attaches the Server to the new window
// through startWatching. From there Server::run does double duty: it lets time pass and it
// collects the times of presents. watch has to come before run, grab or size can tell anything
// about a window. Stamps, deadlines and samples share this monotonic millisecond clock, so they
// can be subtracted from one another.
double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The two X extensions come from their client libraries at run time; only
// their runtime packages are on the machines this runs on.
struct Extensions {
    using FakeKey = int (*)(Display*, unsigned, Bool, unsigned long);
    using FakeMotion = int (*)(Display*, int, int, unsigned long);
    using QueryExtension = Bool (*)(Display*, int*, int*);
    using QueryVersion = Status (*)(Display*, int*, int*);
    using Create = XID (*)(Display*, Drawable, int);
    using Subtract = void (*)(Display*, XID, XID, XID);
    using Destroy = void (*)(Display*, XID);
    FakeKey fakeKey = nullptr;
    FakeMotion fakeMotion = nullptr;
    QueryExtension damageQuery = nullptr;
    QueryVersion damageVersion = nullptr;
    Create damageCreate = nullptr;
    Subtract damageSubtract = nullptr;
    Destroy damageDestroy = nullptr;

    bool load() {
        void* test = dlopen("libXtst.so.6", RTLD_NOW);
        void* damage = dlopen("libXdamage.so.1", RTLD_NOW);
        if (!test || !damage)
            return false;
        fakeKey = reinterpret_cast<FakeKey>(dlsym(test, "XTestFakeKeyEvent"));
        fakeMotion = reinterpret_cast<FakeMotion>(dlsym(test, "XTestFakeRelativeMotionEvent"));
        damageQuery = reinterpret_cast<QueryExtension>(dlsym(damage, "XDamageQueryExtension"));
        damageVersion = reinterpret_cast<QueryVersion>(dlsym(damage, "XDamageQueryVersion"));
        damageCreate = reinterpret_cast<Create>(dlsym(damage, "XDamageCreate"));
        damageSubtract = reinterpret_cast<Subtract>(dlsym(damage, "XDamageSubtract"));
        damageDestroy = reinterpret_cast<Destroy>(dlsym(damage, "XDamageDestroy"));
        return fakeKey && fakeMotion && damageQuery && damageVersion && damageCreate && damageSubtract &&
               damageDestroy;
    }
};

// At this report level the server sends one event when the damaged region stops being empty, then
// stays silent until the region is emptied again. run depends on that pairing with damageSubtract.
constexpr int DAMAGE_REPORT_NON_EMPTY = 3;
// Puts that reach the server closer together than this belong to one present.
constexpr double SAME_PRESENT_MS = 8.0;

// Xlib's default handler ends the process on a protocol error. Windows can disappear between being
// listed and being asked about, so errors are swallowed here and the calls report failure through
// their return values.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

class Server {
  public:
    // The extension's event base lands in damageEvent_. The damage notification has offset 0 from
    // that base, so run can compare event types with it directly. The version query must precede
    // other DAMAGE requests.
    bool open() {
        XSetErrorHandler(ignoreErrors);
        display_ = XOpenDisplay(nullptr);
        if (!display_ || !ext_.load())
            return false;
        int major = 1, minor = 1, error = 0;
        return ext_.damageQuery(display_, &damageEvent_, &error) && ext_.damageVersion(display_, &major, &minor);
    }

    // Depth first: a window's own title is tested before its children, and the loop ends at the
    // first match. The whole tree is searched because a window manager may put the game's window
    // inside a frame of its own. The title must match in full; 0 means no match.
    Window find(Window from, const std::string& title) {
        char* name = nullptr;
        if (XFetchName(display_, from, &name) && name) {
            const bool same = title == name;
            XFree(name);
            if (same)
                return from;
        }
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display_, from, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i)
                found = find(children[i], title);
            if (children)
                XFree(children);
        }
        return found;
    }

    // Looks again every 50 ms until the title turns up or the timeout passes, and returns 0 in the
    // latter case.
    Window waitForWindow(const std::string& title, double timeoutMs) {
        const double end = nowMs() + timeoutMs;
        while (nowMs() < end) {
            XSync(display_, False);
            if (Window w = find(DefaultRootWindow(display_), title))
                return w;
            usleep(50000);
        }
        return 0;
    }

    // Injected keys go to whichever window has the focus, so the window is raised and focused
    // here. The closing XSync returns only once the server has handled these requests, so drawing
    // after this call is reported.
    void watch(Window window) {
        window_ = window;
        XRaiseWindow(display_, window);
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        damage_ = ext_.damageCreate(display_, window, DAMAGE_REPORT_NON_EMPTY);
        XSync(display_, False);
    }

    // Called while the game is still running, so the damage object's window still exists. Clearing
    // damage_ makes a second call harmless.
    void unwatch() {
        if (damage_)
            ext_.damageDestroy(display_, damage_);
        damage_ = 0;
        XSync(display_, False);
    }

    // The server treats the key like one on a real keyboard: it stays down until a matching call
    // with `down` false. The flush sends the request at once instead of leaving it in Xlib's
    // buffer, which latency needs because it reads the clock right afterwards.
    void key(const char* name, bool down) {
        const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name));
        ext_.fakeKey(display_, code, down ? True : False, 0);
        XFlush(display_);
    }

    void move(int dx) {
        ext_.fakeMotion(display_, dx, 0, 0);
        XFlush(display_);
    }

    // Waits until `untilMs` or the first present after `afterMs`, whichever
    // comes first, noting the start of every present seen on the way.
    // Returns the time of that first present, if any.
    std::optional<double> run(double untilMs, std::vector<double>* presents, bool stopAtPresent = false,
                              double afterMs = 1e300) {
        for (;;) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != damageEvent_)
                    continue;
                const double at = nowMs();
                ext_.damageSubtract(display_, damage_, None, None);
                XFlush(display_);
                const bool fresh = at - lastDamage_ > SAME_PRESENT_MS;
                lastDamage_ = at;
                // A present that follows another within a millisecond or
                // two (a frame run again at once) is still a present to wait for.
                if (stopAtPresent && at > afterMs)
                    return at;
                if (!fresh)
                    continue;
                if (presents)
                    presents->push_back(at);
                if (stopAtPresent)
                    return at;
            }
            const double left = untilMs - nowMs();
            if (left <= 0)
                return std::nullopt;
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left) + 1);
        }
    }

    // The window's pixels in a rectangle, to see what a present changed.
    std::vector<unsigned long> grab(int x, int y, int w, int h) {
        // Pixels are stored row by row, so two grabs of the same rectangle can be compared as
        // whole vectors. If the server gives no image the result is empty.
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(display_, window_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                  AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        pixels.reserve(static_cast<std::size_t>(w) * h);
        // The mask keeps the low 24 bits, so whatever the top byte holds cannot make two equal
        // pictures differ.
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                pixels.push_back(XGetPixel(image, i, j) & 0xFFFFFFu);
        XDestroyImage(image);
        return pixels;
    }

    // Leaves w and h untouched when the window cannot be queried.
    bool size(int& w, int& h) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, window_, &a))
            return false;
        w = a.width;
        h = a.height;
        return true;
    }

  private:
    Display* display_ = nullptr;
    Extensions ext_;
    int damageEvent_ = 0;
    Window window_ = 0;
    XID damage_ = 0;
    // Far enough in the past for the very first damage to count as a new present.
    double lastDamage_ = -1e9;
};

// One thread's voluntary context switches (its wake-ups from sleep), by id.
struct Sample {
    // Both the ticks and the switch counts are running totals since the process or thread began;
    // only the difference of two samples says anything.
    double at = 0;
    long cpuTicks = 0;
    std::map<int, std::pair<std::string, long>> threads;
};

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A process or thread may end while it is being read. A missing stat file leaves cpuTicks at 0,
// and a thread without a readable status is left out of the map.
Sample sample(pid_t pid) {
    Sample s;
    s.at = nowMs();
    const std::string base = "/proc/" + std::to_string(pid);
    {
        std::ifstream in(base + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Fields after the command's closing parenthesis; utime and stime are
        // the 14th and 15th of the line.
        const auto close = text.rfind(')');
        if (close != std::string::npos) {
            // Skipping two characters passes the parenthesis and the space, so the first word read
            // is field 3, and the counter starts there. The search runs from the end of the line
            // because the command name may itself contain spaces and parentheses.
            std::istringstream rest(text.substr(close + 2));
            std::string field;
            long utime = 0, stime = 0;
            for (int i = 3; i <= 15 && rest >> field; ++i) {
                if (i == 14)
                    utime = std::atol(field.c_str());
                if (i == 15)
                    stime = std::atol(field.c_str());
            }
            s.cpuTicks = utime + stime;
        }
    }
    if (DIR* tasks = opendir((base + "/task").c_str())) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.')
                continue;
            const std::string task = base + "/task/" + entry->d_name;
            std::ifstream status(task + "/status");
            std::string line;
            long switches = -1;
            // The match is anchored at the start of the line, which keeps out the similar line
            // that begins with "nonvoluntary".
            while (std::getline(status, line))
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                    switches = std::atol(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
            if (switches >= 0)
                s.threads[std::atoi(entry->d_name)] = {firstLine(task + "/comm"), switches};
        }
        closedir(tasks);
    }
    return s;
}

// Rates per second, not counts.
struct Wakeups {
    double game = 0, audio = 0, other = 0;
    double total() const { return game + audio + other; }
    std::string busiestOther;
};

Wakeups wakeups(const Sample& a, const Sample& b, pid_t pid) {
    Wakeups w;
    const double seconds = (b.at - a.at) / 1000.0;
    double busiest = 0;
    // A thread that started between the samples counts from 0, and one that ended before the
    // second is not counted. A thread going from 300 to 900 switches in 20 s adds 30 per second.
    for (const auto& [tid, named] : b.threads) {
        const auto before = a.threads.find(tid);
        const long from = before == a.threads.end() ? 0 : before->second.second;
        const double rate = static_cast<double>(named.second - from) / seconds;
        // On Linux the first thread's id equals the process id, so it is recognised without its
        // name.
        if (tid == pid)
            w.game += rate;
        else if (named.first.rfind("SDLAudio", 0) == 0)
            w.audio += rate;
        else {
            w.other += rate;
            if (rate > busiest) {
                busiest = rate;
                w.busiestOther = named.first;
            }
        }
    }
    return w;
}

// Ticks become CPU seconds, then a percentage of the elapsed time: 50 ticks at 100 a second are
// 0.5 s, which over 20 s is 2.5 %. Threads running in parallel can take it above 100.
double cpuShare(const Sample& a, const Sample& b) {
    const double ticks = static_cast<double>(b.cpuTicks - a.cpuTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return 100.0 * ticks / ((b.at - a.at) / 1000.0);
}

// Takes its own copy of the values because it sorts them. An empty list gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank, counted from 0; the tiny subtraction makes an exact product fall to the rank
    // below. Of four values, p = 50 gives 1.999…, so index 1, the second smallest. p = 0 is held
    // at index 0, the minimum, and p = 100 gives index 3, the maximum.
    const std::size_t rank =
        std::min(values.size() - 1, static_cast<std::size_t>(std::max(0.0, p / 100.0 * values.size() - 1e-9)));
    return values[rank];
}

class Game {
  public:
    Game(const std::string& program, const std::string& dir, const std::string& preload, const std::string& config,
         const char* option, const std::string& state = "") {
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            if (!state.empty())
                setenv("XDG_STATE_HOME", state.c_str(), 1);
            if (!preload.empty())
                setenv("LD_PRELOAD", preload.c_str(), 1);
            execl(program.c_str(), program.c_str(), option, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Game() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// Has to equal the game's window title exactly, or startWatching gives up after its 20 seconds.
constexpr const char* TITLE = "Morvanta by the Keldwyn";

// A program and its one option (or none).
struct Loop {
    const char* name;
    const std::string* program;
    const char* option;
};

struct Options {
    std::string gameDir, current, previous, pad, config = "/nonexistent";
    double playSeconds = 20, pauseSeconds = 10;
    int presses = 40;
    bool betweenGamesOnly = false;
    bool speedsOnly = false;
    bool instantOnly = false;
};

// What the player does while the pace is measured.
enum class Playing {
    Shooting, // Right held, a shot every 0.4 s
    Nothing,  // no input at all
    Tapping,  // Space tapped five times a second, held 100 ms
    Mouse,    // the mouse moving all the time, a step every 4 ms
};

struct PaceFigures {
    std::vector<double> intervals;
    Wakeups playing, paused;
    double cpuPlaying = 0, cpuPaused = 0;
    bool ok = false;
};

bool startWatching(Server& x, Game& game) {
    const Window window = x.waitForWindow(TITLE, 20000);
    if (!window)
        return false;
    x.watch(window);
    x.run(nowMs() + 2000, nullptr); // loading ends, the first frames settle
    // With WNOHANG, 0 means the child is still running; a process id here would mean it has
    // already exited.
    return waitpid(game.pid(), nullptr, WNOHANG) == 0;
}

PaceFigures pace(Server& x, const Options& o, const Loop& loop, bool pad, Playing playing = Playing::Shooting) {
    PaceFigures f;
    Game game(*loop.program, o.gameDir, pad ? o.pad : "", o.config, loop.option);
    if (!startWatching(x, game))
        return f;
    std::vector<double> presents;
    if (playing == Playing::Shooting)
        x.key("Right", true);
    const Sample before = sample(game.pid());
    const double end = before.at + o.playSeconds * 1000.0;
    switch (playing) {
    case Playing::Shooting:
        for (double shot = before.at; nowMs() < end; shot += 400) {
            x.run(std::min(shot, end), &presents);
            x.key("space", true);
            x.run(std::min(shot + 60, end), &presents);
            x.key("space", false);
        }
        break;
    case Playing::Nothing:
        x.run(end, &presents);
        break;
    case Playing::Tapping:
        for (double tap = before.at; nowMs() < end; tap += 200) {
            x.run(std::min(tap, end), &presents);
            x.key("space", true);
            x.run(std::min(tap + 100, end), &presents);
            x.key("space", false);
        }
        break;
    case Playing::Mouse:
        // Back and forth, so the aim sweeps its half circle and back.
        for (double step = before.at; nowMs() < end; step += 4) {
            x.run(std::min(step, end), &presents);
            x.move(static_cast<long>((step - before.at) / 1000.0) % 2 ? -3 : 3);
        }
        break;
    }
    const Sample after = sample(game.pid());
    if (playing == Playing::Shooting)
        x.key("Right", false);
    for (std::size_t i = 1; i < presents.size(); ++i)
        f.intervals.push_back(presents[i] - presents[i - 1]);
    f.playing = wakeups(before, after, game.pid());
    f.cpuPlaying = cpuShare(before, after);

    x.key("p", true);
    x.key("p", false);
    x.run(nowMs() + 1000, nullptr);
    const Sample pausedFrom = sample(game.pid());
    x.run(pausedFrom.at + o.pauseSeconds * 1000.0, nullptr);
    const Sample pausedTo = sample(game.pid());
    f.paused = wakeups(pausedFrom, pausedTo, game.pid());
    f.cpuPaused = cpuShare(pausedFrom, pausedTo);
    f.ok = waitpid(game.pid(), nullptr, WNOHANG) == 0 && !f.intervals.empty();
    x.unwatch();
    return f;
}

// From each press of Right or Left, as it leaves for the server, to the
// first present whose turret region differs from the picture before it.
std::vector<double> latency(Server& x, const Options& o, const Loop& loop) {
    std::vector<double> delays;
    Game game(*loop.program, o.gameDir, "", o.config, loop.option);
    if (!startWatching(x, game))
        return delays;
    int w = 0, h = 0;
    if (!x.size(w, h))
        return delays;
    // The 640×480 picture, scaled to fit the window and centred.
    const double scale = std::min(w / 640.0, h / 480.0);
    const double left = (w - 640.0 * scale) / 2, top = (h - 480.0 * scale) / 2;
    // The aim's half circle (radius 75 about the pivot at 295, 355) and the
    // crosshair around it.
    const int rx = static_cast<int>(left + 205 * scale), ry = static_cast<int>(top + 265 * scale);
    const int rw = static_cast<int>(190 * scale), rh = static_cast<int>(100 * scale);
    std::mt19937 random(19);
    std::uniform_real_distribution<double> gap(150, 250), phase(0, 33);
    for (int i = 0, tries = 0; i < o.presses && tries < 4 * o.presses; ++tries) {
        x.run(nowMs() + gap(random), nullptr);
        // A ship or an alien passing the turret would pass for a turn: the
        // region must stand still for a frame and more before the press,
        // which comes at any point of a frame.
        const std::optional<double> last = x.run(nowMs() + 200, nullptr, true);
        if (!last)
            continue;
        const std::vector<unsigned long> baseline = x.grab(rx, ry, rw, rh);
        x.run(*last + 34 + phase(random), nullptr);
        if (x.grab(rx, ry, rw, rh) != baseline)
            continue;
        const char* key = i++ % 2 ? "Left" : "Right";
        x.key(key, true);
        const double pressed = nowMs();
        while (nowMs() - pressed < 500) {
            const std::optional<double> shown = x.run(pressed + 500, nullptr, true, pressed);
            if (!shown)
                break;
            if (x.grab(rx, ry, rw, rh) != baseline) {
                delays.push_back(*shown - pressed);
                break;
            }
        }
        x.key(key, false);
    }
    x.unwatch();
    return delays;
}

struct BetweenGames {
    Wakeups list, result;
    std::vector<double> delays; // key to the next present on the result page
    bool ok = false;
};

// The pages the port shows between games, once the game's own end screen
// has ended: the Best games list, and the result reached back from it.
BetweenGames betweenGames(Server& x, const Options& o, bool pad) {
    BetweenGames f;
    char folder[] = "/tmp/pace-bench-XXXXXX";
    if (!mkdtemp(folder))
        return f;
    {
        Game game(o.current, o.gameDir, pad ? o.pad : "", o.config, nullptr, folder);
        if (!startWatching(x, game))
            return f;
        // Shorter than a frame: the game's own end screen still runs
        // behind the result, and Down and Return reach it.
        auto press = [&x](const char* key) {
            x.key(key, true);
            x.run(nowMs() + 15, nullptr);
            x.key(key, false);
            x.run(nowMs() + 300, nullptr);
        };
        press("Escape"); // the game's end screen, with the port's result over it
        x.run(nowMs() + 1500, nullptr);
        press("Down");
        press("Down");
        press("Return"); // Best games: the game's loop has ended
        x.run(nowMs() + 1000, nullptr);
        const Sample listFrom = sample(game.pid());
        x.run(listFrom.at + o.pauseSeconds * 1000.0, nullptr);
        const Sample listTo = sample(game.pid());
        f.list = wakeups(listFrom, listTo, game.pid());
        press("Escape"); // back to the result
        x.run(nowMs() + 1000, nullptr);
        const Sample resultFrom = sample(game.pid());
        x.run(resultFrom.at + o.pauseSeconds * 1000.0, nullptr);
        const Sample resultTo = sample(game.pid());
        f.result = wakeups(resultFrom, resultTo, game.pid());
        // Down and Up by turns move the cursor between the first two choices.
        for (int i = 0; i < 20; ++i) {
            x.run(nowMs() + 150, nullptr);
            const char* key = i % 2 ? "Up" : "Down";
            x.key(key, true);
            const double pressed = nowMs();
            if (const std::optional<double> shown = x.run(pressed + 1000, nullptr, true))
                f.delays.push_back(*shown - pressed);
            x.key(key, false);
        }
        x.run(nowMs() + 500, nullptr);
        f.ok = waitpid(game.pid(), nullptr, WNOHANG) == 0;
        x.unwatch();
    }
    std::system(("rm -rf " + std::string(folder)).c_str());
    return f;
}

void printPace(const char* name, const PaceFigures& f) {
    if (!f.ok) {
        std::printf("%-28s the game did not run\n", name);
        return;
    }
    // The order of the values must follow the column titles printed in main.
    std::printf("%-28s %7.2f %7.2f %7.2f %7.2f %8.1f %6.1f %6.1f %6.1f %6.2f | %6.1f %6.1f %6.2f\n", name,
                percentile(f.intervals, 50), percentile(f.intervals, 1), percentile(f.intervals, 99),
                percentile(f.intervals, 100), f.playing.total(), f.playing.game, f.playing.audio, f.playing.other,
                f.cpuPlaying, f.paused.total(), f.paused.game, f.cpuPaused);
}

void usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s [--play SECONDS] [--pause SECONDS] [--presses N] [--between-games | --speeds]\n"
                 "runs the game in $DISPLAY (an X server of 1024x768 is meant) with this loop, with and without\n"
                 "run-ahead, and with the previous one\n",
                 self);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    o.gameDir = MORVANTA_GAME_DIR;
    o.current = o.gameDir + "/morvanta";
    o.previous = PREVIOUS_LOOP_PROGRAM;
    o.pad = VIRTUAL_PAD_LIBRARY;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 < argc && arg == "--play")
            o.playSeconds = std::atof(argv[++i]);
        else if (i + 1 < argc && arg == "--pause")
            o.pauseSeconds = std::atof(argv[++i]);
        else if (i + 1 < argc && arg == "--presses")
            o.presses = std::atoi(argv[++i]);
        else if (arg == "--between-games")
            o.betweenGamesOnly = true; // the pages between games alone
        else if (arg == "--instant")
            o.instantOnly = true; // instant input beside run-ahead alone
        else if (arg == "--speeds")
            o.speedsOnly = true; // the slower games alone, beside full speed
        else {
            usage(argv[0]);
            return 2;
        }
    }
    Server x;
    if (!x.open()) {
        std::fprintf(stderr, "pace_bench: needs an X server with the DAMAGE and XTEST extensions\n");
        return 1;
    }
    std::printf("Playing %.0f s (Right held, a shot every 0.4 s), then paused %.0f s; presents stamped as they "
                "reach the X server.\n",
                o.playSeconds, o.pauseSeconds);
    std::printf("%-28s %-31s %-38s | %s\n", "", "interval between presents, ms", "wake-ups/s playing, CPU %",
                "paused");
    std::printf("%-28s %7s %7s %7s %7s %8s %6s %6s %6s %6s | %6s %6s %6s\n", "loop", "median", "1st", "99th", "max",
                "process", "game", "audio", "other", "cpu", "proc", "game", "cpu");
    // The loop as the game ships (instant input on), with run-ahead alone,
    // and without run-ahead, beside the loop before it slept.
    const Loop loops[] = {
        {"previous", &o.previous, nullptr},
        {"sleeping", &o.current, "--no-run-ahead"},
        {"run-ahead", &o.current, "--no-instant-input"},
        {"instant", &o.current, nullptr},
    };
    const Loop* const instantPair[] = {&loops[2], &loops[3]};
    std::map<std::string, PaceFigures> figures;
    auto ratios = [&figures](const char* over, const char* under, const char* pad) {
        const PaceFigures& a = figures[over + std::string(pad)];
        const PaceFigures& b = figures[under + std::string(pad)];
        if (!a.ok || !b.ok)
            return;
        const std::string name = over + std::string(" / ") + under + pad;
        std::printf("%-34s median %.3fx, wake-ups playing %.3fx, paused %.3fx, CPU playing %.3fx\n", name.c_str(),
                    percentile(a.intervals, 50) / percentile(b.intervals, 50), a.playing.total() / b.playing.total(),
                    a.paused.total() / std::max(b.paused.total(), 1e-9), a.cpuPlaying / std::max(b.cpuPlaying, 1e-9));
    };
    // A slower game: the pace is the speed's frame, 47 ms at 70 %, 66 ms at 50 %.
    const Loop slower[] = {
        {"run-ahead at 70 %", &o.current, "--speed=70"},
        {"run-ahead at 50 %", &o.current, "--speed=50"},
        // The menus read aloud: its thread sleeps through play.
        {"run-ahead, speaking", &o.current, "--speak"},
    };
    if (o.speedsOnly) {
        figures["run-ahead"] = pace(x, o, loops[2], false);
        printPace("run-ahead", figures["run-ahead"]);
        for (const Loop& loop : slower) {
            figures[loop.name] = pace(x, o, loop, false);
            printPace(loop.name, figures[loop.name]);
            std::fflush(stdout);
        }
        ratios("run-ahead at 70 %", "run-ahead", "");
        ratios("run-ahead at 50 %", "run-ahead", "");
        ratios("run-ahead, speaking", "run-ahead", "");
        return 0;
    }
    for (const char* pad : {"", ", controller"}) {
        if (o.betweenGamesOnly || o.instantOnly)
            break;
        for (const Loop& loop : loops) {
            const std::string name = loop.name + std::string(pad);
            figures[name] = pace(x, o, loop, *pad != '\0');
            printPace(name.c_str(), figures[name]);
            std::fflush(stdout);
        }
    }
    for (const Loop& loop : slower) {
        if (o.betweenGamesOnly || o.instantOnly)
            break;
        figures[loop.name] = pace(x, o, loop, false);
        printPace(loop.name, figures[loop.name]);
        std::fflush(stdout);
    }
    for (const char* pad : {"", ", controller"}) {
        ratios("sleeping", "previous", pad);
        ratios("run-ahead", "sleeping", pad);
        ratios("instant", "run-ahead", pad);
    }

    // Instant input beside run-ahead alone, by turns, for each way of playing.
    if (!o.betweenGamesOnly) {
        const std::pair<Playing, const char*> ways[] = {
            {Playing::Nothing, ", no input"}, {Playing::Tapping, ", Space 5/s"}, {Playing::Mouse, ", mouse moving"}};
        for (const auto& [way, label] : ways) {
            for (const Loop* loop : instantPair) {
                const std::string name = loop->name + std::string(label);
                figures[name] = pace(x, o, *loop, false, way);
                printPace(name.c_str(), figures[name]);
                std::fflush(stdout);
            }
            ratios("instant", "run-ahead", label);
        }
    }
    ratios("run-ahead at 70 %", "run-ahead", "");
    ratios("run-ahead at 50 %", "run-ahead", "");
    ratios("run-ahead, speaking", "run-ahead", "");

    std::printf("\nBetween games, nothing pressed for %.0f s on each page: wake-ups/s\n", o.pauseSeconds);
    std::printf("%-28s %8s %6s %6s %6s | %8s %6s %6s %6s\n", "", "list", "game", "audio", "other", "result", "game",
                "audio", "other");
    for (const char* pad : {"", ", controller"}) {
        if (o.instantOnly)
            break;
        const BetweenGames b = betweenGames(x, o, *pad != '\0');
        const std::string name = "end screen" + std::string(pad);
        if (!b.ok) {
            std::printf("%-28s the game did not run\n", name.c_str());
            continue;
        }
        std::printf("%-28s %8.1f %6.1f %6.1f %6.1f | %8.1f %6.1f %6.1f %6.1f | key to screen on the "
                    "result, median %.1f, max %.1f ms (%zu/20)\n",
                    name.c_str(), b.list.total(), b.list.game, b.list.audio, b.list.other, b.result.total(),
                    b.result.game, b.result.audio, b.result.other, percentile(b.delays, 50),
                    percentile(b.delays, 100), b.delays.size());
        std::fflush(stdout);
    }

    if (o.betweenGamesOnly)
        return 0;
    std::printf("\nKey to screen, %d presses of Right and Left, ms:\n", o.presses);
    // A press waits for a frame to start at any point of the frame before,
    // so the delays spread evenly over 33 ms: the median of n presses is
    // only good to about 33 / sqrt(4n) ms, the mean to 33 / sqrt(12n).
    std::printf("%-28s %7s %7s %7s %7s %6s %14s\n", "loop", "median", "95th", "min", "max", "seen", "mean, 95% CI");
    for (const Loop& loop : loops) {
        if (o.instantOnly && &loop != instantPair[0] && &loop != instantPair[1])
            continue;
        const std::vector<double> d = latency(x, o, loop);
        std::printf("%-28s %7.1f %7.1f %7.1f %7.1f %3zu/%d", loop.name, percentile(d, 50), percentile(d, 95),
                    percentile(d, 0), percentile(d, 100), d.size(), o.presses);
        if (d.size() >= 2) {
            double sum = 0, squares = 0;
            for (const double v : d)
                sum += v, squares += v * v;
            const double n = static_cast<double>(d.size()), mean = sum / n;
            const double spread = std::sqrt(std::max(0.0, (squares - n * mean * mean) / (n - 1)));
            std::printf(" %6.1f ± %.1f", mean, 1.96 * spread / std::sqrt(n));
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
