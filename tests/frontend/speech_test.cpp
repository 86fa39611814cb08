// The menus read aloud, heard by a speech service of the test's own: the
// service's text protocol on a Unix socket, named by SPEECHD_ADDRESS as the
// client library reads it.
#include "frontend/speech.h"
#include "speech_service.h"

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

using platform::MenuEvent;
using speechtest::Clock;
using speechtest::StandInService;
using Kind = platform::MenuEvent::Kind;

// Drives a menu through `SpokenMenu` and checks what comes out of it, once with a service
// listening and once with a socket path that cannot be reached. Each test sets the address in the
// environment before it makes its `Speech` and switches it on, then opens the menu and feeds it
// events built here. The first compares the words, their order, the cut-offs and the delays. The
// second checks that the calls return quickly and that the failure shows up on stderr, in
// `problem()` and in the menu's picture.
MenuEvent spokenEvent(Kind k) {
    MenuEvent e;
    e.kind = k;
    return e;
}

TEST(SpeechTest, EachMoveIsOneUtteranceInOrderWithTheCutOffBeforeIt) {
    // The process id keeps test runs going on at the same time from sharing one socket.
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
    // Hearing the opening before the first step keeps the start-up of speech out of the paced
    // moves.
    ASSERT_TRUE(service.waitForTexts(1)) << "the stand-in heard nothing";
    for (const auto& [event, words] : steps) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        spoken.handle(event);
        pressed.push_back(Clock::now());
    }
    // Eight steps and the opening make nine texts, matching the nine times in `pressed`.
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
    // `i` counts cut-offs too, `text` only utterances: in CANCEL, "Paused. Resume", CANCEL,
    // "Settings", the last has `i` 3 but `text` 1, and so is timed from `pressed[1]`.
    for (std::size_t i = 0; i < heard.size(); ++i) {
        if (heard[i].what == "CANCEL")
            continue;
        EXPECT_TRUE(i > 0 && heard[i - 1].what == "CANCEL") << heard[i].what;
        // The comparison of texts above does not end the test when it fails, so surplus utterances
        // can get here and must not index past `pressed`.
        if (text < pressed.size()) {
            EXPECT_LT(heard[i].at - pressed[text], std::chrono::milliseconds(1000)) << heard[i].what;
        }
        ++text;
    }
}

TEST(SpeechTest, NoServiceIsOneLineAndSilence) {
    setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/morvanta-speech.sock", 1);
    // The capture spans the whole life of `Speech`: it starts before the inner block and is read
    // after it, so lines written on destruction count as well.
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
        // Polls for up to 3 seconds (300 times 10 ms); if the problem is still empty then, the
        // search below fails.
        for (int i = 0; i < 300 && speech.problem().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_NE(speech.problem().find("does not answer"), std::string::npos) << speech.problem();
        // The Settings page, where it is switched, says so.
        menu.showPage(frontend::PageId::Settings);
        bool shown = false;
        for (const platform::MenuText& t : spoken.picture().texts)
            shown = shown || t.text == speech.problem();
        EXPECT_TRUE(shown) << "the menu does not say so";
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // Six utterances were asked for, yet the failure may be reported only once.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("the menus stay silent"), std::string::npos) << said;
}

} // namespace
