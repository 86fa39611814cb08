// Start-up, display mode and shutdown of the media context against doubles.
#include "display_doubles.h"
#include "media_result_names.h"

#include <algorithm>
#include <string>
#include <vector>

namespace display_test {
namespace {

using platform::testing::MockDirectInput;
using platform::testing::MockDirectSound;
using platform::testing::MockInputDevice;
using platform::testing::MockMusicLoader;
using platform::testing::MockPerformance;
using ::testing::AnyNumber;
using ::testing::Expectation;
using ::testing::InSequence;
using ::testing::Mock;
using ::testing::StrictMock;

// Every platform object start-up makes, each succeeding by default. The
// calls are logged by name so a test can read the order back.
struct StartupDoubles : DisplayDoubles {
    NiceMock<MockDirectInput> directInput;
    NiceMock<MockInputDevice> keyboard;
    NiceMock<MockInputDevice> mouse;
    NiceMock<MockDirectSound> directSound;
    NiceMock<MockMusicLoader> loader;
    NiceMock<MockPerformance> performance;
    std::vector<std::string> calls;
    std::string failing; // the logged name of the call that fails
    // Counts the DirectInput objects handed out, not the calls, so a failed creation leaves it
    // alone. Set against directInputsReleased it shows whether a failed attempt gave its object
    // back.
    int directInputsMade = 0;
    int directInputsReleased = 0;

    // The name is recorded before the outcome is decided, so a failing call is itself the last
    // entry in calls. The failure tests depend on that when they look at calls.back().
    HRESULT log(const std::string& name) {
        calls.push_back(name);
        return name == failing ? E_FAIL : S_OK;
    }

    // These are ON_CALL defaults, not expectations. A test can replace one with a later ON_CALL,
    // which gMock prefers, and an EXPECT_CALL without an action of its own still falls back to the
    // default set here.
    StartupDoubles() {
        ON_CALL(backend, CoInitialize(nullptr)).WillByDefault(Invoke([this](LPVOID) { return log("CoInitialize"); }));
        // One COM entry point makes three different objects, so class, interface and context are
        // checked together to choose the name. A wrong combination is logged under a name that
        // FULL_START does not hold, which makes the order comparison fail.
        ON_CALL(backend, CoCreateInstance(_, nullptr, _, _, _))
            .WillByDefault(Invoke([this](REFCLSID clsid, IUnknown*, DWORD context, REFIID iid, LPVOID* out) {
                std::string name;
                void* made = nullptr;
                if (clsid == CLSID_DirectDraw && iid == IID_IDirectDraw7 && context == CLSCTX_ALL) {
                    name = "CreateDirectDraw";
                    // The cast to the interface comes before the pointer becomes a void*, because
                    // the caller reads it back as that interface and no later conversion could
                    // adjust the address.
                    made = static_cast<IDirectDraw7*>(&directDraw);
                } else if (clsid == CLSID_DirectMusicLoader && iid == IID_IDirectMusicLoader &&
                           context == CLSCTX_INPROC) {
                    name = "CreateLoader";
                    made = static_cast<IDirectMusicLoader*>(&loader);
                } else if (clsid == CLSID_DirectMusicPerformance && iid == IID_IDirectMusicPerformance &&
                           context == CLSCTX_INPROC) {
                    name = "CreatePerformance";
                    made = static_cast<IDirectMusicPerformance*>(&performance);
                } else {
                    return log("CoCreateInstance with unexpected arguments");
                }
                // Logged once for whichever class matched. On failure the caller gets a null
                // pointer along with the error code, as COM does it.
                const HRESULT hr = log(name);
                *out = SUCCEEDED(hr) ? made : nullptr;
                return hr;
            }));
        ON_CALL(directDraw, Initialize(nullptr)).WillByDefault(Invoke([this](GUID*) { return log("Initialize"); }));
        // The matcher accepts one exact flag value, so a call with other flags is not logged as
        // DisplayLevel. The window is compared when the call arrives, so a test has to set
        // mainWindow before init.
        ON_CALL(directDraw, SetCooperativeLevel(_, 0x453u)).WillByDefault(Invoke([this](HWND window, DWORD) {
            return log(window == mainWindow ? "DisplayLevel" : "DisplayLevel on the wrong window");
        }));
        ON_CALL(backend, DirectInputCreateEx(_, _, _, _, _))
            .WillByDefault(Invoke([this](HINSTANCE, DWORD, REFIID, LPVOID* out, IUnknown*) {
                // The out pointer is written only on success, so a refused creation leaves the
                // caller's variable as it was.
                const HRESULT hr = log("CreateDirectInput");
                if (SUCCEEDED(hr)) {
                    ++directInputsMade;
                    *out = static_cast<IDirectInput7*>(&directInput);
                }
                return hr;
            }));
        // The comma operator counts the release and then returns 0, the answer COM gives when the
        // last reference is gone.
        ON_CALL(directInput, Release()).WillByDefault(Invoke([this]() { return ++directInputsReleased, 0u; }));
        ON_CALL(directInput, CreateDeviceEx(_, _, _, _))
            .WillByDefault(Invoke([this](REFGUID device, REFIID, LPVOID* out, IUnknown*) {
                // Any device other than the system keyboard is logged as the mouse.
                const bool isKeyboard = device == GUID_SysKeyboard;
                const HRESULT hr = log(isKeyboard ? "CreateKeyboard" : "CreateMouse");
                if (SUCCEEDED(hr))
                    *out = static_cast<IDirectInputDevice7*>(isKeyboard ? &keyboard : &mouse);
                return hr;
            }));
        ON_CALL(keyboard, Release()).WillByDefault(Return(0));
        ON_CALL(mouse, Release()).WillByDefault(Return(0));
        // Matches only the default sound device without an outer object. A request for a
        // particular device GUID would not be logged as CreateDirectSound.
        ON_CALL(backend, DirectSoundCreate(nullptr, _, nullptr))
            .WillByDefault(Invoke([this](const GUID*, IDirectSound** out, IUnknown*) {
                const HRESULT hr = log("CreateDirectSound");
                if (SUCCEEDED(hr))
                    *out = &directSound;
                return hr;
            }));
        ON_CALL(directSound, SetCooperativeLevel(_, DSSCL_NORMAL)).WillByDefault(Invoke([this](HWND, DWORD) {
            return log("SoundLevel");
        }));
        // The name tells what sound object the performance was given: the one made here, some
        // other one, or none. That lets a test read the link between sound and music from the log
        // alone.
        ON_CALL(performance, Init(nullptr, _, _)).WillByDefault(Invoke([this](IDirectMusic**, IDirectSound* s, HWND) {
            return log(s == &directSound ? "PerformanceInit"
                       : s               ? "PerformanceInit with a stranger"
                                         : "PerformanceInit alone");
        }));
        ON_CALL(performance, AddPort(nullptr)).WillByDefault(Invoke([this](IDirectMusicPort*) {
            return log("AddPort");
        }));
        // Showing and hiding get different names, so a cursor call with the wrong argument shows
        // up in the order check.
        ON_CALL(backend, ShowCursor(_)).WillByDefault(Invoke([this](BOOL show) {
            log(show ? "ShowCursor" : "HideCursor");
            return 0;
        }));
        // Releases return 0 and are not logged, so calls holds start-up steps only. The tests that
        // care about releases set expectations on the mocks.
        ON_CALL(directDraw, Release()).WillByDefault(Return(0));
        ON_CALL(directSound, Release()).WillByDefault(Return(0));
        ON_CALL(loader, Release()).WillByDefault(Return(0));
        ON_CALL(performance, Release()).WillByDefault(Return(0));
    }
};

// Compared as a whole vector, so a missing, extra, repeated or swapped call fails. The order
// carries real dependencies: COM before the first CoCreateInstance, Initialize before the
// cooperative level, and DirectSound before the performance that is given it.
const std::vector<std::string> FULL_START = {
    "CoInitialize",      "CreateDirectDraw", "Initialize",        "DisplayLevel", "CreateDirectInput",
    "CreateKeyboard",    "CreateMouse",      "CreateDirectSound", "SoundLevel",   "CreateLoader",
    "CreatePerformance", "PerformanceInit",  "AddPort",           "HideCursor"};

TEST(MediaInit, StartsEveryServiceInOrderAndHidesTheCursor) {
    StartupDoubles d;
    // An arbitrary non-null handle that is only compared, never used as a window. With null the
    // double could not tell the real window from a forgotten one.
    mainWindow = reinterpret_cast<HWND>(std::uintptr_t{0x77});
    EXPECT_MEDIA(MEDIA_OK, d.context.init(0));
    // mainWindow outlives the test, so it is cleared before the next one can see it.
    mainWindow = nullptr;
    EXPECT_EQ(d.calls, FULL_START);
    EXPECT_EQ(d.context.directDraw, &d.directDraw);
    EXPECT_EQ(d.context.directInput, &d.directInput);
    EXPECT_EQ(d.context.directSound, &d.directSound);
    EXPECT_EQ(d.context.musicLoader, &d.loader);
    EXPECT_EQ(d.context.performance, &d.performance);
}

// Each failing step ends start-up with its code; nothing after it runs.
struct FailureCase {
    // Must be spelled exactly as the doubles log it, since log() compares the two strings.
    const char* failing;
    MediaResult result;
};

class MediaInitFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MediaInitFailure, StopsAtTheFailingStepWithItsCode) {
    const FailureCase& c = GetParam();
    StartupDoubles d;
    d.failing = c.failing;
    EXPECT_MEDIA(c.result, d.context.init(0)) << "failing " << c.failing;
    // Stops the test here if nothing was logged, because back() on an empty vector is undefined.
    ASSERT_FALSE(d.calls.empty());
    EXPECT_EQ(d.calls.back(), c.failing) << "nothing may follow the failure";
    EXPECT_EQ(std::count(d.calls.begin(), d.calls.end(), c.failing), 1) << "a failing step is tried once";
}

// CreateKeyboard and CreateMouse are left out because a device failure is retried, so the failing
// name would be logged more than once; the input tests below cover them. The loader failure
// reports the sound code, while the performance steps after it report the music code. The step
// names double as test names, which is why they hold letters only.
INSTANTIATE_TEST_SUITE_P(
    Steps, MediaInitFailure,
    ::testing::Values(FailureCase{"CoInitialize", MEDIA_ERR_SYSTEM},
                      FailureCase{"CreateDirectDraw", MEDIA_ERR_GRAPHICS},
                      FailureCase{"Initialize", MEDIA_ERR_GRAPHICS}, FailureCase{"DisplayLevel", MEDIA_ERR_GRAPHICS},
                      FailureCase{"CreateDirectInput", MEDIA_ERR_INPUT},
                      FailureCase{"CreateDirectSound", MEDIA_ERR_SOUND}, FailureCase{"SoundLevel", MEDIA_ERR_SOUND},
                      FailureCase{"CreateLoader", MEDIA_ERR_SOUND}, FailureCase{"CreatePerformance", MEDIA_ERR_MUSIC},
                      FailureCase{"PerformanceInit", MEDIA_ERR_MUSIC}, FailureCase{"AddPort", MEDIA_ERR_MUSIC}),
    [](const auto& info) { return std::string(info.param.failing); });

TEST(MediaInit, ComAlreadyStartedCountsAsSuccess) {
    StartupDoubles d;
    // CoInitialize returns S_FALSE when COM is already running on the thread. It is a success code
    // but differs from S_OK, so a check for equality with S_OK would wrongly stop start-up.
    ON_CALL(d.backend, CoInitialize(_)).WillByDefault(Return(S_FALSE));
    EXPECT_MEDIA(MEDIA_OK, d.context.init(0));
}

TEST(MediaInit, AllFlagsStartOnlyComAndHideTheCursor) {
    // A strict mock fails on any call not listed below. The context is declared last and so
    // destroyed first, which means a backend call from its destructor would fail the test too.
    StrictMock<MockBackend> backend;
    platform::ScopedBackend guard(backend);
    InSequence order;
    EXPECT_CALL(backend, CoInitialize(nullptr)).WillOnce(Return(S_OK));
    // ShowCursor returns the display counter, which is negative once the cursor is hidden. The -1
    // must not be taken for an error.
    EXPECT_CALL(backend, ShowCursor(FALSE)).WillOnce(Return(-1));
    MediaContext context;
    EXPECT_MEDIA(MEDIA_OK, context.init(MEDIA_NO_GRAPHICS | MEDIA_NO_INPUT | MEDIA_NO_SOUND | MEDIA_NO_MUSIC));
}

TEST(MediaInit, MusicWithoutSoundGetsNoSoundObject) {
    StartupDoubles d;
    // Leaving out sound does not leave out music: the performance is still set up, with a null
    // sound object.
    EXPECT_MEDIA(MEDIA_OK, d.context.init(MEDIA_NO_SOUND));
    EXPECT_THAT(d.calls, ::testing::Contains("PerformanceInit alone"));
    EXPECT_THAT(d.calls, ::testing::Not(::testing::Contains("CreateDirectSound")));
}

TEST(MediaInit, InputRetriedAfterADeviceFailure) {
    StartupDoubles d;
    int keyboards = 0;
    // Replaces the default for the keyboard alone; the mouse still goes to the constructor's
    // action. The first request fails and the later ones succeed, so one whole attempt is lost.
    // This action does not log, so CreateKeyboard is absent from calls here.
    ON_CALL(d.directInput, CreateDeviceEx(GUID_SysKeyboard, _, _, _))
        .WillByDefault(Invoke([&](REFGUID, REFIID, LPVOID* out, IUnknown*) {
            if (++keyboards == 1)
                return E_FAIL;
            *out = static_cast<IDirectInputDevice7*>(&d.keyboard);
            return S_OK;
        }));
    EXPECT_MEDIA(MEDIA_OK, d.context.init(0));
    // The retry starts again from a new DirectInput object: two made, one released, and the second
    // stays with the context.
    EXPECT_EQ(d.directInputsMade, 2);
    EXPECT_EQ(d.directInputsReleased, 1) << "the failed attempt's DirectInput is given back";
    EXPECT_THAT(d.calls, ::testing::Contains("CreateDirectSound"));
}

TEST(MediaInit, InputThatNeverStartsEndsStartUpAfterABoundedNumberOfAttempts) {
    StartupDoubles d;
    d.failing = "CreateMouse";
    EXPECT_MEDIA(MEDIA_ERR_INPUT, d.context.init(0));
    // The mouse fails on each attempt, after DirectInput and the keyboard were made, so the number
    // of DirectInput objects equals the number of attempts.
    EXPECT_EQ(d.directInputsMade, MEDIA_INPUT_ATTEMPTS);
    EXPECT_EQ(d.calls.back(), "CreateMouse");
    EXPECT_THAT(d.calls, ::testing::Not(::testing::Contains("HideCursor")));
}

TEST(MediaInit, LoaderFailureKeepsDirectSoundAndMakesNoPerformance) {
    StartupDoubles d;
    d.failing = "CreateLoader";
    EXPECT_MEDIA(MEDIA_ERR_SOUND, d.context.init(0));
    // A failed start does not undo the earlier steps. What was made stays in the context for
    // shutdown() to release.
    EXPECT_EQ(d.context.directSound, &d.directSound);
    EXPECT_EQ(d.context.performance, nullptr);
}

// ---- display mode ------------------------------------------------------------------------

TEST(MediaVideoMode, RefusedModeKeepsTheOldChain) {
    DisplayDoubles d;
    d.context.primarySurface = &d.primary;
    d.context.backBuffer = &d.back;
    // The last two zeros leave the refresh rate to the driver and set no flags. The mode is tried
    // before anything is released, which is why a refusal can leave the old chain usable.
    EXPECT_CALL(d.directDraw, SetDisplayMode(640u, 480u, 16u, 0u, 0u)).WillOnce(Return(DDERR_INVALIDMODE));
    EXPECT_CALL(d.primary, Release()).Times(0);
    EXPECT_CALL(d.back, Release()).Times(0);
    EXPECT_CALL(d.directDraw, CreateSurface(_, _, _)).Times(0);
    Surface display;
    EXPECT_MEDIA(MEDIA_ERR_DISPLAY_MODE, d.context.setVideoMode(display, 640, 480, 16, 1));
    EXPECT_EQ(d.context.primarySurface, &d.primary);
    EXPECT_EQ(d.context.backBuffer, &d.back);
}

TEST(MediaVideoMode, NewModeDropsTheOldChainBeforeBuildingTheNewOne) {
    DisplayDoubles d;
    NiceMock<MockSurface> oldPrimary, oldBack;
    d.context.primarySurface = &oldPrimary;
    d.context.backBuffer = &oldBack;
    InSequence order;
    EXPECT_CALL(d.directDraw, SetDisplayMode(640u, 480u, 16u, 0u, 0u)).WillOnce(Return(DD_OK));
    // A count of 1 says someone still holds the surface. The context must carry on all the same
    // and not release again to reach zero.
    EXPECT_CALL(oldPrimary, Release()).WillOnce(Return(1));
    EXPECT_CALL(oldBack, Release()).WillOnce(Return(0));
    // With no action given, the default of the doubles runs and supplies d.primary. Being last in
    // the sequence, it proves the old chain is gone first; DirectDraw does not allow a second
    // primary surface beside it.
    EXPECT_CALL(d.directDraw, CreateSurface(_, _, _));
    Surface display;
    EXPECT_MEDIA(MEDIA_OK, d.context.setVideoMode(display, 640, 480, 16, 1));
    EXPECT_EQ(d.context.primarySurface, &d.primary);
    EXPECT_EQ(d.context.backBuffer, &d.back);
    // The display Surface wraps the back buffer, not the primary, so drawing stays off screen
    // until it is presented.
    EXPECT_EQ(display.surface, &d.back);
}

TEST(MediaVideoMode, WithoutDirectDrawIsTwentyNineAndKeepsTheOldChain) {
    DisplayDoubles d;
    // Missing DirectDraw has to be noticed before the old chain is released. It gives the same
    // code as a refused mode.
    d.context.directDraw = nullptr;
    d.context.primarySurface = &d.primary;
    EXPECT_CALL(d.directDraw, SetDisplayMode(_, _, _, _, _)).Times(0);
    EXPECT_CALL(d.primary, Release()).Times(0);
    Surface display;
    EXPECT_MEDIA(MEDIA_ERR_DISPLAY_MODE, d.context.setVideoMode(display, 640, 480, 16, 1));
    EXPECT_EQ(d.context.primarySurface, &d.primary);
}

// A mode set again: the display Surface lets go of the old chain, so a
// failed rebuild leaves it empty, and a good one takes its clip list along.
TEST(MediaVideoMode, SecondModeMovesTheDisplayAndItsClipperToTheNewChain) {
    DisplayDoubles d;
    Surface display;
    ASSERT_EQ(d.context.setVideoMode(display, 640, 480, 16, 1), MEDIA_OK);
    RECT screen{0, 0, 640, 480};
    ASSERT_EQ(display.setClipList(&screen, 1), MEDIA_OK);

    NiceMock<MockSurface> newPrimary, newBack;
    // The pitch is 640 pixels of 2 bytes each, 1280 in all.
    describeAs(newBack, DDPF_RGB, 16, 640, 480, 1280);
    // From here on a new primary is handed out, and its back buffer is reached through
    // GetAttachedSurface, so the second mode really gets different surfaces.
    ON_CALL(d.directDraw, CreateSurface(_, _, _)).WillByDefault(DoAll(SetArgPointee<1>(&newPrimary), Return(DD_OK)));
    ON_CALL(newPrimary, GetAttachedSurface(_, _)).WillByDefault(DoAll(SetArgPointee<1>(&newBack), Return(DD_OK)));
    // The same clipper object must be attached to the new back buffer, so the clip list set above
    // survives without being set again.
    EXPECT_CALL(newBack, SetClipper(&d.clipper)).WillOnce(Return(DD_OK));
    ASSERT_EQ(d.context.setVideoMode(display, 640, 480, 16, 1), MEDIA_OK);
    EXPECT_EQ(display.surface, &newBack);
    EXPECT_EQ(d.context.backBuffer, &newBack);

    // The third mode is accepted but its surfaces are not, so the failure comes after the old
    // chain has been given up.
    ON_CALL(d.directDraw, CreateSurface(_, _, _)).WillByDefault(Return(DDERR_OUTOFMEMORY));
    EXPECT_CALL(newBack, SetClipper(nullptr)).WillOnce(Return(DD_OK));
    // Both the context and the display point at newBack, yet it is released once: the two share a
    // single reference.
    EXPECT_CALL(newBack, Release()).WillOnce(Return(0));
    EXPECT_EQ(d.context.setVideoMode(display, 640, 480, 16, 1), MEDIA_ERR_DISPLAY_SURFACES);
    EXPECT_EQ(display.surface, nullptr) << "nothing of the released chain is kept";
    // The clipper belongs to the Surface and not to the chain, so it outlasts the failed rebuild
    // and goes only with release().
    EXPECT_CALL(d.clipper, Release()).WillOnce(Return(0));
    display.release();
}

TEST(MediaVideoMode, NoChainIsThirty) {
    DisplayDoubles d;
    // The mode itself is accepted here, so the code differs from that of a refused mode.
    ON_CALL(d.directDraw, CreateSurface(_, _, _)).WillByDefault(Return(DDERR_OUTOFMEMORY));
    Surface display;
    EXPECT_MEDIA(MEDIA_ERR_DISPLAY_SURFACES, d.context.setVideoMode(display, 640, 480, 16, 1));
}

// ---- shutdown ----------------------------------------------------------------------------

TEST(MediaShutdown, GivesEverythingBackInOrderOnceAndEndsCom) {
    // The context is filled by hand instead of through init, so that it also holds a joystick and
    // a surface chain, which start-up does not make.
    StartupDoubles d;
    NiceMock<MockInputDevice> joystick;
    d.context.directDraw = &d.directDraw;
    d.context.directSound = &d.directSound;
    d.context.musicLoader = &d.loader;
    d.context.directInput = &d.directInput;
    d.context.performance = &d.performance;
    d.context.primarySurface = &d.primary;
    d.context.backBuffer = &d.back;
    d.context.keyboardDevice = &d.keyboard;
    d.context.mouseDevice = &d.mouse;
    d.context.joystickDevice = &joystick;
    {
        // The order goes from users to what they use: the performance stops and closes before its
        // release, devices go before DirectInput, the back buffer before the primary, and both
        // before DirectDraw. COM ends last, since no interface may be used after it. Each release
        // is expected once, so a second one would fail.
        InSequence order;
        EXPECT_CALL(d.loader, Release()).WillOnce(Return(0));
        EXPECT_CALL(d.performance, Stop(nullptr, nullptr, 0, 0u));
        EXPECT_CALL(d.performance, CloseDown());
        EXPECT_CALL(d.performance, Release()).WillOnce(Return(0));
        EXPECT_CALL(joystick, Release()).WillOnce(Return(0));
        EXPECT_CALL(d.mouse, Release()).WillOnce(Return(0));
        EXPECT_CALL(d.keyboard, Release()).WillOnce(Return(0));
        EXPECT_CALL(d.directSound, Release()).WillOnce(Return(0));
        EXPECT_CALL(d.directInput, Release()).WillOnce(Return(0));
        EXPECT_CALL(d.back, Release()).WillOnce(Return(0));
        EXPECT_CALL(d.primary, Release()).WillOnce(Return(0));
        EXPECT_CALL(d.directDraw, Release()).WillOnce(Return(0));
        EXPECT_CALL(d.backend, CoUninitialize());
        EXPECT_CALL(d.backend, CoUninitialize()); // the second shutdown only ends COM again
    }
    d.context.shutdown();
    d.context.shutdown();
    // Cleared pointers are what let the second shutdown skip the releases.
    EXPECT_EQ(d.context.directDraw, nullptr);
    EXPECT_EQ(d.context.performance, nullptr);
    EXPECT_EQ(d.context.joystickDevice, nullptr);
}

TEST(MediaShutdown, AfterAStartThatStoppedInSoundReleasesOnlyWhatExists) {
    StartupDoubles d;
    // Fails after the DirectSound object was made but before the loader, so the context is left
    // half filled: DirectDraw, input and sound exist, music does not.
    d.failing = "SoundLevel";
    ASSERT_MEDIA(MEDIA_ERR_SOUND, d.context.init(0));
    EXPECT_CALL(d.loader, Release()).Times(0);
    EXPECT_CALL(d.performance, Stop(_, _, _, _)).Times(0);
    // The object was created even though setting its level failed, so it still has to be released.
    EXPECT_CALL(d.directSound, Release()).WillOnce(Return(0));
    EXPECT_CALL(d.directInput, Release()).WillOnce(Return(0));
    EXPECT_CALL(d.keyboard, Release()).WillOnce(Return(0));
    EXPECT_CALL(d.mouse, Release()).WillOnce(Return(0));
    EXPECT_CALL(d.directDraw, Release()).WillOnce(Return(0));
    EXPECT_CALL(d.backend, CoUninitialize());
    d.context.shutdown();
}

} // namespace
} // namespace display_test
