// MusicTrack against doubles of the loader and the performance, with the
// real working directory and text conversion.
#include "media_result_names.h"
#include "riff_builder.h"

#include "media/music_track.h"
#include "mock_backend.h"
#include "mock_com.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

using platform::testing::MockBackend;
using platform::testing::MockMusicLoader;
using platform::testing::MockPerformance;
using platform::testing::MockSegment;
using platform::testing::MockSegmentState;
using ::testing::_;
using ::testing::DoAll;
using ::testing::InSequence;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// Turns char by char into UTF-16 units with no decoding, so the result is right for ASCII text
// alone; the temporary directory's path is assumed to be ASCII.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

using riff::WorkingDirectory;

// Points a MediaContext at the loader and performance doubles and makes the loader and segment
// calls that loading needs succeed by default. A test then overrides just the step it is about,
// and NiceMock keeps quiet about calls that no test set an expectation for.
class MusicTrackFixture : public ::testing::Test {
  protected:
    MusicTrackFixture() {
        platform::testing::delegateTo(backend, platform::sdlBackend());
        context.musicLoader = &loader;
        context.performance = &performance;
        ON_CALL(loader, SetSearchDirectory).WillByDefault(Return(S_OK));
        // The cast comes before the pointer is stored through the void* out argument: the track
        // reads it back as an IDirectMusicSegment*, which need not share its address with the
        // whole mock object.
        ON_CALL(loader, GetObject)
            .WillByDefault(DoAll(SetArgPointee<2>(static_cast<IDirectMusicSegment*>(&segment)), Return(S_OK)));
        ON_CALL(segment, SetParam).WillByDefault(Return(S_OK));
    }

    NiceMock<MockBackend> backend;
    platform::ScopedBackend guard{backend};
    NiceMock<MockMusicLoader> loader;
    NiceMock<MockPerformance> performance;
    NiceMock<MockSegment> segment;
    MediaContext context;
    // Declared last and so destroyed first, while the doubles and the context it points to still
    // exist.
    MusicTrack track;
};

TEST_F(MusicTrackFixture, LoadAsksForTheFileRelativeToTheWorkingDirectory) {
    riff::TempDir dir;
    WorkingDirectory inside(dir.path());
    // Read back after the change of directory rather than taken from dir.path(), because the
    // system reports the resolved path, which differs when the temporary directory lies behind a
    // symbolic link.
    const std::u16string cwd = wide(std::filesystem::current_path().string());
    DMUS_OBJECTDESC seen{};
    {
        // Fixes the order of the four calls: search directory, object, MIDI-file mode, download.
        // The mode has to be set before the download, since it affects which instruments the
        // segment downloads.
        InSequence order;
        EXPECT_CALL(loader, SetSearchDirectory(GUID_DirectMusicAllTypes, _, FALSE))
            .WillOnce(Invoke([&](REFGUID, WCHAR* path, BOOL) {
                EXPECT_EQ(std::u16string(path), cwd);
                return S_OK;
            }));
        // The descriptor is copied during the call because the double receives a mere pointer to
        // it; the fields are checked after load has returned.
        EXPECT_CALL(loader, GetObject(_, IID_IDirectMusicSegment, _))
            .WillOnce(DoAll(Invoke([&](DMUS_OBJECTDESC* desc, REFIID, LPVOID*) { seen = *desc; }),
                            SetArgPointee<2>(static_cast<IDirectMusicSegment*>(&segment)), Return(S_OK)));
        EXPECT_CALL(segment, SetParam(GUID_StandardMIDIFile, 0xFFFFFFFFu, 0u, 0, &performance));
        EXPECT_CALL(segment, SetParam(GUID_Download, 0xFFFFFFFFu, 0u, 0, &performance));
    }
    ASSERT_MEDIA(MEDIA_OK, track.load(context, "./Music/BGM0.mid"));
    EXPECT_EQ(seen.dwSize, 848u);
    // 0x12 is the class flag 0x02 plus the file name flag 0x10, so these two fields are the ones
    // marked as filled in. The full path flag 0x20 is absent, which lets the loader resolve the
    // name against the search directory.
    EXPECT_EQ(seen.dwValidData, 0x12u);
    EXPECT_EQ(seen.guidClass, CLSID_DirectMusicSegment);
    EXPECT_EQ(std::u16string(seen.wszFileName), u"./Music/BGM0.mid");
    EXPECT_EQ(track.segment, &segment);
    EXPECT_EQ(track.segmentState, nullptr);
    EXPECT_EQ(track.performance, &performance);
    EXPECT_EQ(track.context, &context);
}

TEST_F(MusicTrackFixture, LoadFailuresGiveTheirCodes) {
    struct Case {
        const char* name;
        // Numbered in the order load takes the steps, so that comparisons such as "below 1" and "2
        // or more" tell how far a load got.
        int failingStep; // 0 search directory, 1 object, 2 MIDI-file mode, 3 download
        MediaResult expected;
    };
    const Case cases[] = {{"search directory refused", 0, MEDIA_ERR_FAILED},
                          {"no segment from the file", 1, MEDIA_ERR_FILE},
                          {"MIDI-file mode refused", 2, MEDIA_ERR_FAILED},
                          {"download refused", 3, MEDIA_ERR_FAILED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New doubles for each round keep expectations from piling up. They are verified at the
        // end of the round, after fresh is destroyed, so a second Release from its destructor
        // would be counted too.
        NiceMock<MockMusicLoader> failingLoader;
        NiceMock<MockSegment> failingSegment;
        context.musicLoader = &failingLoader;
        ON_CALL(failingLoader, SetSearchDirectory).WillByDefault(Return(c.failingStep == 0 ? E_FAIL : S_OK));
        ON_CALL(failingLoader, GetObject).WillByDefault(Invoke([&](DMUS_OBJECTDESC*, REFIID, LPVOID* out) {
            if (c.failingStep == 1)
                return DMUS_E_LOADER_FAILEDOPEN;
            *out = static_cast<IDirectMusicSegment*>(&failingSegment);
            return S_OK;
        }));
        ON_CALL(failingSegment, SetParam(GUID_StandardMIDIFile, _, _, _, _))
            .WillByDefault(Return(c.failingStep == 2 ? E_INVALIDARG : S_OK));
        ON_CALL(failingSegment, SetParam(GUID_Download, _, _, _, _))
            .WillByDefault(Return(c.failingStep == 3 ? DMUS_E_NOT_INIT : S_OK));
        // With the search directory refused, load must stop before it asks for the object.
        if (c.failingStep < 1)
            EXPECT_CALL(failingLoader, GetObject).Times(0);
        // The track owns a reference once GetObject has succeeded. Steps 2 and 3 fail after that
        // and must give it back exactly once; in steps 0 and 1 there is no segment to release.
        EXPECT_CALL(failingSegment, Release).Times(c.failingStep >= 2 ? 1 : 0);
        MusicTrack fresh;
        EXPECT_MEDIA(c.expected, fresh.load(context, "./Music/BGM0.mid"));
        EXPECT_EQ(fresh.segment, nullptr) << "a failed load keeps no segment";
    }
}

TEST_F(MusicTrackFixture, WorkingDirectoryOf260CharactersOrMoreGivesFourBeforeTheLoaderIsAsked) {
    riff::TempDir dir;
    // Folders deep enough that the working directory has exactly 259, then
    // 260 and more characters.
    std::filesystem::path deep = dir.path();
    // Each pass adds 12 characters, a slash and 11 letters, so a path that starts below 240 ends
    // between 240 and 251. That leaves room for one more folder name in sized(259).
    while (deep.string().size() < 240)
        deep /= "deep-folder";
    // The extra 1 is the slash before the last folder. With deep at 245 characters, a length of
    // 259 gives 13 letters: 245 + 1 + 13 = 259.
    const auto sized = [&](std::size_t length) {
        std::filesystem::path p = deep / std::string(length - deep.string().size() - 1, 'd');
        std::filesystem::create_directories(p);
        return p;
    };
    {
        WorkingDirectory inside(sized(259));
        EXPECT_CALL(loader, SetSearchDirectory).Times(1);
        EXPECT_MEDIA(MEDIA_OK, MusicTrack().load(context, "song.mid")) << "259 characters and the terminator fit";
    }
    for (std::size_t length : {260u, 300u}) {
        SCOPED_TRACE(length);
        WorkingDirectory inside(sized(length));
        // gMock tries the newest matching expectation first, so this one governs the calls from
        // here on; the Times(1) above has already been met.
        EXPECT_CALL(loader, SetSearchDirectory).Times(0);
        EXPECT_CALL(loader, GetObject).Times(0);
        EXPECT_MEDIA(MEDIA_ERR_FAILED, MusicTrack().load(context, "song.mid"));
    }
}

TEST_F(MusicTrackFixture, PathThatDoesNotFitTheFileNameFieldGivesFour) {
    // One expectation spans both loads. A name of 260 characters leaves no room for the terminator
    // in a field of 260 and must be refused before GetObject, while 259 characters plus the
    // terminator just fit.
    EXPECT_CALL(loader, GetObject).Times(1); // for the path that fits only
    EXPECT_MEDIA(MEDIA_ERR_FAILED, track.load(context, std::string(260, 'm').c_str()));
    EXPECT_MEDIA(MEDIA_OK, MusicTrack().load(context, std::string(259, 'm').c_str()));
}

// S_FALSE is itself a success code, so a SUCCEEDED test could not tell the first answer from the
// second; isPlaying has to compare with S_FALSE directly.
TEST_F(MusicTrackFixture, IsPlayingIsFalseOnlyForSFalse) {
    ASSERT_MEDIA(MEDIA_OK, track.load(context, "song.mid"));
    EXPECT_CALL(performance, IsPlaying(&segment, nullptr))
        .WillOnce(Return(S_FALSE))
        .WillOnce(Return(S_OK))
        .WillOnce(Return(DMUS_E_NOT_INIT))
        .WillOnce(Return(E_FAIL));
    EXPECT_FALSE(track.isPlaying());
    EXPECT_TRUE(track.isPlaying());
    EXPECT_TRUE(track.isPlaying()) << "a failed question counts as playing";
    EXPECT_TRUE(track.isPlaying());
}

// Without a segment there is nothing to ask the performance about, so isPlaying answers true by
// itself and play returns without a call.
TEST_F(MusicTrackFixture, AnEmptyTrackCountsAsPlayingAndDoesNotStart) {
    EXPECT_CALL(performance, IsPlaying).Times(0);
    EXPECT_CALL(performance, PlaySegment).Times(0);
    EXPECT_TRUE(track.isPlaying());
    track.play();
}

TEST_F(MusicTrackFixture, PlayKeepsTheLatestStateAndGivesBackThePrevious) {
    ASSERT_MEDIA(MEDIA_OK, track.load(context, "song.mid"));
    NiceMock<MockSegmentState> first;
    NiceMock<MockSegmentState> second;
    // The third call fails without writing its out argument, so the null state expected at the end
    // has to come from the track and not from the performance.
    EXPECT_CALL(performance, PlaySegment(&segment, 0u, 0, _))
        .WillOnce(DoAll(SetArgPointee<3>(&first), Return(S_OK)))
        .WillOnce(DoAll(SetArgPointee<3>(&second), Return(S_OK)))
        .WillOnce(Return(E_FAIL));
    track.play();
    EXPECT_EQ(track.segmentState, &first);
    // Set just before the second play, as that is the call that must give the first state back.
    EXPECT_CALL(first, Release).Times(1);
    track.play();
    EXPECT_EQ(track.segmentState, &second);
    EXPECT_CALL(second, Release).Times(1);
    track.play();
    EXPECT_EQ(track.segmentState, nullptr) << "a failed play leaves no state";
}

TEST_F(MusicTrackFixture, UnloadStopsAllMusicAndGivesEverythingBackOnce) {
    ASSERT_MEDIA(MEDIA_OK, track.load(context, "song.mid"));
    NiceMock<MockSegmentState> state;
    ON_CALL(performance, PlaySegment).WillByDefault(DoAll(SetArgPointee<3>(&state), Return(S_OK)));
    track.play();
    {
        InSequence order;
        // Null segment and null state stop everything on the performance, including music that
        // other tracks started on it. This comes first, so that the segment is no longer sounding
        // when its instruments are unloaded.
        EXPECT_CALL(performance, Stop(nullptr, nullptr, 0, 0u));
        EXPECT_CALL(segment, SetParam(GUID_Unload, 0xFFFFFFFFu, 0u, 0, &performance));
        EXPECT_CALL(segment, Release());
        EXPECT_CALL(state, Release());
    }
    track.unload();
    // The expectations above allow one call each, so a second unload that reached the segment, the
    // state or Stop again would fail the test.
    track.unload();
    EXPECT_EQ(track.segment, nullptr);
    EXPECT_EQ(track.segmentState, nullptr);
    EXPECT_EQ(track.performance, nullptr);
}

TEST_F(MusicTrackFixture, UnloadOfATrackNeverPlayedReleasesNoState) {
    ASSERT_MEDIA(MEDIA_OK, track.load(context, "song.mid"));
    // The state pointer is still null here, so unload has to pass over it while still releasing
    // the segment once.
    EXPECT_CALL(segment, Release()).Times(1);
    track.unload();
}

// Loading into a track that holds a segment gives the old one back first;
// the music on the performance plays on, and a failed load leaves the track
// empty.
TEST_F(MusicTrackFixture, LoadingAgainGivesTheOldSegmentBackFirst) {
    ASSERT_EQ(track.load(context, "song.mid"), MEDIA_OK);
    NiceMock<MockSegmentState> state;
    ON_CALL(performance, PlaySegment).WillByDefault(DoAll(SetArgPointee<3>(&state), Return(S_OK)));
    track.play();
    NiceMock<MockSegment> other;
    ON_CALL(other, SetParam).WillByDefault(Return(S_OK));
    // Here replacing a segment differs from unload, which calls Stop on the whole performance.
    EXPECT_CALL(performance, Stop).Times(0);
    {
        // GetObject comes last in the sequence: the old segment and its state are already given
        // back before the loader is asked for the new one.
        InSequence order;
        EXPECT_CALL(segment, SetParam(GUID_Unload, 0xFFFFFFFFu, 0u, 0, &performance));
        EXPECT_CALL(segment, Release());
        EXPECT_CALL(state, Release());
        EXPECT_CALL(loader, GetObject)
            .WillOnce(DoAll(SetArgPointee<2>(static_cast<IDirectMusicSegment*>(&other)), Return(S_OK)));
    }
    ASSERT_EQ(track.load(context, "other.mid"), MEDIA_OK);
    EXPECT_EQ(track.segment, &other);
    EXPECT_EQ(track.segmentState, nullptr);

    // Because the old segment goes before the loader answers, a failed load cannot fall back on
    // it: other is released once and the track ends up empty.
    EXPECT_CALL(other, Release()).Times(1);
    EXPECT_CALL(loader, GetObject).WillOnce(Return(DMUS_E_LOADER_FAILEDOPEN));
    EXPECT_EQ(track.load(context, "missing.mid"), MEDIA_ERR_FILE);
    EXPECT_EQ(track.segment, nullptr);
}

} // namespace
