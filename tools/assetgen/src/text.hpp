// Small helpers shared by the source-file readers.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace assetgen {

// Raised for anything wrong in a source file or in the generated output; the message is shown as is.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Line {
    std::string where; // "file:line", for messages
    std::vector<std::string> words;
};

// Reads a source file into lines of whitespace-separated words; a '#' at the start of a line or after a
// space starts a comment; blank lines vanish.
std::vector<Line> readLines(const std::filesystem::path& file);

[[noreturn]] void fail(const std::string& where, const std::string& message);

double toNumber(const std::string& text, const std::string& where);
int toInt(const std::string& text, const std::string& where);

// Splits "a>b>c" style lists.
std::vector<std::string> split(const std::string& text, char separator);

// Words of the form key=value, collected; everything else is left in `rest` in order.
struct Options {
    std::map<std::string, std::string> values;
    std::vector<std::string> rest;
    std::string where;

    bool has(const std::string& key) const { return values.count(key) != 0; }
    double number(const std::string& key, double fallback) const;
    std::string text(const std::string& key, const std::string& fallback) const;
    // Complains about keys nobody asked for, so typos in the sources do not go unnoticed.
    void rejectUnknown(const std::vector<std::string>& known) const;
};
Options parseOptions(const std::vector<std::string>& words, size_t first, const std::string& where);

// Note names as musicians write them: C4 is middle C (MIDI 60), A4 is 440 Hz; '#' sharpens, 'b' flattens.
std::optional<int> noteNumber(const std::string& name);
double noteFrequency(int midiNote);

} // namespace assetgen
