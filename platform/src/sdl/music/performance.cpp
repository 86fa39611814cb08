// The DirectMusic performance, and the segments it plays: one primary
// segment at a time on the shared audio output's synthesizer.
//
// LIMITATIONS: PlaySegment and Stop act at once (flags and times other than
// 0 are refused); one performance plays at a time; a segment holds a
// standard MIDI file and takes no parameters but the download, unload and
// MIDI-file ones.
#include "music/performance.h"
#include "sdl_backend.h"
#include "sound/output.h"

#include "platform/com_object.h"
#include "platform/dmusic.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace platform::sdl {
namespace {

constexpr HRESULT DMUS_E_ALREADY_INITIALISED = E_FAIL;

class Performance;
std::set<const IDirectMusicPerformance*> livePerformances;

class Segment;

class SegmentState final : public ComObject<IDirectMusicSegmentState> {
  public:
    explicit SegmentState(Segment* segment) : ComObject(IID_IUnknown), segment_(segment) {}
    Segment* segment() const { return segment_; }
    void detach() { segment_ = nullptr; }

  private:
    Segment* segment_;
};

class Segment final : public ComObject<IDirectMusicSegment> {
  public:
    explicit Segment(MidiSong song)
        : ComObject(IID_IDirectMusicSegment), song_(std::move(song)), state_(new SegmentState(this)) {}
    ~Segment() override {
        state_->detach();
        state_->Release();
    }

    // GUID_StandardMIDIFile, GUID_Download and GUID_Unload with a performance
    // of this platform as param (the MIDI-file mode may also go without one).
    // DMUS_E_NOT_INIT to download to a performance not yet initialised;
    // DMUS_E_TYPE_UNSUPPORTED for any other parameter.
    HRESULT SetParam(REFGUID type, DWORD, DWORD, MUSIC_TIME, void* param) override;

    const MidiSong& song() const { return song_; }
    IDirectMusicSegmentState* state() const { return state_; }

  private:
    MidiSong song_;
    SegmentState* state_;
};

class Performance final : public ComObject<IDirectMusicPerformance> {
  public:
    Performance() : ComObject(IID_IDirectMusicPerformance) { livePerformances.insert(this); }
    ~Performance() override {
        CloseDown();
        livePerformances.erase(static_cast<IDirectMusicPerformance*>(this));
    }

    // Starts the shared output and loads the SoundFont. Only a null music
    // argument is taken: the performance makes what it needs itself.
    HRESULT Init(IDirectMusic** music, IDirectSound*, HWND) override {
        if (music)
            return E_INVALIDARG;
        if (output_)
            return DMUS_E_ALREADY_INITIALISED;
        output_ = AudioOutput::acquire();
        output_->prepareMusic();
        return S_OK;
    }

    // The default port only (a null port).
    HRESULT AddPort(IDirectMusicPort* port) override {
        if (!output_)
            return DMUS_E_NOT_INIT;
        if (port)
            return E_INVALIDARG;
        portAdded_ = true;
        return S_OK;
    }

    // Starts the segment from its beginning at once as the primary segment,
    // replacing the one that plays; *state gets the segment's state.
    HRESULT PlaySegment(IDirectMusicSegment* segment, DWORD flags, REFERENCE_TIME start,
                        IDirectMusicSegmentState** state) override {
        if (state)
            *state = nullptr;
        if (!output_ || !portAdded_)
            return DMUS_E_NOT_INIT;
        if (!segment)
            return E_POINTER;
        auto* ours = dynamic_cast<Segment*>(segment);
        if (!ours || flags != 0 || start != 0)
            return E_INVALIDARG;
        ours->AddRef();
        {
            AudioOutput::Hold hold(*output_);
            output_->music().start(&ours->song());
        }
        // The old primary is given back outside the lock: it may go away.
        if (Segment* previous = std::exchange(primary_, ours))
            previous->Release();
        if (state) {
            *state = ours->state();
            (*state)->AddRef();
        }
        return S_OK;
    }

    // Our segment behind a segment, or else behind a segment state; null for
    // neither or for objects that are not ours.
    static const Segment* segmentNamed(IDirectMusicSegment* segment, IDirectMusicSegmentState* state) {
        if (segment)
            return dynamic_cast<Segment*>(segment);
        auto* ours = dynamic_cast<SegmentState*>(state);
        return ours ? ours->segment() : nullptr;
    }

    // S_OK while the segment (or the segment of the state) plays, S_FALSE
    // once it has ended, was stopped or replaced.
    HRESULT IsPlaying(IDirectMusicSegment* segment, IDirectMusicSegmentState* state) override {
        if (!output_)
            return DMUS_E_NOT_INIT;
        if (!segment && !state)
            return E_POINTER;
        const Segment* target = segmentNamed(segment, state);
        if (!target || target != primary_)
            return S_FALSE;
        AudioOutput::Hold hold(*output_);
        return output_->music().song() == &target->song() ? S_OK : S_FALSE;
    }

    // With no segment and no state, stops everything; otherwise stops the
    // given segment if it is the one that plays. Always at once.
    HRESULT Stop(IDirectMusicSegment* segment, IDirectMusicSegmentState* state, MUSIC_TIME time,
                 DWORD flags) override {
        if (!output_)
            return DMUS_E_NOT_INIT;
        if (time != 0 || flags != 0)
            return E_INVALIDARG;
        const Segment* target = segmentNamed(segment, state);
        if ((segment || state) && (!target || target != primary_))
            return S_OK;
        stopAll();
        return S_OK;
    }

    // Stops the music and lets the output go; the performance can then only
    // be released.
    HRESULT CloseDown() override {
        if (!output_)
            return S_OK;
        stopAll();
        output_.reset();
        portAdded_ = false;
        return S_OK;
    }

    bool initialised() const { return output_ != nullptr; }

  private:
    void stopAll() {
        {
            AudioOutput::Hold hold(*output_);
            output_->music().stop();
        }
        if (Segment* previous = std::exchange(primary_, nullptr))
            previous->Release();
    }

    std::shared_ptr<AudioOutput> output_;
    bool portAdded_ = false;
    Segment* primary_ = nullptr;
};

// The performance a SetParam names, or null for anything else.
Performance* performanceOf(void* param) {
    auto* performance = static_cast<IDirectMusicPerformance*>(param);
    return livePerformances.count(performance) ? static_cast<Performance*>(performance) : nullptr;
}

HRESULT Segment::SetParam(REFGUID type, DWORD, DWORD, MUSIC_TIME, void* param) {
    const bool midiFile = type == GUID_StandardMIDIFile;
    if (!midiFile && !(type == GUID_Download) && !(type == GUID_Unload))
        return DMUS_E_TYPE_UNSUPPORTED;
    if (!param)
        return midiFile ? S_OK : E_POINTER;
    Performance* performance = performanceOf(param);
    if (!performance)
        return E_INVALIDARG;
    // The synthesizer holds the whole SoundFont from Init on: downloading
    // needs nothing more than a started performance.
    if (type == GUID_Download && !performance->initialised())
        return DMUS_E_NOT_INIT;
    return S_OK;
}

} // namespace

IDirectMusicSegment* createSegment(MidiSong song) { return new Segment(std::move(song)); }

HRESULT createMusicPerformance(REFIID iid, LPVOID* out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IDirectMusicPerformance) && !(iid == IID_IUnknown))
        return E_NOINTERFACE;
    *out = static_cast<IDirectMusicPerformance*>(new Performance);
    return S_OK;
}

} // namespace platform::sdl
