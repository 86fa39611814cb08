#include "media/sound_effect.h"

#include "heard.h"
#include "platform/frame_pass.h"
#include "platform/mmsystem.h"
#include "release_slot.h"

#include <cstdint>
#include <cstdio>

namespace {

// Every effect is played as 8-bit mono at this rate, whatever its file says.
constexpr DWORD SOUND_RATE = 11025;
constexpr int SOUND_BITS = 8;
constexpr int SOUND_CHANNELS = 1;
// The largest static buffer the platform makes; a bigger data chunk could
// never be played, so it is refused before anything is made for it.
constexpr DWORD SOUND_MAX_BYTES = 0x0FFFFFFF;
constexpr LONG SOUND_FORMAT_BYTES = 18;

// Closes the file on every way out of the load.
struct MmioCloser {
    HMMIO file;
    ~MmioCloser() { mmioClose(file, 0); }
};

// Reads `bytes` of the file into `region`; false when the file gives fewer.
bool readInto(HMMIO file, LPVOID region, DWORD bytes) {
    return bytes == 0 || (region && mmioRead(file, static_cast<char*>(region), static_cast<LONG>(bytes)) ==
                                        static_cast<LONG>(bytes));
}

} // namespace

namespace {

// Walks the open file up to its data chunk and checks that the file holds
// all of it, so nothing of a declared size is made for a file that lies;
// leaves the file at the first sample.
MediaResult readWaveHeader(HMMIO file, WaveFile& wave, MMCKINFO& data) {
    const auto refuse = [&wave](WaveRefusal refusal) {
        wave.refusal = refusal;
        return MEDIA_ERR_FAILED;
    };
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        return refuse(WaveRefusal::NoWaveForm);
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return refuse(WaveRefusal::NoFormatChunk);
    if (mmioRead(file, reinterpret_cast<char*>(&wave.format), SOUND_FORMAT_BYTES) != SOUND_FORMAT_BYTES)
        return refuse(WaveRefusal::FormatCutShort);
    if (wave.format.wFormatTag != WAVE_FORMAT_PCM)
        return refuse(WaveRefusal::NotPcm);
    if (mmioAscend(file, &chunk, 0) != MMSYSERR_NOERROR)
        return refuse(WaveRefusal::FormatUnended);
    data = MMCKINFO{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(file, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return refuse(WaveRefusal::NoDataChunk);
    wave.dataBytes = data.cksize;
    if (wave.dataBytes > SOUND_MAX_BYTES)
        return refuse(WaveRefusal::DataTooLarge);
    // A data chunk cut short by the end of the file is a damaged file:
    // refused rather than played with a tail of noise or silence.
    const LONG fileEnd = mmioSeek(file, 0, SEEK_END);
    if (fileEnd < 0 || static_cast<std::uint64_t>(fileEnd) < std::uint64_t{data.dwDataOffset} + wave.dataBytes) {
        wave.dataHeld =
            fileEnd > static_cast<LONG>(data.dwDataOffset) ? fileEnd - static_cast<LONG>(data.dwDataOffset) : 0;
        return refuse(WaveRefusal::DataCutShort);
    }
    if (mmioSeek(file, static_cast<LONG>(data.dwDataOffset), SEEK_SET) != static_cast<LONG>(data.dwDataOffset))
        return refuse(WaveRefusal::DataCutShort);
    wave.dataHeld = static_cast<LONG>(wave.dataBytes);
    return MEDIA_OK;
}

} // namespace

MediaResult readWaveFile(const char* path, WaveFile& wave) {
    HMMIO file = mmioOpenA(const_cast<LPSTR>(path), nullptr, MMIO_ALLOCBUF | MMIO_READ);
    if (!file) {
        wave.refusal = WaveRefusal::CannotOpen;
        return MEDIA_ERR_FILE;
    }
    MmioCloser closer{file};
    MMCKINFO data{};
    return readWaveHeader(file, wave, data);
}

// 0 when loaded; 3 when the file cannot be opened; 4 for a file that is not
// a PCM WAVE file with a complete data chunk, or when the buffer fails.
// The samples go from the file straight into the locked buffer: a sound is
// held once, in its buffer, and the buffer is made only for a data chunk
// that the file really holds.
MediaResult SoundEffect::load(const char* path) {
    HMMIO file = mmioOpenA(const_cast<LPSTR>(path), nullptr, MMIO_ALLOCBUF | MMIO_READ);
    if (!file)
        return MEDIA_ERR_FILE;
    MmioCloser closer{file};
    WaveFile wave;
    MMCKINFO data{};
    if (readWaveHeader(file, wave, data) != MEDIA_OK)
        return MEDIA_ERR_FAILED;
    const DWORD size = wave.dataBytes;

    if (createBuffer(size, SOUND_RATE, SOUND_BITS, SOUND_CHANNELS) != MEDIA_OK)
        return MEDIA_ERR_FAILED;
    LPVOID region1 = nullptr;
    LPVOID region2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    if (buffer->Lock(0, size, &region1, &bytes1, &region2, &bytes2, DSBLOCK_FROMWRITECURSOR) != DS_OK)
        return MEDIA_ERR_FAILED;
    // The regions add up to the request; never read more than the chunk holds.
    if (bytes1 > size)
        bytes1 = size;
    if (bytes2 > size - bytes1)
        bytes2 = size - bytes1;
    const bool read = readInto(file, region1, bytes1) && readInto(file, region2, bytes2);
    if (buffer->Unlock(region1, bytes1, region2, bytes2) != DS_OK || !read)
        return MEDIA_ERR_FAILED;
    return MEDIA_OK;
}

MediaResult SoundEffect::createBuffer(DWORD size, DWORD rate, int bits, int channels) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = static_cast<WORD>(bits);
    format.nBlockAlign = static_cast<WORD>(bits * channels / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    format.cbSize = 0;

    DSBUFFERDESC desc{};
    desc.dwSize = DS_BUFFER_DESC_SIZE;
    desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = size;
    desc.dwReserved = 0;
    desc.lpwfxFormat = &format;

    if (!context || !context->directSound)
        return MEDIA_ERR_FAILED;
    // A sound effect holds one buffer: loading again gives the old one back.
    releaseSlot(buffer);
    if (FAILED(context->directSound->CreateSoundBuffer(&desc, &buffer, nullptr)))
        return MEDIA_ERR_FAILED;
    return MEDIA_OK;
}

// Rewinds and starts the sound; a sound already playing restarts.
// A frame run ahead only for its picture is silent, and a frame run again
// does not start again what its first run started.
MediaResult SoundEffect::play(int loop) {
    if (platform::framePass() == platform::FramePass::Preview || !media::startsNow(this, loop))
        return MEDIA_OK;
    if (!buffer)
        return MEDIA_ERR_FAILED;
    if (FAILED(buffer->SetCurrentPosition(0)))
        return MEDIA_ERR_FAILED;
    if (FAILED(buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0)))
        return MEDIA_ERR_FAILED;
    return MEDIA_OK;
}

void SoundEffect::release() { releaseSlot(buffer); }
