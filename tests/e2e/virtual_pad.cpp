// Preloaded into the game to give it a controller that exists only inside
// SDL, pressed from outside: the test appends lines to the file named by
// MORVANTA_TEST_PAD, "down a", "up a" or "axis lefty -30000", by SDL's
// names, and a thread here carries them out. MORVANTA_TEST_PAD_ID, as
// "054c:09cc", gives it the vendor and product of a real controller, and
// with them SDL's idea of its kind.
#include <SDL.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

SDL_Joystick* pad = nullptr;

void follow(std::string path) {
    std::size_t done = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        while (true) {
            const std::size_t end = text.find('\n', done);
            if (end == std::string::npos)
                break;
            std::istringstream line(text.substr(done, end - done));
            done = end + 1;
            std::string what, name;
            line >> what >> name;
            if (what == "down" || what == "up") {
                const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name.c_str());
                SDL_JoystickSetVirtualButton(pad, b, what == "down" ? SDL_PRESSED : SDL_RELEASED);
            } else if (what == "axis") {
                int value = 0;
                line >> value;
                SDL_JoystickSetVirtualAxis(pad, SDL_GameControllerGetAxisFromString(name.c_str()),
                                           static_cast<Sint16>(value));
            }
        }
    }
}

} // namespace

extern "C" int SDL_InitSubSystem(Uint32 flags) {
    using Init = int (*)(Uint32);
    static const auto real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
    const int result = real(flags);
    const char* commands = std::getenv("MORVANTA_TEST_PAD");
    if (result == 0 && (flags & SDL_INIT_GAMECONTROLLER) && !pad && commands) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        unsigned vendor = 0, product = 0;
        if (const char* id = std::getenv("MORVANTA_TEST_PAD_ID");
            id && std::sscanf(id, "%x:%x", &vendor, &product) == 2) {
            desc.vendor_id = static_cast<Uint16>(vendor);
            desc.product_id = static_cast<Uint16>(product);
        }
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        pad = SDL_JoystickOpen(device);
        // The sticks rest in the centre, the triggers all the way up (the
        // bottom of the joystick's range).
        for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis)
            SDL_JoystickSetVirtualAxis(pad, axis,
                                       axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ||
                                               axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT
                                           ? SDL_JOYSTICK_AXIS_MIN
                                           : 0);
        std::thread(follow, std::string(commands)).detach();
    }
    return result;
}
