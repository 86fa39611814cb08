// Doubles of the display objects, wired so that every call succeeds unless a
// test says otherwise: a 640x480 RGB565 primary with one back buffer and one
// picture surface.
#pragma once

#include "media/surface.h"
#include "mock_backend.h"
#include "mock_com.h"

#include <gmock/gmock.h>

namespace display_test {

using platform::testing::MockBackend;
using platform::testing::MockClipper;
using platform::testing::MockDirectDraw;
using platform::testing::MockSurface;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// Sets the default answers for the format and size queries. Only these fields are written, so the
// rest of the caller's structure keeps what it held. The values are captured by copy because the
// mock calls the lambdas long after this function has returned.
inline void describeAs(MockSurface& surface, DWORD flags, DWORD bits, DWORD width, DWORD height, LONG pitch) {
    ON_CALL(surface, GetPixelFormat(_)).WillByDefault(Invoke([=](DDPIXELFORMAT* format) {
        format->dwFlags = flags;
        format->dwRGBBitCount = bits;
        return DD_OK;
    }));
    ON_CALL(surface, GetSurfaceDesc(_)).WillByDefault(Invoke([=](DDSURFACEDESC2* desc) {
        desc->dwWidth = width;
        desc->dwHeight = height;
        desc->lPitch = pitch;
        return DD_OK;
    }));
}

// Member order matters: the guard refers to the backend, so it is declared after it and destroyed
// before it. The context points at the directDraw mock without owning it.
struct DisplayDoubles {
    NiceMock<MockBackend> backend;
    platform::ScopedBackend guard{backend};
    NiceMock<MockDirectDraw> directDraw;
    NiceMock<MockSurface> primary;
    NiceMock<MockSurface> back;
    NiceMock<MockSurface> picture;
    NiceMock<MockClipper> clipper;
    MediaContext context;

    DisplayDoubles() {
        context.directDraw = &directDraw;
        for (MockSurface* s : {&primary, &back, &picture}) {
            describeAs(*s, DDPF_RGB, 16, 640, 480, 1280);
            // The mocks are members of this struct, so Release just reports a count of zero and
            // must not delete anything.
            ON_CALL(*s, Release()).WillByDefault(Return(0));
        }
        // The later default replaces the one from the loop: 48 pixels of 2 bytes make a pitch of
        // 96.
        describeAs(picture, DDPF_RGB, 16, 48, 32, 96);
        ON_CALL(clipper, Release()).WillByDefault(Return(0));
        // The caps decide which double is handed out. Every surface that is not a primary is the
        // same picture mock, so a test creating two gets one object twice.
        ON_CALL(directDraw, CreateSurface(_, _, _))
            .WillByDefault(Invoke([this](DDSURFACEDESC2* desc, IDirectDrawSurface7** out, IUnknown*) {
                *out = (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) ? static_cast<IDirectDrawSurface7*>(&primary)
                                                                       : &picture;
                return DD_OK;
            }));
        ON_CALL(primary, GetAttachedSurface(_, _)).WillByDefault(DoAll(SetArgPointee<1>(&back), Return(DD_OK)));
        ON_CALL(directDraw, CreateClipper(_, _, _)).WillByDefault(DoAll(SetArgPointee<1>(&clipper), Return(DD_OK)));
    }
};

} // namespace display_test
