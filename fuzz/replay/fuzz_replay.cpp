// Feeds arbitrary bytes to the replay reader: as a file as given, as the
// same file with its checksum made to fit (so the fuzzer reaches what lies
// behind it), and as a bare body. Every walk must end; what is accepted must
// hold the frames its header claims, and write back to the same frames.
#include "platform/replay_file.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace platform::replay;

constexpr std::size_t KEPT_FRAMES = 2000;

void require(bool holds) {
    if (!holds)
        std::abort();
}

// Walks a body to its end; true when it holds no damage. The first frames
// are kept in `frames`; the count includes runs without copying them.
bool walk(std::span<const std::uint8_t> body, std::vector<Frame>& frames, std::uint64_t& count) {
    BodyReader reader(body);
    Frame frame;
    count = 0;
    while (reader.next(frame)) {
        if (frames.size() < KEPT_FRAMES)
            frames.push_back(frame);
        count += 1 + reader.pendingRun();
        reader.dropRun();
    }
    return reader.error().empty();
}

void roundTrip(const std::vector<Frame>& frames) {
    BodyWriter writer;
    for (const Frame& f : frames)
        writer.add(f);
    const std::vector<std::uint8_t> body = writer.finish();
    BodyReader reader(body);
    Frame frame;
    for (const Frame& f : frames) {
        require(reader.next(frame));
        require(frame == f);
    }
    require(!reader.next(frame) && reader.error().empty());
}

void asFile(std::span<const std::uint8_t> bytes) {
    auto decoded = decodeReplay(bytes);
    auto header = decodeHeader(bytes);
    if (!std::holds_alternative<Replay>(decoded))
        return;
    require(std::holds_alternative<Header>(header));
    const Replay& replay = std::get<Replay>(decoded);
    std::vector<Frame> frames;
    std::uint64_t count = 0;
    require(walk(replay.body, frames, count));
    require(count == std::uint64_t{replay.header.frames} + 1);
    roundTrip(frames);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    asFile(bytes);
    if (size >= 4) {
        std::vector<std::uint8_t> fitted(bytes.begin(), bytes.end());
        const std::uint32_t crc = crc32(std::span(fitted).first(size - 4));
        for (int i = 0; i < 4; ++i)
            fitted[size - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        asFile(fitted);
    }
    std::vector<Frame> frames;
    std::uint64_t count = 0;
    if (walk(bytes, frames, count))
        roundTrip(frames);
    return 0;
}
