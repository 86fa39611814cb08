#include "shell/main_window.h"

#include "game/frame.h"
#include "game/world.h"
#include "shell/assets.h"
#include "shell/startup.h"

#include <variant>

std::int32_t classRegistered = 0;
std::int32_t windowCreated = 0;

namespace {
// The last message the loop took; its wParam is the exit code. Zeroed, so a
// run that ends before taking any message exits with 0.
MSG message{};
bool gameShutDown = false;
} // namespace

WNDCLASSEXA gameWindowClass() {
    WNDCLASSEXA record{};
    record.cbSize = 48;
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

int createMainWindow(const char* title) {
    if (classRegistered == 0) {
        const WNDCLASSEXA record = gameWindowClass();
        if (RegisterClassExA(&record) != 0)
            classRegistered = 1;
    }
    mainWindow = CreateWindowExA(0, "WINCLASS1", title, WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 640, 480, nullptr,
                                 nullptr, instanceHandle, nullptr);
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
        PostQuitMessage(0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcA(window, msg, wParam, lParam);
    }
}

int shutdownGame() {
    for (int row = 0; row < FIRST_SOUND_ROW; ++row)
        std::get<MusicTrack*>(assetTable[row].object)->unload();
    for (int row = FIRST_SOUND_ROW; row < FIRST_PICTURE_ROW; ++row)
        std::get<SoundEffect*>(assetTable[row].object)->release();
    for (int row = FIRST_PICTURE_ROW; row < ASSET_ROWS; ++row)
        std::get<Surface*>(assetTable[row].object)->release();
    displaySurface.release();
    mediaContext.shutdown();
    gameShutDown = true;
    return 0;
}

int runMainLoop(FrameFunction frame) {
    while (running != 0) {
        const DWORD start = GetTickCount();
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (!gameShutDown)
            frame();
        while (static_cast<DWORD>(GetTickCount() - start) < 33) {
        }
    }
    return static_cast<int>(message.wParam);
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    instanceHandle = instance;
    startGame();
    if (windowCreated == 0)
        createMainWindow("Tavrik graphics library");
    return runMainLoop(runFrame);
}

void resetShellForTests() {
    classRegistered = 0;
    windowCreated = 0;
    message = MSG{};
    gameShutDown = false;
}
