/*
 * Parses sound definitions from text, renders them to 8-bit mono samples, and converts such
 * samples to and from WAVE bytes. loadSounds builds one SoundDef per block, with a Layer for each
 * line inside it; synthesize renders every layer on its own, adds them at their start times and
 * scales the sum to the requested volume. Because of that scaling, layer gains matter only
 * relative to each other. Rendering is repeatable, since noise comes from a seeded generator.
 */
#include "sound.hpp"

#include "text.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace assetgen {
namespace {

constexpr double kTau = 2 * std::numbers::pi;

// Note names are tried first; anything else must be a plain number in Hz.
double frequencyOf(const std::string& text, const std::string& where) {
    if (auto note = noteNumber(text))
        return noteFrequency(*note);
    return toNumber(text, where);
}

// Reads 'a>b>c' as points spread evenly over the layer, and a single value as a constant. At least
// one point is guaranteed, which Ramp::at needs.
Ramp parseRamp(const std::string& text, bool frequencies, const std::string& where) {
    Ramp ramp;
    for (const auto& part : split(text, '>'))
        ramp.points.push_back(frequencies ? frequencyOf(part, where) : toNumber(part, where));
    if (ramp.points.empty())
        fail(where, "empty value");
    return ramp;
}

Layer parseLayer(const Line& line) {
    Layer layer;
    layer.where = line.where;
    const auto& kind = line.words[0];
    if (kind != "tone" && kind != "noise")
        fail(line.where, "a layer starts with 'tone' or 'noise', not '" + kind + "'");
    layer.noise = kind == "noise";
    auto opts = parseOptions(line.words, 1, line.where);
    opts.rejectUnknown({"wave",   "freq",  "sweep",   "notes", "seq", "step",  "last", "bend", "gain", "at", "len",
                        "attack", "decay", "release", "duty",  "fm",  "index", "vib",  "trem", "lp",   "hp", "seed"});
    if (!opts.rest.empty())
        fail(line.where, "expected key=value, got '" + opts.rest[0] + "'");
    // A noise layer's wave is neither checked nor used, because renderLayer takes a separate path
    // for noise.
    layer.wave = opts.text("wave", layer.noise ? "noise" : "sine");
    if (!layer.noise && layer.wave != "sine" && layer.wave != "square" && layer.wave != "triangle" &&
        layer.wave != "saw")
        fail(line.where, "wave must be sine, square, triangle or saw");
    layer.freq = parseRamp(opts.text("freq", layer.noise ? "11025" : "440"), true, line.where);
    // sweep shapes only the pitch ramp; any value other than 'exp' turns the exponential curve
    // off.
    layer.freq.exponential = opts.text("sweep", "exp") == "exp";
    layer.gain = parseRamp(opts.text("gain", "1"), false, line.where);
    layer.bend = parseRamp(opts.text("bend", "0"), false, line.where);
    layer.index = parseRamp(opts.text("index", "0"), false, line.where);
    // Without lp or hp the ramp keeps no points, which renderLayer takes as no filter.
    if (opts.has("lp"))
        layer.lowpass = parseRamp(opts.text("lp", ""), false, line.where);
    if (opts.has("hp"))
        layer.highpass = parseRamp(opts.text("hp", ""), false, line.where);
    if (opts.has("notes"))
        for (const auto& n : split(opts.text("notes", ""), ','))
            layer.chord.push_back(frequencyOf(n, line.where));
    layer.start = opts.number("at", 0);
    layer.attack = opts.number("attack", layer.attack);
    layer.decay = opts.number("decay", 0);
    layer.release = opts.number("release", layer.release);
    layer.duty = opts.number("duty", 0.5);
    layer.ratio = opts.number("fm", 0);
    layer.seed = static_cast<unsigned>(opts.number("seed", 1));
    // Reads 'rate,depth' into a and b, leaving both untouched when the key is absent.
    auto pair = [&](const char* key, double& a, double& b) {
        if (!opts.has(key))
            return;
        auto parts = split(opts.text(key, ""), ',');
        if (parts.size() != 2)
            fail(line.where, std::string(key) + " takes rate,depth");
        a = toNumber(parts[0], line.where);
        b = toNumber(parts[1], line.where);
    };
    pair("vib", layer.vibRate, layer.vibDepth);
    pair("trem", layer.tremRate, layer.tremDepth);
    if (opts.has("seq")) {
        // A rest is stored as frequency 0, which renderLayer plays as silence.
        for (const auto& n : split(opts.text("seq", ""), ','))
            layer.sequence.push_back(n == "-" ? 0.0 : frequencyOf(n, line.where));
        layer.step = opts.number("step", 0);
        layer.last = opts.number("last", layer.step);
        if (layer.step <= 0 || layer.last <= 0)
            fail(line.where, "a seq layer needs step=seconds");
        // The last note may ring for its own time: four notes with step=0.1 and last=0.3 make 0.6
        // seconds. len is ignored for a sequence.
        layer.length = layer.step * (layer.sequence.size() - 1) + layer.last;
    } else {
        layer.length = opts.number("len", 0);
    }
    // A positive length matters beyond the limit itself, as renderLayer divides by it.
    if (layer.length <= 0 || layer.length > 5 || layer.start < 0)
        fail(line.where, "a layer needs len=seconds (0..5) and at>=0");
    return layer;
}

// Multiplies a linear attack, an exponential decay and a linear release. decay is a time constant:
// that many seconds after the attack the level is down to about 0.37. With length 1 and release
// 0.2, the release factor at t = 0.9 is 0.5.
double envelope(const Layer& layer, double t, double length) {
    if (t < 0 || t >= length)
        return 0;
    double level = layer.attack > 0 ? std::min(1.0, t / layer.attack) : 1.0;
    if (layer.decay > 0 && t > layer.attack)
        level *= std::exp(-(t - layer.attack) / layer.decay);
    if (layer.release > 0 && t > length - layer.release)
        level *= (length - t) / layer.release;
    return std::max(level, 0.0);
}

double waveAt(const std::string& wave, double phase, double duty) {
    // Keeps only the fraction of a cycle. floor also handles the negative phases that modulation
    // can cause: -0.25 becomes 0.75.
    phase -= std::floor(phase);
    if (wave == "square")
        return phase < duty ? 1.0 : -1.0;
    if (wave == "triangle")
        return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    if (wave == "saw")
        return 2 * phase - 1;
    return std::sin(kTau * phase);
}

// Renders one layer sample by sample: source, low-pass, high-pass, tremolo, then envelope and
// gain. Voices are summed without scaling, so a chord can exceed 1; synthesize corrects the level
// later.
std::vector<double> renderLayer(const Layer& layer) {
    const auto count = static_cast<size_t>(std::ceil(layer.length * kSampleRate));
    std::vector<double> out(count);
    std::vector<double> voices = layer.chord;
    // Zero marks a voice that takes its pitch from the ramp or sequence. Chord voices keep their
    // own fixed pitch, so with both notes and seq the sequence only shapes the envelope and rests.
    if (voices.empty())
        voices.push_back(0); // follow the freq ramp
    // Phases are accumulated per voice instead of computed from t, so the wave stays continuous
    // while the pitch slides.
    std::vector<double> phase(voices.size(), 0), modPhase(voices.size(), 0);
    unsigned state = layer.seed * 747796405u + 2891336453u;
    // holdPhase starts at 1 so that noise draws a value on its first sample instead of holding 0.
    double held = 0, holdPhase = 1, low = 0, highIn = 0, highOut = 0;
    for (size_t i = 0; i < count; ++i) {
        // u runs from 0 to 1 over the whole layer, so ramps span an entire sequence and don't
        // restart with each note.
        const double t = static_cast<double>(i) / kSampleRate, u = t / layer.length;
        double env, pitchHz = layer.freq.at(u);
        if (!layer.sequence.empty()) {
            // The clamp keeps a long last note selected: with four notes, step 0.1 and t = 0.45,
            // the index 4 becomes 3.
            auto note = std::min(static_cast<size_t>(t / layer.step), layer.sequence.size() - 1);
            double noteStart = note * layer.step;
            double noteLen = note + 1 == layer.sequence.size() ? layer.last : layer.step;
            pitchHz = layer.sequence[note];
            env = pitchHz == 0 ? 0 : envelope(layer, t - noteStart, noteLen);
        } else {
            env = envelope(layer, t, layer.length);
        }
        double semis = layer.bend.at(u);
        if (layer.vibRate > 0)
            semis += layer.vibDepth * std::sin(kTau * layer.vibRate * t);
        // Bend and vibrato depth are in semitones, so 12 doubles the frequency.
        const double bendFactor = std::pow(2.0, semis / 12);
        double value = 0;
        if (layer.noise) {
            // The frequency sets how often a new random value is drawn; in between, the old one is
            // held, so lower settings sound rougher and darker.
            holdPhase += pitchHz * bendFactor / kSampleRate;
            if (holdPhase >= 1) {
                holdPhase -= std::floor(holdPhase);
                state = state * 1664525u + 1013904223u;
                // The top 24 bits of the state are mapped to the range -1 up to, but not
                // including, 1.
                held = (state >> 8) / double(1 << 24) * 2 - 1;
            }
            value = held;
        } else {
            for (size_t v = 0; v < voices.size(); ++v) {
                double hz = (voices[v] > 0 ? voices[v] : pitchHz) * bendFactor;
                double mod = 0;
                if (layer.ratio > 0) {
                    modPhase[v] += hz * layer.ratio / kSampleRate;
                    // index is in radians and phase in cycles, hence the division by kTau.
                    mod = layer.index.at(u) * std::sin(kTau * modPhase[v]) / kTau;
                }
                phase[v] += hz / kSampleRate;
                value += waveAt(layer.wave, phase[v] + mod, layer.duty);
            }
        }
        if (!layer.lowpass.points.empty()) {
            double a = 1 - std::exp(-kTau * layer.lowpass.at(u) / kSampleRate);
            low += a * (value - low);
            value = low;
        }
        if (!layer.highpass.points.empty()) {
            double a = std::exp(-kTau * layer.highpass.at(u) / kSampleRate);
            // Uses the previous input, so highIn may be updated only after this line.
            highOut = a * (highOut + value - highIn);
            highIn = value;
            value = highOut;
        }
        if (layer.tremRate > 0)
            value *= 1 - layer.tremDepth * (0.5 + 0.5 * std::sin(kTau * layer.tremRate * t));
        out[i] = value * env * layer.gain.at(u);
    }
    return out;
}

void put(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}
// Least significant byte first, the opposite of the MIDI writer.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back((v >> (8 * i)) & 0xff);
}
void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}
// The caller must make sure four bytes exist at the offset. The top byte is widened to unsigned
// first so that the shift can't reach a sign bit.
std::uint32_t get32(const std::vector<std::uint8_t>& in, size_t at) {
    return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) | (std::uint32_t(in[at + 3]) << 24);
}
unsigned get16(const std::vector<std::uint8_t>& in, size_t at) { return in[at] | (in[at + 1] << 8); }

} // namespace

// With three points and t01 = 0.75 the position is 1.5, halfway between the second and third.
// Halfway from 880 to 220 the exponential form gives 440, the linear one 550.
double Ramp::at(double t01) const {
    if (points.size() == 1)
        return points[0];
    double pos = std::clamp(t01, 0.0, 1.0) * (points.size() - 1);
    // At t01 = 1 the last segment is used with f = 1, so k + 1 stays in range.
    size_t k = std::min(static_cast<size_t>(pos), points.size() - 2);
    double f = pos - k, a = points[k], b = points[k + 1];
    // A ratio needs both ends above zero; other segments fall back to linear.
    if (exponential && a > 0 && b > 0)
        return a * std::pow(b / a, f);
    return a + (b - a) * f;
}

std::map<std::string, SoundDef> loadSounds(const std::filesystem::path& file) {
    std::map<std::string, SoundDef> sounds;
    SoundDef* open = nullptr;
    for (const auto& line : readLines(file)) {
        const auto& verb = line.words[0];
        if (verb == "sound") {
            if (open)
                fail(line.where, "previous sound has no 'end'");
            if (line.words.size() < 2)
                fail(line.where, "usage: sound NAME [volume=0..1]");
            auto opts = parseOptions(line.words, 2, line.where);
            opts.rejectUnknown({"volume"});
            const auto& name = line.words[1];
            if (sounds.count(name))
                fail(line.where, "sound '" + name + "' is defined twice");
            // Pointers to std::map elements stay valid when more sounds are inserted, so open can
            // be kept across lines.
            open = &sounds[name];
            open->name = name;
            open->where = line.where;
            open->volume = opts.number("volume", 0.8);
            if (open->volume <= 0 || open->volume > 1)
                fail(line.where, "volume must be in 0..1");
        } else if (verb == "end") {
            if (!open || open->layers.empty())
                fail(line.where, "'end' without a sound that has layers");
            open = nullptr;
        } else {
            if (!open)
                fail(line.where, "layer outside a 'sound' block");
            open->layers.push_back(parseLayer(line));
        }
    }
    if (open)
        fail(open->where, "sound has no 'end'");
    return sounds;
}

// Returns unsigned samples centred on 128. Throws for a silent mix, which has no peak to scale by.
std::vector<std::uint8_t> synthesize(const SoundDef& sound) {
    double total = 0;
    for (const auto& layer : sound.layers)
        total = std::max(total, layer.start + layer.length);
    std::vector<double> mix(static_cast<size_t>(std::ceil(total * kSampleRate)), 0.0);
    for (const auto& layer : sound.layers) {
        auto part = renderLayer(layer);
        auto offset = static_cast<size_t>(std::lround(layer.start * kSampleRate));
        // Start and length are rounded separately, so a layer may reach a sample past the mix; the
        // second test cuts it off.
        for (size_t i = 0; i < part.size() && offset + i < mix.size(); ++i)
            mix[offset + i] += part[i];
    }
    double peak = 0;
    for (double v : mix)
        peak = std::max(peak, std::abs(v));
    if (peak == 0)
        throw Error(sound.where + ": sound '" + sound.name + "' is silent");
    // Fades of a few milliseconds keep the ends from clicking.
    const size_t fade = std::min<size_t>(kSampleRate / 200, mix.size() / 2);
    // The loudest sample lands at most 110 * volume from the centre: volume 0.8 gives 88, a range
    // of 40 to 216.
    const double scale = 110.0 * sound.volume / peak;
    std::vector<std::uint8_t> samples(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) {
        // The edge factor is 0 on the first and last sample, so both sit exactly at 128.
        double edge = std::min({1.0, double(i) / fade, double(mix.size() - 1 - i) / fade});
        samples[i] = static_cast<std::uint8_t>(std::clamp(std::lround(128 + mix[i] * scale * edge), 8L, 247L));
    }
    return samples;
}

std::vector<std::uint8_t> encodeWav(const std::vector<std::uint8_t>& samples) {
    const auto size = static_cast<std::uint32_t>(samples.size());
    // RIFF chunks are padded to an even size, and the pad byte counts in the RIFF size but not in
    // the data size. For 101 samples these are 138 and 101, in a file of 146 bytes.
    const std::uint32_t padded = size + (size & 1);
    std::vector<std::uint8_t> out;
    put(out, "RIFF");
    put32(out, 4 + 8 + 16 + 8 + padded);
    put(out, "WAVE");
    put(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kSampleRate);
    put32(out, kSampleRate); // bytes per second
    put16(out, 1);           // block align
    put16(out, 8);
    put(out, "data");
    put32(out, size);
    out.insert(out.end(), samples.begin(), samples.end());
    if (size & 1)
        out.push_back(0);
    return out;
}

// Accepts only the exact layout encodeWav writes, a 44-byte header followed by the samples, and
// returns them without the pad byte.
std::vector<std::uint8_t> decodeWav(const std::vector<std::uint8_t>& in) {
    auto need = [](bool ok, const char* what) {
        if (!ok)
            throw Error(std::string("not an 8-bit mono 11025 Hz PCM WAVE: ") + what);
    };
    auto tag = [&](size_t at, const char* t) { return in.size() >= at + 4 && std::equal(t, t + 4, &in[at]); };
    // The size test must come first, as the reads below use fixed offsets up to 43.
    need(in.size() >= 44 && tag(0, "RIFF") && tag(8, "WAVE"), "missing RIFF/WAVE header");
    need(get32(in, 4) + 8 == in.size(), "RIFF size does not match the file");
    need(tag(12, "fmt ") && get32(in, 16) == 16, "'fmt ' chunk must come first and be 16 bytes");
    need(get16(in, 20) == 1, "format tag must be PCM (1)");
    need(get16(in, 22) == 1, "must be mono");
    need(get32(in, 24) == kSampleRate && get32(in, 28) == kSampleRate, "must be 11025 Hz, 11025 bytes/s");
    need(get16(in, 32) == 1 && get16(in, 34) == 8, "must be 8 bits, block align 1");
    need(tag(36, "data"), "'data' chunk must follow 'fmt '");
    const std::uint32_t size = get32(in, 40);
    need(44 + size + (size & 1) == in.size(), "data chunk size (with pad byte) does not match the file");
    return {in.begin() + 44, in.begin() + 44 + size};
}

} // namespace assetgen
