#include "media/music_track.h"

#include "heard.h"
#include "platform/frame_pass.h"
#include "release_slot.h"

#include <unistd.h>

namespace {

constexpr int MUSIC_TEXT_CHARS = MAX_PATH; // terminator included
constexpr DWORD MUSIC_ALL_GROUPS = 0xFFFFFFFFu;

// Gives back a loaded segment: its instruments on the performance it was
// loaded for, the segment, and the state of its latest play.
void dropSegment(MusicTrack& track) {
    if (track.segment) {
        track.segment->SetParam(GUID_Unload, MUSIC_ALL_GROUPS, 0, 0, track.performance);
        releaseSlot(track.segment);
        releaseSlot(track.segmentState);
    }
    track.segmentState = nullptr;
}

} // namespace

// 0 when loaded; 4 when the working directory does not fit 260 characters,
// the path does not fit the file-name field, the loader refuses the directory
// or the segment cannot be prepared; 3 when the file is not found or is not
// a standard MIDI file. A track that holds a segment gives it back first
// (music that plays on stays playing), so a failed load leaves it empty.
MediaResult MusicTrack::load(MediaContext& owner, const char* path) {
    dropSegment(*this);
    context = &owner;
    performance = owner.performance;

    char directory[MUSIC_TEXT_CHARS];
    if (!getcwd(directory, sizeof directory))
        return MEDIA_ERR_FAILED;
    WCHAR wideDirectory[MUSIC_TEXT_CHARS];
    if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, directory, -1, wideDirectory, MUSIC_TEXT_CHARS) == 0)
        return MEDIA_ERR_FAILED;

    DMUS_OBJECTDESC desc{};
    desc.dwSize = DMUS_OBJECT_DESC_SIZE;
    desc.dwValidData = DMUS_OBJ_CLASS | DMUS_OBJ_FILENAME;
    desc.guidClass = CLSID_DirectMusicSegment;
    // The conversion writes nothing past the field; a path too long for it
    // is refused rather than cut.
    if (!path || MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, path, -1, desc.wszFileName, DMUS_MAX_FILENAME) == 0)
        return MEDIA_ERR_FAILED;

    if (!owner.musicLoader ||
        FAILED(owner.musicLoader->SetSearchDirectory(GUID_DirectMusicAllTypes, wideDirectory, FALSE)))
        return MEDIA_ERR_FAILED;
    IDirectMusicSegment* loaded = nullptr;
    if (FAILED(owner.musicLoader->GetObject(&desc, IID_IDirectMusicSegment, reinterpret_cast<LPVOID*>(&loaded))) ||
        !loaded)
        return MEDIA_ERR_FILE;
    if (FAILED(loaded->SetParam(GUID_StandardMIDIFile, MUSIC_ALL_GROUPS, 0, 0, performance)) ||
        FAILED(loaded->SetParam(GUID_Download, MUSIC_ALL_GROUPS, 0, 0, performance))) {
        loaded->Release();
        return MEDIA_ERR_FAILED;
    }
    segment = loaded;
    segmentState = nullptr;
    return MEDIA_OK;
}

// False only when the performance answers S_FALSE: a failed question counts
// as playing, so it never starts a track by mistake. A track with nothing
// to ask about answers the same way.
// A frame run ahead only for its picture asks nothing and starts nothing: the
// music is the real frames' business.
bool MusicTrack::isPlaying() {
    if (!performance || !segment || platform::framePass() == platform::FramePass::Preview)
        return true;
    return performance->IsPlaying(segment, nullptr) != S_FALSE;
}

// Starts the track from its beginning in place of whatever plays. The state
// of the previous play is given back, so playing over and over holds one.
// A frame run again does not start the track its first run started.
void MusicTrack::play() {
    if (!performance || !segment || platform::framePass() == platform::FramePass::Preview ||
        !media::startsNow(this, 0))
        return;
    IDirectMusicSegmentState* fresh = nullptr;
    performance->PlaySegment(segment, 0, 0, &fresh);
    releaseSlot(segmentState);
    segmentState = fresh;
}

void MusicTrack::unload() {
    if (performance)
        performance->Stop(nullptr, nullptr, 0, 0);
    dropSegment(*this);
    performance = nullptr;
}
