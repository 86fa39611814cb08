/*
 * Walks a MIDI file held in memory from its header to the last track the header promises, and
 * gathers what it finds wrong. readMidi tests the signature and header fields first, and most
 * faults there end the reading at once. It then steps from chunk to chunk and hands the body of
 * each track to checkTrack, which moves through the events with readVarLength advancing a shared
 * cursor. Chunk lengths alone decide where the next chunk starts, so a track with broken events
 * does not stop the later ones from being checked.
 */
#include "midi_file.h"

#include <cstdio>
#include <optional>

namespace check {
namespace {

// A variable-length quantity of at most four bytes, read inside [at, end).
std::optional<std::uint32_t> readVarLength(Bytes bytes, std::uint64_t& at, std::uint64_t end) {
    // Each byte gives seven bits, highest first, and a set top bit means another follows: 0x81
    // 0x48 gives (1 << 7) | 0x48 = 200. Four bytes make 28 bits, so the value cannot overflow. The
    // cursor stays where reading stopped, even on failure.
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end)
            return std::nullopt;
        const std::uint8_t b = bytes[at++];
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0)
            return value;
    }
    // The fourth byte still announced another one.
    return std::nullopt;
}

// Walks the events of one track; empty when they make sense. Running status
// is kept across meta and system-exclusive events, as lenient players do.
std::string checkTrack(Bytes bytes, std::uint64_t at, std::uint64_t end, int number) {
    const std::string track = "track " + std::to_string(number);
    std::uint8_t running = 0;
    bool ended = false;
    while (at < end && !ended) {
        // The time before the event is read only to step over it; its value does not matter here.
        if (!readVarLength(bytes, at, end))
            return track + " ends in the middle of an event";
        if (at >= end)
            return track + " ends in the middle of an event";
        // A byte below 0x80 is not consumed: it is the first data byte of a message that reuses
        // the last channel status. After 90 3C 40, the bytes 00 3E 40 are a zero delay and another
        // 0x90 message, and 3E must remain for the data loop below.
        std::uint8_t status = bytes[at];
        if (status >= 0x80)
            ++at;
        else if (running != 0)
            status = running;
        else
            return track + " has a data byte with no status before it";

        if (status == 0xFF) {
            if (at >= end)
                return track + " ends in the middle of an event";
            const std::uint8_t type = bytes[at++];
            const auto length = readVarLength(bytes, at, end);
            // The length is compared with what is left, as the cursor cannot be past the end here
            // and the subtraction cannot wrap.
            if (!length || *length > end - at)
                return track + " ends in the middle of an event";
            at += *length;
            ended = type == 0x2F;
        } else if (status == 0xF0 || status == 0xF7) {
            const auto length = readVarLength(bytes, at, end);
            if (!length || *length > end - at)
                return track + " ends in the middle of an event";
            at += *length;
        } else if (status >= 0xF1) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", status);
            return track + " holds a system message (" + hex + ") that does not belong in a file";
        } else {
            running = status;
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other
            // channel messages two. The mask drops the channel, so 0xC5 counts as 0xC0.
            const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            for (int i = 0; i < dataBytes; ++i) {
                if (at >= end)
                    return track + " ends in the middle of an event";
                if (bytes[at++] >= 0x80)
                    return track + " has a message cut short by another";
            }
        }
    }
    // An empty track also arrives here, since the loop does not run for it.
    if (!ended)
        return track + " has no end-of-track mark";
    return "";
}

} // namespace

MidiReport readMidi(Bytes bytes) {
    MidiReport report;
    // Returns a copy of the report as it stands, so header fields already read go out with the
    // problem.
    auto fail = [&](std::string problem) {
        report.problems.push_back(std::move(problem));
        return report;
    };
    if (bytes.empty())
        return fail("the file is empty");
    if (hasTag(bytes, 0, "RIFF") && hasTag(bytes, 8, "RMID"))
        return fail("a RIFF MIDI (RMID) file, not a standard MIDI file");
    if (hasTag(bytes, 0, "SMF2CLIP"))
        return fail("a MIDI 2.0 clip file, not a standard MIDI file");
    if (!hasTag(bytes, 0, "MThd"))
        return fail("not a standard MIDI file (no \"MThd\" header)");
    const auto headerLength = readU32BigEndian(bytes, 4);
    // These 14 bytes must be present before the three fields below are dereferenced.
    if (!headerLength || !fits(bytes, 8, 6))
        return fail("the file ends inside its header");
    if (*headerLength < 6)
        return fail("its header is too short");
    report.haveHeader = true;
    report.format = *readU16BigEndian(bytes, 8);
    report.tracks = *readU16BigEndian(bytes, 10);
    report.division = *readU16BigEndian(bytes, 12);
    if (report.format > 2)
        return fail("it has an unknown format (" + std::to_string(report.format) + ")");
    if (report.tracks == 0)
        return fail("it has no tracks");
    if (report.division == 0)
        return fail("its time division is 0");
    // This one is noted without stopping, so the tracks are still checked.
    if (report.format == 0 && report.tracks > 1)
        report.problems.push_back("a format 0 file with " + std::to_string(report.tracks) + " tracks");

    std::uint64_t at = 8 + static_cast<std::uint64_t>(*headerLength);
    int found = 0;
    // Only track chunks count towards the promised number. Each pass moves on by at least the
    // eight bytes of a chunk header, so the loop ends even when tracks are missing.
    while (found < report.tracks) {
        const auto length = readU32BigEndian(bytes, at + 4);
        if (!length) {
            report.problems.insert(report.problems.begin(),
                                   "it has " + std::to_string(found) + (found == 1 ? " track" : " tracks") +
                                       ", its header promises " + std::to_string(report.tracks));
            return report;
        }
        const std::uint64_t data = at + 8;
        // The length was readable, so the data start is within the file and the subtraction cannot
        // wrap. The problem goes to the front, ahead of event faults from earlier tracks.
        if (*length > bytes.size() - data) {
            report.problems.insert(report.problems.begin(), "track " + std::to_string(found + 1) + " is cut short (" +
                                                                std::to_string(bytes.size() - data) + " of " +
                                                                std::to_string(*length) + " bytes)");
            return report;
        }
        // Chunks of other kinds may sit between the tracks; players skip them.
        if (hasTag(bytes, at, "MTrk")) {
            ++found;
            const std::string problem = checkTrack(bytes, data, data + *length, found);
            if (!problem.empty())
                report.problems.push_back(problem);
        }
        // Unlike RIFF chunks, these have no padding byte after an odd length.
        at = data + *length;
    }
    return report;
}

} // namespace check
