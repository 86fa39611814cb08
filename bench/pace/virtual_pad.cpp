// Preloaded into the game to connect a controller that exists only inside
// SDL: the machines the benchmark runs on have no input devices to offer.
#include <SDL.h>

#include <dlfcn.h>

extern "C" int SDL_InitSubSystem(Uint32 flags) {
    using Init = int (*)(Uint32);
    static const auto real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
    static bool attached = false;
    const int result = real(flags);
    if (result == 0 && (flags & (SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER)) && !attached) {
        attached = true;
        SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                  SDL_CONTROLLER_BUTTON_MAX, 0);
    }
    return result;
}
