// DirectMusic: a loader that reads standard MIDI files as segments, and a
// performance that plays one primary segment at a time on the shared audio
// output's synthesizer.
//
// LIMITATIONS: segments come from files only (no streams, memory or object
// names); the loader keeps no cache, so a second GetObject of a file reads it
// again; PlaySegment and Stop act at once (flags and times other than 0 are
// refused); one performance plays at a time.
#include "audio_output.h"
#include "midi_file.h"
#include "sdl_backend.h"

#include "platform/com_object.h"
#include "platform/dmusic.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform::sdl {
namespace {

constexpr HRESULT DMUS_E_ALREADY_INITIALISED = E_FAIL;

class Performance;
std::set<const IDirectMusicPerformance*> livePerformances;

// UTF-16 text of at most `limit` units, NUL-terminated within them, as UTF-8.
// False for a missing terminator or a broken surrogate pair.
bool toUtf8(const WCHAR* text, std::size_t limit, std::string& out) {
    out.clear();
    std::size_t i = 0;
    for (; i < limit && text[i] != 0; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= limit || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    if (i >= limit)
        return false;
    // The game's paths come with Windows separators now and then.
    for (char& ch : out)
        if (ch == '\\')
            ch = '/';
    return true;
}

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

    // S_OK while the segment (or the segment of the state) plays, S_FALSE
    // once it has ended, was stopped or replaced.
    HRESULT IsPlaying(IDirectMusicSegment* segment, IDirectMusicSegmentState* state) override {
        if (!output_)
            return DMUS_E_NOT_INIT;
        const Segment* target = nullptr;
        if (segment) {
            target = dynamic_cast<Segment*>(segment);
        } else if (state) {
            auto* ours = dynamic_cast<SegmentState*>(state);
            target = ours ? ours->segment() : nullptr;
        } else {
            return E_POINTER;
        }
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
        const Segment* target = nullptr;
        if (segment) {
            target = dynamic_cast<Segment*>(segment);
        } else if (state) {
            auto* ours = dynamic_cast<SegmentState*>(state);
            target = ours ? ours->segment() : nullptr;
        }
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

class Loader final : public ComObject<IDirectMusicLoader> {
  public:
    Loader() : ComObject(IID_IDirectMusicLoader) {}

    // Reads a segment from a standard MIDI file named in wszFileName, found
    // in the search directory unless DMUS_OBJ_FULLPATH is given or the name
    // is absolute. DMUS_E_LOADER_FAILEDOPEN for a file that cannot be read,
    // DMUS_E_UNSUPPORTED_STREAM for one that is not a standard MIDI file.
    HRESULT GetObject(DMUS_OBJECTDESC* desc, REFIID iid, LPVOID* out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!desc)
            return E_POINTER;
        if (desc->dwSize != DMUS_OBJECT_DESC_SIZE && desc->dwSize != sizeof(DMUS_OBJECTDESC))
            return E_INVALIDARG;
        if (!(desc->dwValidData & DMUS_OBJ_CLASS) || !(desc->guidClass == CLSID_DirectMusicSegment))
            return DMUS_E_LOADER_FAILEDCREATE;
        if (!(desc->dwValidData & (DMUS_OBJ_FILENAME | DMUS_OBJ_FULLPATH)))
            return E_INVALIDARG;
        if (!(iid == IID_IDirectMusicSegment) && !(iid == IID_IUnknown))
            return E_NOINTERFACE;
        std::string name;
        if (!toUtf8(desc->wszFileName, DMUS_MAX_FILENAME, name) || name.empty())
            return DMUS_E_LOADER_BADPATH;
        std::string path = name;
        if (!(desc->dwValidData & DMUS_OBJ_FULLPATH) && name[0] != '/' && !searchDirectory_.empty())
            path = searchDirectory_ + "/" + name;

        std::vector<std::uint8_t> bytes;
        if (!readFile(path, bytes))
            return DMUS_E_LOADER_FAILEDOPEN;
        MidiSong song;
        if (!parseMidiFile(bytes.data(), bytes.size(), AudioOutput::RATE, song, nullptr))
            return DMUS_E_UNSUPPORTED_STREAM;
        *out = static_cast<IDirectMusicSegment*>(new Segment(std::move(song)));
        return S_OK;
    }

    // DMUS_E_LOADER_BADPATH for a path that is not an existing directory.
    HRESULT SetSearchDirectory(REFGUID type, WCHAR* path, BOOL) override {
        if (!path)
            return E_POINTER;
        if (!(type == GUID_DirectMusicAllTypes) && !(type == CLSID_DirectMusicSegment))
            return E_INVALIDARG;
        std::string directory;
        if (!toUtf8(path, DMUS_MAX_FILENAME, directory) || directory.empty())
            return DMUS_E_LOADER_BADPATH;
        struct stat status {};
        if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return DMUS_E_LOADER_BADPATH;
        searchDirectory_ = directory;
        return S_OK;
    }

  private:
    static bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return false;
        struct stat status {};
        bool ok = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
        if (ok) {
            // One byte more than the largest file taken, to see a bigger one.
            bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(status.st_size), MIDI_MAX_FILE_BYTES + 1));
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
            ok = !std::ferror(file);
        }
        std::fclose(file);
        return ok;
    }

    std::string searchDirectory_;
};

} // namespace

HRESULT createMusicLoader(REFIID iid, LPVOID* out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IDirectMusicLoader) && !(iid == IID_IUnknown))
        return E_NOINTERFACE;
    *out = static_cast<IDirectMusicLoader*>(new Loader);
    return S_OK;
}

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
