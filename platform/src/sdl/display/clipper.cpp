// DirectDraw clippers: a list of rectangles that blits and fills into a
// surface are cut to.
//
// LIMITATIONS: clip lists only, set with no flags and holding at most 4096
// rectangles; a clipper never follows a window, and empty rectangles in a
// list are dropped.
#include "display/ddraw.h"

#include <cstring>

namespace platform::sdl::ddraw {
namespace {

constexpr DWORD DD_MAX_CLIP_RECTS = 4096;

} // namespace

// Takes a region of rectangles (a 32-byte header, then nCount RECTs);
// null removes the list. DDERR_INVALIDPARAMS for any other header.
HRESULT DdClipper::SetClipList(RGNDATA* region, DWORD flags) {
    if (flags != 0)
        return DDERR_INVALIDPARAMS;
    if (!region) {
        hasList_ = false;
        rects_.clear();
        return DD_OK;
    }
    const RGNDATAHEADER& header = region->rdh;
    if (header.dwSize != RGN_HEADER_SIZE || header.iType != RDH_RECTANGLES || header.nCount > DD_MAX_CLIP_RECTS)
        return DDERR_INVALIDPARAMS;
    std::vector<RECT> rects(header.nCount);
    if (header.nCount > 0)
        std::memcpy(rects.data(), reinterpret_cast<const char*>(region) + sizeof(RGNDATAHEADER),
                    header.nCount * sizeof(RECT));
    std::erase_if(rects, [](const RECT& r) { return !validRect(r); });
    rects_ = std::move(rects);
    hasList_ = true;
    return DD_OK;
}

} // namespace platform::sdl::ddraw
