/*
 * Reads the menus aloud through a speech library that is loaded at run time, on a thread of its
 * own so that a slow service does not hold up the menu. SpokenMenu wraps a Menu, compares what it
 * shows before and after each event and passes the changed words to Speech::say. That leaves at
 * most one waiting text, which run() takes and sends to the service. The switch, the waiting text
 * and the problem message are shared between the threads under lock_, which is released during
 * calls into the library.
 */
#include "frontend/speech.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace frontend {

// The few calls of the client library the game makes, as the library
// exports them.
struct Speech::Library {
    using Open = void* (*)(const char* client, const char* connection, const char* user, int mode,
                           const void* address, int autospawn, char** error);
    using Say = int (*)(void* connection, int priority, const char* text);
    using Cancel = int (*)(void* connection);
    using Close = void (*)(void* connection);

    void* handle = nullptr;
    void* connection = nullptr;
    // These three stay null until open() has looked them up; the worker calls them only after
    // open() has succeeded.
    Say say = nullptr;
    Cancel cancel = nullptr;
    Close close = nullptr;

    // Empty when the service answered, else why not.
    std::string open() {
        handle = dlopen("libspeechd.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return "no speech: the speech library libspeechd.so.2 is not installed";
        auto* openCall = reinterpret_cast<Open>(dlsym(handle, "spd_open2"));
        say = reinterpret_cast<Say>(dlsym(handle, "spd_say"));
        cancel = reinterpret_cast<Cancel>(dlsym(handle, "spd_cancel"));
        close = reinterpret_cast<Close>(dlsym(handle, "spd_close"));
        // Checked before connecting, so a connection exists only when the call that closes it was
        // found too.
        if (!openCall || !say || !cancel || !close)
            return "no speech: libspeechd.so.2 lacks the calls the game makes";
        char* error = nullptr;
        // The address from SPEECHD_ADDRESS or the user's default; no
        // service is started for the game.
        connection = openCall("morvanta", "menu", nullptr, 0, nullptr, 0, &error);
        // Copied before the library's message is freed; the text is used only when there is no
        // connection.
        std::string why = error ? error : "";
        std::free(error);
        if (!connection)
            return "no speech: the speech service does not answer" + (why.empty() ? "" : " (" + why + ")");
        return "";
    }
    // Also runs after a failed open(), when there may be no connection to close.
    ~Library() {
        if (connection && close)
            close(connection);
        // The library stays loaded: its own threads may still be winding down.
    }
};

namespace {
constexpr int SPD_TEXT = 3;
} // namespace

// The thread may enter run() at once, so the members it uses must be initialised before thread_.
Speech::Speech() : thread_([this] { run(); }) {}

Speech::~Speech() {
    {
        // Set under the lock, so the worker cannot miss the change between testing its condition
        // and going to sleep.
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Waits for a library call in progress to return; a text still waiting is dropped.
    thread_.join();
}

// Switching on wakes the worker, which connects the first time even with no text waiting.
// Switching off drops the waiting text but keeps the connection for the next time.
void Speech::setOn(bool on) {
    {
        std::lock_guard guard(lock_);
        on_ = on;
        if (!on)
            next_.reset();
    }
    wake_.notify_all();
}

bool Speech::on() const {
    std::lock_guard guard(lock_);
    return on_;
}

void Speech::say(std::string text) {
    {
        std::lock_guard guard(lock_);
        // An empty text is ignored and does not silence what is being spoken; SpokenMenu relies on
        // this when nothing changed.
        if (!on_ || text.empty())
            return;
        // Only the latest counts: what was not begun yet is dropped with it.
        next_ = std::move(text);
    }
    wake_.notify_all();
}

std::string Speech::problem() const {
    std::lock_guard guard(lock_);
    return on_ ? problem_ : std::string();
}

void Speech::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        // Before the first attempt to connect, being on is enough to wake; afterwards a text is
        // needed as well.
        wake_.wait(guard, [this] { return stopping_ || (on_ && (!opened_ || next_)); });
        if (stopping_)
            break;
        if (!opened_) {
            // Set before the attempt, so a failure is not tried again.
            opened_ = true;
            // Connecting can take long; unlocked, say() and setOn() go on working meanwhile.
            guard.unlock();
            auto library = std::make_unique<Library>();
            const std::string why = library->open();
            if (!why.empty()) {
                std::fprintf(stderr, "morvanta: %s; the menus stay silent\n", why.c_str());
                std::fflush(stderr);
            }
            guard.lock();
            problem_ = why;
            if (why.empty())
                library_ = std::move(library);
            else
                next_.reset();
            // Back to the wait, since speech may have been switched off or stopped while the lock
            // was released.
            continue;
        }
        const std::string text = std::move(*next_);
        // Moving the string out leaves the optional engaged, so without this the same wait would
        // end again at once.
        next_.reset();
        if (!library_)
            continue;
        guard.unlock();
        // Cuts off the previous words, so quick moves through a menu do not queue up behind each
        // other.
        library_->cancel(library_->connection);
        library_->say(library_->connection, SPD_TEXT, text.c_str());
        guard.lock();
    }
    guard.unlock();
    library_.reset();
}

Speech& speech() {
    // Never destroyed: a service that stopped answering must not hold up the
    // program's exit by a join.
    static Speech* const theSpeech = new Speech;
    return *theSpeech;
}

namespace {

// Speaks "-" as a word: the values "A" and "-" become "A, none".
std::string joined(const std::vector<std::string>& values) {
    std::string out;
    for (const std::string& v : values)
        out += (out.empty() ? "" : ", ") + (v == "-" ? std::string("none") : v);
    return out;
}

// What the menu shows that speech reads.
struct Heard {
    PageId page;
    std::string title;
    int selected;
    std::vector<std::string> values;
    std::string note;
};

// Takes copies, because the menu changes before the two states are compared.
Heard heard(const Menu& m) {
    const MenuPage& p = m.currentPage();
    const auto at = static_cast<std::size_t>(m.selected());
    return {m.page(), p.title, m.selected(), at < p.items.size() ? p.items[at].values : std::vector<std::string>{},
            m.note()};
}

} // namespace

std::string SpokenMenu::itemWords() const {
    const MenuPage& p = menu_.currentPage();
    const auto at = static_cast<std::size_t>(menu_.selected());
    // Covers a page without items, and a negative selection too, which becomes a huge number in
    // the cast.
    if (at >= p.items.size())
        return "";
    const MenuItem& item = p.items[at];
    return item.values.empty() ? item.label : item.label + ", " + joined(item.values);
}

std::string SpokenMenu::pageWords() const { return menu_.currentPage().title + ". " + itemWords(); }

// The menu is opened first, so the words describe the page it then shows.
void SpokenMenu::opened() {
    menu_.opened();
    speech_.say(pageWords());
}

// SPEECH_KEY is taken here and does not reach the menu, except while the menu is capturing a key.
platform::MenuReply SpokenMenu::handle(const platform::MenuEvent& event) {
    if (event.kind == platform::MenuEvent::Kind::Other && event.key == SPEECH_KEY && !menu_.capturing()) {
        const bool on = !speech_.on();
        if (switchSpeech_)
            switchSpeech_(on);
        else
            speech_.setOn(on);
        // Must follow the switch, since say() drops text while speech is off.
        speech_.say(on ? "Speech on. " + pageWords() : "");
        return platform::MenuReply::Redraw;
    }
    const Heard before = heard(menu_);
    const platform::MenuReply reply = menu_.handle(event);
    const Heard after = heard(menu_);
    std::string words;
    // The widest change wins: a new page is read with its item, a new selection with its label and
    // values, a changed value alone.
    if (after.page != before.page || after.title != before.title)
        words = pageWords();
    else if (after.selected != before.selected)
        words = itemWords();
    else if (after.values != before.values)
        words = joined(after.values);
    // A new note follows the other words: value "80" and note "Saved" give "80. Saved". An
    // unchanged note is not repeated.
    if (after.note != before.note && !after.note.empty())
        words += (words.empty() ? "" : ". ") + after.note;
    speech_.say(words);
    return reply;
}

platform::MenuPicture SpokenMenu::picture() const {
    platform::MenuPicture p = menu_.picture();
    // Empty while speech is off, so the line disappears with the switch.
    const std::string why = speech_.problem();
    // On the page that switches it, under its rows.
    if (!why.empty() && menu_.page() == PageId::Settings)
        p.texts.push_back({platform::MenuText{320, Menu::NOTE_ROW - platform::MENU_LINE, why, 0xFF5030,
                                              platform::MenuText::Align::Centre, 1}});
    return p;
}

} // namespace frontend
