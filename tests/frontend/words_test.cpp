// The lines that name keys and buttons, on every page of the front-end, for
// the keyboard and for each kind of controller: the words of the device in
// hand and none of another's.
#include "frontend/best_games.h"
#include "frontend/end_screen.h"
#include "frontend/menu.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace device_words {

using frontend::Menu;
using frontend::PageId;
using platform::Device;
using platform::MenuEvent;
using Kind = platform::MenuEvent::Kind;

MenuEvent plain(Kind k) {
    MenuEvent e;
    e.kind = k;
    return e;
}

// The words of a line, its punctuation left out.
std::set<std::string> words(const std::string& line) {
    std::set<std::string> found;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        while (!w.empty() && std::string(",.:;()").find(w.back()) != std::string::npos)
            w.pop_back();
        while (!w.empty() && w.front() == '(')
            w.erase(0, 1);
        if (!w.empty())
            found.insert(w);
    }
    return found;
}

struct Expected {
    const char* name;
    Device device;
    // The help of a Controls row, the prompts for a key and a button, the
    // end screen's two lines and the line under a game watched.
    const char* controlsHelp;
    const char* keyPrompt;
    const char* buttonPrompt;
    const char* result;
    const char* list;
    const char* watching;
    // The Controls page's button column: Fire, End the game, Previous weapon, Pause.
    const char* buttons[4];
};

const Expected CASES[] = {
    {"Keyboard",
     Device::Keyboard,
     "Enter: choose a new key or button; Delete: none",
     "Press a key for Fire (Esc: cancel, Delete: none)",
     "Press a controller button for Fire (Esc: cancel, Delete: none)",
     "Enter chooses, the arrows move, Esc leaves",
     "Enter watches, Esc goes back",
     "Watching this game, 1,200 points. P pause, hold F fast, Esc back",
     {"A", "B", "LB", "Menu"}},
    {"Xbox",
     Device::Xbox,
     "A: choose a new key or button; X: none",
     "Press a key for Fire (B: cancel, X: none)",
     "Press a button for Fire (Menu: cancel)",
     "A chooses, the D-pad moves, B leaves",
     "A watches, B goes back",
     "Watching this game, 1,200 points. Menu pause, hold RB fast, B back",
     {"A", "B", "LB", "Menu"}},
    {"PlayStation",
     Device::PlayStation,
     "Cross: choose a new key or button; Square: none",
     "Press a key for Fire (Circle: cancel, Square: none)",
     "Press a button for Fire (Options: cancel)",
     "Cross chooses, the D-pad moves, Circle leaves",
     "Cross watches, Circle goes back",
     "Watching this game, 1,200 points. Options pause, hold R1 fast, Circle back",
     {"Cross", "Circle", "L1", "Options"}},
    // SDL's buttons by place: its A is the bottom face button, which a
    // Nintendo pad calls B; its players choose with A, the right one.
    {"Nintendo",
     Device::Nintendo,
     "A: choose a new key or button; Y: none",
     "Press a key for Fire (B: cancel, Y: none)",
     "Press a button for Fire (+: cancel)",
     "A chooses, the D-pad moves, B leaves",
     "A watches, B goes back",
     "Watching this game, 1,200 points. + pause, hold R fast, B back",
     {"B", "A", "L", "+"}},
};

void PrintTo(const Expected& e, std::ostream* out) { *out << e.name; }

// Words that belong to one device only.
const std::set<std::string> KEY_WORDS{"Enter", "Esc", "Delete", "arrows", "Alt+Enter", "F11", "P", "F"};
const std::set<std::string> PAD_WORDS{"A",       "B",    "X",  "Y",  "Cross", "Circle", "Square", "Triangle", "D-pad",
                                      "Options", "Menu", "LB", "RB", "L1",    "R1",     "+",      "Start"};

class Words : public ::testing::TestWithParam<Expected> {
  protected:
    void SetUp() override { platform::noteDevice(GetParam().device); }
    void TearDown() override {
        platform::noteDevice(Device::Xbox);
        platform::noteDevice(Device::Keyboard);
    }
    // No word of the other device's in `line`.
    void onlyItsOwn(const std::string& line) {
        const bool pad = GetParam().device != Device::Keyboard;
        for (const std::string& w : words(line))
            EXPECT_EQ((pad ? KEY_WORDS : PAD_WORDS).count(w), 0u) << "\"" << w << "\" in: " << line;
    }
    static std::string textAt(const platform::MenuPicture& picture, int y) {
        for (const platform::MenuText& t : picture.texts)
            if (t.y == y)
                return t.text;
        return "";
    }
};

TEST_P(Words, EveryLineThatNamesKeysUsesTheDeviceInHand) {
    const Expected& e = GetParam();
    Menu menu({}, platform::defaultBindings(), {});
    menu.opened();
    // Every help line of the first page and of Settings.
    for (PageId page : {PageId::Main, PageId::Settings}) {
        menu.showPage(page);
        for (const frontend::MenuItem& item : menu.currentPage().items)
            onlyItsOwn(item.help);
    }

    menu.showPage(PageId::Controls);
    const auto row = [&](platform::Action a) {
        return menu.currentPage().items[static_cast<std::size_t>(a)].values[2];
    };
    EXPECT_EQ(row(platform::Action::Fire), e.buttons[0]);
    EXPECT_EQ(row(platform::Action::EndGame), e.buttons[1]);
    EXPECT_EQ(row(platform::Action::PreviousWeapon), e.buttons[2]);
    EXPECT_EQ(row(platform::Action::Pause), e.buttons[3]);
    EXPECT_EQ(row(platform::Action::TurnLeft), "D-pad left");
    EXPECT_EQ(textAt(menu.picture(), Menu::HELP_ROW), e.controlsHelp);
    onlyItsOwn(e.controlsHelp);
    menu.handle(plain(Kind::Down));
    menu.handle(plain(Kind::Down));
    menu.handle(plain(Kind::Choose));
    ASSERT_TRUE(menu.capturing());
    EXPECT_EQ(menu.note(), e.keyPrompt);
    EXPECT_EQ(textAt(menu.picture(), Menu::HELP_ROW), e.keyPrompt);
    onlyItsOwn(e.keyPrompt);
    menu.handle(plain(Kind::Back));
    menu.handle(plain(Kind::Right));
    menu.handle(plain(Kind::Right));
    menu.handle(plain(Kind::Choose));
    ASSERT_TRUE(menu.capturing());
    EXPECT_EQ(menu.note(), e.buttonPrompt);

    frontend::EndScreen screen;
    frontend::GameResult result;
    result.score = 1200;
    screen.showResult(result);
    EXPECT_EQ(textAt(screen.picture(), 452), e.result);
    onlyItsOwn(e.result);
    screen.showList({});
    EXPECT_EQ(textAt(screen.picture(), 452), e.list);
    onlyItsOwn(e.list);

    frontend::BestGameRow watched;
    watched.header.finalScore = 1200;
    EXPECT_EQ(frontend::watchingLine(watched), e.watching);
    onlyItsOwn(std::string(e.watching).substr(std::string(e.watching).find('.')));
}

INSTANTIATE_TEST_SUITE_P(EachDevice, Words, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Expected>& info) { return info.param.name; });

// A page made for one device takes the other's words at its first press.
TEST(WordsTest, APageFollowsTheDeviceUsedLast) {
    platform::noteDevice(Device::Keyboard);
    Menu menu({}, platform::defaultBindings(), {});
    menu.showPage(PageId::Controls);
    const auto help = [&] { return menu.currentPage().items[0].help; };
    EXPECT_EQ(help(), "Enter: choose a new key or button; Delete: none");
    platform::noteDevice(Device::PlayStation);
    menu.handle(plain(Kind::Down));
    EXPECT_EQ(help(), "Cross: choose a new key or button; Square: none");
    platform::noteDevice(Device::Keyboard);
    menu.handle(plain(Kind::Up));
    EXPECT_EQ(help(), "Enter: choose a new key or button; Delete: none");
    EXPECT_EQ(menu.currentPage().items[2].values[2], "Cross") << "the keyboard keeps the last controller's words";
    platform::noteDevice(Device::Xbox);
    platform::noteDevice(Device::Keyboard);
}

} // namespace device_words
