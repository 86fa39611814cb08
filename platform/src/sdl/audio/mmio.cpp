// RIFF file I/O: buffered reading and the chunk walk of WAVE files.
//
// Positions are kept in 64 bits so that chunk sizes near 4 GiB cannot wrap;
// every chunk search is bounded by its parent and by the end of the file, so
// a chunk that claims more than there is ends the search instead of reading
// beyond the data.
//
// LIMITATIONS: reading only, from files named by path: no writing, memory
// files or I/O procedures of the caller's; files up to 4 GiB.
#include "sdl_backend.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>

namespace platform::sdl {
namespace {

constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

struct MmioFile {
    std::FILE* stream = nullptr;
    std::uint64_t size = 0;     // bytes in the file, at most 4 GiB - 1
    std::uint64_t position = 0; // where the next read starts; may lie past the end
    std::uint64_t streamAt = 0; // where the stream is, to skip needless seeks
};

// Handles given out and not yet closed; anything else is refused.
std::set<MmioFile*> openFiles;

MmioFile* fileOf(HMMIO handle) {
    auto* file = reinterpret_cast<MmioFile*>(handle);
    return openFiles.count(file) ? file : nullptr;
}

// Reads up to `bytes` at the file's position; the count read, or -1 when the
// stream fails.
std::int64_t readAt(MmioFile& file, void* out, std::uint64_t bytes) {
    if (file.position >= file.size)
        return 0;
    if (bytes > file.size - file.position)
        bytes = file.size - file.position;
    if (bytes == 0)
        return 0;
    if (file.streamAt != file.position) {
        if (fseeko(file.stream, static_cast<off_t>(file.position), SEEK_SET) != 0)
            return -1;
        file.streamAt = file.position;
    }
    const std::size_t got = std::fread(out, 1, static_cast<std::size_t>(bytes), file.stream);
    file.position += got;
    file.streamAt = file.position;
    if (got < bytes && std::ferror(file.stream)) {
        std::clearerr(file.stream);
        return -1;
    }
    return static_cast<std::int64_t>(got);
}

DWORD littleEndian(const unsigned char* bytes) {
    return static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) | (static_cast<DWORD>(bytes[2]) << 16) |
           (static_cast<DWORD>(bytes[3]) << 24);
}

} // namespace

// Opens a file for buffered reading. Null when the file cannot be opened or
// when anything but reading is asked for.
HMMIO SdlBackend::mmioOpenA(LPSTR path, MMIOINFO* info, DWORD flags) {
    if (!path || info || (flags & ~(MMIO_ALLOCBUF | MMIO_READ)) != 0)
        return nullptr;
    std::FILE* stream = std::fopen(path, "rb");
    if (!stream)
        return nullptr;
    struct stat status {};
    if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    auto* file = new MmioFile;
    file->stream = stream;
    // Chunk offsets are 32-bit: anything past 4 GiB cannot be addressed.
    file->size = std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size), 0xFFFFFFFFu);
    openFiles.insert(file);
    return reinterpret_cast<HMMIO>(file);
}

// Finds a chunk from the current position: MMIO_FINDRIFF / MMIO_FINDLIST by
// form or list type (any type when fccType is 0), MMIO_FINDCHUNK by
// identifier, no flag the next chunk. With a parent the search stays inside
// the parent's data. Returns 0 with the file at the chunk's data (after the
// type of a RIFF or LIST chunk), or MMIOERR_CHUNKNOTFOUND.
MMRESULT SdlBackend::mmioDescend(HMMIO handle, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) {
    MmioFile* file = fileOf(handle);
    if (!file)
        return MMSYSERR_INVALHANDLE;
    const UINT find = flags & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST);
    if (!chunk || (find != 0 && find != MMIO_FINDCHUNK && find != MMIO_FINDRIFF && find != MMIO_FINDLIST))
        return MMSYSERR_INVALPARAM;

    std::uint64_t begin = 0;
    std::uint64_t end = file->size;
    if (parent) {
        begin = parent->dwDataOffset;
        end = std::min<std::uint64_t>(end, std::uint64_t{parent->dwDataOffset} + parent->cksize);
    }
    std::uint64_t at = std::max(file->position, begin);
    while (at + 8 <= end) {
        file->position = at;
        unsigned char header[12];
        if (readAt(*file, header, 8) != 8)
            return MMIOERR_CHUNKNOTFOUND;
        MMCKINFO found{};
        found.ckid = littleEndian(header);
        found.cksize = littleEndian(header + 4);
        found.dwDataOffset = static_cast<DWORD>(at + 8);
        std::uint64_t dataStart = at + 8;
        const bool container = found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST;
        if (container) {
            if (dataStart + 4 > end)
                return MMIOERR_CHUNKNOTFOUND;
            if (readAt(*file, header + 8, 4) != 4)
                return MMIOERR_CHUNKNOTFOUND;
            found.fccType = littleEndian(header + 8);
            dataStart += 4;
        }
        bool match = false;
        switch (find) {
        case MMIO_FINDCHUNK:
            match = found.ckid == chunk->ckid;
            break;
        case MMIO_FINDRIFF:
            match = found.ckid == FOURCC_RIFF && (chunk->fccType == 0 || found.fccType == chunk->fccType);
            break;
        case MMIO_FINDLIST:
            match = found.ckid == FOURCC_LIST && (chunk->fccType == 0 || found.fccType == chunk->fccType);
            break;
        default:
            match = true;
            break;
        }
        if (match) {
            *chunk = found;
            file->position = dataStart;
            return MMSYSERR_NOERROR;
        }
        // Next chunk: data plus the pad byte of an odd size; always moves on
        // by at least the header, so the walk ends.
        at = at + 8 + found.cksize + (found.cksize & 1u);
    }
    return MMIOERR_CHUNKNOTFOUND;
}

// Reads up to `bytes`; the count read, 0 at the end of the file, -1 on error.
LONG SdlBackend::mmioRead(HMMIO handle, char* buffer, LONG bytes) {
    MmioFile* file = fileOf(handle);
    if (!file || bytes < 0 || (bytes > 0 && !buffer))
        return -1;
    return static_cast<LONG>(readAt(*file, buffer, static_cast<std::uint64_t>(bytes)));
}

// Moves the position to `offset` from the start, the position or the end of
// the file; the new position, or -1 for an unknown origin or a position
// before the start or beyond what a LONG holds.
LONG SdlBackend::mmioSeek(HMMIO handle, LONG offset, int origin) {
    MmioFile* file = fileOf(handle);
    if (!file)
        return -1;
    std::int64_t base = 0;
    switch (origin) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = static_cast<std::int64_t>(file->position);
        break;
    case SEEK_END:
        base = static_cast<std::int64_t>(file->size);
        break;
    default:
        return -1;
    }
    const std::int64_t to = base + offset;
    if (to < 0 || to > INT32_MAX)
        return -1;
    file->position = static_cast<std::uint64_t>(to);
    return static_cast<LONG>(to);
}

// Moves past the end of a chunk found by mmioDescend, pad byte included.
MMRESULT SdlBackend::mmioAscend(HMMIO handle, MMCKINFO* chunk, UINT) {
    MmioFile* file = fileOf(handle);
    if (!file)
        return MMSYSERR_INVALHANDLE;
    if (!chunk)
        return MMSYSERR_INVALPARAM;
    file->position = std::uint64_t{chunk->dwDataOffset} + chunk->cksize + (chunk->cksize & 1u);
    return MMSYSERR_NOERROR;
}

MMRESULT SdlBackend::mmioClose(HMMIO handle, UINT) {
    MmioFile* file = fileOf(handle);
    if (!file)
        return MMSYSERR_INVALHANDLE;
    openFiles.erase(file);
    const bool closed = std::fclose(file->stream) == 0;
    delete file;
    return closed ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
}

} // namespace platform::sdl
