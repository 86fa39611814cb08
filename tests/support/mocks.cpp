// The mocks' constructors, destructors and the nice and strict wrappers the
// tests use, compiled once for every test program.
#include "mock_backend.h"
#include "mock_com.h"

namespace platform::testing {

// Defaulting these outside the class makes this file the one place where the mocked methods'
// members are built and destroyed. The destructors also carry gMock's check that the expectations
// were met.
MockBackend::MockBackend() = default;
MockBackend::~MockBackend() = default;
MockClipper::MockClipper() = default;
MockClipper::~MockClipper() = default;
MockSurface::MockSurface() = default;
MockSurface::~MockSurface() = default;
MockDirectDraw::MockDirectDraw() = default;
MockDirectDraw::~MockDirectDraw() = default;
MockInputDevice::MockInputDevice() = default;
MockInputDevice::~MockInputDevice() = default;
MockDirectInput::MockDirectInput() = default;
MockDirectInput::~MockDirectInput() = default;
MockSoundBuffer::MockSoundBuffer() = default;
MockSoundBuffer::~MockSoundBuffer() = default;
MockDirectSound::MockDirectSound() = default;
MockDirectSound::~MockDirectSound() = default;
MockSegmentState::MockSegmentState() = default;
MockSegmentState::~MockSegmentState() = default;
MockSegment::MockSegment() = default;
MockSegment::~MockSegment() = default;
MockPerformance::MockPerformance() = default;
MockPerformance::~MockPerformance() = default;
MockMusicLoader::MockMusicLoader() = default;
// A new mock needs its pair of definitions here, an extern template line in its header and the
// matching instantiation below.
MockMusicLoader::~MockMusicLoader() = default;

} // namespace platform::testing

// These are the definitions behind the headers' extern template lines. Each compiles the wrapper's
// members here, and dropping one leaves the tests that use it with unresolved symbols.
template class ::testing::NiceMock<platform::testing::MockBackend>;
// The backend alone has a strict wrapper as well, for tests in which an unplanned platform call
// must fail.
template class ::testing::StrictMock<platform::testing::MockBackend>;
template class ::testing::NiceMock<platform::testing::MockClipper>;
template class ::testing::NiceMock<platform::testing::MockSurface>;
template class ::testing::NiceMock<platform::testing::MockDirectDraw>;
template class ::testing::NiceMock<platform::testing::MockInputDevice>;
template class ::testing::NiceMock<platform::testing::MockDirectInput>;
template class ::testing::NiceMock<platform::testing::MockSoundBuffer>;
template class ::testing::NiceMock<platform::testing::MockDirectSound>;
template class ::testing::NiceMock<platform::testing::MockSegmentState>;
template class ::testing::NiceMock<platform::testing::MockSegment>;
template class ::testing::NiceMock<platform::testing::MockPerformance>;
template class ::testing::NiceMock<platform::testing::MockMusicLoader>;
