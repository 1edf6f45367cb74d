#!/usr/bin/env bash
# Everything a newcomer or CI needs: install, build, start the servers, run
# every test under Wine, stop the servers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
# A full run (as CI makes) also fuzzes the readers of server bytes natively;
# a run of chosen tests does not.
[ $# -gt 0 ] || scripts/fuzz.sh

build=build/test
small_disk=
cleanup() {
  scripts/servers.sh stop "$build"
  if [ -n "$small_disk" ]; then umount -l "$small_disk" 2>/dev/null || true; fi
}
trap cleanup EXIT
# Assigned first: a failed start then stops this script (eval alone would not).
server_env=$(VINDORAN_XVFB=${VINDORAN_XVFB-1} scripts/servers.sh start "$build")
eval "$server_env"
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh "$build"

# A small disk of its own inside the prefix, so a test can watch a write that
# the disk refuses (it is skipped where nothing can be mounted).
small_disk=$WINEPREFIX/drive_c/vdtest_small
mkdir -p "$small_disk"
if mountpoint -q "$small_disk" || mount -t tmpfs -o size=24m vindoran-small "$small_disk" 2>/dev/null; then
  export VD_SMALL_DISK='C:\vdtest_small'
else
  small_disk=
fi

# One wineserver for the whole run: starting a program is then ~20x cheaper.
wine_warm_up
ctest --preset test "$@"
