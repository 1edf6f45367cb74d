#!/usr/bin/env bash
# Builds the shipped 32-bit exe (build/release), the same with the update host
# on loopback and the 32-bit suite (build/shipped-test) and the x86_64 test
# build (build/test); or only the presets named.
#   scripts/build.sh [PRESET ...]
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(release shipped-test test)
for preset in "${presets[@]}"; do
  [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
