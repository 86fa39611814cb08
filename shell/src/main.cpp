#include "shell/main_window.h"

namespace {
// The process has no module handle of its own here; the shell and the input
// devices only need one that is not null.
HINSTANCE__* const processInstance = reinterpret_cast<HINSTANCE__*>(&processInstance);
} // namespace

int main() { return WinMain(processInstance, nullptr, nullptr, 0); }
