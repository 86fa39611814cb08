// Runs a program the way a player would, without a shell in between, and
// collects its exit status and output.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace checktest {

struct RunOptions {
    std::string cwd;              // empty: the test's own
    std::vector<std::string> env; // "NAME=value" added to the test's environment
    double timeoutSeconds = 120;
};

inline RunOptions inFolder(std::string cwd, std::vector<std::string> env = {}) {
    RunOptions options;
    options.cwd = std::move(cwd);
    options.env = std::move(env);
    return options;
}

// The constructor starts the program; waitFor() or stop() collects it. Output goes to files and
// not pipes, so a program that prints a lot cannot block on a full pipe while nobody reads.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const RunOptions& options) {
        char outName[] = "/tmp/morvanta-test-outXXXXXX";
        char errName[] = "/tmp/morvanta-test-errXXXXXX";
        const int out = mkstemp(outName), err = mkstemp(errName);
        outPath_ = outName;
        errPath_ = errName;
        pid_ = fork();
        // The child leaves through execv or _exit, so it does not run the test's exit handlers or
        // flush its copied buffers a second time.
        if (pid_ == 0) {
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            const int devNull = open("/dev/null", O_RDONLY);
            dup2(devNull, STDIN_FILENO);
            if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
                _exit(126);
            // Splits at the first equals sign, so "A=b=c" sets A to "b=c".
            for (const std::string& entry : options.env) {
                const std::size_t equals = entry.find('=');
                setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
            }
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            // execv does not search PATH, and a relative program path counts from the new folder.
            // Status 127 stands for a program that could not be started, 126 for a folder that
            // could not be entered.
            execv(args[0], args.data());
            _exit(127);
        }
        close(out);
        close(err);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // A child still running is killed and waited for before its output files go.
    ~Child() {
        if (!done_)
            stop(SIGKILL);
        std::remove(outPath_.c_str());
        std::remove(errPath_.c_str());
    }

    pid_t pid() const { return pid_; }

    // True when the child ended within the time.
    bool waitFor(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done_) {
            int status = 0;
            // WNOHANG returns 0 while the child runs. The clock is looked at after this, so even a
            // wait of 0 seconds checks once.
            const pid_t got = waitpid(pid_, &status, WNOHANG);
            if (got == pid_) {
                done_ = true;
                // A child killed by SIGKILL, signal 9, gives 137.
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Sends the signal and waits, killing for good after a while.
    void stop(int signal) {
        // Once the child is collected its pid may belong to another process, so it must not be
        // signalled.
        if (done_)
            return;
        kill(pid_, signal);
        if (!waitFor(10)) {
            kill(pid_, SIGKILL);
            waitFor(10);
        }
    }

    int status() const { return status_; }
    std::string out() const { return slurp(outPath_); }
    std::string err() const { return slurp(errPath_); }

  private:
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    pid_t pid_ = -1;
    bool done_ = false;
    int status_ = -1;
    std::string outPath_, errPath_;
};

struct RunResult {
    int status = -1; // exit code, 128 + signal, or -1 when it had to be killed
    std::string out;
    std::string err;
};

inline RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {}) {
    Child child(argv, options);
    RunResult result;
    if (child.waitFor(options.timeoutSeconds)) {
        result.status = child.status();
    } else {
        child.stop(SIGKILL);
        // Keeps a timeout apart from a program that died of a signal by itself, which would give
        // 137 for SIGKILL.
        result.status = -1;
    }
    // Read while the child object lives, as its destructor removes both files.
    result.out = child.out();
    result.err = child.err();
    return result;
}

// A newline at the end adds no empty line, and empty text gives no lines.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace checktest
