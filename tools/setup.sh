#!/usr/bin/env bash
# Set-up: installs what the project needs on Debian 12, builds everything in build/,
# then runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y build-essential cmake zlib1g-dev googletest libgtest-dev libgmock-dev \
    libbenchmark-dev libgl1-mesa-dev libglu1-mesa-dev libosmesa6-dev libfltk1.3-dev \
    xvfb xauth xdotool

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

bash tools/mainjob.sh build
