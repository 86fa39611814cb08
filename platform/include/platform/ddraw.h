// Display interfaces: the DirectDraw 7 objects the game draws through.
#pragma once

#include "platform/windows.h"

// Supplies the constants, descriptor structs and abstract interfaces that the drawing code uses to
// talk to a display. Control starts at IDirectDraw7, whose CreateSurface turns a filled
// DDSURFACEDESC2 into an IDirectDrawSurface7; blits, flips, locks and device contexts then go
// through that surface. Callers fill a struct, set its dwSize and the flags naming the valid
// fields, and read results back through out pointers. The size assertions tie the struct layouts
// to the byte counts callers pass in.
inline constexpr HRESULT DD_OK = 0;
// These four alias general COM codes, so comparing a result with DDERR_INVALIDPARAMS is the same
// test as comparing it with E_INVALIDARG.
inline constexpr HRESULT DDERR_GENERIC = E_FAIL;
inline constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
inline constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
// The DirectDraw codes are written as unsigned hex with the top bit set. The cast makes them
// negative HRESULTs, which is what FAILED tests for.
inline constexpr HRESULT DDERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88760005u);
inline constexpr HRESULT DDERR_INVALIDMODE = static_cast<HRESULT>(0x88760078u);
inline constexpr HRESULT DDERR_INVALIDOBJECT = static_cast<HRESULT>(0x88760082u);
inline constexpr HRESULT DDERR_INVALIDRECT = static_cast<HRESULT>(0x88760096u);
inline constexpr HRESULT DDERR_NOCLIPLIST = static_cast<HRESULT>(0x887600CDu);
inline constexpr HRESULT DDERR_NOCOLORKEY = static_cast<HRESULT>(0x887600D7u);
inline constexpr HRESULT DDERR_NOEXCLUSIVEMODE = static_cast<HRESULT>(0x887600E1u);
inline constexpr HRESULT DDERR_NOTFOUND = static_cast<HRESULT>(0x887600FFu);
inline constexpr HRESULT DDERR_NOTFLIPPABLE = static_cast<HRESULT>(0x88760246u);
// presentFrame compares against this exact value to decide whether to call Restore, so a surface
// must report loss with this code and not with a general failure.
inline constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2u);
inline constexpr HRESULT DDERR_SURFACEBUSY = static_cast<HRESULT>(0x887601B8u);
inline constexpr HRESULT DDERR_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
inline constexpr HRESULT DDERR_CANTCREATEDC = static_cast<HRESULT>(0x8876021Bu);
inline constexpr HRESULT DDERR_DCALREADYCREATED = static_cast<HRESULT>(0x8876021Cu);

// Surface description flags.
inline constexpr DWORD DDSD_CAPS = 0x00000001;
inline constexpr DWORD DDSD_HEIGHT = 0x00000002;
inline constexpr DWORD DDSD_WIDTH = 0x00000004;
inline constexpr DWORD DDSD_PITCH = 0x00000008;
// Without this bit dwBackBufferCount is not a valid field. createPrimary sets it only when at
// least one back buffer is asked for.
inline constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
inline constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;

// Surface capabilities.
inline constexpr DWORD DDSCAPS_BACKBUFFER = 0x00000004;
inline constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
// A flipping chain needs FLIP and COMPLEX together with PRIMARYSURFACE; createPrimary leaves both
// out when it wants a lone primary.
inline constexpr DWORD DDSCAPS_FLIP = 0x00000010;
inline constexpr DWORD DDSCAPS_FRONTBUFFER = 0x00000020;
inline constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
inline constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
inline constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
inline constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;

// Pixel format flags.
inline constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
// Surface::describe tests the palette bit before this one, so a format carrying both bits is
// treated as 8-bit.
inline constexpr DWORD DDPF_RGB = 0x00000040;

// Colour keys.
inline constexpr DWORD DDCKEY_COLORSPACE = 0x00000001;
// Makes the key apply to the source of a blit. A single-colour key passes 0x8 alone; a range adds
// COLORSPACE and passes 0x9.
inline constexpr DWORD DDCKEY_SRCBLT = 0x00000008;

// Blits and flips.
inline constexpr DWORD DDBLT_COLORFILL = 0x00000400;
// Skips source pixels that match the source's colour key, so a key must have been set on the
// source surface first.
inline constexpr DWORD DDBLT_KEYSRC = 0x00008000;
inline constexpr DWORD DDBLT_WAIT = 0x01000000;
inline constexpr DWORD DDFLIP_WAIT = 0x00000001;

// Locks.
inline constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;
// DDLOCK_SURFACEMEMORYPTR above is zero and cannot be tested with a bit mask; this and
// DDLOCK_READONLY are real bits.
inline constexpr DWORD DDLOCK_WAIT = 0x00000001;
inline constexpr DWORD DDLOCK_READONLY = 0x00000010;

// Cooperative levels.
inline constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
inline constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
inline constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x00000004;
inline constexpr DWORD DDSCL_NORMAL = 0x00000008;
inline constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;
inline constexpr DWORD DDSCL_ALLOWMODEX = 0x00000040;
inline constexpr DWORD DDSCL_MULTITHREADED = 0x00000400;

// Region data for clip lists.
inline constexpr DWORD RDH_RECTANGLES = 1;

// Four DWORDs and a RECT make 32 bytes, the size of two rectangles. That is why setClipList
// allocates (count + 2) * 16 bytes: three rectangles need 80, of which 32 are the header.
struct RGNDATAHEADER {
    DWORD dwSize; // RGN_HEADER_SIZE
    DWORD iType;
    DWORD nCount;
    // Counts the rectangle bytes only, without the header: 48 for three rectangles.
    DWORD nRgnSize;
    RECT rcBound;
};
inline constexpr DWORD RGN_HEADER_SIZE = 32;
static_assert(sizeof(RGNDATAHEADER) == RGN_HEADER_SIZE);

// Buffer and its padding bring sizeof to 36, so find the rectangles from sizeof(RGNDATAHEADER),
// not from the size of this struct.
struct RGNDATA {
    RGNDATAHEADER rdh;
    char Buffer[1]; // nCount RECTs follow the header
};

// Both ends belong to the range; equal values name one colour. The values are raw pixels in the
// surface's own format.
struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDPIXELFORMAT {
    DWORD dwSize; // DD_PIXEL_FORMAT_SIZE
    DWORD dwFlags;
    DWORD dwFourCC;
    // Bits per pixel, not bytes. A 15-bit format still occupies two bytes, so describe rounds 15
    // up to 16 before dividing by 8.
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};
inline constexpr DWORD DD_PIXEL_FORMAT_SIZE = 32;
static_assert(sizeof(DDPIXELFORMAT) == DD_PIXEL_FORMAT_SIZE);

// createPrimary initialises this by position, so dwCaps has to stay first.
struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};

struct DDSURFACEDESC2 {
    DWORD dwSize; // DD_SURFACE_DESC_SIZE
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    // Bytes from one row to the next. It can exceed width times bytes per pixel, so step between
    // rows with this value.
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwMipMapCount;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    // The one pointer in the struct. With 8-byte pointers sizeof grows beyond 124, so dwSize takes
    // DD_SURFACE_DESC_SIZE and not sizeof.
    LPVOID lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
};
// The description's size in a 32-bit build, where lpSurface takes 4 bytes:
// what the game passes, and what the surfaces check.
inline constexpr DWORD DD_SURFACE_DESC_SIZE = 124;
// Adds up the 32-bit layout from the host's offsets: 36 bytes through dwReserved, 4 for the
// pointer, then 84 from the first colour key through dwTextureStage, 124 in all. Measuring around
// lpSurface keeps the check valid for either pointer size.
static_assert(DD_SURFACE_DESC_SIZE == offsetof(DDSURFACEDESC2, dwReserved) + sizeof(DWORD) + 4 +
                                          (offsetof(DDSURFACEDESC2, dwTextureStage) + sizeof(DWORD) -
                                           offsetof(DDSURFACEDESC2, ddckCKDestOverlay)));

// Every field is a 32-bit value here, so the block is the same 100 bytes on
// every build.
struct DDBLTFX {
    DWORD dwSize; // DD_BLTFX_SIZE
    DWORD dwDDFX;
    DWORD dwROP;
    DWORD dwDDROP;
    DWORD dwRotationAngle;
    DWORD dwZBufferOpCode;
    DWORD dwZBufferLow;
    DWORD dwZBufferHigh;
    DWORD dwZBufferBaseDest;
    DWORD dwZDestConstBitDepth;
    DWORD dwZDestConst;
    DWORD dwZSrcConstBitDepth;
    DWORD dwZSrcConst;
    DWORD dwAlphaEdgeBlendBitDepth;
    DWORD dwAlphaEdgeBlend;
    DWORD dwReserved;
    DWORD dwAlphaDestConstBitDepth;
    DWORD dwAlphaDestConst;
    DWORD dwAlphaSrcConstBitDepth;
    DWORD dwAlphaSrcConst;
    // Read when DDBLT_COLORFILL is set. It is a pixel value in the target's format, not a
    // COLORREF.
    DWORD dwFillColor;
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
};
inline constexpr DWORD DD_BLTFX_SIZE = 100;
static_assert(sizeof(DDBLTFX) == DD_BLTFX_SIZE);

extern const CLSID CLSID_DirectDraw;
extern const IID IID_IDirectDraw7;
extern const IID IID_IDirectDrawSurface7;
extern const IID IID_IDirectDrawClipper;

struct IDirectDrawClipper : IUnknown {
    // Surface::setClipList frees the region block as soon as this returns, so an implementation
    // must copy whatever it keeps.
    virtual HRESULT SetClipList(RGNDATA* region, DWORD flags) = 0;
};

struct IDirectDrawSurface7 : IUnknown {
    // A null rectangle means the whole surface. A colour fill passes no source and takes its
    // colour from effects; an ordinary copy may pass null effects.
    virtual HRESULT Blt(RECT* destRect, IDirectDrawSurface7* source, RECT* sourceRect, DWORD flags,
                        DDBLTFX* effects) = 0;
    // A null target flips to the next buffer in the chain.
    virtual HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) = 0;
    virtual HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) = 0;
    virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) = 0;
    virtual HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
    // Null detaches the current clipper; setClipList does this before changing the list of a
    // clipper already in use.
    virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
    virtual HRESULT IsLost() = 0;
    virtual HRESULT Restore() = 0;
    // Each successful GetDC needs a matching ReleaseDC before the surface is blitted or locked
    // again.
    virtual HRESULT GetDC(HDC* dc) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(RECT* rect) = 0;
};

// Set the cooperative level before creating surfaces. An object made through CoCreateInstance also
// needs Initialize first.
struct IDirectDraw7 : IUnknown {
    virtual HRESULT Initialize(GUID* driver) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
    virtual HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, IUnknown* outer) = 0;
    virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) = 0;
};
