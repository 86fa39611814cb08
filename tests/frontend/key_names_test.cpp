// Keys as the player's layout labels them: a real X server, its layout set
// by setxkbmap while the program runs, as a player switching layouts does.
// SDL reads the server's keymap; the names, the places of the labelled keys
// and the settings file follow it.
#include "frontend/controls_file.h"
#include "frontend/menu.h"
#include "frontend/settings_file.h"

#include "platform/port_controls.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using frontend::Menu;
using frontend::PageId;
using platform::Action;
using platform::MenuEvent;
using Kind = platform::MenuEvent::Kind;

class KeyNames : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11") << "run under tools/with-xvfb.sh";
        window = SDL_CreateWindow("key names", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void TearDown() override { useLayout("us"); }

    // Sets the server's layout as a player's desktop does, and waits until
    // SDL has been told and has read it again.
    static void useLayout(const std::string& layout) {
        if (layout == current)
            return;
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_KEYMAPCHANGED);
        ASSERT_EQ(std::system((std::string(SETXKBMAP) + " " + layout).c_str()), 0) << layout;
        bool changed = false;
        for (int waited = 0; waited < 5000 && !changed; waited += 10) {
            SDL_Delay(10);
            SDL_PumpEvents();
            changed = SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_KEYMAPCHANGED, SDL_KEYMAPCHANGED) > 0;
        }
        // The server may tell in more than one notice.
        SDL_Delay(100);
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_KEYMAPCHANGED);
        ASSERT_TRUE(changed) << "SDL was not told of the layout " << layout;
        current = layout;
    }
    static MenuEvent press(int scancode) {
        MenuEvent e;
        e.key = scancode;
        return e;
    }
    static MenuEvent menuKey(Kind kind) {
        MenuEvent e;
        e.kind = kind;
        return e;
    }

    static SDL_Window* window;
    static std::string current; // the server starts with a US layout
};
SDL_Window* KeyNames::window = nullptr;
std::string KeyNames::current = "us";

struct Shown {
    SDL_Scancode place;
    const char* name; // on the Controls page
};
struct Layout {
    const char* name;
    SDL_Scancode mute; // where the key labelled M is
    std::vector<Shown> keys;
};

// Each layout names its keys as it prints them; the number row is 1 to 0
// and Mute the key labelled M on every one.
TEST_F(KeyNames, EachLayoutNamesItsKeysAsItPrintsThem) {
    const Layout layouts[] = {
        {"us",
         SDL_SCANCODE_M,
         {{SDL_SCANCODE_Q, "Q"},
          {SDL_SCANCODE_SEMICOLON, ";"},
          {SDL_SCANCODE_COMMA, ","},
          {SDL_SCANCODE_1, "1"},
          {SDL_SCANCODE_NONUSBACKSLASH, "<"},
          {SDL_SCANCODE_SPACE, "Space"}}},
        {"fr",
         SDL_SCANCODE_SEMICOLON,
         {{SDL_SCANCODE_Q, "A"},
          {SDL_SCANCODE_SEMICOLON, "M"},
          {SDL_SCANCODE_M, ","},
          {SDL_SCANCODE_1, "1"},
          {SDL_SCANCODE_7, "7"},
          {SDL_SCANCODE_APOSTROPHE, "\xC3\xB9"},    // ù
          {SDL_SCANCODE_LEFTBRACKET, "US ["},       // a dead accent: no character of its own
          {SDL_SCANCODE_KP_RIGHTPAREN, "Keypad )"}, // ")" is the key right of 0 first
          {SDL_SCANCODE_NONUSBACKSLASH, "<"}}},
        {"de",
         SDL_SCANCODE_M,
         {{SDL_SCANCODE_Y, "Z"},
          {SDL_SCANCODE_SEMICOLON, "\xC3\xB6"}, // ö
          {SDL_SCANCODE_MINUS, "\xC3\x9F"},     // ß
          {SDL_SCANCODE_EQUALS, "US ="}}},
        {"jp",
         SDL_SCANCODE_M,
         {{SDL_SCANCODE_INTERNATIONAL1, "\\"},
          {SDL_SCANCODE_INTERNATIONAL3, "International 3"}, // "\" too, after the first
          {SDL_SCANCODE_INTERNATIONAL2, "International 2"},
          {SDL_SCANCODE_LANG1, "Lang 1"}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        useLayout(layout.name);
        for (const Shown& key : layout.keys) {
            SCOPED_TRACE(SDL_GetScancodeName(key.place));
            const int pressed = platform::keyPressed(key.place);
            EXPECT_EQ(platform::keyName(pressed), key.name);
            EXPECT_EQ(platform::placeOf(pressed), key.place);
        }
        const platform::Binding mute = platform::defaultBindings()[static_cast<std::size_t>(Action::Mute)];
        EXPECT_EQ(platform::placeOf(mute.keys[0]), layout.mute);
        EXPECT_EQ(platform::keyName(mute.keys[0]), "M");
        // What the SDL side matches events against follows too.
        platform::setBindings(platform::defaultBindings());
        EXPECT_EQ(platform::bindings()[static_cast<std::size_t>(Action::Mute)].keys[0], layout.mute);
        EXPECT_EQ(platform::bindings()[static_cast<std::size_t>(Action::Weapon1)].keys[0], SDL_SCANCODE_1);
    }
}

// A line names a labelled key by its label: the same line is the key
// labelled M on each layout, and a place stays the place.
TEST_F(KeyNames, ALineMeansTheSameLabelOnEveryLayout) {
    const std::string text = "key-mute = M, US ;\nkey-fire = A\n";
    useLayout("fr");
    const frontend::SettingsRead french = frontend::parseSettings(text, "m.conf");
    ASSERT_TRUE(french.problems.empty()) << french.problems[0];
    const platform::Binding mute = french.bindings[static_cast<std::size_t>(Action::Mute)];
    EXPECT_EQ(platform::placeOf(mute.keys[0]), SDL_SCANCODE_SEMICOLON);
    EXPECT_EQ(platform::placeOf(mute.keys[1]), SDL_SCANCODE_SEMICOLON) << "the place where US keyboards have ;";
    EXPECT_EQ(platform::placeOf(french.bindings[static_cast<std::size_t>(Action::Fire)].keys[0]), SDL_SCANCODE_Q);
    useLayout("us");
    EXPECT_EQ(platform::placeOf(mute.keys[0]), SDL_SCANCODE_M);
    EXPECT_EQ(platform::placeOf(mute.keys[1]), SDL_SCANCODE_SEMICOLON);
    EXPECT_EQ(frontend::keysText(mute), "M, US ;");
}

// Every key SDL can report, bound by pressing it on the Controls page,
// comes back from the file as the same key at the next start, with the
// action's other key (the comma) kept, on each layout.
TEST_F(KeyNames, EveryKeyBoundInTheMenuComesBackFromTheFile) {
    char folder[] = "/tmp/morvanta-keys-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const fs::path file = fs::path(folder) / "morvanta.conf";
    for (const char* layout : {"us", "fr", "de", "jp"}) {
        SCOPED_TRACE(layout);
        useLayout(layout);
        fs::remove(file);
        frontend::MenuHooks hooks;
        hooks.keep = [&](const std::vector<std::pair<std::string, std::string>>& lines) {
            return frontend::keepSettings(file, lines);
        };
        Menu menu({}, platform::defaultBindings(), hooks);
        menu.showPage(PageId::Controls);
        menu.handle(menuKey(Kind::Down));
        menu.handle(menuKey(Kind::Down));
        ASSERT_EQ(menu.currentPage().items[static_cast<std::size_t>(menu.selected())].label, "Fire");
        const int comma = platform::placeOf(platform::keyFromName(","));
        ASSERT_NE(comma, platform::NO_KEY);
        auto bindInSlot = [&](int slot, int scancode) {
            menu.handle(menuKey(slot == 0 ? Kind::Left : Kind::Right));
            menu.handle(menuKey(Kind::Choose));
            menu.handle(press(scancode));
        };
        bindInSlot(1, comma);
        for (int scancode = 1; scancode < SDL_NUM_SCANCODES; ++scancode) {
            // While the menu waits, these two are its own: cancel, none.
            if (scancode == SDL_SCANCODE_ESCAPE || scancode == SDL_SCANCODE_DELETE)
                continue;
            bindInSlot(0, scancode);
            const frontend::SettingsRead next = frontend::readSettingsFile(file);
            const platform::Binding fire = next.bindings[static_cast<std::size_t>(Action::Fire)];
            const std::string line = frontend::keysText(menu.bindings()[static_cast<std::size_t>(Action::Fire)]);
            ASSERT_TRUE(next.problems.empty()) << scancode << ": " << next.problems[0];
            EXPECT_EQ(platform::placeOf(fire.keys[0]), scancode) << "key-fire = " << line;
            EXPECT_FALSE(platform::keyName(fire.keys[0]).empty()) << scancode;
            EXPECT_EQ(platform::placeOf(fire.keys[1]), scancode == comma ? platform::NO_KEY : comma)
                << "key-fire = " << line;
            if (scancode == comma)
                bindInSlot(1, comma);
        }
    }
    fs::remove_all(folder);
}

} // namespace
