#!/usr/bin/env bash
# Runs the whole test suite of a build folder (default build/); window tests get a
# virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure --timeout 300
