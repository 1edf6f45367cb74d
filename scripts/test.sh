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
trap 'scripts/servers.sh stop "$build"' EXIT
eval "$(VINDORAN_XVFB=${VINDORAN_XVFB-1} scripts/servers.sh start "$build")"
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh "$build"
# One wineserver for the whole run: starting a program is then ~20x cheaper.
wine_warm_up
ctest --preset test "$@"
