#!/usr/bin/env bash
# How smooth motion is: renders steady tones with a still source, two orbits and
# jumps, and prints the level of what the output holds away from the tone (the
# motion artefacts) against the signal. The manual quotes its figures.
#   bench/motion/motion_artefacts.sh [--hrtf DATA-FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps >/dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target bench_motion >/dev/null
build/bench/motion/bench_motion "$@"
