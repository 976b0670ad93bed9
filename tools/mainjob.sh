#!/usr/bin/env bash
# The main job of a build folder: writes the demo irradiance maps (one per file version
# the viewer reads) and merges them into one map with the viewer's batch mode.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
"$dir"/lumascope_demo_maps "$dir"/demo-maps
"$dir"/lumascope -load "$dir"/demo-maps/sphere.qnmap -load "$dir"/demo-maps/plane-v1.qnmap \
    -load "$dir"/demo-maps/torus-v5.qnmap -save "$dir"/demo-maps/merged.qnmap -nodisplay
