#include "frontend/port_start.h"
#include "frontend/replays.h"
#include "shell/win_main.h"

#include "platform/port_signals.h"

namespace {
// The process has no module handle of its own here; the shell and the input
// devices only need one that is not null.
char processInstance;
} // namespace

int main(int argc, char** argv) {
    platform::endOnSignals();
    if (const std::optional<int> exitCode = frontend::preparePort(argc, argv))
        return *exitCode;
    return frontend::runGame(frontend::replayRequest(), [] {
        return WinMain(reinterpret_cast<HINSTANCE>(&processInstance), nullptr, nullptr, 0);
    });
}
