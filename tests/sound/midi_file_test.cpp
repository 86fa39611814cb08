// The standard MIDI file reader: timing of what it accepts, and refusal of
// what is malformed.
#include "midi_builder.h"
#include "sound/midi_file.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

using platform::sdl::MidiSong;
using platform::sdl::parseMidiFile;
using smf::at;
using smf::Bytes;
using smf::cat;
using smf::endOfTrack;
using smf::header;
using smf::tempo;
using smf::track;

// The expected frame numbers below are worked out for this rate: one second is 44100 frames, a
// quarter of a second 11025. Changing it means working them all out again.
constexpr int RATE = 44100;

// The check inside is EXPECT because the fatal ASSERT macros cannot be used in a function that
// returns a value. A refused file therefore fails the test with the parser's reason, but the
// caller still goes on with the song it gets back.
MidiSong parsed(const Bytes& file) {
    MidiSong song;
    std::string why;
    EXPECT_TRUE(parseMidiFile(file.data(), file.size(), RATE, song, &why)) << why;
    return song;
}

// Comparing the whole list of times checks the number of events and their order along with the
// timing.
std::vector<std::uint64_t> framesOf(const MidiSong& song) {
    std::vector<std::uint64_t> frames;
    for (const auto& e : song.events)
        frames.push_back(e.frame);
    return frames;
}

// At 96 ticks per quarter and the default 120 beats a minute, 96 ticks are
// half a second: 22050 frames.
TEST(MidiFile, TimesFollowTheDivisionAndTheDefaultTempo) {
    // The second event has no status byte, so it reuses 0x90 from the first. The third shares its
    // tick through a delta of 0 and must stay behind it.
    const MidiSong song =
        parsed(cat({header(0, 1, 96),
                    track(cat({at(0, {0x90, 60, 100}), at(96, {60, 0}), at(0, {0x80, 61, 0}), endOfTrack(96)}))}));
    // Fatal, because events[1] is read below.
    ASSERT_EQ(song.events.size(), 3u);
    EXPECT_EQ(framesOf(song), (std::vector<std::uint64_t>{0, 22050, 22050}));
    EXPECT_EQ(song.events[1].status, 0x90) << "running status";
    EXPECT_EQ(song.events[1].data1, 60);
    // The length runs to End of Track, not to the last event: 96 + 96 ticks are one second.
    EXPECT_EQ(song.lengthFrames, 44100u);
}

// At 250000 microseconds a quarter, the 48 ticks after the change take 0.125 s. Tick 144 is thus
// at 0.625 s, or 27562.5 frames, which rounds up to 27563. The notes are in the track without the
// tempo event, so the tempo has to reach across tracks.
TEST(MidiFile, TempoChangesInAnyTrackTimeEveryTrack) {
    // Track 1 holds the tempo map: twice as fast after the first quarter.
    const MidiSong song =
        parsed(cat({header(1, 2, 96), track(cat({tempo(96, 250000), endOfTrack(96)})),
                    track(cat({at(48, {0x90, 60, 100}), at(96, {0x80, 60, 0}), at(48, {0xC0, 5}), endOfTrack(0)}))}));
    // Ticks 48, 144 and 192: a quarter at 0.5 s, then quarters of 0.25 s.
    EXPECT_EQ(framesOf(song), (std::vector<std::uint64_t>{11025, 27563, 33075}));
    EXPECT_EQ(song.events[2].status, 0xC0);
    EXPECT_EQ(song.events[2].data1, 5);
    // The tempo track ends at tick 96 and the other at 192; the later end gives the song its
    // length.
    EXPECT_EQ(song.lengthFrames, 33075u);
}

TEST(MidiFile, SmpteDivisionIgnoresTempo) {
    // 25 frames a second, 40 ticks a frame: 1000 ticks a second.
    const MidiSong song =
        parsed(cat({header(0, 1, 0xE728), track(cat({tempo(0, 100000), at(250, {0x90, 60, 1}), endOfTrack(250)}))}));
    // The division's high byte 0xE7 is -25 as a signed byte and its low byte 0x28 is 40. Tick 250
    // is therefore 0.25 s, whatever the tempo event before it says.
    EXPECT_EQ(framesOf(song), (std::vector<std::uint64_t>{11025}));
    EXPECT_EQ(song.lengthFrames, 22050u);
}

TEST(MidiFile, FormatTwoPlaysItsTracksOneAfterAnother) {
    const MidiSong song = parsed(cat({header(2, 2, 96), track(cat({at(0, {0x90, 60, 1}), endOfTrack(192)})),
                                      track(cat({at(0, {0x90, 62, 1}), endOfTrack(96)}))}));
    // The first track's End of Track at tick 192 is one second in, so tick 0 of the second track
    // falls on frame 44100. Its own 96 ticks add 22050 more for the length.
    EXPECT_EQ(framesOf(song), (std::vector<std::uint64_t>{0, 44100}));
    EXPECT_EQ(song.lengthFrames, 66150u);
}

TEST(MidiFile, ToleratesWhatPlayersCopeWith) {
    struct Case {
        const char* name;
        Bytes file;
        std::size_t events;
        std::uint64_t length;
    };
    // Some rows prove more than their counts show. The extra track in the last row holds a lone
    // 0x90, which would be refused if it were read, so passing means that reading stops at the
    // declared count. In the row with events after End of Track, the length stays at tick 96
    // although a note follows at tick 192.
    const Case cases[] = {
        {"only End of Track", cat({header(0, 1, 96), track(endOfTrack(0))}), 0, 0},
        {"unknown chunk between tracks and a stray byte at the end",
         cat({header(1, 2, 96), track(endOfTrack(96)), smf::chunk("Junk", {1, 2, 3}),
              track(cat({at(0, {0x90, 1, 1}), endOfTrack(0)})), Bytes{0}}),
         1, 22050},
        {"track without End of Track ends with its chunk", cat({header(0, 1, 96), track(at(96, {0x90, 60, 1}))}), 1,
         22050},
        {"events after End of Track are not part of the track",
         cat({header(0, 1, 96), track(cat({endOfTrack(96), at(96, {0x90, 60, 1})}))}), 0, 22050},
        {"running status carried across a meta event",
         cat({header(0, 1, 96),
              track(cat({at(0, {0x90, 60, 1}), at(0, {0xFF, 0x01, 0x01, 'x'}), at(0, {62, 1}), endOfTrack(0)}))}),
         2, 0},
        {"longer header", cat({Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0, 96, 7, 7}, track(endOfTrack(0))}),
         0, 0},
        {"more tracks than declared", cat({header(0, 1, 96), track(endOfTrack(0)), track(at(0, {0x90}))}), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MidiSong song = parsed(c.file);
        EXPECT_EQ(song.events.size(), c.events);
        EXPECT_EQ(song.lengthFrames, c.length);
    }
}

// Program change and channel pressure carry one data byte, the others two;
// a wrong count shifts every later event, running status included.
TEST(MidiFile, EachChannelMessageTakesItsOwnNumberOfDataBytes) {
    // The lone 65 is a second channel pressure under running status. If 0xD1 took two data bytes,
    // it would be swallowed or misread.
    const MidiSong song =
        parsed(cat({header(0, 1, 96),
                    track(cat({at(0, {0xA1, 60, 10}), at(0, {0xB1, 7, 100}), at(0, {0xC1, 5}), at(0, {0xD1, 64}),
                               at(0, {65}), at(0, {0xE1, 0, 64}), at(48, {0x91, 60, 100}), endOfTrack(0)}))}));
    struct Event {
        int status, data1, data2;
        std::uint64_t frame;
    };
    // Messages with one data byte are expected to leave data2 at 0. The last event's 48 ticks are
    // 0.25 s, which is frame 11025.
    const Event expected[] = {{0xA1, 60, 10, 0}, {0xB1, 7, 100, 0}, {0xC1, 5, 0, 0},       {0xD1, 64, 0, 0},
                              {0xD1, 65, 0, 0},  {0xE1, 0, 64, 0},  {0x91, 60, 100, 11025}};
    ASSERT_EQ(song.events.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(song.events[i].status, expected[i].status);
        EXPECT_EQ(song.events[i].data1, expected[i].data1);
        EXPECT_EQ(song.events[i].data2, expected[i].data2);
        EXPECT_EQ(song.events[i].frame, expected[i].frame);
    }
}

TEST(MidiFile, SystemExclusiveKeepsItsBytesWithoutTheFraming) {
    // The 0x05 after 0xF0 is a length that counts the closing 0xF7. Neither of these is kept,
    // which leaves four bytes. The second message, which starts with 0xF7, must add no event.
    const MidiSong song = parsed(cat({header(0, 1, 96), track(cat({at(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}),
                                                                   at(0, {0xF7, 0x01, 0xF8}), endOfTrack(0)}))}));
    ASSERT_EQ(song.events.size(), 1u);
    const auto& e = song.events[0];
    EXPECT_EQ(e.status, 0xF0);
    // Fatal, because the length bounds the range copied below; the event holds only an offset into
    // the song's shared sysexBytes.
    ASSERT_EQ(e.length, 4u);
    EXPECT_EQ(Bytes(song.sysexBytes.begin() + e.sysex, song.sysexBytes.begin() + e.sysex + e.length),
              (Bytes{0x7E, 0x7F, 0x09, 0x01}));
}

TEST(MidiFile, RefusesMalformedFiles) {
    // A well-formed track, so that in the rows using it the fault lies in the header, the track
    // count or the cut end.
    const Bytes good = track(endOfTrack(0));
    struct Case {
        const char* name;
        Bytes file;
    };
    // Each row breaks one rule. The five-byte delta has four bytes with the continuation bit set,
    // one more than the format allows, and a valid note behind it. The system exclusive length
    // 0x8F 0x7F is 15 * 128 + 127 = 2047, with a single byte left in the track.
    const Case cases[] = {
        {"empty", {}},
        {"not MThd", cat({Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, good})},
        {"header cut short", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}},
        {"header length under 6", cat({Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1}, good})},
        {"format 3", cat({header(3, 1, 96), good})},
        {"no tracks", cat({header(0, 0, 96), good})},
        {"division 0", cat({header(0, 1, 0), good})},
        {"SMPTE rate 23", cat({header(0, 1, 0xE900 | 40), good})},
        {"fewer tracks than declared", cat({header(1, 3, 96), good, good})},
        {"track runs one byte past the end",
         [&] {
             // Dropping the last byte leaves the track's size field as it was, so the chunk claims
             // one byte more than the file has.
             Bytes f = cat({header(0, 1, 96), good});
             f.pop_back();
             return f;
         }()},
        {"track claims 4 GiB", cat({header(0, 1, 96), Bytes{'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF, 0}})},
        {"five-byte delta time", cat({header(0, 1, 96), track(Bytes{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1})})},
        {"delta time without an event", cat({header(0, 1, 96), track(Bytes{0x00})})},
        {"data byte without a status", cat({header(0, 1, 96), track(at(0, {0x40, 0x40}))})},
        {"status byte where data belongs", cat({header(0, 1, 96), track(at(0, {0x90, 0x80, 0x40}))})},
        {"note cut by the end of its track", cat({header(0, 1, 96), track(at(0, {0x90, 60}))})},
        {"system common message in a track", cat({header(0, 1, 96), track(cat({at(0, {0xF2, 1, 1}), endOfTrack(0)}))})},
        {"real-time message in a track", cat({header(0, 1, 96), track(cat({at(0, {0xFE}), endOfTrack(0)}))})},
        {"meta event longer than its track", cat({header(0, 1, 96), track(at(0, {0xFF, 0x01, 0x7F, 'x'}))})},
        {"system exclusive longer than its track", cat({header(0, 1, 96), track(at(0, {0xF0, 0x8F, 0x7F, 1}))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiSong song;
        song.lengthFrames = 99;
        std::string why;
        EXPECT_FALSE(parseMidiFile(c.file.data(), c.file.size(), RATE, song, &why));
        // A refusal has to give a reason as well as return false, and must leave no events behind
        // in the song.
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(song.events.empty());
    }
}

} // namespace
