// DirectSound on the real backend: what a buffer takes, how it locks, and
// how it plays.
#include "hresult_names.h"
#include "platform/dsound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Drives the DirectSound calls through their COM-style interface, checking each result code and
// then the state it leaves behind. The fixture creates the sound object and sets its cooperative
// level before a test body runs, because buffers are refused until that is done. A test then makes
// its buffer from a consistent PCM format, and that buffer is shared by the status helper and the
// teardown. Teardown releases the buffer before the object that created it and checks both
// reference counts. The playback test runs in real time, so it depends on the disk driver
// consuming sound as it goes.
HWND const someWindow = reinterpret_cast<HWND>(std::uintptr_t{0x5150});

// Tests that do not listen send the disk driver's output nowhere.
class QuietDiskOutput : public ::testing::Environment {
  public:
    // The last argument of 0 keeps a value already set in the environment, so a caller can still
    // choose a file to capture the output. GoogleTest runs this before the first test, hence
    // before a sound object exists.
    void SetUp() override { setenv("SDL_DISKAUDIOFILE", "/dev/null", 0); }
};
::testing::Environment* const quietDiskOutput = ::testing::AddGlobalTestEnvironment(new QuietDiskOutput);

// Block alignment and byte rate are derived from the other three: 2 channels of 16 bits at 22050
// Hz give 4 bytes a frame and 88200 bytes a second. A test that needs a contradictory format must
// change a field afterwards.
WAVEFORMATEX pcm(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// The description keeps a pointer to the format, so the format must outlive each use of the
// result. Taking a non-const reference also keeps temporaries out.
DSBUFFERDESC describe(WAVEFORMATEX& format, DWORD bytes) {
    DSBUFFERDESC d{};
    d.dwSize = DS_BUFFER_DESC_SIZE;
    d.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = &format;
    return d;
}

class DirectSoundReal : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_HR(DS_OK, DirectSoundCreate(nullptr, &sound, nullptr));
        ASSERT_HR(DS_OK, sound->SetCooperativeLevel(someWindow, DSSCL_NORMAL));
    }
    // Each object is given back to nothing: a count left over is a leak.
    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so either pointer may
        // still be null here.
        if (buffer) {
            EXPECT_EQ(buffer->Release(), 0u);
        }
        if (sound) {
            EXPECT_EQ(sound->Release(), 0u);
        }
    }
    // The buffer lands in the fixture's member for TearDown to release. A second call in one test
    // would overwrite that pointer and leave the first buffer unreleased.
    IDirectSoundBuffer* make(DWORD bytes, WAVEFORMATEX format = pcm(1, 11025, 8)) {
        DSBUFFERDESC d = describe(format, bytes);
        EXPECT_HR(DS_OK, sound->CreateSoundBuffer(&d, &buffer, nullptr));
        return buffer;
    }
    DWORD status() {
        // Starts at a value no test expects, so a call that succeeds without writing the status
        // cannot pass for a stopped buffer, which reads 0.
        DWORD s = 0xFFFF;
        EXPECT_HR(DS_OK, buffer->GetStatus(&s));
        return s;
    }

    IDirectSound* sound = nullptr;
    IDirectSoundBuffer* buffer = nullptr;
};

TEST_F(DirectSoundReal, CreationRefusesWhatItCannotPlay) {
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        DWORD size;
        DWORD descSize;
        DWORD flags;
        HRESULT expected;
    };
    const DWORD normal = DSBCAPS_STATIC;
    WAVEFORMATEX badAlign = pcm(2, 22050, 16);
    // The true value is 4. The byte rate stays at 88200, so only the alignment is at odds with the
    // rest.
    badAlign.nBlockAlign = 2;
    WAVEFORMATEX badRate = pcm(1, 11025, 8);
    badRate.nAvgBytesPerSec = 8000;
    WAVEFORMATEX floats = pcm(1, 44100, 32);
    floats.wFormatTag = 3;
    // Each refused row departs from an acceptable request in one respect. The three-byte frames
    // use 63 bytes, 21 whole frames, so that the size gives no second reason to refuse. The last
    // row shows that the same checks let a valid format through.
    const Case cases[] = {
        {"description of the wrong size", pcm(1, 11025, 8), 64, 20, normal, DSERR_INVALIDPARAM},
        {"primary buffer", pcm(1, 11025, 8), 64, 36, normal | 1, DSERR_INVALIDPARAM},
        {"under 4 bytes", pcm(1, 11025, 8), 3, 36, normal, DSERR_INVALIDPARAM},
        {"over 256 MiB", pcm(1, 11025, 8), 0x10000000, 36, normal, DSERR_INVALIDPARAM},
        {"float samples", floats, 64, 36, normal, DSERR_BADFORMAT},
        {"three channels", pcm(3, 11025, 8), 63, 36, normal, DSERR_BADFORMAT},
        {"24-bit samples", pcm(1, 11025, 24), 63, 36, normal, DSERR_BADFORMAT},
        {"rate under 100 Hz", pcm(1, 50, 8), 64, 36, normal, DSERR_BADFORMAT},
        {"block alignment off", badAlign, 64, 36, normal, DSERR_BADFORMAT},
        {"byte rate off", badRate, 64, 36, normal, DSERR_BADFORMAT},
        {"16-bit stereo", pcm(2, 44100, 16), 64, 36, normal, DS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const and the description needs a modifiable format that lives until the
        // call returns, hence the copy.
        WAVEFORMATEX format = c.format;
        DSBUFFERDESC d = describe(format, c.size);
        d.dwSize = c.descSize;
        d.dwFlags = c.flags;
        IDirectSoundBuffer* made = nullptr;
        EXPECT_HR(c.expected, sound->CreateSoundBuffer(&d, &made, nullptr));
        EXPECT_EQ(made != nullptr, c.expected == DS_OK);
        if (made) {
            EXPECT_EQ(made->Release(), 0u);
        }
    }
    IDirectSound* other = nullptr;
    ASSERT_HR(DS_OK, DirectSoundCreate(nullptr, &other, nullptr));
    WAVEFORMATEX format = pcm(1, 11025, 8);
    DSBUFFERDESC d = describe(format, 64);
    IDirectSoundBuffer* made = nullptr;
    EXPECT_HR(DSERR_INVALIDCALL, other->CreateSoundBuffer(&d, &made, nullptr)) << "no cooperative level yet";
    EXPECT_EQ(other->Release(), 0u);
    EXPECT_HR(DSERR_NODRIVER, DirectSoundCreate(&IID_IUnknown, &other, nullptr)) << "only the default device";
}

TEST_F(DirectSoundReal, LockFromTheWriteCursorWrapsAroundTheEnd) {
    make(10);
    LPVOID r1 = nullptr, r2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    ASSERT_HR(DS_OK, buffer->Lock(0, 10, &r1, &b1, &r2, &b2, DSBLOCK_FROMWRITECURSOR));
    EXPECT_EQ(b1, 10u);
    EXPECT_EQ(r2, nullptr);
    EXPECT_EQ(b2, 0u);
    // The refused call receives the same variables, and the unlocks below still need r1, so a
    // refusal must leave that pointer alone.
    EXPECT_HR(DSERR_INVALIDCALL, buffer->Lock(0, 10, &r1, &b1, &r2, &b2, 0)) << "already locked";
    // Byte 1 plus 9 bytes stays inside the buffer, so it is the mismatch with the locked pointer
    // that is refused. The buffer stays locked, as the next call shows.
    EXPECT_HR(DSERR_INVALIDPARAM, buffer->Unlock(static_cast<char*>(r1) + 1, 9, nullptr, 0));
    ASSERT_HR(DS_OK, buffer->Unlock(r1, 10, nullptr, 0));
    EXPECT_HR(DSERR_INVALIDCALL, buffer->Unlock(r1, 10, nullptr, 0)) << "not locked";

    // With the buffer stopped, the lock starts at byte 6: 10 - 6 = 4 bytes reach the end, and the
    // other 6 come from the start as the second region.
    ASSERT_HR(DS_OK, buffer->SetCurrentPosition(6));
    LPVOID w1 = nullptr, w2 = nullptr;
    ASSERT_HR(DS_OK, buffer->Lock(0, 10, &w1, &b1, &w2, &b2, DSBLOCK_FROMWRITECURSOR));
    EXPECT_EQ(w1, static_cast<char*>(r1) + 6);
    EXPECT_EQ(b1, 4u);
    EXPECT_EQ(w2, r1);
    EXPECT_EQ(b2, 6u);
    ASSERT_HR(DS_OK, buffer->Unlock(w1, b1, w2, b2));

    // The buffer is unlocked by now, so these fail on their arguments: one byte too many, none at
    // all, and a position one past the last byte, 9.
    EXPECT_HR(DSERR_INVALIDPARAM, buffer->Lock(0, 11, &w1, &b1, &w2, &b2, 0));
    EXPECT_HR(DSERR_INVALIDPARAM, buffer->Lock(0, 0, &w1, &b1, &w2, &b2, 0));
    EXPECT_HR(DSERR_INVALIDPARAM, buffer->SetCurrentPosition(10));
}

TEST_F(DirectSoundReal, PlaysOnceToTheEndOrLoopsUntilStopped) {
    make(110); // 10 ms
    EXPECT_EQ(status(), 0u);
    EXPECT_HR(DSERR_INVALIDPARAM, buffer->Play(1, 0, 0));
    ASSERT_HR(DS_OK, buffer->Play(0, 0, DSBPLAY_LOOPING));
    EXPECT_EQ(status(), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // About six times the length of the buffer, long enough for a one-shot sound to have ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(status(), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) << "a loop goes on past its end";
    ASSERT_HR(DS_OK, buffer->Stop());
    EXPECT_EQ(status(), 0u);

    // Stopping does not rewind a DirectSound buffer, so without this the one-shot would start
    // partway through.
    ASSERT_HR(DS_OK, buffer->SetCurrentPosition(0));
    ASSERT_HR(DS_OK, buffer->Play(0, 0, 0));
    // Only the looping bit is checked, since so short a sound may already have ended when the
    // status is read.
    EXPECT_EQ(status() & DSBSTATUS_LOOPING, 0u);
    // Polling ends as soon as the sound does. The deadline turns a sound that never ends into a
    // failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (status() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(status(), 0u) << "a one-shot sound stops at its end";
}

} // namespace
