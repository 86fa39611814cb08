// A speech service of the test's own: speech-dispatcher's text protocol on
// a Unix socket, as its client library speaks it, keeping what it was asked
// to say and when, and each cut-off.
#pragma once

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace speechtest {

using Clock = std::chrono::steady_clock;

// Listens on a Unix socket, serves one client on its own thread and records each finished text and
// each cancel with its time. The constructor has the socket listening before it returns, so a
// client may connect at once. Bytes read go into a buffer, are cut into lines, and are taken
// either as commands or, after SPEAK, as text up to a lone dot. The test's thread reads the record
// through heard() and waitForTexts(), sharing it with the serving thread under a lock.
class StandInService {
  public:
    struct Heard {
        std::string what; // the text, or "CANCEL"
        Clock::time_point at;
    };

    explicit StandInService(std::string path) : path_(std::move(path)) {
        // A socket file left by an earlier run would make bind() fail.
        unlink(path_.c_str());
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds, so the zeroed address keeps its
        // terminator.
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    ~StandInService() {
        // The flag alone would not wake a thread blocked in accept() or read(); the shutdowns do
        // that, so they must come before the join.
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        if (client_ >= 0)
            shutdown(client_, SHUT_RDWR);
        thread_.join();
        close(listener_);
        unlink(path_.c_str());
    }
    std::vector<Heard> heard() {
        // Returns a copy, so the caller can loop over it while the serving thread adds more.
        std::lock_guard guard(lock_);
        return heard_;
    }
    // Waits until `count` texts came, or a few seconds.
    bool waitForTexts(std::size_t count) {
        // 300 rounds of 10 ms make about three seconds. Cancels are not counted as texts.
        for (int i = 0; i < 300; ++i) {
            std::size_t texts = 0;
            for (const Heard& h : heard())
                texts += h.what != "CANCEL";
            if (texts >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

  private:
    void reply(const char* line) { (void)!write(client_, line, std::strlen(line)); }
    void serve() {
        client_ = accept(listener_, nullptr, nullptr);
        if (client_ < 0)
            return;
        std::string buffer, text;
        bool data = false;
        char chunk[512];
        while (!stop_) {
            const ssize_t got = read(client_, chunk, sizeof chunk);
            if (got <= 0)
                break;
            buffer.append(chunk, static_cast<std::size_t>(got));
            // A read may end in mid-line or bring several lines: "SPE" stays in the buffer until
            // "AK\r\n" completes it.
            for (std::size_t end; (end = buffer.find("\r\n")) != std::string::npos;) {
                const std::string line = buffer.substr(0, end);
                // Commands are read whatever their case.
                std::string command = line;
                for (char& c : command)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                buffer.erase(0, end + 2);
                if (data) {
                    if (line == ".") {
                        data = false;
                        {
                            std::lock_guard guard(lock_);
                            heard_.push_back({text, Clock::now()});
                        }
                        reply("225-1\r\n225 OK MESSAGE QUEUED\r\n");
                    } else {
                        // The client doubles a dot that starts a line, so "..x" is kept as ".x"
                        // and cannot be taken for the end mark.
                        text += (text.empty() ? "" : "\n") + (line.rfind("..", 0) == 0 ? line.substr(1) : line);
                    }
                } else if (command == "SPEAK") {
                    data = true;
                    text.clear();
                    reply("230 OK RECEIVING DATA\r\n");
                } else if (command.rfind("CANCEL", 0) == 0) {
                    {
                        std::lock_guard guard(lock_);
                        heard_.push_back({"CANCEL", Clock::now()});
                    }
                    reply("210 OK CANCELED\r\n");
                } else if (command.rfind("QUIT", 0) == 0) {
                    reply("231 HAPPY HACKING\r\n");
                    break;
                } else {
                    // Other commands, such as settings, get a plain success so the client carries
                    // on.
                    reply("208 OK\r\n");
                }
            }
        }
        close(client_);
    }

    std::string path_;
    int listener_ = -1;
    // Set by the serving thread and read by the destructor, hence atomic; -1 until a client is
    // accepted.
    std::atomic<int> client_{-1};
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Heard> heard_;
    std::thread thread_;
};

} // namespace speechtest
