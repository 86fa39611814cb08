// The DirectSound object: checks buffer descriptions and makes the static
// buffers (audio/buffer.cpp) that the shared audio output plays.
//
// LIMITATIONS: secondary buffers only (no primary buffer, no 3D); one
// device, the default one.
#include "audio/buffer.h"
#include "sdl_backend.h"
#include "sound/output.h"

#include "platform/com_object.h"
#include "platform/dsound.h"

#include <memory>
#include <new>

namespace platform::sdl {
namespace {

constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

bool supported(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
           (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
           format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8 &&
           format.nSamplesPerSec >= DSBFREQUENCY_MIN && format.nSamplesPerSec <= DSBFREQUENCY_MAX &&
           format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

class DirectSound final : public ComObject<IDirectSound> {
  public:
    DirectSound() : ComObject(IID_IUnknown), output_(AudioOutput::acquire()) {}

    // DSERR_INVALIDPARAM without a window or for an unknown level.
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        cooperative_ = true;
        return DS_OK;
    }

    // Makes a static secondary buffer. DSERR_INVALIDPARAM for a description
    // whose dwSize is not DS_BUFFER_DESC_SIZE, a primary buffer or a size outside 4 bytes to
    // 256 MiB; DSERR_BADFORMAT for anything but 8/16-bit mono/stereo PCM with
    // consistent block alignment and byte rate; DSERR_OUTOFMEMORY.
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, IUnknown* outer) override {
        if (!out)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (outer)
            return DSERR_NOAGGREGATION;
        if (!cooperative_)
            return DSERR_INVALIDCALL;
        if (!desc || desc->dwSize != DS_BUFFER_DESC_SIZE || (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) ||
            !desc->lpwfxFormat || desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        const WAVEFORMATEX format = *desc->lpwfxFormat;
        if (!supported(format))
            return DSERR_BADFORMAT;
        std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[desc->dwBufferBytes]);
        if (!data)
            return DSERR_OUTOFMEMORY;
        *out = newSoundBuffer(output_, format, desc->dwBufferBytes, std::move(data));
        return DS_OK;
    }

  private:
    std::shared_ptr<AudioOutput> output_;
    bool cooperative_ = false;
};

} // namespace

// DS_OK with the default device (a null GUID) only; a silent output stands in
// when there is no sound device.
HRESULT SdlBackend::DirectSoundCreate(const GUID* device, IDirectSound** out, IUnknown* outer) {
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    if (device)
        return DSERR_NODRIVER;
    *out = new DirectSound;
    return DS_OK;
}

} // namespace platform::sdl
