#!/usr/bin/env bash
# Builds the shipped 32-bit exe (build/release), the same with the update host
# on loopback for the 32-bit tests (build/shipped-test) and the test build
# (build/test).
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in release shipped-test test; do
  [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
