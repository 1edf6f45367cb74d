#!/usr/bin/env bash
# Builds the shipped 32-bit exe (build/release) and the test build (build/test).
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in release test; do
  [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
