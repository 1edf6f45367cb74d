#!/usr/bin/env bash
# Everything a newcomer or CI needs: install, build, start the servers, run
# every test under Wine, stop the servers.
#   scripts/test.sh              the whole run (as CI makes it)
#   scripts/test.sh CTEST-ARGS   chosen tests of both suites, e.g. -R unit_tests
#                                or -L shipped32 (the 32-bit suite alone)
# Two suites run side by side, each with its own servers, Xvfb and Wine
# prefix, so neither can end the other's processes or share its files: the
# x86_64 build (build/test) and the shipped configuration's i686 build
# (build/shipped-test, ctest label shipped32). The x86_64 end-to-end rows
# spend most of their time in the updater's own pauses, so the 32-bit
# build, its suite and (in a whole run) the native fuzzing go on meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."
# VINDORAN_TEST_PORT (default 18080) moves both suites' servers: the x86_64
# suite's nginx on it and the fault server one above, the 32-bit suite's ten
# above that; each suite's further https servers twenty to twenty-nine
# above its nginx and its caches forty and forty-one (scripts/servers.sh),
# so a checkout takes 52 ports and two checkouts on one machine 60 apart can
# test side by side.
x86_port=${VINDORAN_TEST_PORT:-18080}
i686_port=$((x86_port + 10))
scripts/setup.sh
# The format and folder-order checks and the x86_64 suite's Wine prefix are
# done while that tree builds.
mkdir -p build/test
{ scripts/format.sh --check && scripts/layers.py; } >build/format.log 2>&1 &
format_check=$!
(source scripts/wine-env.sh build/test) >build/prefix.log 2>&1 &
prefix=$!
scripts/build.sh test
format_status=0
wait "$format_check" || format_status=$?
cat build/format.log
[ "$format_status" -eq 0 ]
wait "$prefix" || true  # a prefix that failed is made again by its suite
cat build/prefix.log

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
  ctest --preset "$preset" "$@"
)

# Chosen tests may all sit in one suite: the other one then does not start.
selected=()
[ $# -eq 0 ] || selected=(--no-tests=ignore "$@")
# The listing is read whole first: grep -q leaving early could end ctest on a
# broken pipe, which pipefail would take for "no tests".
has_tests() {
  [ $# -eq 0 ] && return 0
  local listing
  listing=$(ctest --preset "$preset" -N "${selected[@]}")
  grep -q '^  Test *#' <<<"$listing"
}

# The background's share: the shipped builds and the 32-bit suite, then (in
# a whole run) the fuzzing of the readers of server bytes. Its output is
# shown whole once it ends, not interleaved with the x86_64 suite's.
mkdir -p build
background_log=build/background.log
# The builds and the fuzzing are niced, so the end-to-end rows beside them
# keep the processor they ask for; the 32-bit rows are not, as they wait on
# the updater's own time limits just the same.
(
  set -e
  nice -n 10 scripts/build.sh release shipped-test
  preset=shipped-test
  if has_tests "$@"; then run_suite shipped-test "$i686_port" $((i686_port + 1)) "${selected[@]}"; fi
  [ $# -gt 0 ] || nice -n 10 scripts/fuzz.sh
) >"$background_log" 2>&1 &
background=$!

status=0
preset=test
if has_tests "$@"; then run_suite test "$x86_port" $((x86_port + 1)) "${selected[@]}" || status=$?; fi
background_status=0
wait "$background" || background_status=$?
echo "----- the shipped builds, the 32-bit suite (build/shipped-test) and the fuzzing -----"
cat "$background_log"
[ "$background_status" -eq 0 ] || echo "test: the 32-bit suite or the fuzzing failed (exit $background_status)"
[ "$status" -eq 0 ] && [ "$background_status" -eq 0 ]
