// The DirectMusic loader: reads standard MIDI files as segments.
//
// LIMITATIONS: segments come from files only (no streams, memory or object
// names); the loader keeps no cache, so a second GetObject of a file reads it
// again.
#include "music/performance.h"
#include "sdl_backend.h"
#include "sound/output.h"
#include "utf8.h"

#include "platform/com_object.h"
#include "platform/dmusic.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::sdl {
namespace {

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
        appendUtf8(out, c);
    }
    if (i >= limit)
        return false;
    // The game's paths come with Windows separators now and then.
    for (char& ch : out)
        if (ch == '\\')
            ch = '/';
    return true;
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
        *out = createSegment(std::move(song));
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

} // namespace platform::sdl
