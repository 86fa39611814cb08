// morvanta-icon ICON.png SIZE PICTURE.bmp...: the game's menu icon, made
// from its own art when the game is built. The pictures are stacked top to
// bottom, centred, before the stack is fitted into the icon.
#include "fit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: morvanta-icon ICON.png SIZE PICTURE.bmp...\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size <= 0 || size > 1024) {
        std::fprintf(stderr, "morvanta-icon: bad size '%s'\n", argv[2]);
        return 2;
    }
    std::vector<check::Picture> pictures;
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        check::BmpReport report = check::readBmp(bytes);
        if (!report.picture) {
            std::fprintf(stderr, "morvanta-icon: %s: %s\n", argv[i],
                         report.problems.empty() ? "pixels not readable" : report.problems.front().c_str());
            return 1;
        }
        pictures.push_back(std::move(*report.picture));
    }
    std::string error;
    const std::vector<std::uint8_t> png = icon::encodePng(icon::fitIcon(icon::stack(pictures), size), error);
    if (png.empty()) {
        std::fprintf(stderr, "morvanta-icon: cannot encode %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "morvanta-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
