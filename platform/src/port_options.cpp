/*
 * Holds the current port options and one fullscreen handler in function-local statics, which are
 * built on first use and so are ready even for calls made during static initialisation.
 */
#include "platform/port_options.h"

#include <utility>

namespace platform {

namespace {
PortOptions& current() {
    static PortOptions options;
    return options;
}
std::function<void(bool)>& fullscreenChanged() {
    static std::function<void(bool)> handler;
    return handler;
}
} // namespace

const PortOptions& portOptions() { return current(); }

void setPortOptions(const PortOptions& options) { current() = options; }

void setFullscreenChangedHandler(std::function<void(bool)> handler) { fullscreenChanged() = std::move(handler); }

// The backend's side: tells the handler, if one is set.
void notifyFullscreenChanged(bool fullscreen) {
    // Calling an empty std::function would throw.
    if (fullscreenChanged()) {
        fullscreenChanged()(fullscreen);
    }
}

} // namespace platform
