/*
 * Turns one asset file into a verdict. checkFile first rules out missing paths, folders and files
 * that cannot be opened, then reads the bytes where it can and hands over to the check for the
 * file's kind. That check asks GameMedia whether the game's loader takes the file, and uses a
 * separate parse of the same file to explain a refusal or to add details and warnings. Failures
 * and warnings collect in the Verdict, its level is worked out from them last, and formatVerdict
 * flattens the result into one line.
 */
#include "checker.h"

#include "bmp_file.h"
#include "game/behaviours.h"
#include "reports.h"
#include "shell/assets.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace check {
namespace fs = std::filesystem;

namespace {

// Asset files are small; anything larger is left to the game's loader alone.
constexpr std::uintmax_t CHECK_MAX_READ_BYTES = std::uintmax_t{256} << 20;
// The game keeps its working directory in 260 UTF-16 units, terminator
// included, when it loads music.
constexpr std::size_t CHECK_MAX_MUSIC_FOLDER = 259;

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of UTF-8
// characters pass through untouched.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Control characters in a file name would break the one line per file.
std::string printable(const std::string& text) {
    std::string shown = text;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, compare
    // below 0x20 and turn every accented letter into question marks.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

// Extensions, without the dot and lowered, that players' files of each kind
// commonly carry.
bool kindOfExtension(const std::string& extension, AssetKind& kind) {
    if (extension == "bmp" || extension == "dib")
        kind = AssetKind::Picture;
    else if (extension == "wav" || extension == "wave")
        kind = AssetKind::Sound;
    else if (extension == "mid" || extension == "midi" || extension == "kar")
        kind = AssetKind::Music;
    else
        return false;
    // kind is written only on a match, so a caller's earlier value survives a false return.
    return true;
}

// Counts the UTF-16 units a UTF-8 string would need. Each byte that is not a continuation byte
// starts a character, and a lead byte of 0xF0 or more adds a second unit for the surrogate pair:
// "é" (C3 A9) gives 1, a four-byte emoji gives 2.
std::size_t utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80)
            ++units;
        if (c >= 0xF0)
            ++units;
    }
    return units;
}

std::string refused(MediaResult result) {
    return std::string("the game's loader refused it (") + mediaResultName(result) + ")";
}

// "not PCM (...)" stands on its own; other reasons get the kind in front.
std::string explain(const std::string& kindText, const std::string& reason) {
    // A reason that starts with "not " would otherwise read as a double negative after kindText.
    if (reason.rfind("not ", 0) == 0)
        return reason;
    return kindText + ": " + reason;
}

void add(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// bytes is null when the file was too large or could not be read. The loader's result still
// decides then, but a refusal gets only the loader's own code as its reason and dark pixels are
// not counted. The size rules for ships and aliens apply only to a picture that loaded.
void checkPicture(GameMedia& media, const std::string& path, const std::vector<std::uint8_t>* bytes, PictureRole role,
                  Verdict& verdict) {
    int width = 0, height = 0;
    const MediaResult result = media.loadPicture(path.c_str(), width, height);
    BmpReport report;
    if (bytes)
        report = readBmp(*bytes);
    if (result != MEDIA_OK) {
        // The decoder may accept a file the loader refused, for instance because of its name, so
        // the size can still be shown.
        if (report.picture)
            verdict.detail = std::to_string(report.picture->width) + "x" + std::to_string(report.picture->height);
        // The loader refuses such a name before it looks at the file.
        if (!pathHasPictureExtension(path.c_str()))
            verdict.failures.push_back("the game cannot load a picture whose name has a space or backslash after its "
                                       "last dot");
        else
            verdict.failures.push_back(explain("not a bitmap the game can read",
                                               report.problems.empty() ? refused(result) : report.problems.front()));
        return;
    }
    verdict.detail = std::to_string(width) + "x" + std::to_string(height);
    // Both limits are inclusive: a ship 148 px wide and an alien 48 px tall pass, while 147 and 49
    // fail.
    if (role == PictureRole::Ship && width < CHECK_MIN_SHIP_WIDTH)
        verdict.failures.push_back("a ship " + std::to_string(width) + " px wide vanishes the moment it appears (" +
                                   std::to_string(CHECK_MIN_SHIP_WIDTH) + " px at least)");
    if (role == PictureRole::Alien && height > CHECK_MAX_ALIEN_HEIGHT)
        verdict.failures.push_back("an alien " + std::to_string(height) + " px tall is cut off when it lands (" +
                                   std::to_string(CHECK_MAX_ALIEN_HEIGHT) + " px at most)");
    if (report.picture) {
        const std::size_t vanishing = countVanishingPixels(*report.picture);
        if (vanishing > 0)
            verdict.warnings.push_back(
                std::to_string(vanishing) +
                (vanishing == 1 ? " pixel is so dark it turns" : " pixels are so dark they turn") +
                " transparent in the game (keep them pure black or make them lighter)");
    }
}

// Needs no bytes from checkFile, since readWaveFile goes to the path itself. The parse runs
// whatever the loader said, because a refusal needs its reason and a success its description and
// warnings.
void checkSound(GameMedia& media, const std::string& path, Verdict& verdict) {
    const MediaResult result = media.loadSound(path.c_str());
    WaveFile wave;
    readWaveFile(path.c_str(), wave);
    if (result != MEDIA_OK) {
        std::string reason = waveRefusalText(wave);
        // Reasons go from specific to general: first what the parser objected to, then, if it
        // found nothing to refuse, what waveBufferRefusalText says, and the bare loader code when
        // the parser refused without a text.
        if (reason.empty())
            reason = wave.refusal == WaveRefusal::None ? waveBufferRefusalText(wave) : refused(result);
        verdict.failures.push_back(explain("not a sound the game can read", reason));
        return;
    }
    verdict.detail = describeWave(wave);
    add(verdict.warnings, waveWarnings(wave));
}

void checkMusic(GameMedia& media, const std::string& path, const std::vector<std::uint8_t>* bytes, Verdict& verdict) {
    const MediaResult result = media.loadMusic(path.c_str());
    MidiReport report;
    if (bytes)
        report = readMidi(*bytes);
    if (result != MEDIA_OK) {
        std::error_code error;
        // Measures the working directory, not path, so the caller must already have moved to the
        // folder the music is loaded from. If the directory cannot be read, current_path returns
        // an empty path, its length is 0 and the ordinary explanation is used.
        if (utf16Length(fs::current_path(error).string()) > CHECK_MAX_MUSIC_FOLDER)
            verdict.failures.push_back("the game cannot load music from a folder whose path is longer than 259 "
                                       "characters");
        else
            verdict.failures.push_back(explain("not a standard MIDI file the game can play",
                                               report.problem.empty() ? refused(result) : report.problem));
        return;
    }
    verdict.detail = describeMidi(report);
    add(verdict.warnings, midiWarnings(report));
}

} // namespace

std::string formatVerdict(const Verdict& verdict) {
    // The level words are padded to five characters so that the paths line up.
    std::string line = verdict.level == Level::Ok ? "OK   " : verdict.level == Level::Warn ? "WARN " : "FAIL ";
    line += printable(verdict.path);
    if (!verdict.detail.empty())
        line += " (" + verdict.detail + ")";
    // Failures go ahead of warnings, so the reason for a FAIL is read first. With detail "100x20"
    // and two messages the line ends " (100x20): first; second".
    std::vector<std::string> messages = verdict.failures;
    add(messages, verdict.warnings);
    for (std::size_t i = 0; i < messages.size(); ++i)
        line += (i == 0 ? ": " : "; ") + printable(messages[i]);
    return line;
}

bool kindFromExtension(const fs::path& file, AssetKind& kind) {
    const std::string extension = file.extension().string();
    // The size test turns away both a name without an extension and one ending in a bare dot,
    // whose extension is just ".".
    return extension.size() > 1 && kindOfExtension(lowered(extension.substr(1)), kind);
}

bool kindFromName(const std::string& name, AssetKind& kind) {
    const std::string word = lowered(name);
    if (word == "picture")
        kind = AssetKind::Picture;
    else if (word == "sound")
        kind = AssetKind::Sound;
    else if (word == "music")
        kind = AssetKind::Music;
    else
        return kindOfExtension(word, kind);
    return true;
}

// Joins two tables: for each ship or alien entry in the wiring table it looks for the asset row
// that fills that entry's first picture, and compares file names. The comparison is
// case-sensitive, and the first match in wiring order wins. Pictures that are not the first of
// such an entry get Other, and so no size rule.
PictureRole roleOf(const std::string& fileName) {
    const std::string name = fs::path(fileName).filename().string();
    for (const TemplateWiring& wiring : templateWiringTable) {
        PictureRole role = PictureRole::Other;
        if (wiring.behaviour == shipBehaviour)
            role = PictureRole::Ship;
        else if (wiring.behaviour == alienBehaviour)
            role = PictureRole::Alien;
        else
            continue;
        // A template takes its size from its first frame.
        for (const AssetRow& row : assetTable) {
            // Yields null for rows that hold a sound or music, which skips them.
            const auto* picture = std::get_if<Surface*>(&row.object);
            if (picture && *picture == wiring.firstPicture && fs::path(row.fileName).filename().string() == name)
                return role;
        }
    }
    return PictureRole::Other;
}

// Works in stages, each of which can end the check: the path's status, opening the file, then the
// loader for its kind. The kind and role are used only in the last stage, so for a missing file
// they may be arbitrary.
Verdict checkFile(GameMedia& media, const std::string& path, const std::string& shownPath, AssetKind kind,
                  PictureRole role) {
    Verdict verdict;
    verdict.path = shownPath;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing path can set error too, so this test has to come before the general one to keep
    // the plain "missing" message.
    if (status.type() == fs::file_type::not_found) {
        verdict.failures.push_back("missing");
    } else if (error) {
        verdict.failures.push_back("cannot be read: " + error.message());
    } else if (fs::is_directory(status)) {
        verdict.failures.push_back("a folder, not a file");
    }
    if (!verdict.failures.empty()) {
        verdict.level = Level::Fail;
        return verdict;
    }

    std::vector<std::uint8_t> bytes;
    bool haveBytes = false;
    // Cleared so that a value left by an earlier call cannot end up in the message below.
    errno = 0;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        const std::uintmax_t size = fs::file_size(path, error);
        // A failed size query or an oversized file is no failure in itself: haveBytes stays false
        // and the loader still gives its answer.
        if (!error && size <= CHECK_MAX_READ_BYTES) {
            bytes.resize(static_cast<std::size_t>(size));
            // Trims the buffer to what was really read, in case the file shrank after its size was
            // taken.
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
            haveBytes = std::ferror(file) == 0;
        }
        std::fclose(file);
    } else {
        verdict.failures.push_back(std::string("cannot be read: ") + std::strerror(errno));
        verdict.level = Level::Fail;
        return verdict;
    }

    // Null means "not read", which differs from an empty file: that one is passed on as a buffer
    // of zero bytes and gets parsed.
    const std::vector<std::uint8_t>* read = haveBytes ? &bytes : nullptr;
    switch (kind) {
    case AssetKind::Picture:
        checkPicture(media, path, read, role, verdict);
        break;
    case AssetKind::Sound:
        checkSound(media, path, verdict);
        break;
    case AssetKind::Music:
        checkMusic(media, path, read, verdict);
        break;
    }
    // One failure outweighs any number of warnings.
    verdict.level = !verdict.failures.empty() ? Level::Fail : !verdict.warnings.empty() ? Level::Warn : Level::Ok;
    return verdict;
}

} // namespace check
