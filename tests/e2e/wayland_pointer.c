// A pointer for a Wayland compositor that has none, driven by lines on its
// standard input: "move DX DY", "press N", "release N" (N = 1 left, 2
// middle, 3 right). Prints "ready" once the compositor has it.
#include "virtual_pointer.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

// Turns text lines into virtual pointer events: the registry callback fills the two globals below
// during the first roundtrip, and main needs both before it can create the pointer. After that,
// each recognised line becomes one event, closed by a frame and confirmed by a roundtrip before
// the next line is read. End of input destroys the pointer and exits with 0.
static struct wl_seat* seat;
static struct zwlr_virtual_pointer_manager_v1* manager;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    (void)data, (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void globalRemoved(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener listener = {global, globalRemoved};

// Evdev's order of the buttons differs from the player's numbering.
static unsigned button(int n) { return n == 2 ? BTN_MIDDLE : n == 3 ? BTN_RIGHT : BTN_LEFT; }

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, NULL);
    // The registry's globals are announced by callbacks, so seat and manager stay null until this
    // roundtrip has dispatched them.
    wl_display_roundtrip(display);
    if (!manager || !seat) {
        fprintf(stderr, "the compositor offers no virtual pointer\n");
        return 1;
    }
    struct zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    if (wl_display_roundtrip(display) < 0)
        return 1;
    printf("ready\n");
    // Output to a pipe is block-buffered, so without the flush a waiting reader would not see the
    // line.
    fflush(stdout);
    char line[128];
    uint32_t time = 0;
    while (fgets(line, sizeof line, stdin)) {
        int a = 0, b = 0;
        // A made-up clock in milliseconds that also advances for skipped lines: the third line
        // read is stamped 30.
        time += 10;
        // Motion is relative and in 24.8 fixed point: "move -40 0" sends -10240 and 0.
        if (sscanf(line, "move %d %d", &a, &b) == 2)
            zwlr_virtual_pointer_v1_motion(pointer, time, wl_fixed_from_int(a), wl_fixed_from_int(b));
        else if (sscanf(line, "press %d", &a) == 1)
            zwlr_virtual_pointer_v1_button(pointer, time, button(a), WL_POINTER_BUTTON_STATE_PRESSED);
        else if (sscanf(line, "release %d", &a) == 1)
            zwlr_virtual_pointer_v1_button(pointer, time, button(a), WL_POINTER_BUTTON_STATE_RELEASED);
        else
            continue;
        zwlr_virtual_pointer_v1_frame(pointer);
        // Waiting for the reply sends the buffered requests and brings back a protocol error,
        // which ends the program with 1.
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "the compositor refused the pointer\n");
            return 1;
        }
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
