#!/usr/bin/env bash
# The main job of a build folder: writes the demo irradiance maps (one per file version
# the viewer reads) and merges them into one map with the viewer's batch mode. The programs'
# whole output (with the merge's progress) goes to mainjob.log in the build folder; the
# console gets one summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
out=$dir/demo-maps
log=$dir/mainjob.log
maps=("$out"/sphere.qnmap "$out"/plane-v1.qnmap "$out"/torus-v5.qnmap)
{
    "$dir"/lumascope_demo_maps "$out"
    "$dir"/lumascope -load "${maps[0]}" -load "${maps[1]}" -load "${maps[2]}" \
        -save "$out"/merged.qnmap -nodisplay
} >"$log" 2>&1 || {
    status=$?
    echo "Main job FAILED (exit $status); its output:" >&2
    tail -n 20 "$log" | tr '\r' '\n' | grep -v '^Adding samples\.\.\.[0-9]' >&2
    exit $status
}
# The sample count is the map file's second 32-bit word.
samples=$(od -An -tu4 -j4 -N4 "$out"/merged.qnmap | tr -d ' ')
echo "Main job: wrote ${#maps[@]} demo maps to $out/ and merged their $samples samples" \
    "into $out/merged.qnmap (output in $log)"
