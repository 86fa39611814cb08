/*
 * Registers the window class, creates the game window and answers its messages. Destroying the
 * window shuts the game down and posts the quit message that makes the frame loop end.
 */
#include "shell/main_window.h"

#include "game/rules.h"
#include "media/media_context.h"
#include "shell/shutdown.h"
#include "shell/state.h"

WNDCLASSEXA gameWindowClass() {
    WNDCLASSEXA record{};
    record.cbSize = WND_CLASS_SIZE;
    record.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
    record.lpfnWndProc = windowProc;
    record.cbClsExtra = 0;
    record.cbWndExtra = 0;
    record.hInstance = instanceHandle;
    record.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    record.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    record.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    record.lpszMenuName = nullptr;
    record.lpszClassName = "WINCLASS1";
    record.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    return record;
}

void registerWindowClass() {
    const WNDCLASSEXA record = gameWindowClass();
    if (RegisterClassExA(&record) != 0)
        classRegistered = 1;
}

int createMainWindow(const char* title) {
    // A failed registration leaves the flag at 0, so a later call tries again; after a success it
    // is skipped, because a class name can be registered once.
    if (classRegistered == 0)
        registerWindowClass();
    mainWindow = CreateWindowExA(0, "WINCLASS1", title, WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, SCREEN_WIDTH,
                                 SCREEN_HEIGHT, nullptr, nullptr, instanceHandle, nullptr);
    if (!mainWindow)
        return 0;
    windowCreated = 1;
    return 1;
}

LRESULT windowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
    case WM_COMMAND:
        return 0;
    case WM_DESTROY:
        shutdownGame();
        // The 0 becomes the wParam of WM_QUIT, which runMainLoop returns as the exit code.
        PostQuitMessage(0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // Nothing is drawn, but the pair marks the area as painted; without it Windows keeps
        // sending WM_PAINT.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcA(window, msg, wParam, lParam);
    }
}
