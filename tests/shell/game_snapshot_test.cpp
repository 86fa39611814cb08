// The snapshot that puts the game back before a frame runs again must hold
// everything a frame changes: a variable it missed would take that frame's
// change twice. The game's and the shell's libraries are asked for their
// writable data as they are built, and each variable must be either copied
// (and put back) by the snapshot or named here as outside a frame's state.
#include "game/controls.h"
#include "game/frame.h"
#include "game/score.h"
#include "game/world.h"
#include "media/input.h"
#include "media/media_context.h"
#include "platform/windows.h"
#include "shell/game_snapshot.h"
#include "shell/state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every object in the writable sections (data, bss and their small and
// unique kinds) that the library defines, by its demangled name.
std::set<std::string> writableData(const std::string& library) {
    std::set<std::string> names;
    const std::string command = "nm -C --defined-only '" + library + "'";
    FILE* out = popen(command.c_str(), "r");
    if (!out) {
        ADD_FAILURE() << "cannot run " << command;
        return names;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (!(fields >> address >> type) || type.size() != 1)
            continue;
        std::getline(fields >> std::ws, name);
        // The compiler's own objects (type descriptions, a sanitizer's
        // bookkeeping beside each variable, a local static's guard) are no
        // part of the game; a sanitizer may lay them in writable sections.
        bool compilers = false;
        for (const char* prefix : {"__odr_asan", "___asan", "__asan", "__tsan", "__sancov", "typeinfo for ",
                                   "typeinfo name for ", "vtable for ", "VTT for ", "guard variable for "})
            compilers = compilers || name.starts_with(prefix);
        if (std::string("bBdDgGsSuVv").find(type[0]) != std::string::npos && !compilers)
            names.insert(name);
    }
    EXPECT_EQ(pclose(out), 0) << command;
    return names;
}

// Copied by the snapshot: each is scribbled over after a capture and must
// come back whole with the restore.
struct Copied {
    void* where;
    std::size_t bytes;
};
const std::map<std::string, Copied>& copied() {
    static const std::map<std::string, Copied> table = {
        {"aimAngle", {&aimAngle, sizeof aimAngle}},
        {"aimX", {&aimX, sizeof aimX}},
        {"aimY", {&aimY, sizeof aimY}},
        {"currentWeapon", {&currentWeapon, sizeof currentWeapon}},
        {"currentTrack", {&currentTrack, sizeof currentTrack}},
        {"gameState", {&gameState, sizeof gameState}},
        {"running", {&running, sizeof running}},
        {"shipTimer", {&shipTimer, sizeof shipTimer}},
        {"shotTimer", {&shotTimer, sizeof shotTimer}},
        {"level", {&level, sizeof level}},
        {"score", {&score, sizeof score}},
        {"scoreColour", {&scoreColour, sizeof scoreColour}},
        {"scoreText", {scoreText, sizeof scoreText}},
        // Of the context a frame changes only the input the poll publishes;
        // the rest holds the platform's objects.
        {"mediaContext", {mediaContext.keyboardState, sizeof mediaContext.keyboardState}},
    };
    return table;
}

// Outside a frame's state, and why.
const std::map<std::string, const char*>& outside() {
    static const std::map<std::string, const char*> table = {
        {"alienPictures", "loaded at start-up, only read by frames"},
        {"backgroundPicture", "loaded at start-up, only read by frames"},
        {"crosshairPicture", "loaded at start-up, only read by frames"},
        {"endLinePictures", "loaded at start-up, only read by frames"},
        {"endPicture", "loaded at start-up, only read by frames"},
        {"parachutePicture", "loaded at start-up, only read by frames"},
        {"projectilePictures", "loaded at start-up, only read by frames"},
        {"shipPictures", "loaded at start-up, only read by frames"},
        {"displaySurface", "the picture drawn: each frame draws it whole"},
        {"alienTemplates", "completed at start-up; spawning copies them"},
        {"parachuteTemplate", "completed at start-up; spawning copies them"},
        {"projectileTemplates", "completed at start-up; spawning copies them"},
        {"shipTemplates", "completed at start-up; spawning copies them"},
        {"assetTable", "start-up's table"},
        {"templateWiringTable", "start-up's table"},
        {"goSounds", "sound: what was heard stays heard; a frame run again starts only what was not"},
        {"weaponSounds", "sound: what was heard stays heard; a frame run again starts only what was not"},
        {"musicTracks", "music: a frame run again is given the answers its first run had"},
        {"classRegistered", "the window's, never changed by a frame"},
        {"windowCreated", "the window's, never changed by a frame"},
        {"gameShutDown", "set only when the window goes, between frames"},
        {"lastMessage", "the loop's, taken between frames"},
        {"(anonymous namespace)::before", "the loop's own snapshots"},
        {"(anonymous namespace)::ahead", "the loop's own snapshots"},
        {"(anonymous namespace)::canRunAgain", "the loop's own"},
        {"(anonymous namespace)::afterFrame", "the loop's observer, set between games"},
        {"(anonymous namespace)::frameLength_", "the game's speed, set between frames"},
        {"(anonymous namespace)::kept", "the start of a game, kept between games"},
        {"(anonymous namespace)::betweenGames", "the handler between games"},
        {"DW.ref.__gxx_personality_v0", "the compiler's, for exceptions"},
    };
    return table;
}

TEST(GameSnapshot, EveryVariableAFrameCanChangeIsCopiedOrNamedOutside) {
    std::set<std::string> found = writableData(MORVANTA_GAME_LIBRARY);
    const std::set<std::string> shell = writableData(MORVANTA_SHELL_LIBRARY);
    found.insert(shell.begin(), shell.end());
    ASSERT_TRUE(found.count("score")) << "the libraries' symbols were not read";
    // The world is copied entity by entity, and put back as new elements.
    const std::set<std::string> copiedByValue = {"entityList"};
    for (const std::string& name : found)
        EXPECT_TRUE(copied().count(name) || copiedByValue.count(name) || outside().count(name))
            << name << " is neither copied by the snapshot nor named as outside a frame's state";
    // Nothing named that is no longer there.
    for (const auto& [name, where] : copied())
        EXPECT_TRUE(found.count(name)) << name;
    for (const auto& [name, why] : outside())
        EXPECT_TRUE(found.count(name)) << name << " (" << why << ")";
}

TEST(GameSnapshot, PutsBackEveryVariableItCopies) {
    entityList.clear();
    Entity first{};
    first.x = 3;
    first.vy = -2;
    Entity second{};
    second.frameIndex = 4;
    entityList.append(first);
    entityList.append(second);
    mediaContext.mouseState.lX = 7;
    mediaContext.mouseState.rgbButtons[1] = 0x80;
    mouseDeltaX = 7;
    platform::setRandomState(1234);

    std::map<std::string, std::vector<unsigned char>> taken;
    for (const auto& [name, c] : copied()) {
        std::memset(c.where, 0x11, c.bytes);
        taken[name].assign(static_cast<unsigned char*>(c.where), static_cast<unsigned char*>(c.where) + c.bytes);
    }
    shell::GameSnapshot snapshot;
    snapshot.capture();

    for (const auto& [name, c] : copied())
        std::memset(c.where, 0x5A, c.bytes);
    entityList.clear();
    entityList.append(second);
    mediaContext.mouseState = DIMOUSESTATE2{};
    mouseDeltaX = 0;
    platform::setRandomState(99);

    snapshot.restore();
    for (const auto& [name, c] : copied())
        EXPECT_EQ(std::memcmp(c.where, taken[name].data(), c.bytes), 0) << name;
    ASSERT_NE(entityList.first(), entityList.end());
    EXPECT_EQ(entityList.first()->entity.x, 3.0f);
    EXPECT_EQ(entityList.first()->entity.vy, -2.0f);
    ASSERT_NE(entityList.first()->next, entityList.end());
    EXPECT_EQ(entityList.first()->next->entity.frameIndex, 4);
    EXPECT_EQ(entityList.first()->next->next, entityList.end());
    EXPECT_EQ(mediaContext.mouseState.lX, 7);
    EXPECT_EQ(mediaContext.mouseState.rgbButtons[1], 0x80);
    EXPECT_EQ(mouseDeltaX, 7);
    EXPECT_EQ(platform::randomState(), 1234u);
    entityList.clear();
}

} // namespace
