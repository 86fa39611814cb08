// The pause menu driven by key, mouse and controller events, read by what it
// would draw, with its settings written to a real file and no window.
#include "frontend/best_games.h"
#include "frontend/controls_file.h"
#include "frontend/end_screen.h"
#include "frontend/menu.h"
#include "frontend/options.h"
#include "frontend/port_start.h"
#include "frontend/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using frontend::Menu;
using frontend::PageId;
using platform::Action;
using platform::MenuEvent;
using platform::MenuReply;
using Kind = platform::MenuEvent::Kind;

// With the kind left as Other the event carries nothing but the key's place, so the menu must
// decide by the bindings what it means. The constants below call this while the program's statics
// are set up, before a test or fixture runs, so the name lookup has to work that early.
MenuEvent key(const char* name, Kind kind = Kind::Other) {
    MenuEvent e;
    e.kind = kind;
    e.key = platform::placeOf(platform::keyFromName(name)); // the key that name is on now
    return e;
}
// The same for the controller: the key field keeps its default, so a button event is told from a
// key event by which field is filled.
MenuEvent button(const char* name, Kind kind = Kind::Other) {
    MenuEvent e;
    e.kind = kind;
    e.button = platform::buttonFromName(name);
    return e;
}
// An event with a meaning but neither key nor button, as the right mouse button gives for Back.
MenuEvent kind(Kind k) {
    MenuEvent e;
    e.kind = k;
    return e;
}
// x and y are in the picture's own 640 by 480 pixels, the measure in which rows and slots are laid
// out.
MenuEvent pointer(Kind k, int x, int y) {
    MenuEvent e;
    e.kind = k;
    e.x = x;
    e.y = y;
    return e;
}
// As the SDL side sends the arrows, Enter, Esc, Backspace and Delete.
const MenuEvent UP = key("Up", Kind::Up), DOWN = key("Down", Kind::Down), LEFT = key("Left", Kind::Left),
                RIGHT = key("Right", Kind::Right), ENTER = key("Return", Kind::Choose),
                ESC = key("Escape", Kind::Back), BACKSPACE = key("Backspace", Kind::Back),
                DEL = key("Delete", Kind::Clear);
// The controller's buttons as the SDL side sends them.
const MenuEvent PAD_DOWN = button("dpdown", Kind::Down), PAD_RIGHT = button("dpright", Kind::Right),
                PAD_A = button("a", Kind::Choose), PAD_B = button("b", Kind::Back),
                PAD_START = button("start", Kind::Resume);

// Half a line is added to aim at the middle of the row, away from the border it shares with its
// neighbour. Row 2 gives FIRST_ROW plus two and a half lines. Rows count from 0.
int rowY(int row) { return Menu::FIRST_ROW + row * platform::MENU_LINE + platform::MENU_LINE / 2; }

// The selected number indexes the items unchecked, so the page must have at least one item.
std::string label(const Menu& menu) {
    return menu.currentPage().items[static_cast<std::size_t>(menu.selected())].label;
}

// Every text the picture holds, in order, joined by '|'.
std::string texts(const platform::MenuPicture& picture) {
    // The separator lets a test ask for two texts drawn one after the other, such as a label
    // directly followed by its value in "Game speed|< 70 % >|".
    std::string all;
    for (const platform::MenuText& t : picture.texts)
        all += t.text + "|";
    return all;
}

// Gives the first text whose y is exactly this one, or null. The pointer leads into the picture
// passed in, so callers keep that picture in a variable: a pointer into a temporary picture would
// dangle once the statement ends.
const platform::MenuText* textAt(const platform::MenuPicture& picture, int y) {
    for (const platform::MenuText& t : picture.texts)
        if (t.y == y)
            return &t;
    return nullptr;
}

// Where a text lands across the picture, in the game's font.
std::pair<int, int> extent(const platform::MenuText& t) {
    // A scale of 0 or less counts as 1, so a text that leaves its scale unset is measured at its
    // plain width.
    const int width = platform::menuTextWidth(t.text) * std::max(t.scale, 1);
    // x is the left end, the middle or the right end, by alignment. A text 100 pixels wide at x
    // 320 covers 320 to 420, 270 to 370 or 220 to 320.
    const int left = t.align == platform::MenuText::Align::Left     ? t.x
                     : t.align == platform::MenuText::Align::Centre ? t.x - width / 2
                                                                    : t.x - width;
    return {left, left + width};
}

// Every text of the picture within its 640 pixels; `where` names the picture.
void expectAllFits(const platform::MenuPicture& picture, const std::string& where) {
    for (const platform::MenuText& t : picture.texts) {
        const auto [left, right] = extent(t);
        // A line is taken as 16 pixels high times its scale. At scale 2 a text at y 448 ends at
        // 480 and still fits; at 449 it does not.
        EXPECT_TRUE(left >= 0 && right <= 640 && t.y >= 0 && t.y + 16 * std::max(t.scale, 1) <= 480)
            << where << ": \"" << t.text << "\" spans " << left << " to " << right << " at " << t.y;
    }
}

// The texts at the foot of the picture, below the page's rows.
std::vector<std::string> footOf(const Menu& menu) {
    // The first y below the last row. It follows the page's item count, so the foot is found on
    // short and long pages alike.
    const int rowsEnd = Menu::FIRST_ROW + static_cast<int>(menu.currentPage().items.size()) * platform::MENU_LINE;
    std::vector<std::string> foot;
    for (const platform::MenuText& t : menu.picture().texts)
        if (t.y >= rowsEnd)
            foot.push_back(t.text);
    return foot;
}

// Binary, so the bytes compare exactly as written. A file that cannot be opened reads as an empty
// string.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A menu over a settings file of its own, with the effects noted.
class MenuTest : public ::testing::Test {
  protected:
    MenuTest() {
        // mkdtemp writes the folder's real name over the X's, so this has to be a writable array
        // and not a pointer to a literal. GoogleTest makes a new fixture for each test, so no two
        // tests share a folder.
        char name[] = "/tmp/morvanta-menu-XXXXXX";
        folder_ = mkdtemp(name);
        file_ = folder_ / "morvanta.conf";
        // One line that is a comment and one setting with odd spacing and a comment behind it, so
        // tests can see that saving leaves both as the player wrote them. The unnamed stream
        // closes at the end of the statement, which puts the text on disk before a menu uses the
        // file.
        std::ofstream(file_) << "# mine\nmusic-volume = 100   # loud\n";
    }
    ~MenuTest() override {
        // The form with an error code reports a failed removal through ec instead of throwing, and
        // an exception must not leave a destructor.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // Stands in for the program around the menu: the settings file is real, the effects are copied
    // into the fixture's fields. The lambdas hold this fixture's address, so a menu given them
    // must not outlive it; the tests keep their menus as locals.
    frontend::MenuHooks hooks() {
        frontend::MenuHooks h;
        // An empty answer means the settings took effect; any other text is the reason they did
        // not, which the menu shows as its note.
        h.apply = [this](const frontend::Settings& s, std::string_view key) {
            applied_.push_back(std::string(key));
            // The refusal comes before live_ is set, so live_ keeps the last settings that were
            // accepted.
            if (!refusedFont_.empty() && s.soundFont == refusedFont_)
                return std::string("the SoundFont " + refusedFont_ + " does not load");
            live_ = s;
            return std::string();
        };
        // The real writer, so what the tests read back is what a player's file would hold. Its
        // answer goes to the menu unchanged.
        h.keep = [this](const std::vector<std::pair<std::string, std::string>>& lines) {
            return frontend::keepSettings(file_, lines);
        };
        h.applyBindings = [this](const platform::Bindings& b) { liveBindings_ = b; };
        // Fixed paths, so the steps do not depend on what is installed. Their order counts: from
        // no SoundFont, Right gives A, then B, then none again.
        h.soundFonts = [] {
            return std::vector<std::string>{"/usr/share/sounds/sf2/A.sf2", "/usr/share/sounds/sf2/B.sf2"};
        };
        return h;
    }

    // file_ lies inside folder_, so removing the folder in the destructor takes the file with it.
    fs::path folder_, file_;
    std::vector<std::string> applied_;
    // The settings last accepted by the apply hook. Comparing these with menu.settings() tells an
    // effect that reached the program from one the menu merely holds.
    frontend::Settings live_;
    platform::Bindings liveBindings_{};
    // The one SoundFont path the apply hook turns down; empty refuses none. Set it before the menu
    // steps onto that path.
    std::string refusedFont_;
};

TEST_F(MenuTest, TheFirstPageOpensOnResumeAndTheKeysWalkItAndItsPages) {
    Menu menu({}, platform::defaultBindings(), hooks());
    // Back to the first page with the cursor on Resume. The tests call it again on the same menu
    // to start a new pause from a known place.
    menu.opened();
    EXPECT_EQ(menu.page(), PageId::Main);
    EXPECT_EQ(label(menu), "Resume");
    std::vector<std::string> labels;
    for (const frontend::MenuItem& item : menu.currentPage().items)
        labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Resume", "Settings", "Controls", "Best games", "Quit"}));

    menu.handle(UP);
    EXPECT_EQ(label(menu), "Quit") << "the cursor goes round";
    // Two presses from Quit: the first goes round to Resume, the second reaches Settings.
    menu.handle(DOWN);
    menu.handle(DOWN);
    EXPECT_EQ(label(menu), "Settings");
    EXPECT_EQ(menu.handle(ENTER), MenuReply::Redraw);
    EXPECT_EQ(menu.page(), PageId::Settings);
    EXPECT_EQ(menu.handle(BACKSPACE), MenuReply::Redraw);
    EXPECT_EQ(menu.page(), PageId::Main);
    EXPECT_EQ(label(menu), "Settings") << "back on the item that led there";
    menu.handle(DOWN);
    menu.handle(ENTER);
    EXPECT_EQ(menu.page(), PageId::Controls);
    menu.handle(ESC);
    EXPECT_EQ(label(menu), "Controls");
    menu.handle(DOWN);
    menu.handle(ENTER);
    EXPECT_EQ(menu.page(), PageId::BestGames) << "the page is there, filled or not";
    menu.handle(ESC);
    menu.handle(DOWN);
    EXPECT_EQ(label(menu), "Quit");
    EXPECT_EQ(menu.handle(ENTER), MenuReply::Quit);

    // Back to the game: Esc on the first page, Resume, P, Pause, Start.
    for (const MenuEvent& e : {ESC, key("P"), key("Pause"), PAD_START}) {
        // Each way back is tried from a page below the first: Down and Enter lead to Settings.
        menu.opened();
        menu.handle(DOWN);
        menu.handle(ENTER);
        // On Settings Esc goes back one page, so it takes one press to reach the first page and a
        // second to resume. P, Pause and Start resume straight from Settings.
        if (e.key == ESC.key)
            menu.handle(ESC);
        EXPECT_EQ(menu.handle(e), MenuReply::Resume) << e.key << " " << e.button;
    }
    menu.opened();
    EXPECT_EQ(menu.handle(ENTER), MenuReply::Resume);
}

TEST_F(MenuTest, TheMouseAndTheControllerReachEveryItemAlone) {
    Menu menu({}, platform::defaultBindings(), hooks());
    menu.opened();
    // Hover, then click: the third row is Controls.
    EXPECT_EQ(menu.handle(pointer(Kind::Point, 320, rowY(2))), MenuReply::Redraw);
    EXPECT_EQ(label(menu), "Controls");
    EXPECT_EQ(menu.handle(pointer(Kind::Point, 320, rowY(2))), MenuReply::Stay) << "nothing to redraw";
    EXPECT_EQ(menu.handle(pointer(Kind::Point, 320, 10)), MenuReply::Stay) << "above the rows";
    // The cursor stands on row 2 and the click lands on row 1, so a click selects and chooses at
    // once, with no pointer movement before it.
    menu.handle(pointer(Kind::Click, 320, rowY(1)));
    EXPECT_EQ(menu.page(), PageId::Settings);
    // The right button is Back.
    menu.handle(kind(Kind::Back));
    EXPECT_EQ(menu.page(), PageId::Main);

    // The controller: D-pad down to Settings, A, right on the first
    // setting (full screen), B back, Start resumes.
    menu.opened();
    menu.handle(PAD_DOWN);
    menu.handle(PAD_A);
    ASSERT_EQ(menu.page(), PageId::Settings);
    ASSERT_EQ(label(menu), "Full screen");
    // Full screen is on by default and Right flips a switch, so one press turns it off.
    menu.handle(PAD_RIGHT);
    EXPECT_FALSE(menu.settings().fullscreen);
    // The menu's own copy and the one handed to the apply hook must agree, with no separate step
    // to confirm the change.
    EXPECT_FALSE(live_.fullscreen);
    menu.handle(PAD_B);
    EXPECT_EQ(menu.page(), PageId::Main);
    EXPECT_EQ(menu.handle(PAD_START), MenuReply::Resume);
}

TEST_F(MenuTest, EachSettingTakesEffectAtOnceAndIsWrittenKeepingTheOtherLines) {
    // The menu starts from default settings and not from the seeded file. Both have the music
    // volume at 100, which is why two steps down give 80.
    Menu menu({}, platform::defaultBindings(), hooks());
    menu.showPage(PageId::Settings);
    std::vector<std::string> labels;
    for (const frontend::MenuItem& item : menu.currentPage().items)
        labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Full screen", "Scaling", "Sound effects", "Effects volume", "Music",
                                                "Music volume", "Pause on focus loss", "Run ahead", "Instant input",
                                                "Keep my games", "Game speed", "Fire", "Captions", "Speak the menus",
                                                "SoundFont", "Back"}));
    // Sixteen is the number of items on the page, so the walk goes round at most once and a
    // missing label ends in a failed assertion instead of an endless loop.
    auto select = [&](const std::string& wanted) {
        for (int i = 0; i < 16 && label(menu) != wanted; ++i)
            menu.handle(DOWN);
        ASSERT_EQ(label(menu), wanted);
    };
    select("Music volume");
    menu.handle(LEFT);
    menu.handle(LEFT);
    EXPECT_EQ(live_.musicVolume, 80);
    menu.handle(RIGHT);
    EXPECT_EQ(live_.musicVolume, 90);
    // From 90 the first press gives 100 and the other two press against the end.
    for (int i = 0; i < 3; ++i)
        menu.handle(RIGHT);
    EXPECT_EQ(live_.musicVolume, 100) << "no higher than 100";
    // Scaling lies above Music volume, so this walk goes down past Back and round to the top.
    select("Scaling");
    menu.handle(RIGHT);
    EXPECT_EQ(live_.scale, platform::ScaleMode::Integer);
    // Enter steps a choice forward as Right does: Auto, Integer, then Fit.
    menu.handle(ENTER);
    EXPECT_EQ(live_.scale, platform::ScaleMode::Fit);
    select("Effects volume");
    // Ten steps of ten cover the whole range from 100 to 0, so twelve reach the end and press
    // against it.
    for (int i = 0; i < 12; ++i)
        menu.handle(LEFT);
    EXPECT_EQ(live_.soundVolume, 0) << "no lower than 0";
    select("Pause on focus loss");
    menu.handle(ENTER);
    select("Keep my games");
    menu.handle(ENTER);
    // The speed by tens, from 50 to 100; Enter goes round.
    select("Game speed");
    // Five steps lead from 100 to 50, so seven reach the lower end from any speed allowed.
    for (int i = 0; i < 7; ++i)
        menu.handle(LEFT);
    EXPECT_EQ(live_.speed, 50) << "no slower than 50 %";
    menu.handle(RIGHT);
    menu.handle(RIGHT);
    EXPECT_EQ(live_.speed, 70);
    EXPECT_NE(texts(menu.picture()).find("Game speed|< 70 % >|"), std::string::npos) << texts(menu.picture());
    select("Fire");
    menu.handle(ENTER);
    EXPECT_TRUE(live_.fireToggle);
    select("SoundFont");
    // The setting starts empty, so the first press takes the first path the hook lists.
    menu.handle(RIGHT);
    EXPECT_EQ(live_.soundFont, "/usr/share/sounds/sf2/A.sf2");
    menu.handle(RIGHT);
    EXPECT_EQ(live_.soundFont, "/usr/share/sounds/sf2/B.sf2");

    // What it draws: the value beside the label, the explanation at the bottom.
    const platform::MenuPicture picture = menu.picture();
    // The row shows the file's name alone, while the setting and the settings file hold the full
    // path.
    EXPECT_NE(texts(picture).find("SoundFont|< B.sf2 >|"), std::string::npos) << texts(picture);
    const platform::MenuText* help = textAt(picture, Menu::HELP_ROW);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text, "The General MIDI SoundFont the music is played with");

    // A setting changed several times has one line, with its last value: scale went through
    // integer but reads fit. music-volume stays on the line it had; the others are added at the
    // end in the order they were first changed.
    EXPECT_EQ(readAll(file_), "# mine\n"
                              "music-volume = 100   # loud\n"
                              "scale = fit\n"
                              "sound-volume = 0\n"
                              "pause-on-focus-loss = no\n"
                              "record = no\n"
                              "speed = 70\n"
                              "fire = toggle\n"
                              "soundfont = /usr/share/sounds/sf2/B.sf2\n")
        << "the last value of each, the player's lines and comment kept";
    // 100 again: the line written, the player's comment kept beside it.
    EXPECT_EQ(live_.musicVolume, 100);
}

TEST_F(MenuTest, ASettingThatCannotTakeEffectOrBeKeptSaysSoInOneLine) {
    // Set before the menu exists, so the first step onto A is already refused.
    refusedFont_ = "/usr/share/sounds/sf2/A.sf2";
    Menu menu({}, platform::defaultBindings(), hooks());
    menu.showPage(PageId::Settings);
    // The walk goes round the page until the label matches, so the text must be one the page
    // really has.
    while (label(menu) != "SoundFont")
        menu.handle(DOWN);
    menu.handle(RIGHT);
    // A refused value is taken back and not written, so the menu, the program and the file still
    // agree on the old one.
    EXPECT_EQ(menu.settings().soundFont, "") << "the old one stays";
    EXPECT_EQ(menu.note(), "the SoundFont /usr/share/sounds/sf2/A.sf2 does not load");
    EXPECT_EQ(readAll(file_).find("soundfont"), std::string::npos) << "not written";
    EXPECT_NE(texts(menu.picture()).find(menu.note()), std::string::npos);

    // Now the other half fails: the apply hook accepts the change, but the file may not be
    // written.
    chmod(file_.c_str(), 0444);
    // SoundFont is item 14 counting from 0 and Pause on focus loss is item 6, so eight presses.
    for (int i = 0; i < 8; ++i)
        menu.handle(UP); // to Pause on focus loss
    menu.handle(ENTER);
    // Unlike a refused value, a value that cannot be written stays in use for this run; the note
    // tells the player that it will not be remembered.
    EXPECT_FALSE(menu.settings().pauseOnFocusLoss) << "it takes effect all the same";
    EXPECT_NE(menu.note().find("is read-only; not replaced; not remembered"), std::string::npos) << menu.note();
    EXPECT_EQ(readAll(file_), "# mine\nmusic-volume = 100   # loud\n");
}

TEST_F(MenuTest, RebindingMovesAKeyClearsCancelsAndResets) {
    Menu menu({}, platform::defaultBindings(), hooks());
    menu.showPage(PageId::Controls);
    ASSERT_EQ(label(menu), "Turn left");
    // These are the codes bindings hold, made from labels. They are not the places events carry:
    // key() passes its code through placeOf for that.
    const int space = platform::keyFromName("Space"), ctrl = platform::keyFromName("Left Ctrl"),
              a = platform::keyFromName("A"), left = platform::keyFromName("Left");
    // Returns a copy read from the menu at each call, so a check made after a rebinding sees the
    // new keys.
    auto binding = [&](Action action) { return menu.bindings()[static_cast<std::size_t>(action)]; };

    // Plain: Fire's other key becomes Left Ctrl.
    menu.handle(DOWN);
    menu.handle(DOWN);
    ASSERT_EQ(label(menu), "Fire");
    // Columns 0 and 1 are the action's two keys and column 2 is its controller button.
    menu.handle(RIGHT);
    EXPECT_EQ(menu.column(), 1);
    menu.handle(ENTER);
    EXPECT_TRUE(menu.capturing());
    EXPECT_EQ(menu.handle(pointer(Kind::Point, 320, rowY(5))), MenuReply::Stay)
        << "waiting: the pointer does nothing";
    // The event has no menu meaning of its own; as the menu is waiting, it becomes the binding and
    // ends the wait.
    EXPECT_EQ(menu.handle(key("Left Ctrl")), MenuReply::Redraw);
    EXPECT_FALSE(menu.capturing());
    EXPECT_EQ(binding(Action::Fire).keys, (std::array<int, 2>{space, ctrl}));
    // The hook got the same bindings, so the new key works in the game without leaving the menu.
    EXPECT_EQ(liveBindings_[static_cast<std::size_t>(Action::Fire)].keys, (std::array<int, 2>{space, ctrl}));
    EXPECT_NE(readAll(file_).find("key-fire = Space, Left Ctrl\n"), std::string::npos) << readAll(file_);

    // Moved: Space to Turn left's other key; Fire loses it and is named,
    // its other key stays.
    menu.handle(UP);
    // Moving up a row keeps the column at 1, so Space goes to Turn left's second slot and Left
    // stays in the first.
    menu.handle(UP);
    menu.handle(ENTER);
    menu.handle(key("Space"));
    EXPECT_EQ(binding(Action::TurnLeft).keys, (std::array<int, 2>{left, space}));
    // A key belongs to one action at a time. Fire's first slot is left empty, and Left Ctrl is not
    // shifted into it.
    EXPECT_EQ(binding(Action::Fire).keys, (std::array<int, 2>{platform::NO_KEY, ctrl}));
    EXPECT_EQ(menu.note(), "Space moved here from Fire");

    // Esc cancels; the arrows then move again.
    menu.handle(ENTER);
    menu.handle(ESC);
    EXPECT_FALSE(menu.capturing());
    EXPECT_EQ(binding(Action::TurnLeft).keys, (std::array<int, 2>{left, space}));
    EXPECT_EQ(menu.page(), PageId::Controls) << "Esc cancelled, it did not leave the page";

    // Delete clears the slot, while waiting or not.
    menu.handle(ENTER);
    // Delete is not taken as the new key: while waiting it empties the slot and ends the wait. The
    // Left that follows moves the cursor instead of being bound.
    menu.handle(DEL);
    EXPECT_EQ(binding(Action::TurnLeft).keys, (std::array<int, 2>{left, platform::NO_KEY}));
    menu.handle(LEFT);
    menu.handle(DEL);
    EXPECT_EQ(binding(Action::TurnLeft).keys, (std::array<int, 2>{platform::NO_KEY, platform::NO_KEY}));
    EXPECT_FALSE(menu.currentPage().items[0].warning) << "the D-pad still turns left";

    // Its button too: now Turn left has nothing, and says so in warning colours.
    menu.handle(RIGHT);
    menu.handle(RIGHT);
    EXPECT_EQ(menu.column(), 2);
    menu.handle(DEL);
    // The warning needs all three slots empty. With both keys gone but the D-pad still bound, the
    // row was not marked.
    EXPECT_TRUE(menu.currentPage().items[0].warning);
    EXPECT_NE(menu.note().find("No key or button: Turn left"), std::string::npos) << menu.note();
    // Empty slots are written as lines with nothing after the equals sign.
    // TheLinesReadBothWaysAndABadNameIsReportedWithItsLine shows that such a line reads back as no
    // key and does not bring the default back.
    EXPECT_NE(readAll(file_).find("key-turn-left =\npad-turn-left =\n"), std::string::npos) << readAll(file_);
    const platform::MenuPicture warned = menu.picture();
    // A second menu with default bindings and no hooks, drawn for comparison: the test asks that
    // the colours differ and names neither of them.
    Menu plain({}, platform::defaultBindings(), {});
    plain.showPage(PageId::Controls);
    const platform::MenuPicture unwarned = plain.picture();
    // Row texts are drawn two pixels below the top of their row, so this finds the label of row 0.
    const platform::MenuText* row = textAt(warned, Menu::FIRST_ROW + 2);
    const platform::MenuText* same = textAt(unwarned, Menu::FIRST_ROW + 2);
    ASSERT_TRUE(row && same);
    EXPECT_EQ(row->text, "Turn left");
    EXPECT_EQ(same->text, "Turn left");
    EXPECT_NE(row->colour, same->colour) << "in warning colours";

    // A controller button: X for Turn left moves nothing; A from Fire moves.
    menu.handle(ENTER);
    menu.handle(button("x"));
    EXPECT_EQ(binding(Action::TurnLeft).button, platform::buttonFromName("x"));
    menu.handle(ENTER);
    // PAD_A is sent with the meaning Choose, yet while the menu waits for a button it is bound
    // like any other and taken from Fire.
    menu.handle(PAD_A);
    EXPECT_EQ(binding(Action::TurnLeft).button, platform::buttonFromName("a"));
    EXPECT_EQ(binding(Action::Fire).button, platform::NO_BUTTON);
    EXPECT_EQ(menu.note(), "A moved here from Fire");
    menu.handle(ENTER);
    // Start means Resume elsewhere; here it ends the wait and the menu stays open. The slot still
    // holds A, and the next Enter waits again.
    menu.handle(PAD_START);
    EXPECT_FALSE(menu.capturing()) << "Start cancels waiting for a button";
    menu.handle(ENTER);
    menu.handle(PAD_B);
    EXPECT_EQ(binding(Action::TurnLeft).button, platform::buttonFromName("b")) << "B binds as any button";
    EXPECT_EQ(menu.note(), "B moved here from End the game");
    EXPECT_EQ(menu.page(), PageId::Controls);
    // Column 1, a key's slot, where a controller button cannot be bound. So B keeps its meaning of
    // Back and ends the wait.
    menu.handle(LEFT);
    menu.handle(ENTER);
    menu.handle(PAD_B);
    EXPECT_FALSE(menu.capturing()) << "on a key's slot B cancels";
    EXPECT_EQ(binding(Action::TurnLeft).keys[1], platform::NO_KEY);
    menu.handle(RIGHT);

    // A key by mouse: click the first slot of Weapon 1, press A.
    menu.handle(pointer(Kind::Click, Menu::SLOT_X[0] + 10, rowY(3)));
    EXPECT_TRUE(menu.capturing());
    menu.handle(key("A"));
    EXPECT_EQ(binding(Action::Weapon1).keys[0], a);

    // Reset puts every binding back and writes them.
    while (label(menu) != "Reset to the defaults")
        menu.handle(DOWN);
    menu.handle(ENTER);
    EXPECT_EQ(menu.bindings(), platform::defaultBindings());
    EXPECT_EQ(liveBindings_, platform::defaultBindings());
    // Read back through the real parser, because the file still had lines from the changes above,
    // such as the empty key-turn-left; the reset has to replace them too.
    const frontend::SettingsRead back = frontend::parseSettings(readAll(file_), "morvanta.conf");
    EXPECT_TRUE(back.problems.empty()) << back.problems[0];
    EXPECT_EQ(back.bindings, platform::defaultBindings()) << readAll(file_);
}

// While the menu waits for a key, the pause's own keys bind rather than resume.
TEST_F(MenuTest, WaitingForAKeyThePauseKeyBinds) {
    Menu menu({}, platform::defaultBindings(), hooks());
    menu.showPage(PageId::Controls);
    // The page opens on row 0, column 0, so this waits for Turn left's first key.
    menu.handle(ENTER);
    // P is Pause's own first key. Redraw instead of Resume shows that the wait is looked at before
    // the pause's bindings.
    EXPECT_EQ(menu.handle(key("P")), MenuReply::Redraw);
    EXPECT_EQ(menu.bindings()[0].keys[0], platform::keyFromName("P"));
    EXPECT_EQ(menu.bindings()[static_cast<std::size_t>(Action::Pause)].keys[0], platform::NO_KEY);
    // Pause lost P but keeps its second key, and with the wait over that key resumes again.
    EXPECT_EQ(menu.handle(key("Pause")), MenuReply::Resume) << "Pause still resumes";

    // Pause on Enter and the controller's A and X: Enter and A still choose.
    menu.opened();
    menu.showPage(PageId::Controls);
    // The page lists the actions in the order of the Action values, so the value is also the
    // number of presses from the first row.
    for (int i = 0; i < static_cast<int>(Action::Pause); ++i)
        menu.handle(DOWN);
    ASSERT_EQ(label(menu), "Pause");
    menu.handle(ENTER);
    menu.handle(key("Return"));
    menu.handle(RIGHT);
    menu.handle(RIGHT);
    menu.handle(ENTER);
    menu.handle(button("x"));
    ASSERT_EQ(menu.bindings()[static_cast<std::size_t>(Action::Pause)].keys[0], platform::keyFromName("Return"));
    menu.handle(ESC);
    // Return is now Pause's key and also the key that chooses. The meaning Choose goes first;
    // otherwise a player who binds it so could no longer choose anything by Enter.
    EXPECT_EQ(menu.handle(ENTER), MenuReply::Redraw) << "Enter chooses Controls";
    EXPECT_EQ(menu.page(), PageId::Controls);
    menu.opened();
    menu.handle(DOWN);
    EXPECT_EQ(menu.handle(ENTER), MenuReply::Redraw) << "Enter chose Settings";
    EXPECT_EQ(menu.page(), PageId::Settings);
    // X comes with no menu meaning, so the binding to Pause decides and the menu closes.
    EXPECT_EQ(menu.handle(button("x")), MenuReply::Resume) << "the pause's button resumes";
}

// Nine lines, of which the last four are wrong in four different ways. Line numbers start at 1 and
// count the comment line, so the first bad line is number 6.
TEST(ControlsFileTest, TheLinesReadBothWaysAndABadNameIsReportedWithItsLine) {
    const frontend::SettingsRead read = frontend::parseSettings("# controls\n"
                                                                "key-fire = Space, Left Ctrl\n"
                                                                "key-turn-left = Left, A   # and A\n"
                                                                "pad-fire = x\n"
                                                                "key-weapon-1 =\n"
                                                                "key-fire-harder = F\n"
                                                                "key-end-game = Escap\n"
                                                                "pad-end-game = z\n"
                                                                "key-mute = M, N, O\n",
                                                                "/cfg/m.conf");
    const auto& fire = read.bindings[static_cast<std::size_t>(Action::Fire)];
    EXPECT_EQ(fire.keys, (std::array<int, 2>{platform::keyFromName("Space"), platform::keyFromName("Left Ctrl")}));
    EXPECT_EQ(fire.button, platform::buttonFromName("x"));
    EXPECT_EQ(frontend::keysText(fire), "Space, Left Ctrl");
    EXPECT_EQ(frontend::buttonText(fire), "x");
    // Binding 0 is Turn left. The text from the # on is not part of the value, so "A   # and A"
    // reads as the key A.
    EXPECT_EQ(frontend::keysText(read.bindings[0]), "Left, A");
    // An empty value is no mistake: it means no key, and it adds nothing to the problems.
    EXPECT_EQ(frontend::keysText(read.bindings[static_cast<std::size_t>(Action::Weapon1)]), "");
    // An ASSERT, because the checks below index the problems one by one and would run past the end
    // of a shorter list.
    ASSERT_EQ(read.problems.size(), 4u);
    EXPECT_TRUE(read.problems[0].starts_with("/cfg/m.conf:6: no action is called 'fire-harder'; the actions are "
                                             "turn-left, turn-right, fire"))
        << read.problems[0];
    EXPECT_EQ(read.problems[0].find("keeps its default"), std::string::npos) << "no such action has a default";
    EXPECT_TRUE(read.problems[1].starts_with("/cfg/m.conf:7: 'Escap' is not a key's name")) << read.problems[1];
    EXPECT_TRUE(read.problems[1].ends_with("; key-end-game keeps its default")) << read.problems[1];
    EXPECT_TRUE(read.problems[2].starts_with("/cfg/m.conf:8: 'z' is not a controller button's name"))
        << read.problems[2];
    EXPECT_TRUE(read.problems[3].starts_with("/cfg/m.conf:9: an action takes at most two keys")) << read.problems[3];
    // Both lines for End the game are bad, the key and the button, so the whole binding must be
    // the default.
    const auto& end = read.bindings[static_cast<std::size_t>(Action::EndGame)];
    EXPECT_EQ(end, platform::defaultBindings()[static_cast<std::size_t>(Action::EndGame)]);
    // With three keys the line is dropped as a whole; it does not keep the first two.
    EXPECT_EQ(read.bindings[static_cast<std::size_t>(Action::Mute)],
              platform::defaultBindings()[static_cast<std::size_t>(Action::Mute)]);

    // Every default written out reads back as it was.
    std::string text;
    // Goes through the table of actions instead of a list written here, so an action added to the
    // table is tested with no change to this test.
    for (const platform::ActionInfo& info : platform::actionInfos()) {
        const auto& b = platform::defaultBindings()[static_cast<std::size_t>(info.action)];
        text += frontend::keysKey(info.action) + " = " + frontend::keysText(b) + "\n";
        text += frontend::buttonKey(info.action) + " = " + frontend::buttonText(b) + "\n";
    }
    const frontend::SettingsRead again = frontend::parseSettings(text, "m.conf");
    // The text after << is worked out only when the check fails, and then there is a first problem
    // to show; an empty list is not indexed.
    EXPECT_TRUE(again.problems.empty()) << again.problems[0];
    EXPECT_EQ(again.bindings, platform::defaultBindings());
}

} // namespace

namespace {

// Every setting of the one list reaches the command line, the file, --help
// and the menu, and its value written by one reads back by the others.
TEST(SettingsTableTest, EveryRowIsReadAndWrittenAlike) {
    // Each field is set to something other than its default, so a value lost on the way shows up
    // as the default. A new setting needs a line here, or the comparison with default settings in
    // the loop fails for its row.
    frontend::Settings changed;
    changed.fullscreen = false;
    changed.scale = platform::ScaleMode::Fit;
    changed.sound = false;
    changed.soundVolume = 40;
    changed.music = false;
    changed.musicVolume = 70;
    changed.pauseOnFocusLoss = false;
    changed.runAhead = false;
    changed.instantInput = false;
    changed.record = false;
    changed.speed = 60;
    changed.fireToggle = true;
    changed.captions = true;
    changed.speak = true;
    changed.soundFont = "/bin/sh"; // any readable file passes for a path
    // As a reader takes it, lines joined.
    std::string help;
    // Runs of spaces and line breaks become one space and leading ones are dropped: "a", a line
    // break, three spaces and "b" give "a b". A phrase the help text wraps over two lines is then
    // still found.
    for (char c : frontend::helpText())
        if (!(c == ' ' || c == '\n') || (!help.empty() && help.back() != ' '))
            help.push_back(c == '\n' ? ' ' : c);
    Menu menu(changed, platform::defaultBindings(), {});
    menu.showPage(PageId::Settings);
    std::string file;
    for (const frontend::SettingRow& row : frontend::settingRows()) {
        SCOPED_TRACE(std::string(row.key));
        const std::string value = frontend::settingText(row, changed);
        // Guards the test itself: with a default value the checks below would pass even if the
        // setting were ignored.
        EXPECT_NE(value, frontend::settingText(row, frontend::Settings{})) << "the case changes every setting";
        // Collects one line per setting; the whole file is parsed once after the loop.
        file += std::string(row.key) + " = " + value + "\n";
        EXPECT_NE(help.find(std::string(row.key) + " = "), std::string::npos) << "in --help";
        // On the command line: its switch, or --key VALUE.
        const std::vector<std::string> arguments =
            row.kind == frontend::SettingKind::Switch
                ? std::vector<std::string>{std::string(value == "yes" ? row.onFlag : row.offFlag)}
                : std::vector<std::string>{"--" + std::string(row.key), value};
        EXPECT_NE(help.find(arguments[0]), std::string::npos) << "in --help";
        const frontend::CommandLine line = frontend::parseCommandLine(arguments, "/");
        ASSERT_EQ(line.action, frontend::CommandLine::Action::Play) << line.error;
        // Only this one argument is combined with the defaults, so the value must have come from
        // it.
        EXPECT_EQ(frontend::settingText(row, frontend::combineSettings({&line.options})), value);
        bool shown = false;
        for (const frontend::MenuItem& item : menu.currentPage().items)
            shown = shown || item.label == row.label;
        EXPECT_TRUE(shown) << "on the menu's page";
    }
    // All the settings together, so a line that upset another would show here as well.
    const frontend::SettingsRead read = frontend::parseSettings(file, "m.conf");
    EXPECT_TRUE(read.problems.empty()) << read.problems[0];
    const frontend::Settings back = frontend::combineSettings({&read.options});
    for (const frontend::SettingRow& row : frontend::settingRows())
        EXPECT_EQ(frontend::settingText(row, back), frontend::settingText(row, changed)) << row.key;
}

} // namespace

namespace {

// Each way a value is stepped: the keys, Enter, and a click on "<" or ">".
TEST_F(MenuTest, ANumberStopsAtItsEndsACycleGoesRoundBothWaysASwitchFlips) {
    // The clicks on "<" and ">" are aimed by the width of the drawn text, which comes from the
    // font.
    ASSERT_GT(platform::menuTextWidth("<"), 0) << "the game's font is not installed";
    // L, R and E are the keys Left, Right and Enter; LESS and MORE are clicks on the two ends of
    // the value.
    enum Step { L, R, E, LESS, MORE };
    struct Case {
        const char* row;
        // Sets the value the case starts from; every other setting keeps its default.
        std::function<void(frontend::Settings&)> from;
        std::vector<Step> steps;
        // In the form of the settings file, not of the screen: "90" without a percent sign, a
        // SoundFont's full path, and an empty string for none.
        std::string wanted;
    };
    // Numbers stop at their ends for keys and clicks alike: 40 with ">", ">", "<" goes 50, 60, 50,
    // while 100 stays 100 even on Enter. Choices go round: from auto, Left gives fit, then
    // integer, then auto. The SoundFonts have three stops, none, A and B, so three steps come back
    // to the start. On a switch both directions do the same, so either end flips it.
    const Case cases[] = {
        {"Effects volume", [](auto& s) { s.soundVolume = 100; }, {LESS}, "90"},
        {"Effects volume", [](auto& s) { s.soundVolume = 100; }, {MORE}, "100"},
        {"Effects volume", [](auto& s) { s.soundVolume = 100; }, {E}, "100"},
        {"Effects volume", [](auto& s) { s.soundVolume = 100; }, {R}, "100"},
        {"Effects volume", [](auto& s) { s.soundVolume = 0; }, {LESS}, "0"},
        {"Effects volume", [](auto& s) { s.soundVolume = 0; }, {L, L}, "0"},
        {"Effects volume", [](auto& s) { s.soundVolume = 40; }, {MORE, MORE, LESS}, "50"},
        {"Scaling", [](auto& s) { s.scale = platform::ScaleMode::Auto; }, {L}, "fit"},
        {"Scaling", [](auto& s) { s.scale = platform::ScaleMode::Auto; }, {LESS, LESS}, "integer"},
        {"Scaling", [](auto& s) { s.scale = platform::ScaleMode::Auto; }, {L, L, L}, "auto"},
        {"Scaling", [](auto& s) { s.scale = platform::ScaleMode::Fit; }, {R}, "auto"},
        {"Scaling", [](auto& s) { s.scale = platform::ScaleMode::Fit; }, {MORE}, "auto"},
        {"Full screen", [](auto& s) { s.fullscreen = true; }, {LESS}, "no"},
        {"Full screen", [](auto& s) { s.fullscreen = true; }, {MORE}, "no"},
        {"Full screen", [](auto& s) { s.fullscreen = false; }, {L}, "yes"},
        {"Full screen", [](auto& s) { s.fullscreen = false; }, {E, E}, "no"},
        {"SoundFont", [](auto& s) { s.soundFont = ""; }, {L}, "/usr/share/sounds/sf2/B.sf2"},
        {"SoundFont", [](auto& s) { s.soundFont = ""; }, {LESS}, "/usr/share/sounds/sf2/B.sf2"},
        {"SoundFont", [](auto& s) { s.soundFont = ""; }, {R, R, R}, ""},
        {"SoundFont", [](auto& s) { s.soundFont = "/usr/share/sounds/sf2/A.sf2"; }, {L}, ""},
        {"SoundFont",
         [](auto& s) { s.soundFont = "/usr/share/sounds/sf2/A.sf2"; },
         {MORE},
         "/usr/share/sounds/sf2/B.sf2"},
    };
    for (const Case& c : cases) {
        frontend::Settings settings;
        c.from(settings);
        const frontend::SettingRow* row = nullptr;
        // The address is kept after the loop, so settingRows() has to hand out a list that lives
        // on, not a temporary one.
        for (const frontend::SettingRow& r : frontend::settingRows())
            if (r.label == c.row)
                row = &r;
        ASSERT_NE(row, nullptr) << c.row;
        Menu menu(settings, platform::defaultBindings(), hooks());
        menu.showPage(PageId::Settings);
        while (label(menu) != c.row)
            menu.handle(DOWN);
        std::string trace = std::string(c.row) + " from " + frontend::settingText(*row, settings) + ":";
        for (Step step : c.steps) {
            // Where the value's ends are drawn on its row.
            const platform::MenuPicture picture = menu.picture();
            const platform::MenuText* value = nullptr;
            // The label and the value share the row's y, so the value is told apart by its opening
            // "<".
            for (const platform::MenuText& t : picture.texts)
                if (t.y == Menu::FIRST_ROW + menu.selected() * platform::MENU_LINE + 2 && t.text.starts_with("<"))
                    value = &t;
            ASSERT_NE(value, nullptr);
            const auto [left, right] = extent(*value);
            switch (step) {
            case L:
                // The comma runs both in order: the step is noted, then made. A failure then
                // prints the whole path from the starting value.
                trace += " Left", menu.handle(LEFT);
                break;
            case R:
                trace += " Right", menu.handle(RIGHT);
                break;
            case E:
                trace += " Enter", menu.handle(ENTER);
                break;
            case LESS:
                // Three pixels in from the left end of the drawn text is on the "<" sign; three in
                // from the right end is on the ">".
                trace += " <", menu.handle(pointer(Kind::Click, left + 3, rowY(menu.selected())));
                break;
            case MORE:
                trace += " >", menu.handle(pointer(Kind::Click, right - 3, rowY(menu.selected())));
                break;
            }
        }
        EXPECT_EQ(frontend::settingText(*row, menu.settings()), c.wanted) << trace;
    }
}

// The foot says what the player can do now, in one line: the item's help,
// or while a key or button is awaited, how to give it.
TEST_F(MenuTest, TheFootSaysWhatCanBeDoneNowAndDeleteClearsTheButtonAwaited) {
    Menu menu({}, platform::defaultBindings(), hooks());
    menu.showPage(PageId::Controls);
    // The comparison is with a list of one text, so it also checks that nothing else is drawn
    // below the rows.
    EXPECT_EQ(footOf(menu), std::vector<std::string>{"Enter: choose a new key or button; Delete: none"});
    // Two steps to the column of the controller button, for which the prompt has its own wording.
    menu.handle(RIGHT);
    menu.handle(RIGHT);
    menu.handle(ENTER);
    ASSERT_TRUE(menu.capturing());
    EXPECT_EQ(footOf(menu),
              std::vector<std::string>{"Press a controller button for Turn left (Esc: cancel, Delete: none)"});
    // A copy, so it still holds the old keys after Delete has changed the menu's bindings.
    const platform::Binding before = menu.bindings()[0];
    // Delete comes from the keyboard and yet clears the button awaited, so a player without a
    // controller at hand can remove it.
    menu.handle(DEL);
    EXPECT_FALSE(menu.capturing());
    EXPECT_EQ(menu.bindings()[0].button, platform::NO_BUTTON);
    EXPECT_EQ(menu.bindings()[0].keys, before.keys) << "the keys stay";
    EXPECT_NE(readAll(file_).find("pad-turn-left =\n"), std::string::npos) << readAll(file_);
    // One step left is the second key's slot, so the prompt now asks for a key.
    menu.handle(LEFT);
    menu.handle(ENTER);
    EXPECT_EQ(footOf(menu), std::vector<std::string>{"Press a key for Turn left (Esc: cancel, Delete: none)"});

    // Under the foot, a band of its own: nothing below shows through.
    bool band = false;
    for (const platform::MenuBox& b : menu.picture().boxes)
        band = band || (b.x == 0 && b.width == 640 && b.y <= Menu::HELP_ROW && b.y + b.height == 480);
    EXPECT_TRUE(band);
}

// Whatever the front-end draws stays inside the picture, in the game's
// font: long explanations, long notes, long names.
TEST_F(MenuTest, EveryTextTheFrontEndDrawsFitsThePicture) {
    // Without the font every width would be 0 and every text would seem to fit, so the test stops
    // here instead of passing for nothing.
    ASSERT_GT(platform::menuTextWidth("<"), 0) << "the game's font is not installed";
    frontend::Settings settings;
    settings.soundFont = "/home/somebody/.local/share/soundfonts/A General MIDI SoundFont With A Long Name.sf2";
    Menu menu(settings, platform::defaultBindings(), hooks());
    // A page with one row whose label and explanation are both very long, as a damaged replay from
    // elsewhere could have.
    menu.setBestGamesPage([](Menu&) {
        return frontend::MenuPage{"Best games",
                                  {{"damaged: 20260101-120000-99999999-a-name-much-longer-than-any-we-write.replay",
                                    {},
                                    "was played under other rules (game version 1.2.3-with-a-long-suffix-1234567)",
                                    true,
                                    nullptr}}};
    });
    // The foot shows the help of the selected item, so the page is drawn once with each row
    // selected. One Down per item also brings the cursor back to where it started.
    auto everyRow = [&](const std::string& page) {
        for (std::size_t i = 0; i < menu.currentPage().items.size(); ++i) {
            expectAllFits(menu.picture(), page + ", row " + std::to_string(menu.selected()));
            menu.handle(DOWN);
        }
    };
    everyRow("first page");
    menu.showPage(PageId::Settings);
    everyRow("Settings");
    // A note as long as a settings folder's path can make it.
    chmod(file_.c_str(), 0444);
    // With the folder closed too, no new file can be made beside the old one, so saving fails and
    // leaves a note.
    chmod(folder_.c_str(), 0555);
    while (label(menu) != "Run ahead")
        menu.handle(DOWN);
    // Flips the switch, which makes the menu try to save and so produces the note.
    menu.handle(ENTER);
    // Opened again before any check can end the test: the destructor needs write permission on the
    // folder to delete the file in it.
    chmod(folder_.c_str(), 0755);
    ASSERT_FALSE(menu.note().empty());
    expectAllFits(menu.picture(), "Settings with a note");
    menu.showPage(PageId::Controls);
    everyRow("Controls");
    // The cursor is back on the first row, so this waits for a key and the foot shows the prompt
    // in place of the help.
    menu.handle(ENTER);
    expectAllFits(menu.picture(), "Controls, waiting");
    menu.showPage(PageId::BestGames);
    everyRow("Best games");

    // A note wider than the picture goes onto two lines, then is cut.
    const std::string longNote(30, 'W');
    // Three words of thirty wide letters, to be fitted into two lines of 600 pixels; the last
    // argument is the most lines allowed.
    const std::vector<std::string> two = frontend::fittedLines(longNote + " " + longNote + " " + longNote, 600, 2);
    ASSERT_EQ(two.size(), 2u);
    // The mark may stand on either line, since one word alone can already be too wide.
    EXPECT_TRUE(two[0].ends_with("...") || two[1].ends_with("...")) << "cut, and says so";
    for (const std::string& line : two)
        EXPECT_LE(platform::menuTextWidth(line), 600) << line;
    // A text that fits stays one line, unchanged, with no empty second line.
    EXPECT_EQ(frontend::fittedLines("short words here", 600, 2), std::vector<std::string>{"short words here"});

    // The end screen and its list.
    frontend::EndScreen screen;
    std::vector<frontend::KeptReplay> kept;
    // Ten kept games, best first: 88888888 down to 88888879. Eight digits each make the score
    // column wide.
    for (int i = 0; i < 10; ++i) {
        platform::replay::Header h;
        h.finalScore = 88888888 - i;
        h.date = 1767225600 + i;
        kept.push_back({"/kept/" + std::to_string(i) + ".replay", h});
    }
    platform::replay::Header game;
    // Below all ten, and the minus sign makes the score nine characters long.
    game.finalScore = -88888888;
    screen.showResult(frontend::gameResult(kept, game, true));
    expectAllFits(screen.picture(), "end screen");
    // Above all ten, so the screen takes its form for a new best.
    game.finalScore = 99999999;
    screen.showResult(frontend::gameResult(kept, game, true));
    expectAllFits(screen.picture(), "end screen, a new best");
    std::vector<frontend::BestGameRow> rows;
    // The rank is worked out before the row is added, so the first row gets 1 and the tenth gets
    // 10.
    for (const frontend::KeptReplay& k : kept)
        rows.push_back({k.path, rows.size() + 1, k.header, {}});
    // The largest value 32 bits can hold, for the longest playing time the list and the line over
    // a watched game could have to show.
    rows[9].header.frames = 0xFFFFFFFFu;
    // A row with rank 0, a reason in place of a result, and the widest letter repeated in both
    // texts.
    rows.push_back({"/kept/WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW.replay",
                    0,
                    {},
                    "was played under other rules (game version WWWWWWWWWWWWWWWWWWWWWWWWWWWWW)"});
    screen.showList(rows);
    expectAllFits(screen.picture(), "best games list");
    platform::MenuPicture watching;
    // A picture made by hand with this one text. At y 461 a line of 16 pixels ends at 477, inside
    // the 480.
    watching.texts.push_back({8, 461, frontend::watchingLine(rows[9]), 0xFFFFFF});
    expectAllFits(watching, "the line over a game watched");
}

// One entry per SoundFont file, named by the file itself, however many
// links lead to it.
TEST(SoundFontsTest, EachFileOnceByItsOwnName) {
    char name[] = "/tmp/morvanta-fonts-XXXXXX";
    const fs::path root = mkdtemp(name);
    fs::create_directories(root / "sf2");
    fs::create_directories(root / "sf3");
    // Four bytes are enough here: the search lists the files and does not need them to load.
    std::ofstream(root / "sf2/TimGM6mb.sf2") << "RIFF";
    std::ofstream(root / "sf3/Other.sf3") << "RIFF";
    // Three links to the same file: within its folder, across folders and by full path. A relative
    // link is resolved from the folder the link lies in, hence the "../sf2". The fourth link leads
    // nowhere and must not be listed.
    fs::create_symlink("TimGM6mb.sf2", root / "sf2/default-GM.sf2");
    fs::create_symlink("../sf2/TimGM6mb.sf2", root / "sf3/default-GM.sf2");
    fs::create_symlink(root / "sf2/TimGM6mb.sf2", root / "sf3/gm.sf2");
    fs::create_symlink("nowhere.sf2", root / "sf3/broken.sf2");
    // The last folder does not exist; it adds nothing and is no error.
    const std::vector<std::string> found = frontend::soundFontsIn({root / "sf2", root / "sf3", root / "none"});
    EXPECT_EQ(found,
              (std::vector<std::string>{(root / "sf2/TimGM6mb.sf2").string(), (root / "sf3/Other.sf3").string()}));

    // The one in use, by a link: the menu steps from it as from its file.
    frontend::Settings settings;
    // This path is not among those found, which hold the file's own name. The menu has to follow
    // the link to know where in the list it stands.
    settings.soundFont = (root / "sf3/default-GM.sf2").string();
    frontend::MenuHooks hooks;
    // Captures the list by reference, so it must live as long as the menu. The other hooks stay
    // empty, and the menu steps without them.
    hooks.soundFonts = [&] { return found; };
    Menu menu(settings, platform::defaultBindings(), hooks);
    menu.showPage(PageId::Settings);
    while (label(menu) != "SoundFont")
        menu.handle(DOWN);
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        menu.handle(RIGHT);
        seen.push_back(menu.currentPage().items[static_cast<std::size_t>(menu.selected())].values[0]);
    }
    // Starting from TimGM6mb, Right gives the next file, then the empty setting, shown as "the
    // installed one", then TimGM6mb again. Had the link not been recognised, the first step would
    // not have been Other.sf3.
    EXPECT_EQ(seen, (std::vector<std::string>{"Other.sf3", "the installed one", "TimGM6mb.sf2"}));
    // This test has no fixture, so it removes its own folder.
    fs::remove_all(root);
}

} // namespace
