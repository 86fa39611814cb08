// The menus read aloud through the speech service's client library, opened
// at run time: the game starts and plays without it. Everything reaches the
// service from a thread of its own, so neither opening it nor speaking ever
// holds up a frame.
#pragma once

#include "frontend/menu.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace frontend {

class Speech {
  public:
    Speech();
    ~Speech();
    Speech(const Speech&) = delete;
    Speech& operator=(const Speech&) = delete;

    // Switched on, the library and the service are opened (once); one line
    // on stderr if either is missing, and it stays silent.
    void setOn(bool on);
    bool on() const;
    // Cuts off what is still being said, and says this.
    void say(std::string text);
    // Why it is silent although on, or empty.
    std::string problem() const;

  private:
    struct Library;
    void run();

    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool on_ = false;
    bool stopping_ = false;
    bool opened_ = false;
    std::optional<std::string> next_;
    std::string problem_;
    std::unique_ptr<Library> library_;
    std::thread thread_;
};

// The one the program speaks with.
Speech& speech();

// The pause menu as it is spoken: each page's title and the item under the
// cursor with its value as it opens, the new item at each move, a changed
// value, the line above the foot when it changes (the Controls page's
// prompts, a rebinding's result). F2 switches speech on or off anywhere in
// the menu.
class SpokenMenu final : public platform::PauseMenu {
  public:
    SpokenMenu(Menu& menu, Speech& speech, std::function<void(bool on)> switchSpeech)
        : menu_(menu), speech_(speech), switchSpeech_(std::move(switchSpeech)) {}

    void opened() override;
    platform::MenuReply handle(const platform::MenuEvent& event) override;
    platform::MenuPicture picture() const override;
    bool capturing() const override { return menu_.capturing(); }

    // What opening the current page says.
    std::string pageWords() const;

  private:
    std::string itemWords() const;

    Menu& menu_;
    Speech& speech_;
    std::function<void(bool on)> switchSpeech_;
};

// The key that switches speech on and off in the menu: F2.
inline constexpr int SPEECH_KEY = 59; // SDL's scancode

} // namespace frontend
