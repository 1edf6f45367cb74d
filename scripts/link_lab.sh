#!/usr/bin/env bash
# The link lab: downloads over the long, lossy links players have, made here
# between network namespaces, timed for StartDownload (the x86_64 build under
# wine64, in its window) over one connection and, with the file's block index,
# over as many as it finds worth it, and for curl and aria2c -x 4, on the same
# link in one run.
# Prints goodput and its share of the link's cap; judges nothing. By hand, as
# root (it makes network namespaces):
#   bash scripts/link_lab.sh
# Settings (environment):
#   LAB_LINKS    presets to run (default "A B C"):
#                  A  40 ms round trip, no loss,        50 Mbit/s
#                  B  200 ms round trip, 1 % each way,  50 Mbit/s
#                  C  300 ms round trip, 3 % each way,  20 Mbit/s
#   LAB_CC       the server's congestion controls (default "cubic bbr")
#   LAB_SECONDS  a measure ends with its file or after this long (default 60): one
#                connection on link B would take half an hour for the whole file
#   LAB_SIZE_MB  the file's size (default 200; 0 leaves the big file's measures out)
#   LAB_SMALL    small files of 50 KiB fetched one after another through
#                StartDownload on each link, and by curl over one kept-alive
#                connection for reference, timed per file (default 300; 0: none)
#   LAB_BUILD    build folder with its own Wine prefix (default build/lab)
#
# The topology: three namespaces. The server's veth and a tap share a bridge in
# the link namespace, as do the client's veth and a second tap; a vde hub on
# the first tap feeds two wirefilters in a row, one shaping each direction, to
# the second tap. One wirefilter for both directions would queue the
# acknowledgements behind the data. Every address is the lab's own, and
# everything made here is removed at the end, however the run ends.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
links=${LAB_LINKS:-A B C}
ccs=${LAB_CC:-cubic bbr}
limit=${LAB_SECONDS:-60}
size=$((${LAB_SIZE_MB:-200} * 1000000))
small=${LAB_SMALL:-300}

[ "$(id -u)" -eq 0 ] || { echo "link_lab: network namespaces need root" >&2; exit 1; }
# One lab at a time on a machine: the namespaces and links have fixed names,
# and a start removes what an earlier run left.
exec 9>/tmp/vindoran-link-lab.lock
if ! flock -n 9; then
  echo "link_lab: another lab runs on this machine; waiting for it"
  flock 9
fi
scripts/setup.sh lab
build=${LAB_BUILD:-build/lab}
mkdir -p "$build"
build=$(cd "$build" && pwd)
# shellcheck source=scripts/bench_build.sh
source scripts/bench_build.sh
bench_build "$build" "http://10.77.0.1" transfer_bench block_bench
exe="$build/bench/transfer_bench.exe"

lab="$build/lab"
www="$lab/www" out="$lab/out" run="$lab/run"
mkdir -p "$www" "$out" "$run"
if [ "$size" -gt 0 ] && [ "$(stat -c %s "$www/big.bin" 2>/dev/null || echo 0)" != "$size" ]; then
  echo "link_lab: writing the ${LAB_SIZE_MB:-200} MB test file"
  head -c "$size" /dev/urandom >"$www/big.bin"
fi
digest=$([ "$size" -eq 0 ] || md5sum "$www/big.bin" | cut -d' ' -f1)
if [ "$(find "$www/small" -name 'f*.bin' 2>/dev/null | wc -l)" != "$small" ]; then
  rm -rf "$www/small" && mkdir -p "$www/small"
  for i in $(seq 0 $((small - 1))); do
    head -c 51200 /dev/urandom >"$www/small/$(printf 'f%04d.bin' "$i")"
  done
fi

srv=vdlab-srv cli=vdlab-cli lnk=vdlab-link
server_ip=10.77.0.1 client_ip=10.77.0.2
url="http://$server_ip/big.bin"
allowed_cc=$(sysctl -n net.ipv4.tcp_allowed_congestion_control)

cleanup() {
  set +e
  pkill -f "wirefilter -v $run/" 2>/dev/null
  pkill -f "vde_switch --hub -s $run/" 2>/dev/null
  [ -s "$run/nginx.pid" ] && kill "$(cat "$run/nginx.pid")" 2>/dev/null
  [ -s "$run/xvfb.pid" ] && kill "$(cat "$run/xvfb.pid")" 2>/dev/null
  [ -n "${WINESERVER:-}" ] && "$WINESERVER" -k 2>/dev/null
  for ns in $srv $cli $lnk; do ip netns del "$ns" 2>/dev/null; done
  sysctl -q -w net.ipv4.tcp_allowed_congestion_control="$allowed_cc"
  rm -rf "$out"
}
trap cleanup EXIT
# What a run that was killed left behind goes first.
for ns in $srv $cli $lnk; do ip netns del "$ns" 2>/dev/null || true; done

# --- the namespaces and the link between them -------------------------------
inns() { local ns=$1; shift; ip netns exec "$ns" "$@"; }
for ns in $srv $cli $lnk; do ip netns add "$ns" && inns "$ns" ip link set lo up; done
ip link add vdlab-s0 type veth peer name vdlab-s1
ip link add vdlab-c0 type veth peer name vdlab-c1
ip link set vdlab-s0 netns $srv && ip link set vdlab-s1 netns $lnk
ip link set vdlab-c0 netns $cli && ip link set vdlab-c1 netns $lnk
inns $srv ip addr add $server_ip/24 dev vdlab-s0 && inns $srv ip link set vdlab-s0 up
inns $cli ip addr add $client_ip/24 dev vdlab-c0 && inns $cli ip link set vdlab-c0 up
for side in s c; do
  inns $lnk ip tuntap add tap$side mode tap
  inns $lnk ip link add br$side type bridge
  inns $lnk ip link set vdlab-${side}1 master br$side
  inns $lnk ip link set tap$side master br$side
  for dev in vdlab-${side}1 tap$side br$side; do inns $lnk ip link set "$dev" up; done
done
inns $lnk vde_switch --hub -s "$run/hub-s" -t taps -d
inns $lnk vde_switch --hub -s "$run/hub-m" -d
for _ in $(seq 50); do [ -S "$run/hub-s/ctl" ] && [ -S "$run/hub-m/ctl" ] && break; sleep 0.1; done

# The link: DELAY_MS each way, LOSS % each way, CAP bytes/s each way.
# wirefilter's LR is from its first plug to its second: server to client.
set_link() {
  local delay=$1 loss=$2 cap=$3 buffer
  pkill -f "wirefilter -v $run/" 2>/dev/null || true
  sleep 0.2
  # The channel holds a direction's data in flight and a round trip more.
  buffer=$((cap * delay * 4 / 1000))
  inns $lnk wirefilter -v "$run/hub-s:$run/hub-m" -d "LR$delay" -l "LR$loss" -b "LR$cap" \
    -c "LR$buffer" --daemon
  inns $lnk wirefilter -v "$run/hub-m:tap://tapc" -d "RL$delay" -l "RL$loss" -b "RL$cap" \
    -c "RL$buffer" --daemon
  for _ in $(seq 50); do
    inns $cli curl -s -o /dev/null --max-time 2 "http://$server_ip/" && return 0
    sleep 0.2
  done
  echo "link_lab: the link did not come up" >&2
  return 1
}

# --- the server ---------------------------------------------------------------
cat >"$run/nginx.conf" <<EOF
daemon on;
worker_processes 1;
pid $run/nginx.pid;
error_log $run/nginx-error.log;
events {}
http {
  # Which connection served each request: how many a transfer went over.
  log_format lab '\$connection \$request';
  access_log $run/access.log lab;
  sendfile on;
  server {
    listen $server_ip:80;
    root $www;
  }
}
EOF
inns $srv nginx -c "$run/nginx.conf" -e "$run/nginx-error.log"
# A namespace may choose only what the root allows; cubic is added for the run.
case " $allowed_cc " in *" cubic "*) ;; *) sysctl -q -w net.ipv4.tcp_allowed_congestion_control="$allowed_cc cubic" ;; esac

# --- Wine in the client namespace -------------------------------------------
# Wine's sockets are made by its wineserver, so that server runs in the
# client's namespace; it and the X server are reached through sockets in
# /tmp, which every network namespace shares.
display=$((99 + 777))
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
echo $! >"$run/xvfb.pid"
export DISPLAY=":$display"
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh "$build"
"$WINESERVER" -k 2>/dev/null || true
"$WINESERVER" -w 2>/dev/null || true
inns $cli "$WINESERVER" -p
inns $cli "$WINELOADER" cmd /c exit </dev/null >/dev/null 2>&1 || true
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
get() { sed -n "s/^$1=//p" "$2" | tr -d '\r' | head -n 1; }
calc() { awk "BEGIN {printf \"%.${2:-2}f\", $1}"; }
now() { date +%s.%N; }

# The big file's block index, made once for each file.
if [ "$size" -gt 0 ] && [ ! "$www/big.bin.vbix.txt" -nt "$www/big.bin" ]; then
  "$WINELOADER" "$build/bench/block_bench.exe" index "$(winpath "$www/big.bin")" \
    "$(winpath "$www/big.bin.vbix")" >"$www/big.bin.vbix.tmp" </dev/null
  mv "$www/big.bin.vbix.tmp" "$www/big.bin.vbix.txt"
fi

# Each measure leaves "BYTES SECONDS" in $out/figures; a finished file must be whole.
check_whole() {
  local file=$1 bytes=$2
  if [ "$bytes" = "$size" ] && [ "$(md5sum "$file" | cut -d' ' -f1)" != "$digest" ]; then
    echo "link_lab: $file arrived complete but damaged" >&2
    exit 1
  fi
}
measure_start_download() {
  local file="$out/sd.bin"
  rm -f "$file" "$file.tmp"
  timeout $((limit + 60)) ip netns exec $cli "$WINELOADER" "$exe" download-for "$url" \
    "$(winpath "$file")" "$limit" >"$out/sd.txt" 2>"$out/sd.err" </dev/null || true
  local bytes seconds
  bytes=$(get bytes "$out/sd.txt") seconds=$(get seconds "$out/sd.txt")
  [ -n "$bytes" ] || { echo "link_lab: transfer_bench failed:" >&2; cat "$out/sd.txt" "$out/sd.err" >&2; exit 1; }
  bytes=$(calc "$bytes" 0)
  check_whole "$file" "$bytes"
  echo "$bytes $seconds"
}
# With the block index: StartDownload may open further connections. Until the
# file is whole its bytes are in the partial file, where they landed (sparse).
measure_parallel() {
  local file="$out/par.bin" partial="$out/par.partial" bytes seconds ok lines
  rm -f "$file" "$partial" "$partial.vbix"
  # nginx logs a request cut off by the last measure's deadline once it sees the close.
  sleep 1
  lines=$(wc -l <"$run/access.log")
  timeout $((limit + 60)) ip netns exec $cli "$WINELOADER" "$exe" download-blocks-for "$url" \
    "$(winpath "$file")" "$limit" "$url.vbix" "$(get index_size "$www/big.bin.vbix.txt")" \
    "$(get index_sha256 "$www/big.bin.vbix.txt")" "$(get md5 "$www/big.bin.vbix.txt")" \
    "$(winpath "$partial")" >"$out/par.txt" 2>"$out/par.err" </dev/null || true
  ok=$(get ok "$out/par.txt") seconds=$(get seconds "$out/par.txt")
  [ -n "$seconds" ] || { echo "link_lab: transfer_bench failed:" >&2; cat "$out/par.txt" "$out/par.err" >&2; exit 1; }
  if [ "$ok" = 1 ]; then
    bytes=$(stat -c %s "$file")
    check_whole "$file" "$bytes"
  else
    bytes=$(du -B1 "$partial" 2>/dev/null | cut -f1)
    [ "${bytes:-0}" -le "$size" ] || bytes=$size
  fi
  sleep 1
  connections=$(tail -n +$((lines + 1)) "$run/access.log" | awk '$3 == "/big.bin" {print $1}' | sort -u | wc -l)
  echo "${bytes:-0} $seconds $connections"
}
measure_curl() {
  local file="$out/curl.bin" figures
  rm -f "$file"
  figures=$(inns $cli curl -s -o "$file" --max-time "$limit" -w '%{size_download} %{time_total}' "$url" || true)
  check_whole "$file" "${figures%% *}"
  echo "$figures"
}
measure_aria2() {
  local file="$out/aria2.bin" start end bytes
  rm -f "$file" "$file.aria2"
  start=$(now)
  # Sparse writes: the blocks the file holds are the bytes that arrived.
  timeout -s INT "$limit" ip netns exec $cli aria2c -q -x 4 --file-allocation=none \
    --allow-overwrite=true --auto-file-renaming=false -d "$out" -o aria2.bin "$url" || true
  end=$(now)
  bytes=$(du -B1 "$file" 2>/dev/null | cut -f1)
  [ "${bytes:-0}" -le "$size" ] || bytes=$size
  check_whole "$file" "$bytes"
  echo "${bytes:-0} $(calc "$end - $start" 3)"
}

# Prints "FILES SECONDS" of the small files, each fetched once, one after another.
measure_small_files() {
  rm -rf "$out/small" && mkdir -p "$out/small"
  timeout $((small * 2 + 60)) ip netns exec $cli "$WINELOADER" "$exe" download-many \
    "http://$server_ip/small/" "$(winpath "$out/small")" "$small" >"$out/small.txt" \
    2>"$out/small.err" </dev/null || true
  local files seconds failures
  files=$(get files "$out/small.txt") seconds=$(get seconds "$out/small.txt")
  failures=$(get failures "$out/small.txt")
  if [ -z "$seconds" ] || [ "$failures" != 0 ]; then
    echo "link_lab: download-many failed:" >&2
    cat "$out/small.txt" "$out/small.err" >&2
    exit 1
  fi
  (cd "$www/small" && md5sum f*.bin) | (cd "$out/small" && md5sum -c --quiet) ||
    { echo "link_lab: a small file arrived damaged" >&2; exit 1; }
  echo "$files $seconds"
}
# The same files by curl, one after another over one kept-alive connection.
measure_small_curl() {
  rm -rf "$out/small-curl" && mkdir -p "$out/small-curl"
  local last start end
  last=$(printf '%04d' $((small - 1)))
  start=$(now)
  inns $cli curl -s --max-time $((small * 2 + 60)) -o "$out/small-curl/f#1.bin" \
    "http://$server_ip/small/f[0000-$last].bin"
  end=$(now)
  (cd "$www/small" && md5sum f*.bin) | (cd "$out/small-curl" && md5sum -c --quiet) ||
    { echo "link_lab: curl's small file arrived damaged" >&2; exit 1; }
  echo "$small $(calc "$end - $start" 3)"
}

row() { printf '  %-28s %10s %10s %8s %8s\n' "$@"; }
echo
echo "link lab: a ${LAB_SIZE_MB:-200} MB file over each link; a measure ends with the file or after ${limit} s"
row "" "Mbit/s" "of cap" "MB" "seconds"
for link in $links; do
  case $link in
    A) delay=20 loss=0 mbit=50 ;;
    B) delay=100 loss=1 mbit=50 ;;
    C) delay=150 loss=3 mbit=20 ;;
    *) echo "link_lab: no link preset $link" >&2; exit 1 ;;
  esac
  set_link "$delay" "$loss" $((mbit * 125000))
  for cc in $ccs; do
    inns $srv sysctl -q -w net.ipv4.tcp_congestion_control="$cc"
    echo "link $link: $((delay * 2)) ms round trip, $loss % loss each way, $mbit Mbit/s; server on $cc"
    [ "$size" -eq 0 ] || for m in start_download parallel curl aria2; do
      read -r bytes seconds connections <<<"$(measure_$m)"
      case $m in
        start_download) label="StartDownload, one connection" ;;
        parallel) label="StartDownload, $connections connections" ;;
        curl) label="curl" ;;
        aria2) label="aria2c -x 4" ;;
      esac
      goodput=$(calc "$bytes * 8 / 1e6 / $seconds" 2)
      row "$label" "$goodput" "$(calc "$goodput / $mbit" 3)" "$(calc "$bytes / 1e6" 1)" "$(calc "$seconds" 1)"
    done
    if [ "$small" -gt 0 ]; then
      read -r files seconds <<<"$(measure_small_files)"
      echo "  StartDownload, $files files of 50 KiB: $(calc "$seconds * 1000 / $files" 0) ms a file" \
        "($(calc "$seconds" 1) s; the round trip is $((delay * 2)) ms)"
      read -r files seconds <<<"$(measure_small_curl)"
      echo "  curl, the same files over one connection: $(calc "$seconds * 1000 / $files" 0) ms a file"
    fi
  done
done
