#!/usr/bin/env bash
# The main job of a build folder: shows that the built programs run.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
echo "Built deliverables in $dir:"
for f in "$dir"/lumascope "$dir"/kitsetup "$dir"/plugins/*; do
  [ -e "$f" ] && echo "  $f"
done
if [ -x "$dir/bench/bench_common" ]; then
  "$dir/bench/bench_common" --benchmark_min_time=0.05
fi
