// The menus read aloud, heard by a speech service of the test's own: the
// service's text protocol on a Unix socket, named by SPEECHD_ADDRESS as the
// client library reads it.
#include "frontend/speech.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using platform::MenuEvent;
using Kind = platform::MenuEvent::Kind;

// Answers every command as the service does, keeping what it was asked to
// say and when, and each cancel.
class StandInService {
  public:
    struct Heard {
        std::string what; // the text, or "CANCEL"
        Clock::time_point at;
    };

    explicit StandInService(std::string path) : path_(std::move(path)) {
        unlink(path_.c_str());
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    ~StandInService() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        if (client_ >= 0)
            shutdown(client_, SHUT_RDWR);
        thread_.join();
        close(listener_);
        unlink(path_.c_str());
    }
    std::vector<Heard> heard() {
        std::lock_guard guard(lock_);
        return heard_;
    }
    // Waits until `count` texts came, or a few seconds.
    bool waitForTexts(std::size_t count) {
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
                    reply("208 OK\r\n");
                }
            }
        }
        close(client_);
    }

    std::string path_;
    int listener_ = -1;
    std::atomic<int> client_{-1};
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Heard> heard_;
    std::thread thread_;
};

MenuEvent spokenEvent(Kind k) {
    MenuEvent e;
    e.kind = k;
    return e;
}

TEST(SpeechTest, EachMoveIsOneUtteranceInOrderWithTheCutOffBeforeIt) {
    const std::string socketPath = "/tmp/morvanta-speech-" + std::to_string(getpid()) + ".sock";
    StandInService service(socketPath);
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + socketPath).c_str(), 1);
    frontend::Speech speech;
    speech.setOn(true);
    frontend::Menu menu({}, platform::defaultBindings(), {});
    frontend::SpokenMenu spoken(menu, speech, nullptr);

    // Opened, then moved through the first page, Settings and Controls, a
    // person's pace apart.
    std::vector<Clock::time_point> pressed;
    const std::vector<std::pair<MenuEvent, std::string>> steps = {
        {spokenEvent(Kind::Down), "Settings"},
        {spokenEvent(Kind::Choose), "Settings. Full screen, On"},
        {spokenEvent(Kind::Down), "Scaling, auto"},
        {spokenEvent(Kind::Right), "integer"},
        {spokenEvent(Kind::Back), "Paused. Settings"},
        {spokenEvent(Kind::Down), "Controls"},
        {spokenEvent(Kind::Choose), "Controls. Turn left, Left, none, D-pad left"},
        {spokenEvent(Kind::Choose), "Press a key for Turn left (Esc: cancel, Delete: none)"},
    };
    spoken.opened();
    pressed.push_back(Clock::now());
    ASSERT_TRUE(service.waitForTexts(1)) << "the stand-in heard nothing";
    for (const auto& [event, words] : steps) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        spoken.handle(event);
        pressed.push_back(Clock::now());
    }
    ASSERT_TRUE(service.waitForTexts(steps.size() + 1));

    const std::vector<StandInService::Heard> heard = service.heard();
    std::vector<std::string> texts;
    for (const auto& h : heard)
        if (h.what != "CANCEL")
            texts.push_back(h.what);
    std::vector<std::string> expected{"Paused. Resume"};
    for (const auto& step : steps)
        expected.push_back(step.second);
    EXPECT_EQ(texts, expected);
    // Each after a cut-off, and soon after its key: the margin is the
    // machine's, the promise is a frame's.
    std::size_t text = 0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        if (heard[i].what == "CANCEL")
            continue;
        EXPECT_TRUE(i > 0 && heard[i - 1].what == "CANCEL") << heard[i].what;
        if (text < pressed.size()) {
            EXPECT_LT(heard[i].at - pressed[text], std::chrono::milliseconds(1000)) << heard[i].what;
        }
        ++text;
    }
}

TEST(SpeechTest, NoServiceIsOneLineAndSilence) {
    setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/morvanta-speech.sock", 1);
    testing::internal::CaptureStderr();
    {
        frontend::Speech speech;
        speech.setOn(true);
        frontend::Menu menu({}, platform::defaultBindings(), {});
        frontend::SpokenMenu spoken(menu, speech, nullptr);
        const auto start = Clock::now();
        spoken.opened();
        for (int i = 0; i < 5; ++i)
            spoken.handle(spokenEvent(Kind::Down));
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << "the menu waited for speech";
        for (int i = 0; i < 300 && speech.problem().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_NE(speech.problem().find("does not answer"), std::string::npos) << speech.problem();
        bool shown = false;
        for (const platform::MenuText& t : spoken.picture().texts)
            shown = shown || t.text == speech.problem();
        EXPECT_TRUE(shown) << "the menu does not say so";
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("the menus stay silent"), std::string::npos) << said;
}

} // namespace
