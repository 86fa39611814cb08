#!/bin/sh
# Every option a program's --help lists must be in its manual page.
#   man_pages_name_every_option.sh PROGRAM PAGE [PROGRAM PAGE]...
set -eu
status=0
while [ $# -ge 2 ]; do
    program=$1 page=$2
    shift 2
    # No display: a program without --help would start and end at once
    # instead of waiting for a player.
    if ! help=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 20 "$program" --help); then
        echo "FAIL: '$program --help' did not exit with 0"
        status=1
        continue
    fi
    options=$(printf '%s\n' "$help" | grep -oE '(^|[[:space:],[])--?[[:alnum:]][[:alnum:]-]*' |
        sed 's/^[^-]*//' | sort -u)
    if [ -z "$options" ]; then
        echo "FAIL: '$program --help' lists no options"
        status=1
        continue
    fi
    # The page as text, with roff's escaped hyphens made plain.
    text=$(sed -e 's/\\-/-/g' "$page")
    for option in $options; do
        if printf '%s\n' "$text" | grep -qE -- "(^|[^[:alnum:]-])$option([^[:alnum:]-]|$)"; then
            echo "ok: $option in ${page##*/}"
        else
            echo "FAIL: $option is listed by '$program --help' but missing from $page"
            status=1
        fi
    done
done
exit $status
