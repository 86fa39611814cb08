/*
 * Reads a settings file of 'key = value' lines and rewrites single values in it, leaving the lines
 * of other keys as they stand. split finds where the parts of a line lie, and parseSettings and
 * withSetting both go by it, so the text that is read is also the text that is replaced. A bad
 * line becomes a problem in the result and the remaining lines still count. Keeping a setting runs
 * from readText through withSetting, once for each key, to writeAtomically, which puts a finished
 * temporary file in place with a rename. A file that could not be read is not written over.
 */
#include "frontend/settings_file.h"

#include "frontend/controls_file.h"
#include "frontend/settings_table.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace frontend {

namespace {

namespace fs = std::filesystem;

// Larger than any settings file a player writes; anything bigger is not one.
constexpr std::size_t MOST_BYTES = 1 << 20;

// Each key brings its own ", ", so the fixed ending continues the list.
std::string keyList() {
    std::string keys;
    for (const SettingRow& row : settingRows())
        keys += std::string(row.key) + ", ";
    return keys + "and key-ACTION, pad-ACTION for the controls";
}

// Counting '\r' as a blank lets a file with CRLF line ends read the same: "sound = on\r" has the
// value "on".
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Where a setting line's parts are, as offsets into the line.
struct LineParts {
    // `setting` and `malformed` are never both true, and the offsets mean something only when
    // `setting` is.
    bool setting = false; // false: blank, comment or not 'key = value'
    bool malformed = false;
    std::string problem; // what is wrong with a malformed line, when known
    // The end offsets lie one past the last character: "a = b" has its key at 0 to 1 and its value
    // at 4 to 5.
    std::size_t keyStart = 0, keyEnd = 0;
    std::size_t valueStart = 0, valueEnd = 0;
};

// A '#' at the start or after a blank begins a comment; one inside a word
// (a path, say) does not, nor one in quotes. A quote opens at the start of
// the value, and of each key in a list of keys.
LineParts split(std::string_view line) {
    LineParts parts;
    std::size_t end = line.size();
    std::size_t equals = std::string_view::npos;
    // Whichever comes first decides: an '=' behind a comment's '#' is not seen, and further '='
    // signs belong to the value, so "a = b=c" has the value "b=c".
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || isBlank(line[i - 1]))) {
            end = i;
            break;
        }
        if (line[i] == '=') {
            equals = i;
            break;
        }
    }
    std::size_t start = 0;
    while (start < end && isBlank(line[start]))
        ++start;
    if (equals == std::string_view::npos) {
        while (end > start && isBlank(line[end - 1]))
            --end;
        // Without an '=' the line may hold only blanks and a comment; other text is reported.
        parts.malformed = start != end;
        return parts;
    }
    parts.keyStart = start;
    parts.keyEnd = equals;
    while (parts.keyEnd > start && isBlank(line[parts.keyEnd - 1]))
        --parts.keyEnd;
    // The key decides how commas are read: for a control key each one starts a new item that may
    // open a quote, elsewhere a comma is plain text.
    const bool list = isControlKey(line.substr(parts.keyStart, parts.keyEnd - parts.keyStart));
    end = line.size();
    bool itemStart = true;
    for (std::size_t i = equals + 1; i < line.size(); ++i) {
        const char c = line[i];
        // At the first step line[i - 1] is the '=' itself, so the index is always valid. That '='
        // is not a blank, so "a =#x" has the value "#x" and no comment.
        if (c == '#' && isBlank(line[i - 1])) {
            end = i;
            break;
        }
        if (c == '"' && itemStart) {
            std::size_t close = i + 1;
            // A backslash takes the next character with it, so \" does not close the quote. After
            // a backslash at the very end `close` stands past the line, which is why the test
            // below is >= and not ==.
            while (close < line.size() && line[close] != '"')
                close += line[close] == '\\' ? 2 : 1;
            if (close >= line.size()) {
                parts.malformed = true;
                parts.problem = "the quote opened at column " + std::to_string(i + 1) + " is not closed";
                return parts;
            }
            i = close;
            itemStart = false;
            continue;
        }
        // Blanks leave itemStart as it is, so a quote may follow them. After any other character a
        // quote is plain text until the next comma of a list.
        if (!isBlank(c))
            itemStart = list && c == ',';
    }
    parts.setting = true;
    // An empty value gives two equal offsets, after any blanks that follow the '='.
    parts.valueStart = equals + 1;
    while (parts.valueStart < end && isBlank(line[parts.valueStart]))
        ++parts.valueStart;
    while (end > parts.valueStart && isBlank(line[end - 1]))
        --end;
    parts.valueEnd = std::max(end, parts.valueStart);
    return parts;
}

// Reads one quoted text from `at` (its opening quote) on; `at` ends past the
// closing quote. Empty when it reads, else what is wrong.
std::string readQuoted(std::string_view written, std::size_t& at, std::string& text) {
    // Adds to `text` without clearing it, so callers pass it empty. `at` moves only when the
    // closing quote is found.
    for (std::size_t i = at + 1; i < written.size(); ++i) {
        const char c = written[i];
        if (c == '"') {
            at = i + 1;
            return "";
        }
        if (c != '\\') {
            text.push_back(c);
            continue;
        }
        // A backslash as the last character has nothing to escape, and the quote cannot be closed
        // any more.
        if (++i == written.size())
            break;
        switch (written[i]) {
        case '"':
        case '\\':
            text.push_back(written[i]);
            break;
        case 'n':
            text.push_back('\n');
            break;
        case 'r':
            text.push_back('\r');
            break;
        case 't':
            text.push_back('\t');
            break;
        default:
            return std::string("\\") + written[i] + " is not an escape in quotes (\\\\, \\\", \\n, \\r, \\t are)";
        }
    }
    return "a quote is not closed";
}

// Calls `each` with every line (without its '\n') and its number.
template <class Each> void forEachLine(std::string_view text, Each each) {
    // Numbers start at 1 for the messages. A final '\n' does not produce an extra empty line:
    // "a\nb\n" and "a\nb" both give two calls, and an empty text gives none.
    std::size_t number = 1;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        each(text.substr(0, newline), number++);
        if (newline == std::string_view::npos)
            break;
        text.remove_prefix(newline + 1);
    }
}

std::string inQuotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// Stores one setting; what is accepted when the value is bad.
std::string store(SettingsRead& read, std::string_view key, const std::string& value) {
    if (isControlKey(key))
        return readControl(key, value, read.bindings);
    if (const SettingRow* row = settingRow(key))
        return readSetting(*row, value, read.options);
    // parseSettings recognises this message by its opening words, so the two have to change
    // together.
    return "unknown key " + inQuotes(key) + "; the keys are " + keyList();
}

std::string errorText(int error) { return std::strerror(error); }

// The whole file into `text`: a missing file reads as empty. Empty on
// success, else one line saying what failed.
std::string readText(const fs::path& file, std::string& text) {
    text.clear();
    // Not blocking: a pipe in the file's place must not hold up the game.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Only a file that does not exist counts as empty. Any other failure is returned, since
    // keepSettings would otherwise take the player's file for an empty one and replace it.
    if (fd < 0)
        return errno == ENOENT ? "" : "cannot read " + file.string() + ": " + errorText(errno);
    struct stat info {};
    // Asks about the opened descriptor rather than the path, so what is checked is what gets read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return file.string() + " is not a regular file; not read";
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first because close may change errno.
            const int error = errno;
            close(fd);
            text.clear();
            return "cannot read " + file.string() + ": " + errorText(error);
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        // Checked after each piece, so at most one buffer beyond the limit is held in memory. A
        // file of exactly 1048576 bytes is still accepted.
        if (text.size() > MOST_BYTES) {
            close(fd);
            text.clear();
            return file.string() + " is larger than 1 MiB, so it is not a settings file; not read";
        }
    }
    close(fd);
    return "";
}

// A new file gets what the player's umask allows, as any other program's.
mode_t creationMask() {
    // Reading the mask means setting it: put it straight back.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

// Quotes whatever would read back differently: blanks at either end, a '#', a quote, a line end,
// and in a list a comma. A backslash alone needs no quotes, since escapes count only inside them;
// once there are quotes it is doubled.
std::string quotedIfNeeded(std::string_view text, bool inList) {
    const bool plain =
        text.empty() || (!isBlank(text.front()) && !isBlank(text.back()) &&
                         text.find_first_of(inList ? "#\"\n\r," : "#\"\n\r") == std::string_view::npos);
    if (plain)
        return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Undoes quotedIfNeeded. A value that does not begin with a quote is taken as it stands,
// backslashes included. `text` is usable only when the result is empty.
std::string unquoted(std::string_view written, std::string& text) {
    text.clear();
    if (written.empty() || written.front() != '"') {
        text = written;
        return "";
    }
    std::size_t at = 0;
    const std::string problem = readQuoted(written, at, text);
    if (!problem.empty())
        return problem;
    // Only blanks may follow the closing quote: "a" followed by b is refused rather than cut
    // short.
    while (at < written.size() && isBlank(written[at]))
        ++at;
    return at == written.size() ? "" : "text after the closing quote";
}

// Empty items are kept: a,,b gives three items, a trailing comma adds an empty one, and an empty
// text gives a single empty item.
std::string splitList(std::string_view written, std::vector<std::string>& items) {
    items.clear();
    std::size_t at = 0;
    for (;;) {
        while (at < written.size() && isBlank(written[at]))
            ++at;
        std::string item;
        if (at < written.size() && written[at] == '"') {
            const std::string problem = readQuoted(written, at, item);
            if (!problem.empty())
                return problem;
            while (at < written.size() && isBlank(written[at]))
                ++at;
            // A comma inside quotes was already taken by readQuoted, so "a,b", c gives the two
            // items a,b and c.
            if (at < written.size() && written[at] != ',')
                return "text after the closing quote";
        } else {
            // find returns npos without a further comma; min turns that into the end of the text.
            const std::size_t comma = std::min(written.find(',', at), written.size());
            std::size_t last = comma;
            while (last > at && isBlank(written[last - 1]))
                --last;
            item = written.substr(at, last - at);
            at = comma;
        }
        items.push_back(std::move(item));
        if (at >= written.size())
            return "";
        ++at; // the comma
    }
}

// A relative or unset xdgConfigHome is passed over for home. The empty path means neither of them
// is absolute.
fs::path settingsPath(const char* xdgConfigHome, const char* home) {
    if (xdgConfigHome && xdgConfigHome[0] == '/')
        return fs::path(xdgConfigHome) / "morvanta" / "morvanta.conf";
    if (home && home[0] == '/')
        return fs::path(home) / ".config" / "morvanta" / "morvanta.conf";
    return {};
}

// Goes on after a bad line, so one reading reports every problem, each with its file name and line
// number.
SettingsRead parseSettings(std::string_view text, const std::string& fileName) {
    SettingsRead read;
    forEachLine(text, [&](std::string_view line, std::size_t number) {
        const LineParts parts = split(line);
        const std::string where = fileName + ":" + std::to_string(number) + ": ";
        if (parts.malformed) {
            read.problems.push_back(where + (parts.problem.empty()
                                                 ? "not a 'key = value' line; the keys are " + keyList()
                                                 : parts.problem + "; the line is not read"));
            return;
        }
        if (!parts.setting)
            return;
        const std::string_view key = line.substr(parts.keyStart, parts.keyEnd - parts.keyStart);
        const std::string_view written = line.substr(parts.valueStart, parts.valueEnd - parts.valueStart);
        std::string value;
        // A control's value is handed on with its quotes, because they belong to single items of
        // the list. For other keys the quotes come off here.
        if (isControlKey(key)) {
            value = written;
        } else if (const std::string problem = unquoted(written, value); !problem.empty()) {
            read.problems.push_back(where + inQuotes(written) + " is not accepted: " + problem +
                                    "; the default is used");
            return;
        }
        const std::string problem = store(read, key, value);
        if (problem.empty())
            return;
        // An unknown key or action has no default to fall back on, so these messages get no such
        // ending.
        if (problem.starts_with("unknown key") || problem.starts_with("no action is called"))
            read.problems.push_back(where + problem);
        else if (isControlKey(key))
            read.problems.push_back(where + problem + "; " + std::string(key) + " keeps its default");
        else
            read.problems.push_back(where + inQuotes(value) + " is not accepted: " + problem +
                                    "; the default is used");
    });
    return read;
}

// An unreadable file gives a fresh SettingsRead whose only problem is the reason.
SettingsRead readSettingsFile(const fs::path& file) {
    std::string text;
    const std::string problem = readText(file, text);
    if (!problem.empty()) {
        SettingsRead none;
        none.problems.push_back(problem);
        return none;
    }
    return parseSettings(text, file.string());
}

// Returns the whole new text. Each line that sets the key gets the value, so repeated lines agree
// afterwards; a key found nowhere is added at the end.
std::string withSetting(std::string_view text, std::string_view key, std::string_view given) {
    // A list of keys comes with its names quoted where they need it.
    const std::string value = isControlKey(key) ? std::string(given) : quotedIfNeeded(given, false);
    std::string result;
    bool found = false;
    forEachLine(text, [&](std::string_view line, std::size_t) {
        const LineParts parts = split(line);
        if (parts.setting && line.substr(parts.keyStart, parts.keyEnd - parts.keyStart) == key) {
            found = true;
            if (value.empty()) {
                // Nothing after the '=' but what followed the old value.
                result.append(line.substr(0, line.find('=', parts.keyEnd) + 1));
                // Leftover blanks are dropped, but '\r' is not among them, so a CRLF line end
                // survives: "a = b\r" becomes "a =\r".
                const std::string_view rest = line.substr(parts.valueEnd);
                if (rest.find_first_not_of(" \t") != std::string_view::npos)
                    result.append(rest);
            } else {
                result.append(line.substr(0, parts.valueStart));
                // Adds the usual blank when the line ended right at its '=', so "a =" becomes "a =
                // on".
                if (parts.valueStart == parts.valueEnd && line[parts.valueStart - 1] == '=')
                    result.push_back(' ');
                result.append(value);
                result.append(line.substr(parts.valueEnd));
            }
        } else {
            result.append(line);
        }
        result.push_back('\n');
    });
    // The text's own last line had no line end: keep it that way.
    if (!text.empty() && text.back() != '\n')
        result.pop_back();
    if (found)
        return result;
    // A new file starts with a heading. Otherwise the last line is closed first, or the new key
    // would run on from it.
    if (result.empty())
        result = "# Morvanta's settings: 'key = value' lines; morvanta --help lists the keys.\n";
    else if (result.back() != '\n')
        result.push_back('\n');
    result.append(key).append(value.empty() ? " =" : " = ").append(value).push_back('\n');
    return result;
}

// Until the rename the old file is untouched, and a failure on the way removes the temporary one.
// beforeRename is called when that file is complete and closed but not yet in place.
std::string writeAtomically(const fs::path& given, std::string_view contents,
                            const std::function<void()>& beforeRename) {
    // A link the player made (to keep settings elsewhere) stays a link.
    std::error_code ec;
    fs::path file = given;
    if (fs::is_symlink(fs::symlink_status(given, ec))) {
        // Renaming onto the link would replace the link itself, so its target is worked out and
        // written instead. The target need not exist yet.
        file = fs::weakly_canonical(given, ec);
        if (ec)
            return "cannot follow the link " + given.string() + ": " + ec.message();
    }
    struct stat old {};
    const bool existed = stat(file.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode))
        return file.string() + " is not a regular file; not replaced";
    // The player made it read-only to keep it as it is.
    if (existed && (old.st_mode & S_IWUSR) == 0)
        return file.string() + " is read-only; not replaced";
    const fs::path folder = file.parent_path();
    fs::create_directories(folder, ec);
    if (ec)
        return "cannot make the folder " + folder.string() + ": " + ec.message();

    // Lies in the same folder as the file, because rename cannot move a file from one file system
    // to another.
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    // Fills in the X's in place, so `temporary` is the real name from here on.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return "cannot write in " + folder.string() + ": " + errorText(errno);
    // Takes the error as an argument, read before close and unlink can change errno. `open` is
    // false once the descriptor has been given to close, so it is not closed twice.
    auto fail = [&](const std::string& what, int error, bool open) {
        if (open)
            close(fd);
        unlink(temporary.c_str());
        return what + ": " + errorText(error);
    };
    // mkostemp makes the file readable by its owner only. An existing file's mode is carried over;
    // a new one with a umask of 022 gets 0644.
    if (fchmod(fd, existed ? (old.st_mode & 07777) : (0666 & ~creationMask())) != 0)
        return fail("cannot write " + temporary, errno, true);
    // write may take only part of the text, so the loop goes on from what is done. Taking nothing
    // is reported as a full disk, which also keeps the loop from running forever.
    for (std::size_t done = 0; done < contents.size();) {
        const ssize_t wrote = write(fd, contents.data() + done, contents.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return fail("cannot write " + file.string(), wrote < 0 ? errno : ENOSPC, true);
        done += static_cast<std::size_t>(wrote);
    }
    // The contents must be on disk before the rename, or a power cut could leave the file's name
    // on incomplete text.
    if (fsync(fd) != 0)
        return fail("cannot write " + file.string(), errno, true);
    if (close(fd) != 0)
        return fail("cannot write " + file.string(), errno, false);
    if (beforeRename)
        beforeRename();
    if (rename(temporary.c_str(), file.c_str()) != 0)
        return fail("cannot replace " + file.string(), errno, false);
    // The rename itself reaches the disk with the folder.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so a folder that cannot be opened or synced is not
    // reported as a failure.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return "";
}

std::string keepSetting(const fs::path& file, std::string_view key, std::string_view value) {
    return keepSettings(file, {{std::string(key), std::string(value)}});
}

// All lines are changed in memory and written once, so the file gets either all of them or none.
// For a key given twice the later value stands.
std::string keepSettings(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string text;
    const std::string problem = readText(file, text);
    if (!problem.empty())
        return problem; // never replace a file we could not read
    std::string updated = text;
    for (const auto& [key, value] : lines)
        updated = withSetting(updated, key, value);
    // Nothing is written when the values already stand in the file, so this works even where the
    // file is read-only.
    if (updated == text)
        return "";
    return writeAtomically(file, updated);
}

} // namespace frontend
