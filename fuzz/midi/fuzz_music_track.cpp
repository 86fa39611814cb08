// Feeds arbitrary bytes to MusicTrack::load as a file under "./Music/".
// An input whose first byte is under 32 names the file itself: that byte is
// the length of a name taken from the bytes after it (any bytes but '/' and
// NUL), the rest is the file; any other input (a MIDI file starts with 'M')
// is the file "BGM0.mid" whole. Covers the name's conversion, the loader's
// file reading and the reader behind it; the load must answer 0, 3 or 4, and
// a loaded track must play and unload.
#include "media/music_track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

MediaContext context;
// The game's folder stand-in, entered only around each load: libFuzzer's
// own paths stay relative to where it was started.
std::string gameFolder;

void removeGameFolder() {
    rmdir((gameFolder + "/Music").c_str());
    rmdir(gameFolder.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No sound device: the output keeps time silently, with no audio thread.
    setenv("SDL_AUDIODRIVER", "none", 1);
    char folder[] = "/tmp/fuzz-music-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    gameFolder = folder;
    if (mkdir((gameFolder + "/Music").c_str(), 0700) != 0)
        std::abort();
    std::atexit(removeGameFolder);
    if (FAILED(CoInitialize(nullptr)) ||
        FAILED(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader,
                                reinterpret_cast<LPVOID*>(&context.musicLoader))) ||
        FAILED(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance,
                                reinterpret_cast<LPVOID*>(&context.performance))) ||
        FAILED(context.performance->Init(nullptr, nullptr, reinterpret_cast<HWND>(std::uintptr_t{1}))) ||
        FAILED(context.performance->AddPort(nullptr)))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string name = "BGM0";
    if (size > 0 && data[0] < 32) {
        const std::size_t nameBytes = std::min<std::size_t>(data[0], size - 1);
        name.assign(reinterpret_cast<const char*>(data + 1), nameBytes);
        for (char& c : name)
            if (c == '/' || c == '\0')
                c = '_';
        data += 1 + nameBytes;
        size -= 1 + nameBytes;
    }
    const std::string path = "./Music/" + name + ".mid";
    const int started = open(".", O_RDONLY | O_DIRECTORY);
    if (started < 0 || chdir(gameFolder.c_str()) != 0)
        std::abort();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();

    MusicTrack track;
    const MediaResult result = track.load(context, path.c_str());
    if (result != MEDIA_OK && result != MEDIA_ERR_FILE && result != MEDIA_ERR_FAILED)
        std::abort();
    if (result == MEDIA_OK) {
        if (track.isPlaying())
            std::abort(); // loaded, never played
        track.play();
        track.isPlaying();
    } else if (track.segment) {
        std::abort(); // a failed load keeps nothing
    }
    track.unload();
    std::remove(path.c_str());
    if (fchdir(started) != 0 || close(started) != 0)
        std::abort();
    return 0;
}
