#include "display/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

namespace platform::sdl {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// HOME, or the account's home folder when HOME is not set or not absolute;
// empty when there is neither.
std::string homeFolder() {
    const std::string home = environment("HOME");
    if (!home.empty() && home[0] == '/')
        return home;
    const passwd* account = getpwuid(getuid());
    return account && account->pw_dir && account->pw_dir[0] == '/' ? account->pw_dir : "";
}

// The value of a KEY="..." line, read as the shell reads it: inside double
// quotes a backslash keeps a following $ ` " or \ as it is; nullopt when the
// line sets no such key.
std::optional<std::string> quotedValue(const std::string& line, const std::string& key) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0)
        return std::nullopt;
    at += key.size();
    if (line.compare(at, 2, "=\"") != 0)
        return std::nullopt;
    std::string value;
    for (at += 2; at < line.size(); ++at) {
        if (line[at] == '"')
            return value;
        if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] != '\0' && std::strchr("$`\"\\", line[at + 1]))
            ++at;
        value.push_back(line[at]);
    }
    return std::nullopt; // no closing quote
}

// XDG_PICTURES_DIR="$HOME/Pictures" or ="/absolute/path"; the last such line
// counts, as when the shell reads the file. Empty when none names a folder.
std::string fromUserDirs(const std::string& home) {
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        if (home.empty())
            return "";
        config = home + "/.config";
    }
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    std::optional<std::string> last;
    while (std::getline(file, line))
        if (std::optional<std::string> value = quotedValue(line, "XDG_PICTURES_DIR"))
            last = std::move(value);
    if (!last)
        return "";
    std::string value = *last;
    // Only $HOME itself: $HOMEDIR would be another variable.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
        if (home.empty())
            return "";
        value = home + value.substr(5);
    }
    // The home folder itself means the folder is switched off.
    if (value.empty() || value == home || value == home + "/")
        return "";
    return value;
}

// Makes the folder and its parents; false with errno set when it cannot.
bool makeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// RGB565 widened to 8 bits per channel by repeating the top bits, as the
// picture shows on the screen.
void toRgb(const std::uint16_t* from, int width, std::uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        const unsigned p = from[x], r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        out[3 * x] = static_cast<std::uint8_t>(r << 3 | r >> 2);
        out[3 * x + 1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
        out[3 * x + 2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
    }
}

// libpng reports errors by a long jump back into this function; nothing with
// a destructor lives across it.
bool writePng(std::FILE* file, const std::uint16_t* pixels, int pitchBytes, int width, int height,
              std::uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        toRgb(reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                     static_cast<std::ptrdiff_t>(y) * pitchBytes),
              width, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::string picturesFolder() {
    const std::string set = environment("XDG_PICTURES_DIR");
    if (!set.empty())
        return set;
    const std::string home = homeFolder();
    const std::string named = fromUserDirs(home);
    if (!named.empty())
        return named;
    return home.empty() ? "" : home + "/Pictures";
}

bool saveScreenshot(const std::uint16_t* pixels, int pitchBytes, int width, int height, std::string* savedAs) {
    const std::string folder = picturesFolder();
    // A relative folder would land wherever the game runs: its data folder.
    if (folder.empty() || folder[0] != '/') {
        if (folder.empty())
            std::fprintf(stderr,
                         "morvanta: cannot save the picture: no home folder to find the pictures folder in\n");
        else
            std::fprintf(stderr,
                         "morvanta: cannot save the picture: the pictures folder '%s' is not an absolute path\n",
                         folder.c_str());
        return false;
    }
    if (!makeFolders(folder)) {
        std::fprintf(stderr, "morvanta: cannot save the picture in %s: %s\n", folder.c_str(), std::strerror(errno));
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    const std::string base = folder + "/morvanta-" + stamp;
    // Made new or not at all, so an existing picture is never replaced.
    std::string path;
    int fd = -1;
    for (int n = 1; fd < 0 && n < 1000; ++n) {
        path = base + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".png";
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        std::fprintf(stderr, "morvanta: cannot save the picture as %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int cause = errno;
        close(fd);
        unlink(path.c_str());
        std::fprintf(stderr, "morvanta: cannot save the picture as %s: %s\n", path.c_str(), std::strerror(cause));
        return false;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    const bool written = writePng(file, pixels, pitchBytes, width, height, row.data());
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        unlink(path.c_str());
        std::fprintf(stderr, "morvanta: cannot save the picture as %s: %s\n", path.c_str(),
                     written ? std::strerror(errno) : "the PNG encoder failed");
        return false;
    }
    std::fprintf(stderr, "morvanta: picture saved as %s\n", path.c_str());
    if (savedAs)
        *savedAs = path;
    return true;
}

} // namespace platform::sdl
