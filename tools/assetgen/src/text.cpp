/*
 * Turns source text into words, numbers, options and notes, and turns bad input into an Error that
 * says where it was found. Text flows one way: readLines cuts a file into words tagged
 * "file:line", parseOptions sorts those words into key=value pairs and the rest, and the number
 * helpers convert a value when a caller asks for it. The tag travels along as `where`, so a
 * mistake found late still names its line.
 */
#include "text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

namespace assetgen {

std::vector<Line> readLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in)
        throw Error(file.string() + ": cannot open");
    std::vector<Line> lines;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        // Counted before blank and comment lines are dropped, so the number in `where` matches
        // what an editor shows.
        ++number;
        // A comment starts with '#' at the start of a line or after a space, so F#4 stays a note.
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])))) {
                text.erase(i);
                break;
            }
        std::istringstream words(text);
        Line line{file.string() + ":" + std::to_string(number), {}};
        for (std::string w; words >> w;)
            line.words.push_back(w);
        if (!line.words.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

void fail(const std::string& where, const std::string& message) { throw Error(where + ": " + message); }

double toNumber(const std::string& text, const std::string& where) {
    try {
        size_t used = 0;
        double value = std::stod(text, &used);
        // stod stops at the first character it cannot use and also accepts "inf" and "nan", so
        // "12px" fails the length test and "inf" the finite test.
        if (used == text.size() && std::isfinite(value))
            return value;
    } catch (const std::exception&) {
    }
    // Stays outside the try: Error is itself a std::exception, so the catch above would swallow
    // it.
    fail(where, "'" + text + "' is not a number");
}

int toInt(const std::string& text, const std::string& where) {
    double value = toNumber(text, where);
    if (value != std::floor(value))
        fail(where, "'" + text + "' must be a whole number");
    return static_cast<int>(value);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // getline yields nothing after a final separator, so "a>b>" would give two parts; this adds
    // the empty third. Empty text gives an empty list.
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

double Options::number(const std::string& key, double fallback) const {
    auto it = values.find(key);
    return it == values.end() ? fallback : toNumber(it->second, where);
}

std::string Options::text(const std::string& key, const std::string& fallback) const {
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

void Options::rejectUnknown(const std::vector<std::string>& known) const {
    for (const auto& [key, value] : values)
        if (std::find(known.begin(), known.end(), key) == known.end())
            fail(where, "unknown option '" + key + "'");
}

Options parseOptions(const std::vector<std::string>& words, size_t first, const std::string& where) {
    Options options;
    options.where = where;
    for (size_t i = first; i < words.size(); ++i) {
        // The first '=' divides the word, so "a=b=c" gives key "a" and value "b=c". A repeated key
        // keeps its last value.
        auto eq = words[i].find('=');
        if (eq == std::string::npos || eq == 0)
            options.rest.push_back(words[i]);
        else
            options.values[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    }
    return options;
}

std::optional<int> noteNumber(const std::string& name) {
    static const int steps[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (name.size() < 2)
        return std::nullopt;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter < 'A' || letter > 'G')
        return std::nullopt;
    int note = steps[letter - 'A'];
    size_t i = 1;
    for (; i < name.size() && (name[i] == '#' || name[i] == 'b'); ++i)
        note += name[i] == '#' ? 1 : -1;
    if (i >= name.size())
        return std::nullopt;
    std::string octave = name.substr(i);
    if (octave.find_first_not_of("-0123456789") != std::string::npos || octave == "-")
        return std::nullopt;
    // C4 gives 0 + (4 + 1) * 12 = 60 and F#4 gives 5 + 1 + 60 = 66.
    int midi = note + (std::stoi(octave) + 1) * 12;
    if (midi < 0 || midi > 127)
        return std::nullopt;
    return midi;
}

double noteFrequency(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

} // namespace assetgen
