#!/usr/bin/env bash
# Everything a newcomer or CI needs: install, build, start the servers, run
# every test under Wine, stop the servers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

build=build/test
trap 'scripts/servers.sh stop "$build"' EXIT
# Assigned first: a failed start then stops this script (eval alone would not).
server_env=$(VINDORAN_XVFB=${VINDORAN_XVFB-1} scripts/servers.sh start "$build")
eval "$server_env"
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh "$build"
# One wineserver for the whole run: starting a program is then ~20x cheaper.
wine_warm_up
ctest --preset test "$@"
