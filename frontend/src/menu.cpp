/*
 * Runs the pause menu: it turns menu events into changes of the settings and controls, and
 * describes the screen as boxes and texts. handle() takes an event; while capture_ is set it goes
 * to capture(), otherwise it may resume, move the selection or run the selected item's action. The
 * page in current_ holds texts made from settings_, bindings_ and the device in use, so a change
 * to those needs rebuild() before picture() can show it. Changes go out through the hooks, first
 * to be applied and then to be kept, and a failure comes back as text in note_.
 */
#include "frontend/menu.h"

#include "frontend/controls_file.h"
#include "frontend/hints.h"
#include "frontend/player_aids.h"

#include <algorithm>
#include <filesystem>

namespace frontend {

namespace {

using platform::Action;
using platform::MenuEvent;
using platform::MenuReply;
using platform::MenuText;

constexpr std::uint32_t TITLE = 0xFFFFFF;
constexpr std::uint32_t PLAIN = 0xC8C8C8;
constexpr std::uint32_t CHOSEN = 0xFFFFFF;
constexpr std::uint32_t VALUE = 0xFFD860;
constexpr std::uint32_t WARNING = 0xFF5030;
constexpr std::uint32_t BAR = 0x28408C;
constexpr std::uint32_t SLOT_BAR = 0x5070D0;
constexpr std::uint32_t PANEL = 0x101828;
constexpr int LEFT = 40;
constexpr int RIGHT = 600;
// The step of the speed setting too: change() uses it for every int field.
constexpr int VOLUME_STEP = 10;

// Slots below this index Binding::keys; this one, just past them, is the controller button.
// column_ and Capture::slot both count this way.
constexpr int BUTTON_SLOT = platform::KEYS_PER_ACTION;

std::string onOff(bool on) { return on ? "On" : "Off"; }

std::string fontName(const std::string& path) {
    if (path.empty())
        return "the installed one";
    return std::filesystem::path(path).filename().string();
}

template <class T> int indexOf(const std::vector<T>& list, const T& value) {
    const auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

// Two keys that are the same key on the layout in use now.
bool sameKey(int a, int b) {
    // The NO_KEY test keeps two different keys that both lack a place from passing as the same
    // key.
    return a == b || (platform::placeOf(a) != platform::NO_KEY && platform::placeOf(a) == platform::placeOf(b));
}

// The action rows come first on the Controls page; the reset and back rows after them have no
// slots.
bool isControlsRow(PageId page, int row) { return page == PageId::Controls && row < platform::ACTION_COUNT; }

// A help line in brackets names keyboard keys: a controller's player goes
// without it.
std::string helpFor(std::string help, const Hints& hints) {
    // Only a bracket that ends the text is cut, from its last " (": "Pause the game (P)" becomes
    // "Pause the game".
    if (hints.pad() && !help.empty() && help.back() == ')')
        if (const std::size_t open = help.rfind(" ("); open != std::string::npos)
            help.resize(open);
    return help;
}

// The widest a foot line, a title or a label may be: the picture less a
// margin at each end.
constexpr int FOOT_WIDTH = 600;

int widthOf(const std::string& text) { return platform::menuTextWidth(text); }

// The text cut at its end to `width`, "..." saying so.
std::string shortened(std::string text, int width) {
    if (widthOf(text) <= width)
        return text;
    // The dots count towards the width. If even they do not fit, the text runs out and "..." alone
    // is returned.
    while (!text.empty() && widthOf(text + "...") > width)
        text.pop_back();
    return text + "...";
}

// The path or name cut in its middle to `width`: its end names the file.
std::string shortenedInside(const std::string& text, int width) {
    if (widthOf(text) <= width)
        return text;
    // The longer side loses a character each time, the head on a tie, so the two stay within one
    // of each other. Nine characters start as 4 and 5, then go 4 and 4, 3 and 4, 3 and 3.
    std::size_t head = text.size() / 2, tail = text.size() - head;
    while (head + tail > 0 && widthOf(text.substr(0, head) + "..." + text.substr(text.size() - tail)) > width)
        (head >= tail ? head : tail) -= 1;
    return text.substr(0, head) + "..." + text.substr(text.size() - tail);
}

} // namespace

// Breaks the text at spaces into lines of at most `width`, filling each before starting the next.
// `most` must be at least 1, since the last line allowed is indexed with most - 1. An empty text
// gives one empty line, not none.
std::vector<std::string> fittedLines(const std::string& text, int width, int most) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        const std::string longer = line.empty() ? word : line + " " + word;
        // A first word is taken whatever its width, so no empty line is pushed ahead of it; one
        // that is too wide is cut after the loop.
        if (line.empty() || widthOf(longer) <= width) {
            line = longer;
            continue;
        }
        lines.push_back(line);
        line = word;
    }
    lines.push_back(line);
    for (std::string& l : lines)
        l = shortenedInside(l, width); // a word wider than the line: a path
    // The lines past the limit are joined back onto the last one allowed, so that its "..." shows
    // that text is missing. With four lines and `most` 2, lines two to four become one text, cut
    // to the width.
    if (static_cast<int>(lines.size()) > most) {
        std::string last = lines[static_cast<std::size_t>(most - 1)];
        for (std::size_t i = static_cast<std::size_t>(most); i < lines.size(); ++i)
            last += " " + lines[i];
        lines.resize(static_cast<std::size_t>(most));
        lines.back() = shortened(last, width);
    }
    return lines;
}

namespace {} // namespace

// The page is built here already, so current_ is filled even before opened() is called.
Menu::Menu(Settings settings, platform::Bindings bindings, MenuHooks hooks)
    : settings_(std::move(settings)), bindings_(bindings), hooks_(std::move(hooks)) {
    rebuild();
}

// Every opening starts on the first row of the main page, with no capture or note left from the
// last one. settings_ and bindings_ keep their values.
void Menu::opened() {
    wordsFor_ = platform::lastDevice();
    stopToggledFire();
    capture_.reset();
    note_.clear();
    page_ = PageId::Main;
    selected_ = 0;
    column_ = 0;
    rebuild();
}

// Callers that want another row must set selected_ after this call, which puts it back to 0. The
// warning comes last because note_ is cleared at the start. This replaces current_, so an item's
// action that calls it destroys the item it came from.
void Menu::showPage(PageId page) {
    capture_.reset();
    note_.clear();
    page_ = page;
    selected_ = 0;
    column_ = 0;
    rebuild();
    if (page == PageId::Controls)
        note_ = unboundWarning();
}

// Takes over a setting that was changed elsewhere. An unknown key or a value that does not read
// leaves everything as it is. No hook is called, so the change is neither applied nor kept a
// second time from here.
void Menu::changedOutside(std::string_view key, std::string_view value) {
    const SettingRow* row = settingRow(key);
    if (!row)
        return;
    OptionLayer layer;
    if (!readSetting(*row, value, layer).empty())
        return;
    Settings changed = combineSettings({&layer});
    // Only this row's field is copied: the other fields of `changed` do not come from the menu's
    // own settings and would overwrite them.
    std::visit([&](const auto& f) { settings_.*f.value = changed.*f.value; }, row->field);
    rebuild();
}

// Makes the current page anew from settings_, bindings_ and the device in use. The items hold
// finished texts, so this must follow a change to any of them. Setting wordsFor_ here is what
// stops handle() from rebuilding again on the next event.
void Menu::rebuild() {
    wordsFor_ = platform::lastDevice();
    switch (page_) {
    case PageId::Main:
        current_ = mainPage();
        break;
    case PageId::Settings:
        current_ = settingsPage();
        break;
    case PageId::Controls:
        current_ = controlsPage();
        break;
    case PageId::BestGames:
        // The best games page comes from a callback that may be unset; the page then has its title
        // and the back row alone. That row is added here, so whatever the callback returns can be
        // left.
        if (bestGames_) {
            current_ = bestGames_(*this);
        } else {
            current_ = MenuPage{"Best games", {}};
        }
        current_.items.push_back(MenuItem{"Back", {}, "Back to the first page", false, [this](int direction) {
                                              if (direction != 0)
                                                  return MenuReply::Stay;
                                              showPage(PageId::Main);
                                              // The row of "Best games" on the main page, counted
                                              // from 0. It is set after showPage(), which selects
                                              // row 0.
                                              selected_ = 3;
                                              return MenuReply::Redraw;
                                          }});
        break;
    }
    // A rebuilt page may be shorter: row 7 of a page that now has 5 items becomes 4. The inner max
    // keeps the upper bound at 0 for an empty page, as std::clamp needs bounds in order.
    selected_ = std::clamp(selected_, 0, std::max(0, static_cast<int>(current_.items.size()) - 1));
}

// An action gets 0 when its row is chosen and -1 or 1 for left and right; these rows answer only
// to 0. The order matters: the ways back from other pages select rows 1, 2 and 3 by number, so a
// row moved or inserted here changes those too.
MenuPage Menu::mainPage() {
    auto page = [this](PageId id) {
        return [this, id](int direction) {
            if (direction != 0)
                return MenuReply::Stay;
            showPage(id);
            return MenuReply::Redraw;
        };
    };
    return MenuPage{"Paused",
                    {
                        {"Resume",
                         {},
                         "Back to the game",
                         false,
                         [](int direction) { return direction == 0 ? MenuReply::Resume : MenuReply::Stay; }},
                        {"Settings",
                         {},
                         "The picture, the sound and the music, pausing, keeping games",
                         false,
                         page(PageId::Settings)},
                        {"Controls",
                         {},
                         "Choose the keys and the controller button of each action",
                         false,
                         page(PageId::Controls)},
                        {"Best games", {}, "The best games kept", false, page(PageId::BestGames)},
                        {"Quit",
                         {},
                         "End the game, as closing the window does",
                         false,
                         [](int direction) { return direction == 0 ? MenuReply::Quit : MenuReply::Stay; }},
                    }};
}

// Shows the setting's present value as text and ties the row to change(). The action keeps a
// reference to `row`, so the row must outlive the item; a temporary copy would leave it dangling.
MenuItem Menu::settingItem(const SettingRow& row) {
    std::string value;
    switch (row.kind) {
    case SettingKind::Switch:
        value = onOff(settings_.*std::get<SettingField<bool>>(row.field).value);
        break;
    case SettingKind::Scale:
        value = scaleName(settings_.scale);
        break;
    case SettingKind::Volume:
        value = settingText(row, settings_);
        break;
    case SettingKind::SoundFont:
        value = fontName(settings_.soundFont);
        break;
    case SettingKind::Speed:
        value = settingText(row, settings_) + " %";
        break;
    case SettingKind::Fire:
        value = settings_.fireToggle ? "Toggle" : "Hold";
        break;
    }
    return MenuItem{std::string(row.label),
                    {value},
                    helpFor(std::string(row.help), hintsNow()),
                    false,
                    [this, &row](int direction) { return change(row, direction); }};
}

// A setting with an empty label gets no row here. The others keep the order of settingRows().
MenuPage Menu::settingsPage() {
    MenuPage page{"Settings", {}};
    for (const SettingRow& row : settingRows())
        if (!row.label.empty())
            page.items.push_back(settingItem(row));
    page.items.push_back(MenuItem{"Back", {}, "Back to the first page", false, [this](int direction) {
                                      if (direction != 0)
                                          return MenuReply::Stay;
                                      showPage(PageId::Main);
                                      selected_ = 1;
                                      return MenuReply::Redraw;
                                  }});
    return page;
}

// Steps a setting, then has it applied, then has it kept. If applying fails the old settings come
// back; if only keeping fails the new value stays in use and the note says so.
MenuReply Menu::change(const SettingRow& row, int direction) {
    const Settings before = settings_;
    // Choosing a row steps it forward, as right does.
    const int step = direction == 0 ? 1 : direction;
    std::visit(
        [&](const auto& f) {
            auto& value = settings_.*f.value;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
                value = !value;
            } else if constexpr (std::is_same_v<T, platform::ScaleMode>) {
                // The 3 keeps the sum from going negative, as % would then give a negative result:
                // from mode 0 a step of -1 gives (0 - 1 + 3) % 3 = 2, so the modes go round.
                const int mode = (static_cast<int>(value) + step + 3) % 3;
                value = static_cast<platform::ScaleMode>(mode);
            } else if constexpr (std::is_same_v<T, int>) {
                // A number stops at its ends, whichever way it is stepped.
                const int lowest = row.kind == SettingKind::Speed ? 50 : 0;
                // A volume of 95 stepped up gives 105, held at 100; a speed of 55 stepped down
                // gives 45, held at 50.
                value = std::clamp(value + step * VOLUME_STEP, lowest, 100);
            } else {
                // The installed one (the system's choice), those found, and
                // the one in use, each file once.
                std::vector<std::string> fonts{""};
                if (hooks_.soundFonts)
                    for (const std::string& font : hooks_.soundFonts())
                        fonts.push_back(font);
                // Two spellings of one file, such as a link and its target, count as the same. The
                // empty path is the installed font and matches only itself. The error_code forms
                // do not throw for a missing file, which then matches only by equal text.
                auto sameFile = [](const std::string& a, const std::string& b) {
                    if (a == b)
                        return true;
                    if (a.empty() || b.empty())
                        return false;
                    std::error_code ea, eb;
                    const auto realA = std::filesystem::canonical(a, ea), realB = std::filesystem::canonical(b, eb);
                    return !ea && !eb && realA == realB;
                };
                int at = -1;
                for (std::size_t i = 0; i < fonts.size() && at < 0; ++i)
                    if (sameFile(fonts[i], value))
                        at = static_cast<int>(i);
                // A font in use that was not found goes in right after the installed one, so
                // stepping starts from its place and can come back to it while the menu still
                // holds it.
                if (at < 0) {
                    fonts.insert(fonts.begin() + 1, value);
                    at = 1;
                }
                const int count = static_cast<int>(fonts.size());
                // Goes round at both ends: with 3 fonts, a step back from 0 gives (0 - 1 + 3) % 3
                // = 2.
                value = fonts[static_cast<std::size_t>((at + step + count) % count)];
            }
        },
        row.field);
    // Compared as text, the form that is kept. A number already at its end comes out the same, so
    // no hook is called and the note stays.
    if (settingText(row, before) == settingText(row, settings_))
        return MenuReply::Stay;
    note_.clear();
    // Applying comes before keeping, so that a value that was refused is never stored.
    if (hooks_.apply) {
        const std::string problem = hooks_.apply(settings_, row.key);
        if (!problem.empty()) {
            // The old settings must be back before rebuild(), or the row would show the refused
            // value.
            settings_ = before;
            note_ = problem;
            rebuild();
            return MenuReply::Redraw;
        }
    }
    if (hooks_.keep) {
        const std::string problem = hooks_.keep({{std::string(row.key), settingText(row, settings_)}});
        if (!problem.empty())
            note_ = problem + "; not remembered";
    }
    rebuild();
    return MenuReply::Redraw;
}

// Makes one row for each action, in the order of actionInfos(), then the reset and back rows.
// handle() uses the row number as an index into actionInfos() when it clears a slot, so nothing
// may be put ahead of or between the action rows.
MenuPage Menu::controlsPage() {
    MenuPage page{"Controls", {}};
    const Hints hints = hintsNow();
    for (const platform::ActionInfo& info : platform::actionInfos()) {
        const platform::Binding& b = bindings_[static_cast<std::size_t>(info.action)];
        MenuItem item;
        item.label = info.label;
        for (int key : b.keys)
            item.values.push_back(key == platform::NO_KEY ? "-" : platform::keyName(key));
        item.values.push_back(b.button == platform::NO_BUTTON ? "-" : hints.button(b.button));
        item.help = hints.choose() + ": choose a new key or button; " + hints.clear() + ": none";
        // The row is a warning only when both keys and the button are unset; one of the three is
        // enough to reach the action.
        item.warning =
            b.keys == std::array<int, 2>{platform::NO_KEY, platform::NO_KEY} && b.button == platform::NO_BUTTON;
        const Action action = info.action;
        item.act = [this, action](int direction) {
            // Left and right pick the slot on these rows and stop at either end. No rebuild is
            // needed, as picture() reads column_ itself.
            if (direction != 0) {
                column_ = std::clamp(column_ + direction, 0, BUTTON_SLOT);
                return MenuReply::Redraw;
            }
            // From here on handle() passes events to capture(), until one binds, clears or
            // cancels.
            capture_ = Capture{action, column_};
            note_ = capturePrompt();
            return MenuReply::Redraw;
        };
        page.items.push_back(std::move(item));
    }
    page.items.push_back(MenuItem{
        "Reset to the defaults", {}, "Every key and button as the game first had them", false, [this](int direction) {
            if (direction != 0)
                return MenuReply::Stay;
            bindings_ = platform::defaultBindings();
            std::vector<Action> all;
            for (const platform::ActionInfo& info : platform::actionInfos())
                all.push_back(info.action);
            // Set before keepControls(), which replaces it if the controls could not be kept.
            note_ = "Every control is back to its default";
            keepControls(all);
            rebuild();
            return MenuReply::Redraw;
        }});
    page.items.push_back(MenuItem{"Back", {}, "Back to the first page", false, [this](int direction) {
                                      if (direction != 0)
                                          return MenuReply::Stay;
                                      showPage(PageId::Main);
                                      selected_ = 2;
                                      return MenuReply::Redraw;
                                  }});
    return page;
}

// Reads capture_ without a check, so it may be called only while a capture is waiting.
std::string Menu::capturePrompt() const {
    const Hints hints = hintsNow();
    const std::string label = platform::actionInfo(capture_->action).label;
    // On a controller any button binds, its back button too: Start cancels.
    if (capture_->slot == BUTTON_SLOT)
        return hints.pad() ? "Press a button for " + label + " (" + hints.start() + ": cancel)"
                           : "Press a controller button for " + label + " (Esc: cancel, Delete: none)";
    return "Press a key for " + label + " (" + hints.back() + ": cancel, " + hints.clear() + ": none)";
}

// Lists the actions that have neither a key nor a button, parted by commas, or gives an empty text
// when there are none.
std::string Menu::unboundWarning() const {
    std::string names;
    for (const platform::ActionInfo& info : platform::actionInfos()) {
        const platform::Binding& b = bindings_[static_cast<std::size_t>(info.action)];
        if (b.keys == std::array<int, 2>{platform::NO_KEY, platform::NO_KEY} && b.button == platform::NO_BUTTON)
            names += (names.empty() ? "" : ", ") + std::string(info.label);
    }
    return names.empty() ? "" : "No key or button: " + names;
}

// Applies the whole set of bindings but keeps only the changed actions, two lines for each: its
// keys and its button. A key moved from one action to another therefore keeps four lines. A
// failure replaces note_, so a note that should outlast it must be added afterwards.
void Menu::keepControls(const std::vector<Action>& changed) {
    if (hooks_.applyBindings)
        hooks_.applyBindings(bindings_);
    if (!hooks_.keep)
        return;
    std::vector<std::pair<std::string, std::string>> lines;
    for (Action action : changed) {
        const platform::Binding& b = bindings_[static_cast<std::size_t>(action)];
        lines.emplace_back(keysKey(action), keysText(b));
        lines.emplace_back(buttonKey(action), buttonText(b));
    }
    const std::string problem = hooks_.keep(lines);
    if (!problem.empty())
        note_ = problem + "; not remembered";
}

// Puts a key or button in a slot, or empties the slot when `code` is the "none" value. The code is
// first taken away from wherever else it is bound, so that one press does not stand for two
// actions. The caller rebuilds the page.
void Menu::bind(Action action, int slot, int code) {
    std::vector<Action> changed{action};
    std::string moved;
    platform::Binding& target = bindings_[static_cast<std::size_t>(action)];
    // Clearing skips the search: "none" equals every other empty slot, and each action with one
    // would be reported as having lost something.
    if (code != (slot == BUTTON_SLOT ? platform::NO_BUTTON : platform::NO_KEY)) {
        for (const platform::ActionInfo& info : platform::actionInfos()) {
            platform::Binding& other = bindings_[static_cast<std::size_t>(info.action)];
            bool lost = false;
            if (slot == BUTTON_SLOT) {
                if (info.action != action && other.button == code) {
                    other.button = platform::NO_BUTTON;
                    lost = true;
                }
            } else {
                // Both key slots are searched, those of the action itself too. Only the slot being
                // filled is passed over.
                for (int k = 0; k < platform::KEYS_PER_ACTION; ++k)
                    if (sameKey(other.keys[static_cast<std::size_t>(k)], code) &&
                        !(info.action == action && k == slot)) {
                        other.keys[static_cast<std::size_t>(k)] = platform::NO_KEY;
                        // A key that moves between two slots of the same action is not a loss: the
                        // action is already in `changed` and the note need not name it.
                        lost = info.action != action;
                    }
            }
            if (lost) {
                changed.push_back(info.action);
                moved += (moved.empty() ? "" : ", ") + std::string(info.label);
            }
        }
    }
    if (slot == BUTTON_SLOT)
        target.button = code;
    else
        target.keys[static_cast<std::size_t>(slot)] = code;
    const std::string name = slot == BUTTON_SLOT ? hintsNow().button(code) : platform::keyName(code);
    if (!moved.empty())
        note_ = name + " moved here from " + moved;
    else
        note_.clear();
    // This may overwrite note_ with a problem, so the warning is joined on after it. A note can
    // then read "K moved here from Jump. No key or button: Jump".
    keepControls(changed);
    const std::string warning = unboundWarning();
    if (!warning.empty())
        note_ = note_.empty() ? warning : note_ + ". " + warning;
}

// Handles an event while a slot waits for its key or button. The tests go in order: Escape
// cancels, Delete clears, and only then can a press bind, so neither of those two keys can be
// bound here. The capture is copied first because capture_ is reset before bind() uses the slot.
MenuReply Menu::capture(const MenuEvent& event) {
    const Capture c = *capture_;
    const bool buttonSlot = c.slot == BUTTON_SLOT;
    // Each name is looked up and then tested against NO_KEY below, so an event without a key
    // cannot match a name that was not found.
    const int escape = platform::keyFromName("Escape");
    const int del = platform::keyFromName("Delete");
    auto cancel = [this] {
        capture_.reset();
        note_ = unboundWarning();
        return MenuReply::Redraw;
    };
    if (event.key == escape && escape != platform::NO_KEY)
        return cancel();
    // Delete, or the controller's left face button for a key.
    if ((event.key == del && del != platform::NO_KEY) || (!buttonSlot && event.kind == MenuEvent::Kind::Clear)) {
        capture_.reset();
        bind(c.action, c.slot, buttonSlot ? platform::NO_BUTTON : platform::NO_KEY);
        rebuild();
        return MenuReply::Redraw;
    }
    if (buttonSlot) {
        // Any button binds, B too; Start and the right mouse button cancel.
        if (event.kind == MenuEvent::Kind::Resume)
            return cancel();
        if (event.button >= 0) {
            capture_.reset();
            bind(c.action, c.slot, event.button);
            rebuild();
            return MenuReply::Redraw;
        }
        // A button has been bound by now, so a Back event with neither key nor button is left to
        // cancel. Other keys are ignored and the wait goes on.
        return event.kind == MenuEvent::Kind::Back && event.key == platform::NO_KEY ? cancel() : MenuReply::Stay;
    }
    // The key is looked at before the event's kind, so keys that move or choose in the menu can be
    // bound as well.
    if (event.key != platform::NO_KEY) {
        capture_.reset();
        bind(c.action, c.slot, platform::keyPressed(event.key));
        rebuild();
        return MenuReply::Redraw;
    }
    // The controller's B or Start, or the right mouse button.
    return event.kind == MenuEvent::Kind::Back || event.kind == MenuEvent::Kind::Resume ? cancel() : MenuReply::Stay;
}

// Goes round at both ends: on 5 rows, up from row 0 gives (0 - 1 + 5) % 5 = 4. An empty page
// returns early, as the remainder by 0 is undefined.
void Menu::move(int by) {
    const int count = static_cast<int>(current_.items.size());
    if (count == 0)
        return;
    selected_ = (selected_ + by + count) % count;
}

// Gives the row under a height in the picture, or -1 when there is none. The first test is needed
// because integer division rounds towards zero: a point just above the first row would otherwise
// count as row 0.
int Menu::rowAt(int y) const {
    if (y < FIRST_ROW)
        return -1;
    const int row = (y - FIRST_ROW) / platform::MENU_LINE;
    return row < static_cast<int>(current_.items.size()) ? row : -1;
}

// Runs the selected item's action: 0 to choose it, -1 or 1 to step it. An item without an action
// changes nothing.
MenuReply Menu::choose(int direction) {
    if (selected_ < 0 || selected_ >= static_cast<int>(current_.items.size()))
        return MenuReply::Stay;
    const auto act = current_.items[static_cast<std::size_t>(selected_)].act; // a copy: the page may be rebuilt
    return act ? act(direction) : MenuReply::Stay;
}

MenuReply Menu::handle(const MenuEvent& event) {
    // The press came from another device: its words.
    if (wordsFor_ != platform::lastDevice()) {
        // The prompt names keys or buttons but lives in note_, which rebuild() does not touch, so
        // it is made again for the new device.
        rebuild();
        if (capture_)
            note_ = capturePrompt();
    }
    if (capture_)
        return capture(event);
    using Kind = MenuEvent::Kind;
    // The pause's own keys and button resume, as they paused, unless they
    // are the menu's own: no binding changes those.
    const platform::Binding& pause = bindings_[static_cast<std::size_t>(Action::Pause)];
    if (event.kind == Kind::Other && event.key != platform::NO_KEY &&
        std::any_of(pause.keys.begin(), pause.keys.end(),
                    [&](int key) { return platform::placeOf(key) == event.key; }))
        return MenuReply::Resume;
    // Without the NO_BUTTON test, a pause action with no button would match every event that
    // carries none, and any such key would resume the game.
    if (event.kind == Kind::Other && event.button != platform::NO_BUTTON && event.button == pause.button)
        return MenuReply::Resume;
    switch (event.kind) {
    case Kind::Up:
        move(-1);
        return MenuReply::Redraw;
    case Kind::Down:
        move(1);
        return MenuReply::Redraw;
    case Kind::Left:
    case Kind::Right: {
        const int direction = event.kind == Kind::Left ? -1 : 1;
        if (page_ == PageId::Main)
            return MenuReply::Stay;
        return choose(direction);
    }
    case Kind::Choose:
        return choose(0);
    case Kind::Back:
        if (page_ == PageId::Main)
            return MenuReply::Resume;
        {
            // showPage() overwrites page_, so the old page is saved first to select its row on the
            // main page.
            const PageId from = page_;
            showPage(PageId::Main);
            selected_ = from == PageId::Settings ? 1 : from == PageId::Controls ? 2 : 3;
        }
        return MenuReply::Redraw;
    case Kind::Resume:
        return MenuReply::Resume;
    case Kind::Clear:
        // Empties the selected slot at once, without waiting for a press first.
        if (isControlsRow(page_, selected_)) {
            bind(platform::actionInfos()[static_cast<std::size_t>(selected_)].action, column_,
                 column_ == BUTTON_SLOT ? platform::NO_BUTTON : platform::NO_KEY);
            rebuild();
            return MenuReply::Redraw;
        }
        return MenuReply::Stay;
    case Kind::Point:
    case Kind::Click: {
        // Pointing only moves the selection; a click moves it and then runs the row's action.
        const int row = rowAt(event.y);
        if (row < 0)
            return MenuReply::Stay;
        // Outside the slots, and on rows that have none, the column stays as it was. A slot ends
        // where the next begins, so SLOT_X needs one entry past the last slot.
        int column = column_;
        if (isControlsRow(page_, row)) {
            for (int slot = 0; slot <= BUTTON_SLOT; ++slot)
                if (event.x >= SLOT_X[slot] && event.x < SLOT_X[slot + 1])
                    column = slot;
        }
        const bool moved = row != selected_ || column != column_;
        selected_ = row;
        column_ = column;
        // On a settings row the left half of the value steps down. A click anywhere else passes 0,
        // which steps a setting forward, or starts a capture on an action's row.
        if (event.kind == Kind::Click)
            return choose(valueSideAt(row, event.x));
        // A pointer that moves within the same row and slot asks for no redraw.
        return moved ? MenuReply::Redraw : MenuReply::Stay;
    }
    case Kind::Other:
        break;
    }
    return MenuReply::Stay;
}

// Gives the row's first value between its step marks, cut to the room that the label leaves. `row`
// must be a row of the current page. A label 100 wide and marks 30 wide leave 600 - 40 - 100 - 24
// - 30 = 406.
std::string Menu::valueText(int row) const {
    const MenuItem& item = current_.items[static_cast<std::size_t>(row)];
    if (item.values.empty())
        return "";
    // Beside its label, with room between.
    const int room = RIGHT - LEFT - widthOf(item.label) - 24 - widthOf("<  >");
    return "< " + shortenedInside(item.values[0], room) + " >";
}

// Tells which half of a row's value lies at x: -1 for the left, 1 for the right, 0 for neither. It
// measures the same text that picture() draws, so the halves follow a value that was cut.
int Menu::valueSideAt(int row, int x) const {
    if (page_ == PageId::Controls || row < 0 || row >= static_cast<int>(current_.items.size()))
        return 0;
    // "<" steps down, ">" up: the value's left half and its right half.
    const int width = widthOf(valueText(row));
    // The value ends at RIGHT, with 8 to spare on each side. One 100 wide answers from 492 to 608
    // and changes sides at 550.
    if (width <= 0 || x < RIGHT - width - 8 || x > RIGHT + 8)
        return 0;
    return x < RIGHT - width / 2 ? -1 : 1;
}

// Describes the whole menu from the present state and changes none of it. The row heights must
// agree with rowAt(), and the places of the slots and values with handle() and valueSideAt(), or
// clicks land beside what is shown.
platform::MenuPicture Menu::picture() const {
    platform::MenuPicture picture;
    const int rows = static_cast<int>(current_.items.size());
    const bool controls = page_ == PageId::Controls;
    const bool centred = page_ == PageId::Main;
    const int panelLeft = centred ? 200 : 24;
    const int panelRight = centred ? 440 : 616;
    // The panel starts 40 above the first row, for the title and headings; the height of 44 more
    // than the rows ends it 4 below the last.
    picture.boxes.push_back(
        {panelLeft, FIRST_ROW - 40, panelRight - panelLeft, rows * platform::MENU_LINE + 44, PANEL});
    picture.texts.push_back({320, FIRST_ROW - 36, current_.title, TITLE, MenuText::Align::Centre});
    if (controls) {
        const char* heads[] = {"Key", "Other key", "Controller"};
        for (int slot = 0; slot <= BUTTON_SLOT; ++slot)
            picture.texts.push_back({SLOT_X[slot] + 4, FIRST_ROW - 19, heads[slot], PLAIN, MenuText::Align::Left});
    }
    for (int i = 0; i < rows; ++i) {
        const MenuItem& item = current_.items[static_cast<std::size_t>(i)];
        const int y = FIRST_ROW + i * platform::MENU_LINE;
        const bool here = i == selected_;
        if (here) {
            picture.boxes.push_back({panelLeft + 4, y, panelRight - panelLeft - 8, platform::MENU_LINE, BAR});
            if (controls && i < platform::ACTION_COUNT)
                picture.boxes.push_back({SLOT_X[column_], y, SLOT_X[column_ + 1] - SLOT_X[column_] - 4,
                                         platform::MENU_LINE, capture_ ? WARNING : SLOT_BAR});
        }
        // A warning outranks the selection, so an unbound action keeps its colour even on the bar.
        const std::uint32_t colour = item.warning ? WARNING : here ? CHOSEN : PLAIN;
        if (centred)
            picture.texts.push_back(
                {320, y + 2, shortened(item.label, panelRight - panelLeft - 16), colour, MenuText::Align::Centre});
        else
            picture.texts.push_back({LEFT, y + 2,
                                     shortenedInside(item.label, (controls ? SLOT_X[0] : RIGHT) - LEFT - 8), colour,
                                     MenuText::Align::Left});
        if (controls) {
            for (std::size_t slot = 0; slot < item.values.size() && slot < 3; ++slot) {
                // The slot being waited for shows "?" in place of its old value. column_ is that
                // slot, as the capture was started from it.
                const bool waiting = capture_ && here && static_cast<int>(slot) == column_;
                picture.texts.push_back({SLOT_X[slot] + 4, y + 2, waiting ? "?" : item.values[slot],
                                         item.warning ? WARNING : VALUE, MenuText::Align::Left});
            }
        } else if (!item.values.empty()) {
            picture.texts.push_back({RIGHT, y + 2, valueText(i), VALUE, MenuText::Align::Right});
        }
    }
    // The foot: what the player can do now, one line of it, two when it is
    // long; above it what the last choice did. Waiting for a key, the
    // prompt alone says what to do. On a band of its own, over whatever
    // the layer below drew there.
    std::vector<std::pair<std::string, std::uint32_t>> foot;
    // While a capture waits, note_ holds the prompt, so it takes the place of the row's help.
    const std::string& help = capture_ || selected_ < 0 || selected_ >= rows
                                  ? note_
                                  : current_.items[static_cast<std::size_t>(selected_)].help;
    // As many lines as there is room for below the rows, the help first.
    int room = std::max(1, (HELP_ROW - (FIRST_ROW + rows * platform::MENU_LINE) - 2) / FOOT_LINE + 1);
    // The room is at least 1, which fittedLines() needs, so the help gets its line even on a full
    // page. The note has only what is left: with room for 3 and a help of two lines, it gets one.
    std::vector<std::string> helpLines, noteLines;
    if (!help.empty())
        helpLines = fittedLines(help, FOOT_WIDTH, std::min(room, 2));
    room -= static_cast<int>(helpLines.size());
    if (!capture_ && !note_.empty() && room > 0)
        noteLines = fittedLines(note_, FOOT_WIDTH, std::min(room, 2));
    for (const std::string& line : noteLines)
        foot.emplace_back(line, WARNING);
    for (const std::string& line : helpLines)
        foot.emplace_back(line, capture_ ? WARNING : PLAIN);
    // The last line stays at HELP_ROW and the others stack upwards: three lines start two
    // FOOT_LINE above it.
    const int footTop = HELP_ROW - static_cast<int>(foot.size() - 1) * FOOT_LINE;
    // The band starts 2 above the text and its height brings it down to 480, whatever the number
    // of lines.
    if (!foot.empty())
        picture.boxes.push_back({0, footTop - 2, 640, 480 - footTop + 2, PANEL});
    for (std::size_t i = 0; i < foot.size(); ++i)
        picture.texts.push_back(
            {320, footTop + static_cast<int>(i) * FOOT_LINE, foot[i].first, foot[i].second, MenuText::Align::Centre});
    return picture;
}

} // namespace frontend
