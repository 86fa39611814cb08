// SoundEffect over the real RIFF reader, with a double of DirectSound to see
// the buffer it asks for and what it copies into it.
#include "media_result_names.h"
#include "riff_builder.h"

#include "media/sound_effect.h"
#include "mock_com.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using platform::testing::MockDirectSound;
using platform::testing::MockSoundBuffer;
using riff::Bytes;
using ::testing::_;
using ::testing::DoAll;
using ::testing::InSequence;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// A buffer double that hands out a real block on Lock, split in two regions
// when asked to, as a ring buffer locked from its write cursor would be.
class FakeBuffer {
  public:
    // The default of ~0u is larger than any request, so lock() gives one region unless a test asks
    // for less. These are ON_CALL defaults, which a test can override with its own EXPECT_CALL.
    explicit FakeBuffer(DWORD firstRegion = ~0u) : firstRegion_(firstRegion) {
        ON_CALL(mock, Lock).WillByDefault(Invoke(this, &FakeBuffer::lock));
        ON_CALL(mock, Unlock).WillByDefault(Return(DS_OK));
        ON_CALL(mock, Release).WillByDefault(Return(0));
    }
    // Offset and flags are ignored. Each call refills the whole block with 0xEE, so a byte the
    // load forgets to write shows up in the comparison: riff::ramp(21) runs from 3 to 143 and
    // never holds that value. The pointers handed out stay good only until the next lock.
    HRESULT lock(DWORD, DWORD bytes, LPVOID* r1, DWORD* b1, LPVOID* r2, DWORD* b2, DWORD) {
        block.assign(bytes, 0xEE);
        // With firstRegion_ 5 and 12 bytes asked for, the first region has 5 bytes and the second
        // starts at block + 5 with 7. When everything fits in the first, the second is null with
        // length 0.
        const DWORD first = std::min(bytes, firstRegion_);
        *r1 = block.data();
        *b1 = first;
        *r2 = bytes > first ? block.data() + first : nullptr;
        *b2 = bytes - first;
        return DS_OK;
    }
    NiceMock<MockSoundBuffer> mock;
    std::vector<std::uint8_t> block;

  private:
    DWORD firstRegion_;
};

class SoundEffectLoad : public ::testing::Test {
  protected:
    // Wires the effect to the double, so a load creates, locks and fills `buffer` without a sound
    // device. By default every creation hands out that same buffer; tests that need another one
    // replace the action.
    SoundEffectLoad() {
        context.directSound = &sound;
        effect.context = &context;
        ON_CALL(sound, CreateSoundBuffer)
            .WillByDefault(Invoke([this](const DSBUFFERDESC* desc, IDirectSoundBuffer** out, IUnknown*) {
                // Both structures are copied during the call, because the format is reached
                // through a pointer that need not outlive it. Tests read seenFormat, not
                // seenDesc.lpwfxFormat.
                seenDesc = *desc;
                seenFormat = *desc->lpwfxFormat;
                *out = &buffer.mock;
                return DS_OK;
            }));
    }
    // The file name is the same each time, so a later load overwrites the earlier file, and a test
    // can read the last one again from dir.
    MediaResult load(const Bytes& file) { return effect.load(dir.write("effect.wav", file).c_str()); }

    riff::TempDir dir;
    NiceMock<MockDirectSound> sound;
    FakeBuffer buffer;
    MediaContext context;
    SoundEffect effect;
    DSBUFFERDESC seenDesc{};
    WAVEFORMATEX seenFormat{};
};

struct WaveCase {
    const char* name;
    Bytes file;
    MediaResult expected;
    WaveRefusal refusal; // the rule that refused it
    Bytes samples;       // what the buffer must hold after a successful load
};

class SoundEffectFiles : public SoundEffectLoad, public ::testing::WithParamInterface<WaveCase> {};

// Each case goes through the reader twice: once by way of SoundEffect, for the result and the
// buffer, and once directly, for the refusal that MediaResult alone does not tell.
TEST_P(SoundEffectFiles, LoadGivesTheResultOfTheRiffRules) {
    const WaveCase& c = GetParam();
    // Set before the load, since it has to catch a buffer created for a file that is refused
    // afterwards.
    if (c.expected != MEDIA_OK)
        EXPECT_CALL(sound, CreateSoundBuffer).Times(0);
    EXPECT_MEDIA(c.expected, load(c.file));
    if (c.expected == MEDIA_OK) {
        EXPECT_EQ(buffer.block, c.samples);
        EXPECT_EQ(effect.buffer, &buffer.mock);
    } else {
        EXPECT_EQ(effect.buffer, nullptr);
    }
    // The same walk, telling where it stopped.
    WaveFile wave;
    EXPECT_MEDIA(c.expected, readWaveFile((dir.path() / "effect.wav").c_str(), wave));
    EXPECT_EQ(static_cast<int>(wave.refusal), static_cast<int>(c.refusal));
}

// The odd length matters: the chunk gets a pad byte after its 21 bytes, and the buffer must hold
// 21, not 22.
const Bytes samples = riff::ramp(21);
const Bytes pcm8 = riff::chunk("fmt ", riff::format(1, 1, 11025, 8));
const Bytes pcm8ex = riff::chunk("fmt ", riff::format(1, 1, 11025, 8, true));

// A form whose size runs to the end of the file, whatever the file holds.
Bytes reachingTheEnd(Bytes f) {
    // The size field does not count the 8 bytes of the id and of itself. In
    // FormatCutShortByTheEnd, 12 bytes of form plus 8 of chunk header plus 6 of data make 26, so
    // 18 is written. Without this the form would end right after its type, with the format chunk
    // outside it.
    const auto size = static_cast<std::uint32_t>(f.size() - 8);
    for (int i = 0; i < 4; ++i)
        f[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return f;
}

using enum WaveRefusal;

// Must stay below samples, pcm8 and pcm8ex: within a file, globals are initialised in order, and
// these cases copy them. The odd-sized JUNK chunk takes 8 + 7 + 1 = 16 bytes, so a walk that skips
// the pad byte misses the format chunk.
const WaveCase waveCases[] = {
    {"SixteenByteFormatChunk", riff::form("WAVE", {pcm8, riff::chunk("data", samples)}), MEDIA_OK, None, samples},
    {"EighteenByteFormatChunk", riff::form("WAVE", {pcm8ex, riff::chunk("data", samples)}), MEDIA_OK, None, samples},
    {"ChunksBeforeAndBetween",
     riff::form("WAVE", {riff::chunk("JUNK", riff::ramp(7)), pcm8, riff::chunk("LIST", riff::ramp(12)),
                         riff::chunk("fact", riff::ramp(4)), riff::chunk("data", samples),
                         riff::chunk("cue ", riff::ramp(3))}),
     MEDIA_OK, None, samples},
    {"CompressedFormatTag",
     riff::form("WAVE", {riff::chunk("fmt ", riff::format(0x11, 1, 8000, 4)), riff::chunk("data", samples)}),
     MEDIA_ERR_FAILED,
     NotPcm,
     {}},
    {"ExtensibleFormatTag",
     riff::form("WAVE", {riff::chunk("fmt ", riff::format(0xFFFE, 1, 8000, 8, true)), riff::chunk("data", samples)}),
     MEDIA_ERR_FAILED,
     NotPcm,
     {}},
    // A whole 18-byte format chunk, so only the order refuses it.
    {"DataChunkBeforeFormatChunk",
     riff::form("WAVE", {riff::chunk("data", samples), pcm8ex}),
     MEDIA_ERR_FAILED,
     NoDataChunk,
     {}},
    {"NoDataChunk",
     riff::form("WAVE", {pcm8, riff::chunk("LIST", riff::ramp(4))}),
     MEDIA_ERR_FAILED,
     NoDataChunk,
     {}},
    {"NoFormatChunk", riff::form("WAVE", {riff::chunk("data", samples)}), MEDIA_ERR_FAILED, NoFormatChunk, {}},
    {"OtherForm", riff::form("AVI ", {pcm8, riff::chunk("data", samples)}), MEDIA_ERR_FAILED, NoWaveForm, {}},
    {"NotRiffAtAll", Bytes{'C', 'D', 'F', 1, 0, 0, 0, 0, 0, 0, 0, 10}, MEDIA_ERR_FAILED, NoWaveForm, {}},
    // Inside the form, which ends with the file 6 bytes into the format.
    {"FormatCutShortByTheEnd",
     reachingTheEnd(
         riff::concat({riff::form("WAVE", {}), riff::chunkClaiming("fmt ", 16, {1, 0, 1, 0, 0x11, 0x2B})})),
     MEDIA_ERR_FAILED,
     FormatCutShort,
     {}},
    {"DataRunsPastTheEnd",
     riff::form("WAVE", {pcm8, riff::chunkClaiming("data", 64, samples)}),
     MEDIA_ERR_FAILED,
     DataCutShort,
     {}},
    {"DataClaimsNearly4GiB",
     riff::form("WAVE", {pcm8, riff::chunkClaiming("data", 0xFFFFFFF0u, samples)}),
     MEDIA_ERR_FAILED,
     DataTooLarge,
     {}},
};

// The names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Riff, SoundEffectFiles, ::testing::ValuesIn(waveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be found has its own code, apart from the MEDIA_ERR_FAILED given to a file
// that is found but refused.
TEST_F(SoundEffectLoad, MissingFileGivesThreeAndCreatesNothing) {
    EXPECT_CALL(sound, CreateSoundBuffer).Times(0);
    EXPECT_MEDIA(MEDIA_ERR_FILE, effect.load((dir.path() / "absent.wav").c_str()));
    EXPECT_EQ(effect.buffer, nullptr);
}

// The file says 44100 Hz, 16 bits, stereo, yet the buffer is asked for as 11025 Hz, 8 bits, mono.
// Only the byte count follows the file: 400 bytes, which are 100 stereo frames there and 400
// samples here.
TEST_F(SoundEffectLoad, SixteenBitStereoLoadsInTheFixedFormat) {
    const Bytes data = riff::ramp(400);
    ASSERT_MEDIA(MEDIA_OK, load(riff::form("WAVE", {riff::chunk("fmt ", riff::format(1, 2, 44100, 16)),
                                                    riff::chunk("data", data)})));
    EXPECT_EQ(seenDesc.dwSize, 36u);
    EXPECT_EQ(seenDesc.dwFlags, 0xE2u);
    EXPECT_EQ(seenDesc.dwBufferBytes, 400u);
    EXPECT_EQ(seenDesc.dwReserved, 0u);
    EXPECT_EQ(seenFormat.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(seenFormat.nChannels, 1);
    EXPECT_EQ(seenFormat.nSamplesPerSec, 11025u);
    EXPECT_EQ(seenFormat.wBitsPerSample, 8);
    EXPECT_EQ(seenFormat.nBlockAlign, 1);
    EXPECT_EQ(seenFormat.nAvgBytesPerSec, 11025u);
    EXPECT_EQ(seenFormat.cbSize, 0);
    EXPECT_EQ(buffer.block, data) << "the bytes are copied unchanged";
}

TEST_F(SoundEffectLoad, BothLockedRegionsAreFilledInOrder) {
    FakeBuffer split(5);
    // The newer ON_CALL wins over the fixture's, so `split` is handed out and seenDesc stays
    // unset.
    ON_CALL(sound, CreateSoundBuffer).WillByDefault(DoAll(SetArgPointee<1>(&split.mock), Return(DS_OK)));
    const Bytes data = riff::ramp(12);
    LPVOID r1 = nullptr, r2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    // Keeps what Unlock is given, to check that both regions come back with the pointers and
    // lengths Lock returned.
    EXPECT_CALL(split.mock, Unlock)
        .WillOnce(DoAll(Invoke([&](LPVOID a, DWORD x, LPVOID b, DWORD y) { r1 = a, b1 = x, r2 = b, b2 = y; }),
                        Return(DS_OK)));
    ASSERT_MEDIA(MEDIA_OK, load(riff::form("WAVE", {pcm8, riff::chunk("data", data)})));
    // Fails if the second region is filled from the start of the data again instead of from byte
    // 5.
    EXPECT_EQ(split.block, data);
    EXPECT_EQ(r1, split.block.data());
    EXPECT_EQ(b1, 5u);
    EXPECT_EQ(r2, split.block.data() + 5);
    EXPECT_EQ(b2, 7u);
}

TEST_F(SoundEffectLoad, LoadingAgainGivesTheOldBufferBackFirst) {
    // Runs before the expectations are set; otherwise this first load would use up the single
    // creation expected below.
    ASSERT_EQ(load(riff::form("WAVE", {pcm8, riff::chunk("data", samples)})), MEDIA_OK);
    FakeBuffer second;
    {
        // The old buffer must be released before the new one is created, not merely at some point
        // during the load.
        InSequence order;
        EXPECT_CALL(buffer.mock, Release).WillOnce(Return(0));
        EXPECT_CALL(sound, CreateSoundBuffer).WillOnce(DoAll(SetArgPointee<1>(&second.mock), Return(DS_OK)));
    }
    ASSERT_EQ(load(riff::form("WAVE", {pcm8, riff::chunk("data", riff::ramp(5))})), MEDIA_OK);
    EXPECT_EQ(effect.buffer, &second.mock);
    EXPECT_EQ(second.block, riff::ramp(5));
}

TEST_F(SoundEffectLoad, FailedCreationGivesFourAndLeavesTheSlotEmpty) {
    EXPECT_CALL(sound, CreateSoundBuffer).WillOnce(Return(DSERR_BADFORMAT));
    EXPECT_MEDIA(MEDIA_ERR_FAILED, load(riff::form("WAVE", {pcm8, riff::chunk("data", samples)})));
    EXPECT_EQ(effect.buffer, nullptr);
}

// Lock and Unlock count as failed unless they give exactly 0.
class SoundEffectLockFailure : public SoundEffectLoad, public ::testing::WithParamInterface<bool> {};

// True makes Lock fail, false makes Unlock return S_FALSE, which SUCCEEDED() would accept. Either
// way the buffer already exists, so it has to stay in the slot for release() to give back.
TEST_P(SoundEffectLockFailure, GivesFourAndKeepsTheBufferForRelease) {
    if (GetParam())
        EXPECT_CALL(buffer.mock, Lock).WillOnce(Return(DSERR_BUFFERLOST));
    else
        EXPECT_CALL(buffer.mock, Unlock).WillOnce(Return(S_FALSE));
    EXPECT_MEDIA(MEDIA_ERR_FAILED, load(riff::form("WAVE", {pcm8, riff::chunk("data", samples)})));
    EXPECT_EQ(effect.buffer, &buffer.mock);
    // Expected only from here on, so the one Release counted is the one made by effect.release().
    EXPECT_CALL(buffer.mock, Release).Times(1);
    effect.release();
}

INSTANTIATE_TEST_SUITE_P(LockOrUnlock, SoundEffectLockFailure, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Lock" : "Unlock"); });

// Play continues from the current position, so without the rewind a repeated effect would not
// start at its beginning. Any nonzero argument loops, as 7 does here.
TEST(SoundEffectPlay, RewindsThenPlaysOnceOrLooping) {
    NiceMock<MockSoundBuffer> buffer;
    SoundEffect effect;
    effect.buffer = &buffer;
    {
        InSequence order;
        EXPECT_CALL(buffer, SetCurrentPosition(0)).WillOnce(Return(DS_OK));
        EXPECT_CALL(buffer, Play(0, 0, 0)).WillOnce(Return(DS_OK));
        EXPECT_CALL(buffer, SetCurrentPosition(0)).WillOnce(Return(DS_OK));
        EXPECT_CALL(buffer, Play(0, 0, DSBPLAY_LOOPING)).WillOnce(Return(DS_OK));
    }
    EXPECT_MEDIA(MEDIA_OK, effect.play(0));
    EXPECT_MEDIA(MEDIA_OK, effect.play(7));
}

TEST(SoundEffectPlay, FailuresGiveFourAndAFailedRewindDoesNotPlay) {
    NiceMock<MockSoundBuffer> buffer;
    SoundEffect effect;
    effect.buffer = &buffer;
    // The first play() stops at the failed rewind; the second rewinds and then fails in Play.
    // Since Play is expected once in total, a call after the failed rewind would be one too many.
    EXPECT_CALL(buffer, SetCurrentPosition(0)).WillOnce(Return(DSERR_INVALIDPARAM)).WillOnce(Return(DS_OK));
    EXPECT_CALL(buffer, Play).WillOnce(Return(DSERR_BUFFERLOST));
    EXPECT_MEDIA(MEDIA_ERR_FAILED, effect.play(0));
    EXPECT_MEDIA(MEDIA_ERR_FAILED, effect.play(0));
}

// The first release() clears the pointer, which makes the second one, like a release before any
// load, do nothing.
TEST(SoundEffectRelease, ReleasesOnceAndNothingWhenEmpty) {
    SoundEffect never;
    never.release();
    EXPECT_EQ(never.buffer, nullptr);

    NiceMock<MockSoundBuffer> buffer;
    SoundEffect effect;
    effect.buffer = &buffer;
    EXPECT_CALL(buffer, Release).Times(1).WillOnce(Return(0));
    effect.release();
    effect.release();
    EXPECT_EQ(effect.buffer, nullptr);
}

} // namespace
