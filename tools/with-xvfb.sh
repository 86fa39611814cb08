#!/usr/bin/env bash
# Runs a command in a virtual X server of its own. Xvfb itself picks a display
# that no other server holds and says which (-displayfd), so any number of
# these started at once never share one. The server takes no TCP connections
# and only clients with its fresh cookie; it ends with the command, however
# the command ends (a signal to this script, or this script killed outright).
# Usage: tools/with-xvfb.sh [XVFB-OPTION...] -- COMMAND [ARGUMENT...]
#   e.g. tools/with-xvfb.sh -screen 0 1280x1024x24 -- xdpyinfo
set -u

server_options=()
while (($#)) && [[ $1 != -- ]]; do
    server_options+=("$1")
    shift
done
if (($# < 2)); then
    echo "usage: $0 [XVFB-OPTION...] -- COMMAND [ARGUMENT...]" >&2
    exit 2
fi
shift

# A run killed outright (a test's time-out) leaves its folder, named after
# its process, behind: those of runs that are gone are cleared here.
for old in "${TMPDIR:-/tmp}"/with-xvfb.*.*; do
    pid="${old##*/with-xvfb.}"
    pid="${pid%%.*}"
    [[ $pid =~ ^[0-9]+$ && ! -d /proc/$pid ]] && rm -rf "$old"
done
work="$(mktemp -d "${TMPDIR:-/tmp}/with-xvfb.$$.XXXXXX")" || exit 1
server=""
command=""
cleanup() {
    if [[ -n $command ]] && kill -0 "$command" 2>/dev/null; then
        kill -TERM "$command" 2>/dev/null
        wait "$command" 2>/dev/null
    fi
    if [[ -n $server ]]; then
        kill -TERM "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The server reads every cookie of its file whatever display it names; the
# client's entry, named for the display, follows once the number is known.
cookie="$(mcookie)"
auth="$work/auth"
: >"$auth" && xauth -q -f "$auth" add :0 . "$cookie" || exit 1

mkfifo "$work/display" || exit 1
# Should this script be killed outright, the kernel ends the server too.
setpriv --pdeathsig KILL -- Xvfb -displayfd 3 -auth "$auth" -nolisten tcp "${server_options[@]}" \
    3>"$work/display" 2>"$work/server.log" </dev/null &
server=$!
# The number arrives once the server takes clients; the write end closes,
# and the read ends, if the server stops first. The bound is for a server
# that hangs in its start-up.
number=""
read -r -t 60 number <"$work/display"
if [[ ! $number =~ ^[0-9]+$ ]]; then
    echo "$0: Xvfb did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi
xauth -q -f "$auth" add ":$number" . "$cookie" || exit 1

DISPLAY=":$number" XAUTHORITY="$auth" setpriv --pdeathsig KILL -- "$@" <&0 &
command=$!
wait "$command"
code=$?
command=""
if ((code != 0)) && ! kill -0 "$server" 2>/dev/null; then
    echo "$0: the X server on :$number ended before the command did:" >&2
    cat "$work/server.log" >&2
fi
exit "$code"
