#!/usr/bin/env bash
# Runs every libFuzzer target built in the given tree for a bounded time,
# seeded from its corpus folder. Fails on the first crash.
set -euo pipefail
tree=${1:?usage: run-fuzzers.sh BUILD_DIR}
seconds=${FUZZ_SECONDS:-30}
shopt -s nullglob
found=0
for fuzzer in "$tree"/fuzz/*/fuzz-*; do
    [ -x "$fuzzer" ] || continue
    found=1
    name=$(basename "$fuzzer")
    seeds="$tree/fuzz-seeds/$name"
    work=$(mktemp -d)
    echo "== $name for ${seconds}s"
    args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1)
    [ -f "$(dirname "$fuzzer")/$name.dict" ] && args+=(-dict="$(dirname "$fuzzer")/$name.dict")
    if [ -d "$seeds" ]; then
        "$fuzzer" "${args[@]}" "$work" "$seeds"
    else
        "$fuzzer" "${args[@]}" "$work"
    fi
    rm -rf "$work"
done
[ "$found" = 1 ] || { echo "no fuzz targets found under $tree/fuzz" >&2; exit 1; }
