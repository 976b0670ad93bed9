#!/usr/bin/env bash
# Fuzzing: builds every reader's libFuzzer target with clang, ASan and UBSan in build-fuzz/,
# then runs each for the given number of seconds (default 60) on a working corpus in
# build-fuzz/corpus/NAME that starts from the target's seeds. Crashing inputs are written to
# build-fuzz/crashes/; an input copied into the target's seed folder is replayed by the suite.
#   bash tools/fuzz.sh [seconds] [target-name-regex]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
only=${2:-.}
dir=build-fuzz
# Absolute, so that an input whose entry works from another folder still leaves its files here.
out=$(pwd)/$dir
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQK_FUZZ=ON \
    -DQK_SANITIZE=ON -DQK_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" >/dev/null
mkdir -p "$dir/crashes"
status=0
for seeds in "$dir"/fuzz/*.seeds; do
    name=$(basename "$seeds" .seeds)
    [[ $name =~ $only ]] || continue
    mkdir -p "$dir/corpus/$name"
    mapfile -t seed_dirs <"$seeds"
    log="$dir/fuzz/$name.log"
    echo "== $name: $secs s"
    if ! (cd "$dir/fuzz" && ASAN_OPTIONS=detect_leaks=1 ./"$name" -max_total_time="$secs" \
            -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$out/crashes/$name-" \
            "$out/corpus/$name" "${seed_dirs[@]}" >"$name.log" 2>&1); then
        echo "   FAILED: see $log"
        status=1
    fi
    grep -E '^#[0-9]+.*(DONE|pulse|NEW)' "$log" | tail -n 1 | sed 's/^/   /' || true
    grep -E '^Done [0-9]+ runs' "$log" | sed 's/^/   /' || true
done
exit $status
