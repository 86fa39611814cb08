#!/usr/bin/env bash
# Redraws the pictures in docs/ from the game as it is built now: plays the
# real game in a virtual X server and captures the screen, then redraws the
# contact sheets of docs/assets/. Run after changing art or how play looks.
# Needs Xvfb, xdotool and ImageMagick.
# Usage: tools/screenshots.sh [BUILD-DIR]   (default: build/default, built)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"
game="$build/run"
title="Morvanta by the Keldwyn"
# Another program called convert may come first on the PATH.
export PATH="/usr/bin:$PATH"

if [[ -z "${MORVANTA_SCREENSHOTS_DISPLAY:-}" ]]; then
    # The screen is the game's own size, so the capture is the picture at 1:1.
    exec "$root/tools/with-xvfb.sh" -screen 0 640x480x24 -- env MORVANTA_SCREENSHOTS_DISPLAY=1 "$0" "$build"
fi

work="$(mktemp -d)"
pid=""
cleanup() {
    if [[ -n "$pid" ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Saves the screen without the time of the capture, so a redraw of an
# unchanged picture leaves the file unchanged.
capture() {
    import -window root "$work/shot.png"
    convert "$work/shot.png" -strip -define png:exclude-chunks=date,time "$1"
}

# The mean brightness of the screen, 0 to 1.
brightness() {
    import -window root "$work/probe.png"
    convert "$work/probe.png" -colorspace Gray -format '%[fx:mean]' info:
}

# A settings file of its own: the menu's pages show the defaults, and the
# player's own file is left alone. A kept game of its own too, so that the
# end screen has a list to rank the game in.
mkdir -p "$work/state/morvanta/replays"
cp "$root/tests/replay/data/seeded.replay" "$work/state/morvanta/replays/20260601-120000-6440.replay"
(cd "$game" && SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    exec ./morvanta) 2>"$work/stderr" &
pid=$!
if ! timeout 20 xdotool search --sync --name "^$title\$" >/dev/null; then
    echo "screenshots: the game showed no window:" >&2
    cat "$work/stderr" >&2
    exit 1
fi

# At rest: play has begun (the first frames are black), nothing has come yet.
for _ in $(seq 50); do
    awk -v m="$(brightness)" 'BEGIN { exit !(m > 0.05) }' && break
    sleep 0.1
done
sleep 0.5
capture "$root/docs/screenshot-start.png"

# In play: ships cross and drop aliens; turn the turret and fire at them,
# and keep the moment with the most on the screen: the most pixels away
# from the picture at rest.
window=$(xdotool search --name "^$title\$" | head -1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 5
best=-1
for turn in Left Left Right Right Right Right Left Left; do
    xdotool keydown "$turn" sleep 0.25 keyup "$turn"
    xdotool keydown space sleep 0.1 keyup space
    sleep 0.3
    capture "$work/candidate.png"
    changed=$(compare -metric AE -fuzz 10% "$work/candidate.png" "$root/docs/screenshot-start.png" null: 2>&1 || true)
    if awk -v c="$changed" -v b="$best" 'BEGIN { exit !(c + 0 > b + 0) }'; then
        best=$changed
        cp "$work/candidate.png" "$work/best.png"
    fi
done
cp "$work/best.png" "$root/docs/screenshot.png"

# The pause's menu over the game: its first page, Settings and Controls.
xdotool key p
sleep 0.5
capture "$root/docs/menu.png"
xdotool key Down Return
sleep 0.5
capture "$root/docs/menu-settings.png"
xdotool key Escape Down Return
sleep 0.5
capture "$root/docs/menu-controls.png"
xdotool key Escape Up Up Up
sleep 0.3

# The end of the game: its result and rank, the list of the best games,
# and the best of them watched.
xdotool key p
sleep 0.5
for _ in $(seq 20); do
    xdotool keydown Escape sleep 0.015 keyup Escape
    sleep 0.3
    awk -v m="$(brightness)" 'BEGIN { exit !(m < 0.05) }' && break
done
sleep 0.5
capture "$root/docs/end-screen.png"
xdotool key Down Down Return
sleep 0.5
capture "$root/docs/best-games.png"
xdotool key Return
sleep 8
capture "$root/docs/watching.png"
xdotool key Escape
sleep 0.5

if ! kill -0 "$pid" 2>/dev/null; then
    echo "screenshots: the game ended while being captured:" >&2
    cat "$work/stderr" >&2
    exit 1
fi
echo "wrote $root/docs/screenshot-start.png, screenshot.png, menu.png, menu-settings.png, menu-controls.png," \
    "end-screen.png, best-games.png and watching.png"

"$root/tools/assetgen/contact-sheets.sh" "$build/tools/assetgen/morvanta-assetgen"
for sheet in "$root"/docs/assets/*.png; do
    convert "$sheet" -define png:exclude-chunks=date,time "$work/sheet.png"
    mv "$work/sheet.png" "$sheet"
done
