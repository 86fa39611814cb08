// Drives a real X server for end-to-end tests: finds windows, reads the
// screen, sends the window manager's close request, and runs the game as a
// child process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

struct _XDisplay;

namespace e2e {

struct Rgb {
    int r, g, b;
};

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB
    Rgb at(int x, int y) const {
        const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }
    void savePpm(const std::string& path) const;
};

class XSession {
  public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool connected() const { return display_ != nullptr; }
    // The first top-level window whose title is exactly `title`, or 0.
    unsigned long findWindow(const std::string& title) const;
    unsigned long waitForWindow(const std::string& title, int timeoutMs) const;
    Screenshot grab() const;
    // What a window manager sends when the user closes a window.
    void requestClose(unsigned long window) const;
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Where a window is on the screen; all zero when it is gone.
    Geometry geometry(unsigned long window) const;
    // Whether the server has a core font matching the pattern.
    bool hasFont(const std::string& pattern) const;

  private:
    ::_XDisplay* display_ = nullptr;
};

// A child process with its stderr captured into a file. Each environment
// entry is NAME=value to set, or a bare NAME to unset.
class Child {
  public:
    Child(const std::string& program, const std::string& workingDir, const std::vector<std::string>& environment,
          const std::string& stderrPath);
    ~Child();
    pid_t pid() const { return pid_; }
    // The exit status, or -1 when it did not end in time (it is then killed).
    int waitExit(int timeoutMs);
    bool running();

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

std::string readFile(const std::string& path);
void sleepMs(int ms);
// Runs xdotool with the given arguments; true when it succeeded.
bool xdotool(const std::string& arguments);

} // namespace e2e
