// What one second of the game's audio costs: 8 sound effects at once, the
// music synthesizer on a busy song, and both together as the output mixes
// them. Each figure is CPU seconds per second of audio; the closing lines
// give them as ratios to each other and to the budget of 0.06.
#include "sound/limiter.h"
#include "sound/midi_player.h"
#include "sound/mixer.h"
#include "sound/output.h"
#include "sound/port_sound.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::sdl::EffectMixer;
using platform::sdl::MidiEvent;
using platform::sdl::MidiPlayer;
using platform::sdl::MidiSong;
using platform::sdl::SoundVoice;

constexpr int RATE = 44100;
constexpr int BLOCK = 1024;
constexpr double BUDGET = 0.06;

// Eight different effects of half a second to two seconds, all looping so
// that eight voices sound through the whole measurement.
struct Effects {
    std::vector<std::vector<std::uint8_t>> samples;
    std::vector<SoundVoice> voices;
    EffectMixer mixer{RATE};

    Effects() : samples(8), voices(8) {
        for (int v = 0; v < 8; ++v) {
            samples[v].resize(5513 + 2756 * v);
            for (std::size_t i = 0; i < samples[v].size(); ++i)
                samples[v][i] = static_cast<std::uint8_t>((i * (v + 3)) % 256);
            SoundVoice& voice = voices[v];
            voice.bytes = samples[v].data();
            voice.frames = static_cast<std::uint32_t>(samples[v].size());
            voice.rate = 11025;
            voice.playing = true;
            voice.looping = true;
            mixer.add(&voice);
        }
    }
};

// A busy minute: chords on eight instruments in eighth notes, a bass line
// and sixteenth-note drums, at 120 beats a minute.
MidiSong busySong() {
    MidiSong song;
    const std::uint64_t eighth = RATE / 4;
    const int programs[8] = {0, 48, 24, 73, 56, 19, 11, 88};
    for (int ch = 0; ch < 8; ++ch)
        song.events.push_back(
            {0, 0, 0, static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(programs[ch]), 0});
    const std::uint64_t steps = 60 * 8;
    for (std::uint64_t step = 0; step < steps; ++step) {
        const std::uint64_t at = step * eighth;
        for (int ch = 0; ch < 8; ++ch) {
            const int root = 48 + static_cast<int>((step / 8 + ch) % 12);
            for (int n : {0, 4, 7}) {
                const auto key = static_cast<std::uint8_t>(root + n + 12 * (ch % 3));
                song.events.push_back({at, 0, 0, static_cast<std::uint8_t>(0x90 | ch), key, 90});
                song.events.push_back({at + eighth - 200, 0, 0, static_cast<std::uint8_t>(0x80 | ch), key, 0});
            }
        }
        for (int half : {0, 1}) {
            const std::uint64_t hit = at + half * eighth / 2;
            const std::uint8_t drum = half ? 42 : (step % 2 ? 38 : 36);
            song.events.push_back({hit, 0, 0, 0x99, drum, 100});
            song.events.push_back({hit + 500, 0, 0, 0x89, drum, 0});
        }
    }
    std::stable_sort(song.events.begin(), song.events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.frame < b.frame; });
    song.lengthFrames = steps * eighth;
    return song;
}

struct Music {
    explicit Music(MidiSong played) : song(std::move(played)) { prepare(); }
    Music() : song(busySong()) { prepare(); }

    MidiSong song;
    MidiPlayer player{RATE};
    bool ready = false;

    void prepare() {
        _fluid_synth_t* synth = nullptr;
        _fluid_hashtable_t* settings = nullptr;
        const char* soundFont = nullptr;
        ready = MidiPlayer::makeSynth(RATE, platform::sdl::chosenSoundFont(), &synth, &settings, &soundFont);
        if (ready)
            player.adoptSynth(synth, settings);
    }
    void keepPlaying() {
        if (!player.song())
            player.start(&song);
    }
};

// One second of audio per iteration, in device-sized buffers.
template <class Render> void oneSecond(benchmark::State& state, Render render) {
    std::vector<float> out(2 * BLOCK);
    for (auto _ : state) {
        for (int done = 0; done < RATE; done += BLOCK) {
            const int frames = std::min(BLOCK, RATE - done);
            std::fill(out.begin(), out.begin() + 2 * frames, 0.0f);
            render(out.data(), frames);
            benchmark::DoNotOptimize(out.data());
        }
    }
    // CPU seconds per second of audio.
    state.counters["cpu_per_audio_s"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_EffectMixer8Voices(benchmark::State& state) {
    Effects effects;
    oneSecond(state, [&](float* out, int frames) { effects.mixer.mix(out, frames); });
}

void BM_Synthesizer(benchmark::State& state) {
    Music music;
    if (!music.ready) {
        state.SkipWithError("no SoundFont installed");
        return;
    }
    oneSecond(state, [&](float* out, int frames) {
        music.keepPlaying();
        music.player.render(out, frames);
    });
}

// The game's own battle theme, when the game's folder has been built.
void BM_SynthesizerGameTheme(benchmark::State& state) {
    std::FILE* file = std::fopen(MORVANTA_GAME_DIR "/Music/BGM0.mid", "rb");
    if (!file) {
        state.SkipWithError("the game's music is not built");
        return;
    }
    std::vector<std::uint8_t> bytes(1 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    MidiSong song;
    if (!platform::sdl::parseMidiFile(bytes.data(), bytes.size(), RATE, song, nullptr)) {
        state.SkipWithError("the game's music does not read");
        return;
    }
    Music music(std::move(song));
    if (!music.ready) {
        state.SkipWithError("no SoundFont installed");
        return;
    }
    oneSecond(state, [&](float* out, int frames) {
        music.keepPlaying();
        music.player.render(out, frames);
    });
}

// Mixed as the output mixes them: each at its level, then the limiter.
void BM_EffectsAndMusic(benchmark::State& state) {
    Effects effects;
    Music music;
    platform::sdl::Limiter limiter(RATE);
    if (!music.ready) {
        state.SkipWithError("no SoundFont installed");
        return;
    }
    oneSecond(state, [&](float* out, int frames) {
        music.keepPlaying();
        platform::sdl::renderMusic(music.player, out, frames, platform::sdl::MUSIC_GAIN);
        effects.mixer.mix(out, frames, platform::sdl::EFFECT_GAIN);
        limiter.apply(out, frames);
    });
}

BENCHMARK(BM_EffectMixer8Voices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Synthesizer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthesizerGameTheme)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectsAndMusic)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU seconds per second of audio, by benchmark.
    std::map<std::string, double> f;
    for (const auto& [name, counters] : reporter.counters)
        if (const auto found = counters.find("cpu_per_audio_s"); found != counters.end())
            f[name] = found->second;
    const auto mixer = f.find("BM_EffectMixer8Voices");
    const auto synth = f.find("BM_Synthesizer");
    const auto both = f.find("BM_EffectsAndMusic");
    if (mixer != f.end() && synth != f.end())
        std::printf("mixer : synthesizer = 1 : %.0f (%.5f and %.4f CPU-s per audio second)\n",
                    synth->second / mixer->second, mixer->second, synth->second);
    if (both != f.end())
        std::printf("effects and music: %.4f CPU-s per audio second = %.2f of the 0.06 budget\n", both->second,
                    both->second / BUDGET);
    benchmark::Shutdown();
    return 0;
}
