// morvanta-assetgen: builds the game's pictures, sounds and music from the text sources in assets/.
#include "generate.hpp"
#include "text.hpp"
#include "validate.hpp"

#include <iostream>
#include <string>
#include <vector>

// Generates, validates, then optionally draws the preview. Returns 2 for bad usage, 1 for a
// failure or broken rule, 0 otherwise.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool verbose = false;
    std::string preview;
    std::vector<std::string> dirs;
    // Unrecognised words count as directories, so a mistyped option beside two real directories
    // makes three and ends in the usage message.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-v")
            verbose = true;
        else if (args[i] == "--preview" && i + 1 < args.size())
            preview = args[++i];
        else
            dirs.push_back(args[i]);
    }
    if (dirs.size() != 2) {
        std::cerr << "usage: morvanta-assetgen [-v] [--preview scene.bmp] <source-dir> <output-dir>\n";
        return 2;
    }
    try {
        assetgen::generateAll(dirs[0], dirs[1]);
        // Runs on the finished directory, so it must follow generateAll.
        auto verdict = assetgen::validateOutput(dirs[1]);
        if (verbose)
            for (const auto& line : verdict.report)
                std::cout << line << '\n';
        // Prints every problem before returning; the written files stay in place.
        if (!verdict.problems.empty()) {
            for (const auto& problem : verdict.problems)
                std::cerr << "morvanta-assetgen: " << problem << '\n';
            std::cerr << "morvanta-assetgen: " << verdict.problems.size() << " rule(s) broken\n";
            return 1;
        }
        // Comes after validation because composeScene decodes the written bitmaps.
        if (!preview.empty())
            assetgen::writeBmp(preview, assetgen::composeScene(dirs[1]));
        // The count is the size of the required list, not a tally of writes.
        std::cout << "morvanta-assetgen: " << assetgen::requiredAssets().size() << " files written to " << dirs[1]
                  << '\n';
    } catch (const assetgen::Error& e) {
        std::cerr << "morvanta-assetgen: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        // Takes standard library failures, such as a filesystem_error from creating the output
        // directories.
        std::cerr << "morvanta-assetgen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
