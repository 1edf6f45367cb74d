#!/usr/bin/env bash
# Everything a newcomer or CI needs: install, build, start the servers, run
# every test under Wine, stop the servers.
#   scripts/test.sh              the whole run (as CI makes it)
#   scripts/test.sh CTEST-ARGS   chosen tests of both suites, e.g. -R unit_tests
#                                or -L shipped32 (the 32-bit suite alone)
# Two suites run side by side, each with its own servers, Xvfb and Wine
# prefix, so neither can end the other's processes or share its files: the
# x86_64 build (build/test) and the shipped configuration's i686 build
# (build/shipped-test, ctest label shipped32).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
# A full run (as CI makes) also fuzzes the readers of server bytes natively;
# a run of chosen tests does not.
[ $# -gt 0 ] || scripts/fuzz.sh

# Chosen tests may all sit in one suite: the other one then does not start.
no_tests=()
[ $# -eq 0 ] || no_tests=(--no-tests=ignore)
has_tests() { [ $# -eq 1 ] || ctest --preset "$1" -N "${@:2}" | grep -q '^  Test *#'; }

# One suite: its servers, its prefix, its tests. Runs in a subshell of its own.
#   run_suite PRESET HTTP_PORT FAULT_PORT CTEST-ARGS...
run_suite() (
  local preset=$1 build=build/$1
  export VINDORAN_HTTP_PORT=$2 VINDORAN_FAULT_PORT=$3
  shift 3
  local small_disk=
  cleanup() {
    scripts/servers.sh stop "$build"
    if [ -n "$small_disk" ]; then umount -l "$small_disk" 2>/dev/null || true; fi
  }
  trap cleanup EXIT
  # Assigned first: a failed start then stops this suite (eval alone would not).
  local server_env
  server_env=$(VINDORAN_XVFB=${VINDORAN_XVFB-1} scripts/servers.sh start "$build")
  eval "$server_env"
  # shellcheck source=scripts/wine-env.sh
  source scripts/wine-env.sh "$build"

  # A small disk of its own inside the prefix, so a test can watch a write
  # that the disk refuses (it is skipped where nothing can be mounted).
  small_disk=$WINEPREFIX/drive_c/vdtest_small
  mkdir -p "$small_disk"
  if mountpoint -q "$small_disk" || mount -t tmpfs -o size=24m vindoran-small "$small_disk" 2>/dev/null; then
    export VD_SMALL_DISK='C:\vdtest_small'
  else
    small_disk=
  fi

  # One wineserver for the whole suite: starting a program is then ~20x cheaper.
  wine_warm_up
  ctest --preset "$preset" "${no_tests[@]}" "$@"
)

suite32_log=build/shipped-test/suite.log
status32=0
if has_tests shipped-test "$@"; then
  mkdir -p build/shipped-test
  # Its output is shown whole once it ends, not interleaved with the other's.
  run_suite shipped-test 18090 18091 "$@" >"$suite32_log" 2>&1 &
  suite32=$!
fi
status=0
if has_tests test "$@"; then run_suite test 18080 18081 "$@" || status=$?; fi
if [ -n "${suite32:-}" ]; then
  wait "$suite32" || status32=$?
  echo "----- the 32-bit suite (shipped configuration, build/shipped-test) -----"
  cat "$suite32_log"
fi
[ "$status" -eq 0 ] && [ "$status32" -eq 0 ]
