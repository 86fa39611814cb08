// DirectSound buffers: static secondary buffers, each one voice of the
// shared audio output.
//
// Playing a buffer again restarts it, and any number of buffers sound at
// once. Buffers hold 8- or 16-bit PCM, mono or stereo, at any rate from
// 100 Hz to 200 kHz; the mixer resamples them.
//
// LIMITATIONS: no notifications; volume, pan and frequency cannot be
// changed.
#include "audio/buffer.h"

#include "sound/output.h"

#include "platform/com_object.h"

#include <algorithm>
#include <cstring>

namespace platform::sdl {
namespace {

class SoundBuffer final : public ComObject<IDirectSoundBuffer> {
  public:
    SoundBuffer(std::shared_ptr<AudioOutput> output, const WAVEFORMATEX& format, DWORD bytes,
                std::unique_ptr<std::uint8_t[]> data)
        : ComObject(IID_IUnknown), output_(std::move(output)), format_(format), size_(bytes),
          bytes_(std::move(data)) {
        voice_.channels = format.nChannels;
        voice_.bits = format.wBitsPerSample;
        voice_.rate = format.nSamplesPerSec;
        // The mixer reads the buffer's own bytes: the samples are held once.
        voice_.bytes = bytes_.get();
        voice_.frames = size_ / format.nBlockAlign;
        // Until written, a buffer holds silence.
        std::memset(bytes_.get(), format.wBitsPerSample == 8 ? 0x80 : 0, size_);
        AudioOutput::Hold hold(*output_);
        output_->mixer().add(&voice_);
    }
    ~SoundBuffer() override {
        AudioOutput::Hold hold(*output_);
        output_->mixer().remove(&voice_);
    }

    // Hands out the buffer's memory from `offset`, or from the play position
    // with DSBLOCK_FROMWRITECURSOR, wrapping into a second region at the end.
    // DSERR_INVALIDPARAM for a size of 0 or beyond the buffer, or a missing
    // pointer; DSERR_INVALIDCALL while already locked.
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* region1, DWORD* bytes1, LPVOID* region2, DWORD* bytes2,
                 DWORD flags) override {
        if (!region1 || !bytes1)
            return DSERR_INVALIDPARAM;
        if (flags & DSBLOCK_ENTIREBUFFER)
            bytes = size_;
        AudioOutput::Hold hold(*output_);
        if (flags & DSBLOCK_FROMWRITECURSOR)
            offset = voice_.frame() * format_.nBlockAlign;
        if (bytes == 0 || bytes > size_ || offset >= size_)
            return DSERR_INVALIDPARAM;
        if (locked_)
            return DSERR_INVALIDCALL;
        const DWORD first = std::min(bytes, size_ - offset);
        const DWORD second = bytes - first;
        if (second > 0 && (!region2 || !bytes2))
            return DSERR_INVALIDPARAM;
        // The audio thread stays out of the bytes while the caller writes.
        voice_.held = true;
        *region1 = bytes_.get() + offset;
        *bytes1 = first;
        if (region2)
            *region2 = second > 0 ? bytes_.get() : nullptr;
        if (bytes2)
            *bytes2 = second;
        locked_ = true;
        lockOffset_ = offset;
        lockFirst_ = first;
        lockSecond_ = second;
        return DS_OK;
    }

    // The regions and sizes must be those of the Lock (sizes may be
    // smaller); DSERR_INVALIDPARAM otherwise, DSERR_INVALIDCALL when not
    // locked. What was written is heard from now on.
    HRESULT Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) override {
        if (!locked_)
            return DSERR_INVALIDCALL;
        if (region1 != bytes_.get() + lockOffset_ || bytes1 > lockFirst_ || bytes2 > lockSecond_ ||
            (bytes2 > 0 && region2 != bytes_.get()))
            return DSERR_INVALIDPARAM;
        locked_ = false;
        AudioOutput::Hold hold(*output_);
        voice_.held = false;
        return DS_OK;
    }

    // DSERR_INVALIDPARAM for a position beyond the buffer.
    HRESULT SetCurrentPosition(DWORD position) override {
        if (position >= size_)
            return DSERR_INVALIDPARAM;
        AudioOutput::Hold hold(*output_);
        voice_.position = std::uint64_t{position / format_.nBlockAlign} << 32;
        return DS_OK;
    }

    // Plays from the current position, once or with DSBPLAY_LOOPING for
    // ever. DSERR_INVALIDPARAM unless reserved and priority are 0.
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
        if (reserved != 0 || priority != 0)
            return DSERR_INVALIDPARAM;
        AudioOutput::Hold hold(*output_);
        voice_.playing = true;
        voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }

    // Stops where it is; the position stays.
    HRESULT Stop() override {
        AudioOutput::Hold hold(*output_);
        voice_.playing = false;
        return DS_OK;
    }

    HRESULT GetStatus(DWORD* status) override {
        if (!status)
            return DSERR_INVALIDPARAM;
        AudioOutput::Hold hold(*output_);
        *status = 0;
        if (voice_.playing)
            *status |= DSBSTATUS_PLAYING | (voice_.looping ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }

  private:
    std::shared_ptr<AudioOutput> output_;
    WAVEFORMATEX format_;
    DWORD size_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    SoundVoice voice_;
    bool locked_ = false;
    DWORD lockOffset_ = 0;
    DWORD lockFirst_ = 0;
    DWORD lockSecond_ = 0;
};

} // namespace

IDirectSoundBuffer* newSoundBuffer(std::shared_ptr<AudioOutput> output, const WAVEFORMATEX& format, DWORD bytes,
                                   std::unique_ptr<std::uint8_t[]> data) {
    return new SoundBuffer(std::move(output), format, bytes, std::move(data));
}

} // namespace platform::sdl
