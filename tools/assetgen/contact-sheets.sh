#!/usr/bin/env bash
# Redraws docs/assets/: every picture the game loads at 2x and 4x, labelled with its file name,
# and a still of them in place. Run after changing art; needs ImageMagick (montage, convert).
# Usage: tools/assetgen/contact-sheets.sh [path/to/morvanta-assetgen]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
gen="${1:-$root/build/default/tools/assetgen/morvanta-assetgen}"
out="$root/docs/assets"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$gen" --preview "$work/scene.bmp" "$root/assets" "$work/game" >/dev/null
mkdir -p "$out"

aliens=(A-claw A-frog A-head A-hop A-werid A-blob A-thumb A-hand A-fish A-eyewing A-ball parachute)
spin=(Sp1 Sp2 Sp3 Sp4 Sp5 Sp6 Sp7 Sp8 Sp9 Sp10 Sp11 Sp12 Sp13 Sp14 Sp15 Sp16)
shots=(IMac selfdoubt skoolfud beetleg weapone AssultPenguin crosshair)
ships=(spaceship2 BlueSS GreenSS OrangeSS)
backdrop='#3a3a46'

# One labelled block per group; black is the game's see-through colour, so it shows the backdrop.
group() {
    local scale=$1 columns=$2 name=$3
    shift 3
    local args=()
    for picture in "$@"; do
        local w h
        read -r w h < <(identify -format '%w %h\n' "$work/game/Graphics/$picture.bmp")
        w=$((w * scale))
        # Small pictures get a wider cell so their labels do not run into each other.
        ((w < 50 + 30 * scale)) && w=$((50 + 30 * scale))
        convert "$work/game/Graphics/$picture.bmp" -transparent black -filter point \
            -resize "$((scale * 100))%" -background none -gravity center -extent "${w}x$((h * scale))" \
            "$work/$picture.png"
        args+=(-label "$picture.bmp" "$work/$picture.png")
    done
    montage "${args[@]}" -tile "${columns}x" -geometry +10+10 -background "$backdrop" -fill white \
        -font DejaVu-Sans -pointsize $((6 + 3 * scale)) "$work/$name.png"
}

for scale in 2 4; do
    group "$scale" 6 aliens "${aliens[@]}"
    group "$scale" 8 spin "${spin[@]}"
    group "$scale" 7 shots "${shots[@]}"
    group "$scale" 2 ships "${ships[@]}"
    group "$scale" 1 background BackGround
    convert "$work/aliens.png" "$work/spin.png" "$work/shots.png" "$work/ships.png" "$work/background.png" \
        -background "$backdrop" -gravity center -append +repage -depth 8 "$out/contact-${scale}x.png"
done
convert "$work/scene.bmp" -filter point -resize 200% "$out/scene-2x.png"
echo "wrote $out/contact-2x.png, contact-4x.png and scene-2x.png"
