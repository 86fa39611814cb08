// The mouse in a real X server: relative mode holds the pointer while the
// game window has the focus, and gives it back when the focus goes.
#include "media/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

HINSTANCE const someInstance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000});

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Pumps SDL's events until `done` holds, or gives up after ten seconds: a
// loaded machine may take its time to move the focus.
bool pumpUntil(const std::function<bool()>& done) {
    for (int waited = 0; waited < 10000; waited += 10) {
        SDL_PumpEvents();
        if (done())
            return true;
        SDL_Delay(10);
    }
    return false;
}

bool hasFocus(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0; }

TEST(InputFocus, RelativeMouseModeIsGivenBackWhenTheWindowLosesTheFocus) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = WND_CLASS_SIZE;
    windowClass.lpfnWndProc = windowProc;
    windowClass.lpszClassName = "FOCUSTEST";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    mainWindow = CreateWindowExA(0, "FOCUSTEST", "focus test", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(mainWindow, nullptr);
    instanceHandle = someInstance;
    SDL_Window* game = SDL_GetWindowFromID(1);
    ASSERT_NE(game, nullptr);
    SDL_SetWindowInputFocus(game);
    ASSERT_TRUE(pumpUntil([&] { return hasFocus(game); })) << "the game window never had the focus";

    MediaContext context;
    ASSERT_EQ(context.initInput(0), MEDIA_OK);
    ASSERT_EQ(context.pollInput(), MEDIA_OK);
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE) << "the pointer is held while the game has the focus";

    SDL_Window* other = SDL_CreateWindow("elsewhere", 700, 0, 100, 100, SDL_WINDOW_SHOWN);
    ASSERT_NE(other, nullptr) << SDL_GetError();
    SDL_SetWindowInputFocus(other);
    ASSERT_TRUE(pumpUntil([&] { return !hasFocus(game); })) << "the focus never left";
    ASSERT_EQ(context.pollInput(), MEDIA_OK);
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE) << "the pointer is given back with the focus";

    SDL_SetWindowInputFocus(game);
    ASSERT_TRUE(pumpUntil([&] { return hasFocus(game); }));
    ASSERT_EQ(context.pollInput(), MEDIA_OK);
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE) << "and held again when the focus comes back";

    SDL_DestroyWindow(other);
    context.mouseDevice->Release();
    context.keyboardDevice->Release();
    context.directInput->Release();
    DestroyWindow(mainWindow);
    mainWindow = nullptr;
    instanceHandle = nullptr;
}

} // namespace
