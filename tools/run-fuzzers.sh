#!/usr/bin/env bash
# Runs every libFuzzer target built in the given tree for a bounded time,
# seeded from its corpus folder, one per core at a time (FUZZ_JOBS). Each
# target keeps its own time bound; fails if any target finds a crash.
set -euo pipefail
tree=${1:?usage: run-fuzzers.sh BUILD_DIR}
seconds=${FUZZ_SECONDS:-30}
jobs=${FUZZ_JOBS:-$(nproc)}
shopt -s nullglob
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

fuzz_one() {
    local fuzzer=$1 name seeds work status
    name=$(basename "$fuzzer")
    seeds="$tree/fuzz-seeds/$name"
    work=$(mktemp -d)
    local args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1)
    [ -f "$(dirname "$fuzzer")/$name.dict" ] && args+=(-dict="$(dirname "$fuzzer")/$name.dict")
    [ -d "$seeds" ] && args+=("$work" "$seeds") || args+=("$work")
    status=0
    "$fuzzer" "${args[@]}" >"$logs/$name.log" 2>&1 || status=$?
    rm -rf "$work"
    { echo "== $name for ${seconds}s"; cat "$logs/$name.log"; } >&2
    echo "$status" >"$logs/$name.status"
}

fuzzers=()
for fuzzer in "$tree"/fuzz/*/fuzz-*; do
    [ -x "$fuzzer" ] && [ -f "$fuzzer" ] && fuzzers+=("$fuzzer")
done
[ "${#fuzzers[@]}" -gt 0 ] || { echo "no fuzz targets found under $tree/fuzz" >&2; exit 1; }

for fuzzer in "${fuzzers[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    fuzz_one "$fuzzer" &
done
wait

failed=0
for fuzzer in "${fuzzers[@]}"; do
    name=$(basename "$fuzzer")
    if [ "$(cat "$logs/$name.status" 2>/dev/null || echo 1)" != 0 ]; then
        echo "$name failed" >&2
        failed=1
    fi
done
exit "$failed"
