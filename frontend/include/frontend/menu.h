// The menu the pause holds: pages of items, what each choice changes, and
// rebinding the controls. Plain C++: it is driven by menu events and says
// what it would draw; the SDL side turns events into menu events and draws.
//
// Its own keys are fixed, whatever the controls: arrows, Enter, Esc and
// Backspace, the mouse, the controller's D-pad, left stick, its choose and
// back buttons, Back and Start. Its lines name the keys or the buttons of
// the device used last.
#pragma once

#include "frontend/settings_table.h"
#include "platform/port_controls.h"
#include "platform/port_menu.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace frontend {

// What the menu's choices reach outside it. Each may be left empty.
struct MenuHooks {
    // Makes a changed setting (`key`) take effect at once. Empty, or one line
    // saying why it could not (the old value then stays).
    std::function<std::string(const Settings&, std::string_view key)> apply;
    // Writes lines of the settings file (key, value) in one go. Empty, or
    // one line saying why not.
    std::function<std::string(const std::vector<std::pair<std::string, std::string>>&)> keep;
    std::function<void(const platform::Bindings&)> applyBindings;
    // The General MIDI SoundFonts installed, as absolute paths.
    std::function<std::vector<std::string>()> soundFonts;
};

enum class PageId : std::uint8_t { Main, Settings, Controls, BestGames };

struct MenuItem {
    std::string label;
    // Shown to the right; a Controls row has three: two keys and a button.
    std::vector<std::string> values;
    std::string help; // the line at the bottom while the cursor is on it
    bool warning = false;
    // Choose (0), or Left / Right (-1 / +1) on it; null for an item that
    // does nothing.
    std::function<platform::MenuReply(int direction)> act;
};

struct MenuPage {
    std::string title;
    std::vector<MenuItem> items;
};

// The text in lines of the game's font no wider than `width`, broken
// between words; a word too wide is cut in its middle, and what goes past
// `most` lines is cut at the end, "..." marking each cut.
std::vector<std::string> fittedLines(const std::string& text, int width, int most);

class Menu final : public platform::PauseMenu {
  public:
    Menu(Settings settings, platform::Bindings bindings, MenuHooks hooks);

    void opened() override;
    platform::MenuReply handle(const platform::MenuEvent& event) override;
    platform::MenuPicture picture() const override;
    bool capturing() const override { return capture_.has_value(); }
    void keymapChanged() override { rebuild(); }

    PageId page() const { return page_; }
    const MenuPage& currentPage() const { return current_; }
    int selected() const { return selected_; }
    // The slot under the cursor on the Controls page: 0, 1 the keys, 2 the button.
    int column() const { return column_; }
    // The line above the bottom one: what a choice did, or could not do.
    const std::string& note() const { return note_; }
    const Settings& settings() const { return settings_; }
    const platform::Bindings& bindings() const { return bindings_; }

    // What the "Best games" page holds; built each time it opens. Its items'
    // act may call showPage.
    void setBestGamesPage(std::function<MenuPage(Menu&)> builder) { bestGames_ = std::move(builder); }
    void showPage(PageId page);
    // A setting changed by other means (Alt+Enter): shown, not applied again.
    void changedOutside(std::string_view key, std::string_view value);

    // Where the page's rows are in the 640x480 picture; the foot's lines
    // go up from the last.
    static constexpr int FIRST_ROW = 56;
    static constexpr int NOTE_ROW = 438;
    static constexpr int HELP_ROW = 459;
    static constexpr int FOOT_LINE = HELP_ROW - NOTE_ROW;
    // Controls: where each slot's column starts, and the one past the last.
    static constexpr int SLOT_X[4] = {250, 370, 490, 620};

  private:
    void rebuild();
    MenuPage mainPage();
    MenuPage settingsPage();
    MenuPage controlsPage();
    MenuItem settingItem(const SettingRow& row);
    platform::MenuReply change(const SettingRow& row, int direction);
    platform::MenuReply choose(int direction);
    platform::MenuReply capture(const platform::MenuEvent& event);
    void bind(platform::Action action, int slot, int code);
    void keepControls(const std::vector<platform::Action>& changed);
    int rowAt(int y) const;
    // The value as drawn beside its label, and which of its ends (-1 "<",
    // +1 ">", 0 neither) a click at x is on.
    std::string valueText(int row) const;
    int valueSideAt(int row, int x) const;
    void move(int by);
    std::string unboundWarning() const;
    std::string capturePrompt() const;

    Settings settings_;
    platform::Bindings bindings_;
    MenuHooks hooks_;
    std::function<MenuPage(Menu&)> bestGames_;
    PageId page_ = PageId::Main;
    MenuPage current_;
    int selected_ = 0;
    int column_ = 0;
    std::string note_;
    struct Capture {
        platform::Action action;
        int slot;
    };
    std::optional<Capture> capture_;
    // The device whose words the page was made with.
    platform::Device wordsFor_ = platform::Device::Keyboard;
};

} // namespace frontend
