// Feeds arbitrary bytes to the MIDI file reader, and plays whatever it
// accepts on the song clock (without a synthesizer, so every message is
// stepped over as playing would).
#include "sound/midi_file.h"
#include "sound/midi_player.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::sdl::MidiSong song;
    if (!platform::sdl::parseMidiFile(data, size, 44100, song, nullptr))
        return 0;
    std::uint64_t last = 0;
    for (const auto& event : song.events) {
        if (event.frame < last || event.frame > song.lengthFrames)
            std::abort(); // out of order, or after the end
        if (event.status == 0xF0 && std::uint64_t{event.sysex} + event.length > song.sysexBytes.size())
            std::abort();
        last = event.frame;
    }
    platform::sdl::MidiPlayer player(44100);
    player.start(&song);
    float out[2 * 256] = {};
    player.render(out, 256);
    player.advance(song.lengthFrames);
    if (player.song())
        std::abort(); // a song has ended once its length has passed
    return 0;
}
