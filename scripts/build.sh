#!/usr/bin/env bash
# Builds the shipped 32-bit exe (build/release), the same with the update host
# on loopback and the 32-bit suite (build/shipped-test) and the x86_64 test
# build (build/test); or only the presets named.
#   scripts/build.sh [PRESET ...]
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(release shipped-test test)
# The test builds' update host follows VINDORAN_TEST_PORT (see scripts/test.sh).
port_of() {
  case $1 in
    test) echo "${VINDORAN_TEST_PORT:-18080}" ;;
    shipped-test) echo $((${VINDORAN_TEST_PORT:-18080} + 10)) ;;
  esac
}
for preset in "${presets[@]}"; do
  cache=build/$preset/CMakeCache.txt
  port=$(port_of "$preset")
  if [ -z "$port" ]; then
    [ -f "$cache" ] || cmake --preset "$preset" >/dev/null
  elif ! grep -qx "VINDORAN_UPDATE_HOST:STRING=http://127.0.0.1:$port" "$cache" 2>/dev/null; then
    cmake --preset "$preset" -DVINDORAN_UPDATE_HOST="http://127.0.0.1:$port" \
      -DVINDORAN_FAULT_HOST="http://127.0.0.1:$((port + 1))" >/dev/null
  fi
  cmake --build --preset "$preset"
done
