#!/usr/bin/env bash
# The demo: a sample update server (nginx on loopback) with a small game, an
# install folder where part of it is outdated, and the updater bringing it up
# to date under Wine: on your display, or under Xvfb (no display, or
# VINDORAN_XVFB=1) where the notice is answered for you and screenshots are
# saved.
#
# --shipped32 runs the shipped 32-bit build (its update host on loopback)
# instead of the x86_64 test build: slow where 32-bit code is emulated.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

build=$PWD/build/test
wait_ms=60000
if [ "${1:-}" = --shipped32 ]; then
  # That build's own servers, port and prefix, as in its test suite.
  build=$PWD/build/shipped-test
  export VINDORAN_HTTP_PORT=18090 VINDORAN_FAULT_PORT=18091
  wait_ms=900000  # two emulated process starts before the notice
  echo "demo: the shipped 32-bit build; its window may take minutes to show"
fi
updater=$build/AutoupdateVindoran.exe
demo=$build/demo
trap 'scripts/servers.sh stop "$build"' EXIT
server_env=$(scripts/servers.sh start "$build")  # a failed start stops here
eval "$server_env"
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh "$build"
wine_warm_up

# The publisher's side: game files and the manifest made from them.
server_dir=$build/www/demo/KeVindoran/autoupdateKEVD
server_url=http://127.0.0.1:${VINDORAN_HTTP_PORT:-18080}/demo/KeVindoran/autoupdateKEVD/
rm -rf "$server_dir" "$demo"
mkdir -p "$server_dir/data/maps" "$server_dir/sound" "$demo"
cp "$build/tests/fixtures/game_stub.exe" "$server_dir/Game.exe"
head -c 160M /dev/urandom >"$server_dir/data/world.pak"
head -c 3M /dev/urandom >"$server_dir/data/maps/forest.map"
head -c 2M /dev/urandom >"$server_dir/sound/theme.ogg"
printf 'Velmira client 2.4\r\n' >"$server_dir/readme.txt"
settings() {  # version
  printf '[Autoupdate]\r\nVersion=%s\r\nServer=%s\r\nIndexLink=https://vindoran.vn/\r\n' "$1" "$server_url"
  printf 'ForumLink=https://www.facebook.com/vindoran.vn\r\nGameFile=Game.exe\r\n'
  printf 'NameGame=Game Velmira\r\nNameAutoupdate=C\xe1\xba\xadp nh\xe1\xba\xadt Velmira\r\n'
}
settings 20242 >"$server_dir/ZuvazododoVu.ini"
python3 tools/make_manifest.py --folder "$server_dir" --base-url "$server_url" \
  --check-type-filesize 'sound/*'

# The updater the server publishes: the one the install already has, so the
# run goes straight on to the game files.
self_dir=$build/www/KeVindoran/UpdateSelf_KEVD
mkdir -p "$self_dir"
cp "$updater" "$self_dir/"
md5sum "$self_dir/AutoupdateVindoran.exe" | head -c 32 >"$self_dir/md5.txt"
printf '[Server]\r\nGameServPort=56722\r\n[Client]\r\nFullScreen=0\r\nPaintFps=60\r\nUiMode=b\r\n' >"$self_dir/config.ini"

# The player's side: an older install.
install=$WINEPREFIX/drive_c/VindoranDemo
rm -rf "$install"
mkdir -p "$install/data/maps" "$install/sound"
cp "$updater" "$install/"
settings 20241 >"$install/ZuvazododoVu.ini"
cp "$server_dir/Game.exe" "$server_dir/readme.txt" "$install/"
cp "$server_dir/sound/theme.ogg" "$install/sound/"
head -c 3M /dev/urandom >"$install/data/maps/forest.map"   # outdated

echo "demo: update server $server_url (files in $server_dir)"
echo "demo: install folder $install"
(cd "$install" && wine AutoupdateVindoran.exe </dev/null >/dev/null 2>&1)

uidriver() { wine "$PWD/build/test/tests/driver/uidriver.exe" "$@"; }
if [ -z "${VINDORAN_HEADLESS:-}" ]; then
  echo "demo: the updater runs on your display; close it with its close button."
  while [ -n "$(uidriver list AutoupdateVindoran.bin 2>/dev/null)" ]; do sleep 1; done
  exit 0
fi

shot() {  # name: the window as it is now, under $demo
  uidriver shot AutoupdateVindoran.bin "Z:${demo//\//\\}\\$1.png" >/dev/null &&
    echo "demo: screenshot $demo/$1.png"
}
uidriver wait-dialog AutoupdateVindoran.bin "$wait_ms" | sed 's/^/demo: the updater says: /'
shot 1-notice
uidriver answer AutoupdateVindoran.bin ok >/dev/null
sleep 3
shot 2-downloading
for _ in $(seq $((wait_ms / 500))); do
  text=$(uidriver text AutoupdateVindoran.bin 1002 2>/dev/null | tr -d '\r')
  case "$text" in *"hãy nhấn"*|*"Hãy nhấn"*) break ;; esac
  sleep 1
done
shot 3-done
echo "demo: final text: $text"
