#!/usr/bin/env bash
# The demo: builds the updater and runs it in a sample install folder under
# Wine, on your display, or under Xvfb with screenshots saved when there is
# no display (or with VINDORAN_XVFB=1).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

build=build/test
demo=$build/demo
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh "$build"
trap 'scripts/servers.sh stop "$build"' EXIT
eval "$(scripts/servers.sh start "$build")"
wine_warm_up

install="$WINEPREFIX/drive_c/VindoranDemo"
rm -rf "$install" "$demo"
mkdir -p "$install" "$demo"
cp build/release/AutoupdateVindoran.exe "$install/" 2>/dev/null || true
cp "$build/AutoupdateVindoran.exe" "$install/AutoupdateVindoran.exe"
printf '[Autoupdate]\r\nVersion=20241\r\nIndexLink=https://vindoran.vn/\r\nNameAutoupdate=C\xe1\xba\xadp nh\xe1\xba\xadt Velmira\r\n' \
  >"$install/ZuvazododoVu.ini"

echo "demo: install folder $install"
(cd "$install" && wine AutoupdateVindoran.exe >/dev/null 2>&1 &)
sleep 8
if [ -n "${VINDORAN_HEADLESS:-}" ]; then
  import -window root "$demo/screen.png" && echo "demo: screenshot $demo/screen.png"
  wineserver -k
else
  echo "demo: the updater runs on your display; close it with its close button."
  wineserver -w
fi
