// Surface operations against doubles: what reaches the platform, in which
// order, and what each failure leaves behind.
#include "display_doubles.h"
#include "hresult_names.h"
#include "media_result_names.h"

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace display_test {
namespace {

using ::testing::AnyNumber;
using ::testing::ElementsAreArray;
using ::testing::Field;
using ::testing::InSequence;
using ::testing::NotNull;
using ::testing::Pointee;
using ::testing::StrEq;

// ---- the fall-back ladder ---------------------------------------------------

struct Attempt {
    DWORD count;
    bool videoMemory;
    bool operator==(const Attempt&) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of Attempt. A failed ladder then prints entries such as "(2, yes)".
void PrintTo(const Attempt& a, std::ostream* os) { *os << "(" << a.count << (a.videoMemory ? ", yes)" : ", no)"); }

// One row of the ladder table. attempts lists the chains expected, in order, with the accepted
// one, if there is one, as its last entry.
struct LadderCase {
    const char* name;
    int n;
    // Asked after the attempt is recorded, so a refused chain still shows up in the sequence that
    // is compared.
    std::function<bool(Attempt)> accepts;
    std::vector<Attempt> attempts;
    MediaResult result;
};

class SurfaceLadder : public ::testing::TestWithParam<LadderCase> {};

// The CreateSurface double plays the driver: it records what was asked, then lets accepts answer.
// Comparing the whole sequence pins the order and also the stopping point, as one attempt too many
// makes the lists differ.
TEST_P(SurfaceLadder, TriesChainsInOrderUntilOneIsAccepted) {
    const LadderCase& c = GetParam();
    DisplayDoubles d;
    std::vector<Attempt> seen;
    DWORD firstFlags = 0, lastFlags = 0, firstCaps = 0, lastCaps = 0;
    ON_CALL(d.directDraw, CreateSurface(_, _, _))
        .WillByDefault(Invoke([&](DDSURFACEDESC2* desc, IDirectDrawSurface7** out, IUnknown* outer) {
            EXPECT_EQ(desc->dwSize, 124u);
            EXPECT_EQ(outer, nullptr);
            // Runs before push_back, so only the first attempt sets the baseline. The video-memory
            // bit is masked out because the ladder switches it on and off.
            if (seen.empty()) {
                firstFlags = desc->dwFlags;
                firstCaps = desc->ddsCaps.dwCaps & ~DDSCAPS_VIDEOMEMORY;
            }
            lastFlags = desc->dwFlags;
            lastCaps = desc->ddsCaps.dwCaps & ~DDSCAPS_VIDEOMEMORY;
            Attempt a{desc->dwBackBufferCount, (desc->ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0};
            seen.push_back(a);
            if (!c.accepts(a))
                return DDERR_GENERIC;
            *out = &d.primary;
            return DD_OK;
        }));
    // A chain made without back buffers has none to hand out.
    ON_CALL(d.primary, GetAttachedSurface(_, _)).WillByDefault(Invoke([&](DDSCAPS2*, IDirectDrawSurface7** out) {
        // Relies on createPrimary asking for the back buffer only after a chain was accepted, so
        // seen has an entry and its last one is that chain. With n = 1, a count of 0 is thus
        // accepted by CreateSurface yet ends in MEDIA_ERR_FAILED.
        if (seen.back().count == 0)
            return DDERR_NOTFOUND;
        *out = &d.back;
        return DD_OK;
    }));
    Surface display;
    EXPECT_MEDIA(c.result, display.createPrimary(d.context, c.n));
    EXPECT_THAT(seen, ElementsAreArray(c.attempts));
    // Each attempt changes only the count and the video-memory bit.
    EXPECT_EQ(firstFlags, lastFlags);
    EXPECT_EQ(firstCaps, lastCaps);
}

const auto none = [](Attempt) { return false; };
// The counts n down to 1 are tried in video memory, then again without that bit, and last come the
// two chains without back buffers. That makes 2n + 2 attempts: 6 for n = 2. For n = 0 a primary
// without the video-memory bit is tried ahead of those two, so there are 3.
INSTANTIATE_TEST_SUITE_P(
    Attempts, SurfaceLadder,
    ::testing::Values(
        LadderCase{"ThreeRefused",
                   3,
                   none,
                   {{3, true}, {2, true}, {1, true}, {3, false}, {2, false}, {1, false}, {0, true}, {0, false}},
                   MEDIA_ERR_FAILED},
        LadderCase{"TwoRefused",
                   2,
                   none,
                   {{2, true}, {1, true}, {2, false}, {1, false}, {0, true}, {0, false}},
                   MEDIA_ERR_FAILED},
        LadderCase{"OneRefused", 1, none, {{1, true}, {1, false}, {0, true}, {0, false}}, MEDIA_ERR_FAILED},
        LadderCase{"PrimaryAloneRefused", 0, none, {{0, false}, {0, true}, {0, false}}, MEDIA_ERR_FAILED},
        LadderCase{"TwoStopsAtOneInSystemMemory",
                   2,
                   [](Attempt a) {
                       // (1, no) comes fourth, after both video-memory chains and (2, no).
                       // Accepting it ends the ladder before a chain without back buffers is
                       // tried.
                       return a == Attempt{1, false};
                   },
                   {{2, true}, {1, true}, {2, false}, {1, false}},
                   MEDIA_OK},
        LadderCase{"FirstChainAccepted", 1, [](Attempt) { return true; }, {{1, true}}, MEDIA_OK},
        LadderCase{"OnlyCountZeroStillFails",
                   1,
                   [](Attempt a) { return a.count == 0; },
                   {{1, true}, {1, false}, {0, true}},
                   MEDIA_ERR_FAILED}),
    [](const auto& info) { return std::string(info.param.name); });

// S_FALSE is 1, which the SUCCEEDED macro takes as success, so the result has to be compared with
// DD_OK itself. The parameterized tests run under the suite name Attempts/SurfaceLadder, so this
// plain TEST can share the name without mixing fixtures.
TEST(SurfaceLadder, ANonZeroSuccessCodeCountsAsFailure) {
    DisplayDoubles d;
    int calls = 0;
    ON_CALL(d.directDraw, CreateSurface(_, _, _)).WillByDefault(Invoke([&](auto*, IDirectDrawSurface7** out, auto*) {
        *out = &d.primary;
        // The surface pointer is filled in even on this first refusal, so a pointer that is not
        // null does not show that a chain was accepted.
        return ++calls == 1 ? S_FALSE : DD_OK;
    }));
    Surface display;
    EXPECT_MEDIA(MEDIA_OK, display.createPrimary(d.context, 1));
    EXPECT_EQ(calls, 2);
}

TEST(SurfacePrimary, OneBackBufferChainIsAskedAsFlippingComplexVideoMemory) {
    DisplayDoubles d;
    // 0x4218 is DDSCAPS_VIDEOMEMORY (0x4000), DDSCAPS_PRIMARYSURFACE (0x200), DDSCAPS_FLIP (0x10)
    // and DDSCAPS_COMPLEX (0x8) together.
    EXPECT_CALL(d.directDraw, CreateSurface(AllOf(Field(&DDSURFACEDESC2::dwFlags, DDSD_CAPS | DDSD_BACKBUFFERCOUNT),
                                                  Field(&DDSURFACEDESC2::dwBackBufferCount, 1u),
                                                  Field(&DDSURFACEDESC2::ddsCaps, Field(&DDSCAPS2::dwCaps, 0x4218u))),
                                            _, nullptr))
        .WillOnce(DoAll(SetArgPointee<1>(&d.primary), Return(DD_OK)));
    EXPECT_CALL(d.primary, GetAttachedSurface(Pointee(Field(&DDSCAPS2::dwCaps, DDSCAPS_BACKBUFFER)), _))
        .WillOnce(DoAll(SetArgPointee<1>(&d.back), Return(DD_OK)));
    Surface display;
    ASSERT_MEDIA(MEDIA_OK, display.createPrimary(d.context, 1));
    // The context holds both surfaces, while the Surface draws on the back buffer and points to
    // the context as its owner.
    EXPECT_EQ(d.context.primarySurface, &d.primary);
    EXPECT_EQ(d.context.backBuffer, &d.back);
    EXPECT_EQ(display.surface, &d.back);
    EXPECT_EQ(display.owner, &d.context);
    EXPECT_EQ(display.width, 640);
    EXPECT_EQ(display.height, 480);
}

// Counts the clears of each surface and the flips made while building a chain
// of n back buffers.
struct PresentCase {
    int n;
    int backClears;
    int primaryClears;
    int flips;
};

class SurfacePrimaryPresents : public ::testing::TestWithParam<PresentCase> {};

TEST_P(SurfacePrimaryPresents, ClearsOnceAndPresentsOncePerBuffer) {
    const PresentCase& c = GetParam();
    DisplayDoubles d;
    int backClears = 0, primaryClears = 0, flips = 0;
    // The action outlives this helper, but it refers to the counter passed in, not to the
    // parameter, so it stays valid as long as the test's own locals.
    auto countClear = [](int& counter) {
        return Invoke([&counter](RECT*, IDirectDrawSurface7*, RECT*, DWORD flags, DDBLTFX* fx) {
            EXPECT_EQ(flags, DDBLT_COLORFILL | DDBLT_WAIT);
            EXPECT_EQ(fx->dwFillColor, 0u);
            ++counter;
            return DD_OK;
        });
    };
    ON_CALL(d.back, Blt(_, _, _, _, _)).WillByDefault(countClear(backClears));
    ON_CALL(d.primary, Blt(_, _, _, _, _)).WillByDefault(countClear(primaryClears));
    // Only a flip with no target surface and with DDFLIP_WAIT is counted; one asked for in another
    // way leaves the total short.
    ON_CALL(d.primary, Flip(nullptr, DDFLIP_WAIT)).WillByDefault(Invoke([&](auto*, DWORD) {
        ++flips;
        return DD_OK;
    }));
    Surface display;
    ASSERT_MEDIA(MEDIA_OK, display.createPrimary(d.context, c.n));
    // describe clears once more after the chain is built.
    EXPECT_EQ(backClears, c.backClears);
    EXPECT_EQ(primaryClears, c.primaryClears);
    EXPECT_EQ(flips, c.flips);
}

// A chain of n back buffers has n + 1 surfaces with the front one, and as many flips are made: 2
// for n = 1 and 3 for n = 2. With n = 0 there is nothing to flip, and both clears land on the
// primary.
INSTANTIATE_TEST_SUITE_P(Counts, SurfacePrimaryPresents,
                         ::testing::Values(PresentCase{1, 2, 0, 2}, PresentCase{2, 2, 0, 3}, PresentCase{0, 0, 2, 0}),
                         [](const auto& info) { return "BackBuffers" + std::to_string(info.param.n); });

// CreateSurface has succeeded by the time the back buffer is refused, so the primary exists. The
// context has to keep the pointer, or nothing could release it.
TEST(SurfacePrimary, MissingBackBufferLeavesTheChainInTheContext) {
    DisplayDoubles d;
    ON_CALL(d.primary, GetAttachedSurface(_, _)).WillByDefault(Return(DDERR_NOTFOUND));
    Surface display;
    EXPECT_MEDIA(MEDIA_ERR_FAILED, display.createPrimary(d.context, 1));
    EXPECT_EQ(d.context.primarySurface, &d.primary);
    EXPECT_EQ(display.surface, nullptr);
}

// ---- describe and colour keys --------------------------------------------------

struct DescribeCase {
    DWORD flags;
    DWORD bits;
    // Kept as reported for RGB, while depth is rounded up to whole bytes: 15 bits give depth 16
    // and 16 / 8 = 2 bytes. A palette format counts as 8 bits although its reported bit count is
    // 0.
    std::uint32_t bitsPerPixel;
    std::uint32_t depth;
    std::uint32_t bytesPerPixel;
};

class SurfaceDescribe : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(SurfaceDescribe, DerivesDepthFromThePixelFormat) {
    const DescribeCase& c = GetParam();
    DisplayDoubles d;
    // The pitch of 256 is none of 100 x 1, 100 x 2 or 100 x 4, so a pitch worked out from width
    // and depth would not pass. It has to come from the surface's description.
    describeAs(d.picture, c.flags, c.bits, 100, 50, 256);
    Surface picture;
    ASSERT_MEDIA(MEDIA_OK, picture.createOffscreen(d.context, 100, 50, DDSCAPS_SYSTEMMEMORY));
    EXPECT_EQ(picture.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(picture.depth, c.depth);
    EXPECT_EQ(picture.bytesPerPixel, c.bytesPerPixel);
    EXPECT_EQ(picture.width, 100);
    EXPECT_EQ(picture.height, 50);
    EXPECT_EQ(picture.pitch, 256);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SurfaceDescribe,
    ::testing::Values(DescribeCase{DDPF_RGB, 15, 15, 16, 2}, DescribeCase{DDPF_RGB, 16, 16, 16, 2},
                      DescribeCase{DDPF_PALETTEINDEXED8, 0, 8, 8, 1}, DescribeCase{DDPF_RGB, 32, 32, 32, 4}),
    [](const auto& info) {
        // The names come out as Rgb15, Rgb16, Palette8 and Rgb32. GoogleTest needs them unique and
        // free of spaces and punctuation.
        return (info.param.flags == DDPF_RGB ? "Rgb" : "Palette") + std::to_string(info.param.bitsPerPixel);
    });

// Flags of 0 name neither RGB nor an 8-bit palette, so the bit count of 16 does not help. The
// format is settled before the size is read and the colour key set, and a failure stops there.
TEST(SurfaceDescribe, UnknownPixelFormatFailsWithoutTouchingTheSurface) {
    DisplayDoubles d;
    describeAs(d.picture, 0, 16, 100, 50, 256);
    EXPECT_CALL(d.picture, GetSurfaceDesc(_)).Times(0);
    EXPECT_CALL(d.picture, SetColorKey(_, _)).Times(0);
    Surface picture;
    EXPECT_MEDIA(MEDIA_ERR_FAILED, picture.createOffscreen(d.context, 100, 50, 0));
    EXPECT_EQ(picture.surface, &d.picture); // kept for release
}

TEST(SurfaceOffscreen, AsksForAPlainSurfaceOfTheGivenSizeKeyedAndCleared) {
    DisplayDoubles d;
    InSequence order;
    // The flags 7 are DDSD_CAPS (1), DDSD_HEIGHT (2) and DDSD_WIDTH (4), which tell DirectDraw
    // which fields to read. The caps 0x840 add DDSCAPS_OFFSCREENPLAIN (0x40) to the
    // DDSCAPS_SYSTEMMEMORY (0x800) passed in.
    EXPECT_CALL(d.directDraw,
                CreateSurface(AllOf(Field(&DDSURFACEDESC2::dwSize, 124u), Field(&DDSURFACEDESC2::dwFlags, 7u),
                                    Field(&DDSURFACEDESC2::dwWidth, 48u), Field(&DDSURFACEDESC2::dwHeight, 32u),
                                    Field(&DDSURFACEDESC2::ddsCaps, Field(&DDSCAPS2::dwCaps, 0x840u))),
                              _, nullptr))
        .WillOnce(DoAll(SetArgPointee<1>(&d.picture), Return(DD_OK)));
    // Low and high are both 0, so black is the one colour a keyed blit leaves out.
    EXPECT_CALL(d.picture, SetColorKey(DDCKEY_SRCBLT, Pointee(AllOf(Field(&DDCOLORKEY::dwColorSpaceLowValue, 0u),
                                                                    Field(&DDCOLORKEY::dwColorSpaceHighValue, 0u)))));
    EXPECT_CALL(d.picture, Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, NotNull()));
    Surface picture;
    EXPECT_MEDIA(MEDIA_OK, picture.createOffscreen(d.context, 48, 32, DDSCAPS_SYSTEMMEMORY));
}

// A picture can be made again without calling release() first. The old clipper and surface have to
// go before their pointers are overwritten, or the references would be lost.
TEST(SurfaceOffscreen, CreatingAgainGivesTheOldPictureAndClipperBackFirst) {
    DisplayDoubles d;
    Surface picture;
    ASSERT_EQ(picture.createOffscreen(d.context, 48, 32, 0), MEDIA_OK);
    RECT area{0, 0, 48, 32};
    ASSERT_EQ(picture.setClipList(&area, 1), MEDIA_OK);
    // A second double with its own size and pitch (20 pixels x 2 bytes = 40) shows that the new
    // surface is described afresh.
    NiceMock<MockSurface> other;
    describeAs(other, DDPF_RGB, 16, 20, 10, 40);
    {
        InSequence order;
        // Set up only now, after the first creation, so that the sequence covers the second
        // createOffscreen alone.
        EXPECT_CALL(d.clipper, Release()).WillOnce(Return(0));
        EXPECT_CALL(d.picture, Release()).WillOnce(Return(0));
        EXPECT_CALL(d.directDraw, CreateSurface(_, _, _)).WillOnce(DoAll(SetArgPointee<1>(&other), Return(DD_OK)));
    }
    ASSERT_EQ(picture.createOffscreen(d.context, 20, 10, 0), MEDIA_OK);
    EXPECT_EQ(picture.surface, &other);
    EXPECT_EQ(picture.clipper, nullptr);
    EXPECT_EQ(picture.width, 20);
}

TEST(SurfaceColourKey, RangeAddsTheColourSpaceFlag) {
    DisplayDoubles d;
    Surface picture;
    ASSERT_MEDIA(MEDIA_OK, picture.createOffscreen(d.context, 48, 32, 0));
    // Two different ends make a range, which DirectDraw honours only with DDCKEY_COLORSPACE;
    // without the flag the key stands for a single colour.
    EXPECT_CALL(d.picture, SetColorKey(DDCKEY_SRCBLT | DDCKEY_COLORSPACE,
                                       Pointee(AllOf(Field(&DDCOLORKEY::dwColorSpaceLowValue, 1u),
                                                     Field(&DDCOLORKEY::dwColorSpaceHighValue, 5u)))))
        .WillOnce(Return(DD_OK));
    EXPECT_MEDIA(MEDIA_OK, picture.setColourKey(1, 5));
    // Equal ends are a single colour, so the flag has to be absent again. GoogleMock tries the
    // newest expectation first, so this one answers the second call.
    EXPECT_CALL(d.picture, SetColorKey(DDCKEY_SRCBLT, _)).WillOnce(Return(DDERR_GENERIC));
    EXPECT_MEDIA(MEDIA_ERR_FAILED, picture.setColourKey(7, 7));
}

// ---- clip lists ----------------------------------------------------------------

struct RegionCase {
    const char* name;
    std::vector<RECT> rects;
    RECT bound;
};

class SurfaceClipList : public ::testing::TestWithParam<RegionCase> {};

TEST_P(SurfaceClipList, BuildsOneRegionBlockWithItsBound) {
    const RegionCase& c = GetParam();
    DisplayDoubles d;
    Surface display;
    ASSERT_MEDIA(MEDIA_OK, display.createPrimary(d.context, 1));
    std::vector<unsigned char> block;
    EXPECT_CALL(d.clipper, SetClipList(NotNull(), 0u)).WillOnce(Invoke([&](RGNDATA* region, DWORD) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(region);
        // The block is a 32-byte header followed by 16 bytes for each RECT, so two rectangles take
        // 64 bytes. It is copied here because the region need not outlive the call.
        block.assign(bytes, bytes + 32 + 16 * region->rdh.nCount);
        return DD_OK;
    }));
    EXPECT_CALL(d.back, SetClipper(&d.clipper)).WillOnce(Return(DD_OK));
    // In the Empty row data() may be null. With a count of 0 that is accepted, unlike a null list
    // that claims two rectangles.
    ASSERT_MEDIA(MEDIA_OK, display.setClipList(c.rects.data(), static_cast<int>(c.rects.size())));

    ASSERT_EQ(block.size(), 32 + 16 * c.rects.size());
    RGNDATAHEADER header;
    std::memcpy(&header, block.data(), sizeof header);
    EXPECT_EQ(header.dwSize, 32u);
    EXPECT_EQ(header.iType, RDH_RECTANGLES);
    EXPECT_EQ(header.nCount, c.rects.size());
    EXPECT_EQ(header.nRgnSize, 16 * c.rects.size());
    // RECT has no operator==, so the sides go into vectors, which also print all four values when
    // they differ.
    EXPECT_EQ(
        std::vector<LONG>({header.rcBound.left, header.rcBound.top, header.rcBound.right, header.rcBound.bottom}),
        std::vector<LONG>({c.bound.left, c.bound.top, c.bound.right, c.bound.bottom}));
    // memcmp must not be given a null pointer even for zero bytes, so the empty list is settled
    // first.
    EXPECT_TRUE(c.rects.empty() || std::memcmp(block.data() + 32, c.rects.data(), 16 * c.rects.size()) == 0);
    EXPECT_EQ(display.clipper, &d.clipper);
}

// The bound is what results from starting at {0, 0, 0, 0} and only growing: {100, 120, 300, 400}
// gives {0, 0, 300, 400}, while -20 and -10 pull the corner out past the origin. An empty list
// leaves the zeros and is still sent to the clipper.
INSTANTIATE_TEST_SUITE_P(
    Regions, SurfaceClipList,
    ::testing::Values(RegionCase{"WholeScreen", {{0, 0, 640, 480}}, {0, 0, 640, 480}},
                      RegionCase{"BoundStartsAtOrigin", {{100, 120, 300, 400}}, {0, 0, 300, 400}},
                      RegionCase{"TwoRectangles", {{0, 0, 100, 100}, {200, 50, 640, 480}}, {0, 0, 640, 480}},
                      RegionCase{"NegativeCorner", {{-20, -10, 30, 40}}, {-20, -10, 30, 40}},
                      RegionCase{"Empty", {}, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SurfaceClipList, SecondCallReusesTheClipper) {
    DisplayDoubles d;
    Surface display;
    ASSERT_MEDIA(MEDIA_OK, display.createPrimary(d.context, 1));
    RECT screen{0, 0, 640, 480};
    // WillOnce also means exactly once, so creating a second clipper fails the test. The call
    // stays outside the sequence, which covers only the list and the attaching.
    EXPECT_CALL(d.directDraw, CreateClipper(0u, _, nullptr))
        .WillOnce(DoAll(SetArgPointee<1>(&d.clipper), Return(DD_OK)));
    {
        InSequence order;
        EXPECT_CALL(d.clipper, SetClipList(_, _)).WillOnce(Return(DD_OK));
        EXPECT_CALL(d.back, SetClipper(&d.clipper)).WillOnce(Return(DD_OK));
        // The clipper is taken off the surface before its list changes and put back afterwards, so
        // the list is never replaced while attached.
        EXPECT_CALL(d.back, SetClipper(nullptr)).WillOnce(Return(DD_OK));
        EXPECT_CALL(d.clipper, SetClipList(_, _)).WillOnce(Return(DD_OK));
        EXPECT_CALL(d.back, SetClipper(&d.clipper)).WillOnce(Return(DD_OK));
    }
    EXPECT_MEDIA(MEDIA_OK, display.setClipList(&screen, 1));
    EXPECT_MEDIA(MEDIA_OK, display.setClipList(&screen, 1));
}

// The list is set before the clipper is attached, so a refusal leaves nothing to detach. The
// Surface still holds the clipper, for a later call to reuse or release() to give back.
TEST(SurfaceClipList, RefusedListKeepsTheClipperDetached) {
    DisplayDoubles d;
    Surface display;
    ASSERT_MEDIA(MEDIA_OK, display.createPrimary(d.context, 1));
    RECT screen{0, 0, 640, 480};
    EXPECT_CALL(d.clipper, SetClipList(_, _)).WillOnce(Return(DDERR_GENERIC));
    EXPECT_CALL(d.back, SetClipper(_)).Times(0);
    EXPECT_MEDIA(MEDIA_ERR_FAILED, display.setClipList(&screen, 1));
    EXPECT_EQ(display.clipper, &d.clipper);
}

// A negative count would make a block of (count + 2) * 16 bytes too small for
// its header.
TEST(SurfaceClipList, ImpossibleListIsRefusedBeforeAnyCall) {
    // With -1 the block would be (-1 + 2) * 16 = 16 bytes, half of its 32-byte header. Both lists
    // are refused ahead of CreateClipper, so the clipper pointer stays null.
    DisplayDoubles d;
    Surface display;
    ASSERT_MEDIA(MEDIA_OK, display.createPrimary(d.context, 1));
    EXPECT_CALL(d.directDraw, CreateClipper(_, _, _)).Times(0);
    EXPECT_CALL(d.clipper, SetClipList(_, _)).Times(0);
    RECT screen{0, 0, 640, 480};
    EXPECT_MEDIA(MEDIA_ERR_FAILED, display.setClipList(&screen, -1));
    EXPECT_MEDIA(MEDIA_ERR_FAILED, display.setClipList(nullptr, 2));
    EXPECT_EQ(display.clipper, nullptr);
}

// A context started without graphics has no DirectDraw to ask.
TEST(SurfaceWithoutDirectDraw, NothingIsMadeAndEveryStepFails) {
    DisplayDoubles d;
    d.context.directDraw = nullptr;
    EXPECT_CALL(d.directDraw, CreateSurface(_, _, _)).Times(0);
    EXPECT_CALL(d.directDraw, CreateClipper(_, _, _)).Times(0);
    Surface display, picture;
    EXPECT_MEDIA(MEDIA_ERR_FAILED, display.createPrimary(d.context, 1));
    EXPECT_MEDIA(MEDIA_ERR_FAILED, picture.createOffscreen(d.context, 48, 32, DDSCAPS_SYSTEMMEMORY));
    RECT screen{0, 0, 640, 480};
    // createPrimary has already failed, so setClipList meets a Surface that holds nothing and has
    // to report failure instead of following a null pointer.
    EXPECT_MEDIA(MEDIA_ERR_FAILED, display.setClipList(&screen, 1));
    EXPECT_EQ(display.surface, nullptr);
    EXPECT_EQ(picture.surface, nullptr);
    EXPECT_EQ(display.clipper, nullptr);
}

// ---- loading pictures ------------------------------------------------------------

HBITMAP fakeBitmap() { return reinterpret_cast<HBITMAP>(std::uintptr_t{0xB17}); }
// The fake handles are only compared, never followed, so any distinct values other than null will
// do. The two device contexts differ so that a BitBlt with source and destination swapped does not
// match.
HDC fakeMemoryDc() { return reinterpret_cast<HDC>(std::uintptr_t{0xDC1}); }
HDC fakeSurfaceDc() { return reinterpret_cast<HDC>(std::uintptr_t{0xDC2}); }

// Makes the platform answer as it would for a bitmap of the given size. These are ON_CALL
// defaults: a test can replace one step with a later ON_CALL, and an EXPECT_CALL without an action
// still answers as set here.
void loadsAs(DisplayDoubles& d, LONG width, LONG height) {
    ON_CALL(d.backend, LoadImageA(_, _, _, _, _, _)).WillByDefault(Return(fakeBitmap()));
    ON_CALL(d.backend, CreateCompatibleDC(_)).WillByDefault(Return(fakeMemoryDc()));
    // Width and height are captured by value because the action runs after loadsAs has returned.
    ON_CALL(d.backend, GetObjectA(_, _, _)).WillByDefault(Invoke([=](HANDLE, int, LPVOID out) {
        auto* info = static_cast<BITMAP*>(out);
        info->bmWidth = width;
        info->bmHeight = height;
        // GetObject returns the number of bytes it stored, and 0 would mean failure.
        return 24;
    }));
    ON_CALL(d.backend, BitBlt(_, _, _, _, _, _, _, _, _)).WillByDefault(Return(TRUE));
    ON_CALL(d.picture, GetDC(_)).WillByDefault(DoAll(SetArgPointee<0>(fakeSurfaceDc()), Return(DD_OK)));
}

TEST(SurfaceLoadBitmap, CopiesTheBitmapIntoANewPictureAndGivesTheBitmapBack) {
    DisplayDoubles d;
    loadsAs(d, 48, 32);
    InSequence order;
    // Zero for both sizes, without LR_DEFAULTSIZE, loads the bitmap at its own size.
    EXPECT_CALL(d.backend, LoadImageA(nullptr, StrEq("./Graphics/x.bmp"), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    EXPECT_CALL(d.backend, CreateCompatibleDC(nullptr));
    EXPECT_CALL(d.backend, SelectObject(fakeMemoryDc(), static_cast<HGDIOBJ>(fakeBitmap())));
    // The size has to be read before CreateSurface, since the picture takes its width and height
    // from the bitmap.
    EXPECT_CALL(d.backend, GetObjectA(static_cast<HANDLE>(fakeBitmap()), 24, NotNull()));
    EXPECT_CALL(d.directDraw, CreateSurface(Field(&DDSURFACEDESC2::dwWidth, 48u), _, _));
    EXPECT_CALL(d.picture, GetDC(_));
    EXPECT_CALL(d.backend, BitBlt(fakeSurfaceDc(), 0, 0, 48, 32, fakeMemoryDc(), 0, 0, SRCCOPY));
    EXPECT_CALL(d.picture, ReleaseDC(fakeSurfaceDc()));
    // The memory context goes first, because a bitmap cannot be deleted while it is still selected
    // into a device context.
    EXPECT_CALL(d.backend, DeleteDC(fakeMemoryDc()));
    EXPECT_CALL(d.backend, DeleteObject(static_cast<HGDIOBJ>(fakeBitmap())));
    Surface picture;
    EXPECT_MEDIA(MEDIA_OK, picture.loadBitmap(d.context, "./Graphics/x.bmp"));
    EXPECT_EQ(picture.surface, &d.picture);
}

// Each method makes one of the two LoadImageA calls. loadBitmap reports the missing file as
// MEDIA_ERR_FILE, and loadImage turns that into the general MEDIA_ERR_FAILED.
TEST(SurfaceLoadBitmap, MissingFileIsThreeButFourThroughLoadImage) {
    DisplayDoubles d;
    EXPECT_CALL(d.backend, LoadImageA(_, StrEq("./Graphics/none.bmp"), _, _, _, _))
        .Times(2)
        .WillRepeatedly(Return(nullptr));
    EXPECT_CALL(d.directDraw, CreateSurface(_, _, _)).Times(0);
    Surface picture;
    EXPECT_MEDIA(MEDIA_ERR_FILE, picture.loadBitmap(d.context, "./Graphics/none.bmp"));
    EXPECT_MEDIA(MEDIA_ERR_FAILED, picture.loadImage(d.context, "./Graphics/none.bmp"));
    EXPECT_EQ(picture.surface, nullptr);
}

// The picture is refused when the device context and the bitmap already exist, so this way out has
// to give back both.
TEST(SurfaceLoadBitmap, RefusedPictureDeletesTheDeviceContextAndBitmap) {
    DisplayDoubles d;
    loadsAs(d, 48, 32);
    ON_CALL(d.directDraw, CreateSurface(_, _, _)).WillByDefault(Return(DDERR_OUTOFMEMORY));
    EXPECT_CALL(d.backend, DeleteDC(fakeMemoryDc()));
    EXPECT_CALL(d.backend, DeleteObject(static_cast<HGDIOBJ>(fakeBitmap())));
    Surface picture;
    EXPECT_MEDIA(MEDIA_ERR_FAILED, picture.loadBitmap(d.context, "a.bmp"));
}

// A copy that never happened would leave a black picture behind a success.
TEST(SurfaceLoadBitmap, FailedCopyFailsAndGivesThePictureBack) {
    // The doubles are new in each round, so expectations are verified at the end of each one and
    // no failure carries over to the next.
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(failing == 0 ? "GetDC" : failing == 1 ? "BitBlt" : "ReleaseDC");
        DisplayDoubles d;
        loadsAs(d, 48, 32);
        if (failing == 0)
            ON_CALL(d.picture, GetDC(_)).WillByDefault(Return(DDERR_CANTCREATEDC));
        if (failing == 1)
            ON_CALL(d.backend, BitBlt(_, _, _, _, _, _, _, _, _)).WillByDefault(Return(FALSE));
        // The copy itself has worked in this round; a failing ReleaseDC alone is enough to fail
        // the load.
        if (failing == 2)
            ON_CALL(d.picture, ReleaseDC(_)).WillByDefault(Return(DDERR_GENERIC));
        // In all three rounds the picture was created before the failure, so it is released
        // exactly once, and its pointer ends up null.
        EXPECT_CALL(d.picture, Release()).WillOnce(Return(0));
        EXPECT_CALL(d.backend, DeleteObject(static_cast<HGDIOBJ>(fakeBitmap())));
        Surface picture;
        EXPECT_MEDIA(MEDIA_ERR_FAILED, picture.loadBitmap(d.context, "a.bmp"));
        EXPECT_EQ(picture.surface, nullptr);
    }
}

// The rows fit one rule: a path loads if it has a dot with no space or backslash after it. A
// forward slash does not count, so "a.b/c" loads, and neither does a space ahead of the dot, as in
// "a b.c".
TEST(SurfaceLoadImage, LoadsOnlyPathsWithAnExtension) {
    const std::vector<std::pair<const char*, bool>> paths = {
        {"", false},
        {"picture", false},
        {"my picture.b mp", false},
        {"dir.x\\picture", false},
        {"./Graphics/picture.bmp", true},
        {"picture.", true},
        {"./Graphics/picture", true}, // the dot of "./" counts
        {"a.b/c", true},
        {"a b.c", true},
    };
    for (const auto& [path, loads] : paths) {
        SCOPED_TRACE(std::string("path \"") + path + "\"");
        DisplayDoubles d;
        loadsAs(d, 8, 8);
        // The load is set to succeed for each path, so a refusal can come only from the check of
        // the path, and then the file is not even asked for.
        EXPECT_CALL(d.backend, LoadImageA(_, StrEq(path), _, _, _, _)).Times(loads ? 1 : 0);
        Surface picture;
        EXPECT_MEDIA(loads ? MEDIA_OK : MEDIA_ERR_FAILED, picture.loadImage(d.context, path));
    }
}

// ---- drawing -----------------------------------------------------------------------

TEST(SurfaceBlitAt, AsksForTheWholeSourceAtThePoint) {
    DisplayDoubles d;
    describeAs(d.picture, DDPF_RGB, 16, 200, 60, 400);
    Surface display, ship;
    ASSERT_MEDIA(MEDIA_OK, display.createPrimary(d.context, 1));
    ASSERT_MEDIA(MEDIA_OK, ship.createOffscreen(d.context, 200, 60, DDSCAPS_SYSTEMMEMORY));
    // Left -150 plus width 200 gives right 50. The rectangle goes out uncut with its negative left
    // edge, and the null source rectangle stands for the whole picture.
    EXPECT_CALL(d.back, Blt(Pointee(AllOf(Field(&RECT::left, -150), Field(&RECT::top, 0), Field(&RECT::right, 50),
                                          Field(&RECT::bottom, 60))),
                            &d.picture, nullptr, DDBLT_KEYSRC, nullptr))
        .WillOnce(Return(DDERR_SURFACEBUSY));
    // The HRESULT comes back unchanged, not turned into a MediaResult, so a caller can tell a busy
    // surface from other failures.
    EXPECT_HR(DDERR_SURFACEBUSY, display.blitAt(ship, -150, 0, DDBLT_KEYSRC));
}

// A position near the end of the int range would overflow the far edge.
TEST(SurfaceBlitAt, PictureBeyondTheEndOfTheCoordinatesKeepsItsSizeAndStaysOff) {
    DisplayDoubles d;
    describeAs(d.picture, DDPF_RGB, 16, 200, 60, 400);
    Surface display, ship;
    ASSERT_MEDIA(MEDIA_OK, display.createPrimary(d.context, 1));
    ASSERT_MEDIA(MEDIA_OK, ship.createOffscreen(d.context, 200, 60, DDSCAPS_SYSTEMMEMORY));
    constexpr int end = std::numeric_limits<int>::max();
    // From end - 5 a width of 200 would run 195 past the largest int, so left is held at end - 200
    // and right at end. Top is held at end - 60 in the same way.
    EXPECT_CALL(d.back, Blt(Pointee(AllOf(Field(&RECT::left, end - 200), Field(&RECT::top, end - 60),
                                          Field(&RECT::right, end), Field(&RECT::bottom, end))),
                            &d.picture, nullptr, DDBLT_KEYSRC, nullptr))
        .WillOnce(Return(DD_OK));
    EXPECT_HR(DD_OK, display.blitAt(ship, end - 5, end, DDBLT_KEYSRC));
}

TEST(SurfaceBlitAt, SourceNeverLoadedDrawsNothing) {
    DisplayDoubles d;
    Surface display, empty;
    ASSERT_MEDIA(MEDIA_OK, display.createPrimary(d.context, 1));
    // Set after createPrimary, because building the chain clears the back buffer through Blt as
    // well.
    EXPECT_CALL(d.back, Blt(_, _, _, _, _)).Times(0);
    EXPECT_NE(display.blitAt(empty, 0, 0, 0), DD_OK);
}

TEST(SurfaceFill, StoresTheColourInTheEffectsBlock) {
    DisplayDoubles d;
    Surface display;
    ASSERT_MEDIA(MEDIA_OK, display.createPrimary(d.context, 1));
    // The matcher compares the address too, so the block handed over has to be the Surface's own
    // fillEffects, with its size filled in, and not a copy.
    EXPECT_CALL(d.back, Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT,
                            AllOf(&display.fillEffects, Pointee(Field(&DDBLTFX::dwSize, 100u)),
                                  Pointee(Field(&DDBLTFX::dwFillColor, 0x1234u)))));
    display.fill(0x1234);
}

TEST(SurfaceDrawText, DrawsTransparentTextThroughTheSurfaceDc) {
    DisplayDoubles d;
    Surface display;
    ASSERT_MEDIA(MEDIA_OK, display.createPrimary(d.context, 1));
    ON_CALL(d.back, GetDC(_)).WillByDefault(DoAll(SetArgPointee<0>(fakeSurfaceDc()), Return(DD_OK)));
    InSequence order;
    EXPECT_CALL(d.back, GetDC(_));
    // A COLORREF keeps red in its low byte, so 0xC864 is red 0x64 = 100, green 0xC8 = 200 and blue
    // 0.
    EXPECT_CALL(d.backend, SetTextColor(fakeSurfaceDc(), 0xC864u));
    EXPECT_CALL(d.backend, SetBkMode(fakeSurfaceDc(), TRANSPARENT));
    // TextOutA goes by the length it is given, not by a terminator; "1500" has 4 characters.
    EXPECT_CALL(d.backend, TextOutA(fakeSurfaceDc(), 300, 300, StrEq("1500"), 4));
    // The text is already drawn at this point, yet a failing ReleaseDC still makes drawText fail.
    EXPECT_CALL(d.back, ReleaseDC(fakeSurfaceDc())).WillOnce(Return(DDERR_GENERIC));
    EXPECT_MEDIA(MEDIA_ERR_FAILED, display.drawText(300, 300, "1500", 0xC864));
}

TEST(SurfaceDrawText, NoDeviceContextDrawsNothing) {
    DisplayDoubles d;
    Surface display;
    ASSERT_MEDIA(MEDIA_OK, display.createPrimary(d.context, 1));
    ON_CALL(d.back, GetDC(_)).WillByDefault(Return(DDERR_CANTCREATEDC));
    EXPECT_CALL(d.backend, TextOutA(_, _, _, _, _)).Times(0);
    // A device context that was never handed out must not be released.
    EXPECT_CALL(d.back, ReleaseDC(_)).Times(0);
    EXPECT_MEDIA(MEDIA_ERR_FAILED, display.drawText(0, 0, "1", 0));
}

// ---- presenting and releasing --------------------------------------------------------

TEST(PresentFrame, RestoresALostDisplayOnceThenFlips) {
    DisplayDoubles d;
    // presentFrame works from the context alone, so the primary is set directly and no Surface is
    // built.
    d.context.primarySurface = &d.primary;
    InSequence order;
    EXPECT_CALL(d.primary, IsLost()).WillOnce(Return(DDERR_SURFACELOST));
    // Restore fails here and the flip is tried all the same. The busy flip that follows leads to
    // another flip but not to another Restore.
    EXPECT_CALL(d.primary, Restore()).WillOnce(Return(DDERR_GENERIC));
    EXPECT_CALL(d.primary, Flip(nullptr, DDFLIP_WAIT)).WillOnce(Return(DDERR_SURFACEBUSY));
    EXPECT_CALL(d.primary, Flip(nullptr, DDFLIP_WAIT)).WillOnce(Return(DD_OK));
    presentFrame(d.context);
}

TEST(PresentFrame, FlipThatNeverSucceedsGivesUpTheFrame) {
    DisplayDoubles d;
    d.context.primarySurface = &d.primary;
    // Each flip that reports a lost surface is followed by a Restore, so the two counts are equal.
    // The limit keeps a display that never comes back from holding up the caller forever.
    EXPECT_CALL(d.primary, Flip(_, _)).Times(MEDIA_FLIP_ATTEMPTS).WillRepeatedly(Return(DDERR_SURFACELOST));
    EXPECT_CALL(d.primary, Restore()).Times(MEDIA_FLIP_ATTEMPTS).WillRepeatedly(Return(DDERR_GENERIC));
    presentFrame(d.context);
}

// The primary and back buffer belong to the context, so release() only forgets the pointer to what
// it drew on. The clipper was made for this Surface by setClipList and is given back.
TEST(SurfaceRelease, DisplayGivesBackOnlyItsClipper) {
    DisplayDoubles d;
    Surface display;
    ASSERT_MEDIA(MEDIA_OK, display.createPrimary(d.context, 1));
    RECT screen{0, 0, 640, 480};
    ASSERT_MEDIA(MEDIA_OK, display.setClipList(&screen, 1));
    EXPECT_CALL(d.clipper, Release()).WillOnce(Return(0));
    EXPECT_CALL(d.back, Release()).Times(0);
    EXPECT_CALL(d.primary, Release()).Times(0);
    display.release();
    // The second call finds null pointers and does nothing; another Release on the clipper would
    // break its WillOnce.
    display.release();
    EXPECT_EQ(display.surface, nullptr);
    EXPECT_EQ(display.clipper, nullptr);
}

// An offscreen surface, unlike the display's buffers, belongs to the Surface itself. The clipper
// goes first, the same order createOffscreen uses when it replaces a picture.
TEST(SurfaceRelease, PictureGivesBackClipperAndSurfaceOnce) {
    DisplayDoubles d;
    Surface picture;
    ASSERT_MEDIA(MEDIA_OK, picture.createOffscreen(d.context, 48, 32, 0));
    RECT all{0, 0, 48, 32};
    ASSERT_MEDIA(MEDIA_OK, picture.setClipList(&all, 1));
    InSequence order;
    EXPECT_CALL(d.clipper, Release()).WillOnce(Return(0));
    EXPECT_CALL(d.picture, Release()).WillOnce(Return(0));
    picture.release();
    picture.release();
}

} // namespace
} // namespace display_test
