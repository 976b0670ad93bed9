#!/usr/bin/env bash
# Set-up: installs what the project needs on Debian 12, builds everything in build/,
# then runs the main job. Extra CMake options can be passed in QK_CMAKE_FLAGS
# (CI sets -DQK_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake zlib1g-dev googletest libgtest-dev libgmock-dev
    libbenchmark-dev libgl1-mesa-dev libglu1-mesa-dev libosmesa6-dev libfltk1.3-dev
    xvfb xauth xdotool desktop-file-utils strace)
echo "Installing packages: ${packages[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${packages[@]}" >/dev/null
echo "Packages installed."

# shellcheck disable=SC2086
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QK_CMAKE_FLAGS:-}
cmake --build build -j"$(nproc)"

bash tools/mainjob.sh build
