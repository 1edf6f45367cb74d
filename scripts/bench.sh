#!/usr/bin/env bash
# Speed figures of the transfer engine (the x86_64 build under wine64) against
# a bare Winsock loop under Wine and native curl / md5sum, all measured in
# this one run. Prints figures and ratios; judges nothing. Run by hand:
#   bash scripts/bench.sh
# Settings (environment):
#   BENCH_BUILD        build folder with its own Wine prefix (default build/bench)
#   BENCH_BIG_RUNS     rounds of the 1 GiB download (default 9)
#   BENCH_RUNS         repeats of the small-file and MD5 measures; medians are reported (default 3)
#   BENCH_SMALL_FILES  how many ~50 KiB files (default 2000)
#   BENCH_ONLY=big     the 1 GiB download alone, over http and https (about 4 minutes)
#   BENCH_ONLY=https   the 1 GiB download over https alone
#   BENCH_ONLY=blocks  the 1 GiB download and the block transfer figures (scripts/bench_blocks.sh)
#   BENCH_ONLY=cap     StartDownload under speed caps of 1, 4 and 16 MiB/s (about a minute)
#   BENCH_ONLY=caches  what fresh installs in a row cost the origin through the café's squid and
#                      the CDN edge (scripts/bench_caches.sh; BENCH_CACHE_INSTALLS, default 5)
#   BENCH_KEEP=1       keep the test files for the next run
#   VINDORAN_HTTP_PORT / VINDORAN_FAULT_PORT   server ports (default 18000 / 18001; with the
#                      servers above them, up to the caches at 18040/18041, apart from the test
#                      suites' 18080 and up); nginx's https server with the good test
#                      certificate listens 3 above the first
#
# Reading the 1 GiB figures. Each round runs every candidate once, back to
# back, in turns (the order reverses every other round), so a machine that
# gets busier or quieter during the run weighs on all of them alike. Each
# figure is "median [interquartile range] min..max" over the rounds; a
# ratio is taken within each round first, then its median is shown with its
# spread. Wall MB/s is what a player waits for, but another program on the
# machine moves it a lot: trust a change in a wall ratio only when it is
# larger than that ratio's interquartile range. CPU s/GiB is the user +
# system time the transfer cost: of the bench process during the transfer
# (GetProcessTimes), plus what the Wine server and Xvfb spent meanwhile (for
# curl: its own time). It counts work, not waiting, so it leaves out the
# disk flush's wait, the 100 ms pause and time spent waiting for the CPU.
# StartDownload's CPU includes sending its file to the disk (it flushes it),
# which for the others the kernel does later, counted to no process here:
# its CPU ratio to the bare loop stays below 1 for that alone. Over https
# each side decrypts in its own process (ours in Wine's SChannel, which runs
# on gnutls; curl in OpenSSL), so that is in its CPU; nginx's encryption is
# counted to neither.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${BENCH_RUNS:-3}
big_runs=${BENCH_BIG_RUNS:-9}
only=${BENCH_ONLY:-}
small=${BENCH_SMALL_FILES:-2000}
export VINDORAN_HTTP_PORT=${VINDORAN_HTTP_PORT:-18000}
export VINDORAN_FAULT_PORT=${VINDORAN_FAULT_PORT:-18001}
port=$VINDORAN_HTTP_PORT
big_size=$((1 << 30))

scripts/setup.sh
build=${BENCH_BUILD:-build/bench}
mkdir -p "$build"
build=$(cd "$build" && pwd)

# --- build: the bench exe beside the code it measures -----------------------
# shellcheck source=scripts/bench_build.sh
source scripts/bench_build.sh
bench_build "$build" "http://127.0.0.1:$port" transfer_bench block_bench cache_bench
exe="$build/bench/transfer_bench.exe"

# --- test files -------------------------------------------------------------
www="$build/www/bench"
out="$build/bench-out"
url="http://127.0.0.1:$port/bench"
# The same files over https, from the server with the good certificate of
# the test CA (tests/servers/make_tls_certs.sh), which the prefix and curl trust.
surl="https://127.0.0.1:$((port + 3))/bench"
mkdir -p "$www/small" "$out"
make_big=0 make_small=0
[ "$(stat -c %s "$www/big.bin" 2>/dev/null || echo 0)" = "$big_size" ] || make_big=1
[ "$(find "$www/small" -name 'f*.bin' | wc -l)" = "$small" ] || make_small=1
[ "$only" != cap ] || make_big=0  # the capped transfers have a file of their own
if [ "$only" = caches ]; then make_big=0 make_small=0; fi
if [ $make_big = 1 ] || [ $make_small = 1 ]; then
  echo "bench: writing the test files"
  if [ $make_small = 1 ]; then rm -rf "$www/small" && mkdir -p "$www/small"; fi
  python3 - "$www" "$small" "$big_size" $make_big $make_small <<'EOF'
import os, sys
www, count, big, make_big, make_small = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1", sys.argv[5] == "1"
if make_big:
    with open(os.path.join(www, "big.bin"), "wb") as f:
        for _ in range(big // (16 << 20)):
            f.write(os.urandom(16 << 20))
for i in range(count if make_small else 0):
    # about 50 KiB each: 46 to 54 KiB
    size = 51200 + (i * 7919) % 8192 - 4096
    with open(os.path.join(www, "small", "f%04d.bin" % i), "wb") as f:
        f.write(os.urandom(size))
EOF
  sync  # no write-back of fresh test files during the measures
fi

cleanup() {
  scripts/servers.sh stop "$build" || true
  rm -rf "$out"
  if [ -z "${BENCH_KEEP:-}" ]; then rm -rf "$www"; fi
}
trap cleanup EXIT

# --- servers and Wine -------------------------------------------------------
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh "$build"
server_env=$(VINDORAN_XVFB=${VINDORAN_XVFB-1} scripts/servers.sh start "$build")  # a failed start stops here
eval "$server_env"
wine_warm_up

winpath() { local p=$1; echo "Z:${p//\//\\}"; }
now_ns() { date +%s%N; }
# The value of key $1 in the key=value output file $2 (CRLF: a Windows text stream).
get() { sed -n "s/^$1=//p" "$2" | tr -d '\r' | head -n 1; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
maximum() { printf '%s\n' "$@" | sort -g | tail -n 1; }
calc() { awk "BEGIN {printf \"%.${2:-2}f\", $1}"; }
# "median [first..third quartile] min..max" of numbers (quartiles by nearest rank).
spread() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {q=int((NR+3)/4)
    printf "%s [%s..%s] %s..%s", v[int((NR+1)/2)], v[q], v[NR+1-q], v[1], v[NR]}'
}

# CPU seconds (user + system) that process $1 has used so far; 0 when it is not there.
hz=$(getconf CLK_TCK)
proc_cpu() { awk -v hz="$hz" '{printf "%.3f", ($14 + $15) / hz}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# The Wine server of this prefix: it works in the prefix's server folder.
wineserver_pid() {
  local key p
  key=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
  for p in $(pgrep -x wineserver64 || true) $(pgrep -x wineserver || true); do
    if [ "$(basename "$(readlink "/proc/$p/cwd" 2>/dev/null)")" = "$key" ]; then echo "$p"; fi
  done | head -n 1
}
# What a Wine program makes others do for it: the Wine server and the X server.
helpers_cpu() { calc "$(proc_cpu "$ws_pid") + $(proc_cpu "$xvfb_pid")" 3; }
ws_pid=$(wineserver_pid)
xvfb_pid=$(cat "$build/run/xvfb.pid" 2>/dev/null || true)
[ -n "$ws_pid" ] || echo "bench: the Wine server was not found; its CPU time is left out"

# Runs the bench exe; its output goes to a file, never a pipe (an exe with
# windows can hold a pipe open after it ends). `timeout` cannot call the
# shell function `wine`, and /usr/bin/wine would take the emulated 32-bit path.
# Adds helpers_seconds: what the helpers spent while it ran.
bench() {
  local file=$1 before
  shift
  before=$(helpers_cpu)
  if ! timeout 900 "$WINELOADER" "$exe" "$@" >"$file" 2>"$file.err" </dev/null; then
    echo "bench: transfer_bench $* failed:" >&2
    cat "$file" "$file.err" >&2
    exit 1
  fi
  echo "helpers_seconds=$(calc "$(helpers_cpu) - $before" 3)" >>"$file"
}
# CPU seconds of a bench output's transfer, the helpers' included; per GiB
# for the big file.
cpu_of() { calc "$(get cpu_seconds "$1") + $(get helpers_seconds "$1")" 3; }

if [ "$only" = caches ]; then
  source scripts/bench_caches.sh
  exit 0
fi

# A first start loads everything once; not counted.
bench "$out/warm" download "$url/small/f0000.bin" "$(winpath "$out/warm.bin")"
rm -f "$out/warm.bin"
ca="$build/test-tls/ca.crt"
bench "$out/trust" trust-ca "$(winpath "$ca")"
secs() { calc "($2 - $1) / 1e9" 6; }

# --- a speed cap -------------------------------------------------------------
# StartDownload under each cap of a file that takes it eight seconds, so the
# request's own start weighs as little at one cap as at another: the whole
# file's rate against the cap, and how steady it is (the fastest and slowest
# 100 ms, read from the growing temporary file).
if [ "$only" = cap ]; then
  echo "bench: StartDownload under a speed cap, a file of eight seconds at it; MB = 10^6 bytes"
  for kib in 1024 4096 16384; do
    head -c $((kib * 1024 * 8)) /dev/urandom >"$www/cap.bin"
    bench "$out/cap" download-capped "$url/cap.bin" "$(winpath "$out/cap.bin")" "$kib"
    [ "$(get ok "$out/cap")" = 1 ] || { cat "$out/cap"; exit 1; }
    cmp "$www/cap.bin" "$out/cap.bin"
    rm -f "$out/cap.bin"
    cap=$(calc "$kib * 1024 / 1e6" 3)
    printf '  %-40s %8s MB/s  %s of the cap\n' "cap $kib KiB/s ($cap MB/s): whole file" \
      "$(get mbps "$out/cap")" "$(calc "$(get mbps "$out/cap") / $cap" 3)"
    printf '  %-40s %8s MB/s  %s of the cap\n' "  fastest 100 ms" \
      "$(get fastest_100ms_mbps "$out/cap")" "$(calc "$(get fastest_100ms_mbps "$out/cap") / $cap" 3)"
    printf '  %-40s %8s MB/s  %s of the cap\n' "  slowest 100 ms" \
      "$(get slowest_100ms_mbps "$out/cap")" "$(calc "$(get slowest_100ms_mbps "$out/cap") / $cap" 3)"
  done
  exit 0
fi

# --- 1. one 1 GiB file ------------------------------------------------------
echo "bench: 1 GiB download, $big_runs rounds taking turns; MB = 10^6 bytes"
sd=() bare=() cl=() rg=() curl_=() sd_cpu=() bare_cpu=() cl_cpu=() rg_cpu=() curl_cpu=()
sd5=() sd5_cpu=() r_cpu5=()
# The digest the MD5 download checks, and what md5sum spends on it: curl
# does not hash, so that download is weighed against curl and md5sum.
if [ "$only" != https ]; then
  { TIMEFORMAT='%3U %3S' && time big_md5=$(md5sum "$www/big.bin" | cut -d' ' -f1); } 2>"$out/md5sum.time"
  read -r md5_user md5_sys <"$out/md5sum.time"
  md5sum_cpu=$(calc "$md5_user + $md5_sys" 3)
fi
r_bare=() r_curl=() r_cl=() r_rg=() r_cpu=() peak=() hand=() hand_ms=() recvs=()
big_sd() {
  bench "$out/sd" download "$url/big.bin" "$(winpath "$out/big-sd.bin")"
  [ "$(get ok "$out/sd")" = 1 ] || { cat "$out/sd"; exit 1; }
  if [ "$r" = 1 ]; then cmp "$www/big.bin" "$out/big-sd.bin"; fi
  rm -f "$out/big-sd.bin"
  sd+=("$(get mbps "$out/sd")") sd_cpu+=("$(cpu_of "$out/sd")")
  peak+=("$(get peak_ws_mib "$out/sd")") hand+=("$(get handovers "$out/sd")")
  hand_ms+=("$(calc "$(get handover_ms "$out/sd")" 0)")
}
# As the game update run fetches a file of its manifest: its MD5 checked on the way.
big_sd_md5() {
  bench "$out/sd-md5" download-md5 "$url/big.bin" "$(winpath "$out/big-sd-md5.bin")" "$big_md5"
  [ "$(get ok "$out/sd-md5")" = 1 ] || { cat "$out/sd-md5"; exit 1; }
  rm -f "$out/big-sd-md5.bin"
  sd5+=("$(get mbps "$out/sd-md5")") sd5_cpu+=("$(cpu_of "$out/sd-md5")")
}
big_bare() {
  bench "$out/bare" bare "$url/big.bin" "$(winpath "$out/big-bare.bin")"
  [ "$(get ok "$out/bare")" = 1 ] || { cat "$out/bare"; exit 1; }
  rm -f "$out/big-bare.bin"
  bare+=("$(get mbps "$out/bare")") bare_cpu+=("$(cpu_of "$out/bare")")
  recvs+=("$(calc "$(get bytes_per_receive "$out/bare")" 0)")
}
big_client() {
  bench "$out/client" client "$url/big.bin" "$(winpath "$out/big-client.bin")" 15000
  [ "$(stat -c %s "$out/big-client.bin")" = "$big_size" ] || { cat "$out/client"; exit 1; }
  rm -f "$out/big-client.bin"
  cl+=("$(get mbps "$out/client")") cl_cpu+=("$(cpu_of "$out/client")")
}
big_range() {
  bench "$out/range" client-range "$url/big.bin" "$(winpath "$out/big-range.bin")" 15000 "$big_size"
  [ "$(stat -c %s "$out/big-range.bin")" = "$big_size" ] || { cat "$out/range"; exit 1; }
  rm -f "$out/big-range.bin"
  rg+=("$(get mbps "$out/range")") rg_cpu+=("$(cpu_of "$out/range")")
}
# curl's wall MB/s and CPU seconds for `curl ARGS...` of the big file.
curl_big() {
  local wall user sys
  { TIMEFORMAT='%3R %3U %3S' && time curl -s -o "$out/big-curl.bin" "$@"; } 2>"$out/curl.time"
  read -r wall user sys <"$out/curl.time"
  [ "$(stat -c %s "$out/big-curl.bin")" = "$big_size" ]
  rm -f "$out/big-curl.bin"
  echo "$(calc "$big_size / 1e6 / $wall" 1) $(calc "$user + $sys" 3)"
}
big_curl() {
  local figures mbps cpu
  figures=$(curl_big "$url/big.bin")
  read -r mbps cpu <<<"$figures"
  curl_+=("$mbps") curl_cpu+=("$cpu")
}
# Over https: what a player waits for (StartDownload), the client alone
# (the TLS cost without the file's flush and the window), and curl.
sd_s=() cl_s=() curl_s=() sd_s_cpu=() cl_s_cpu=() curl_s_cpu=() peak_s=()
big_sd_tls() {
  bench "$out/sd-tls" download "$surl/big.bin" "$(winpath "$out/big-sd-tls.bin")"
  [ "$(get ok "$out/sd-tls")" = 1 ] || { cat "$out/sd-tls"; exit 1; }
  if [ "$r" = 1 ]; then cmp "$www/big.bin" "$out/big-sd-tls.bin"; fi
  rm -f "$out/big-sd-tls.bin"
  sd_s+=("$(get mbps "$out/sd-tls")") sd_s_cpu+=("$(cpu_of "$out/sd-tls")")
  peak_s+=("$(get peak_ws_mib "$out/sd-tls")")
}
big_client_tls() {
  bench "$out/client-tls" client "$surl/big.bin" "$(winpath "$out/big-client-tls.bin")" 15000
  [ "$(stat -c %s "$out/big-client-tls.bin")" = "$big_size" ] || { cat "$out/client-tls"; exit 1; }
  if [ "$r" = 1 ]; then cmp "$www/big.bin" "$out/big-client-tls.bin"; fi
  rm -f "$out/big-client-tls.bin"
  cl_s+=("$(get mbps "$out/client-tls")") cl_s_cpu+=("$(cpu_of "$out/client-tls")")
}
big_curl_tls() {
  local figures mbps cpu
  figures=$(curl_big --cacert "$ca" "$surl/big.bin")
  read -r mbps cpu <<<"$figures"
  curl_s+=("$mbps") curl_s_cpu+=("$cpu")
}
plain=(big_sd big_sd_md5 big_bare big_client big_range big_curl)
tls=(big_sd_tls big_client_tls big_curl_tls)
case $only in
  https) order=("${tls[@]}") ;;
  *) order=("${plain[@]}" "${tls[@]}") ;;
esac
r_sd_s=() r_cl_s=() r_sd_s_cpu=() r_cl_s_cpu=() r_tls_cost=()
for r in $(seq "$big_runs"); do
  if [ $((r % 2)) = 1 ]; then
    for m in "${order[@]}"; do "$m"; done
  else
    for ((i = ${#order[@]} - 1; i >= 0; i--)); do "${order[$i]}"; done
  fi
  if [ "$only" != https ]; then
    r_bare+=("$(calc "${sd[-1]} / ${bare[-1]}" 3)") r_curl+=("$(calc "${sd[-1]} / ${curl_[-1]}" 3)")
    r_cl+=("$(calc "${cl[-1]} / ${bare[-1]}" 3)") r_rg+=("$(calc "${rg[-1]} / ${bare[-1]}" 3)")
    r_cpu+=("$(calc "${bare_cpu[-1]} / ${sd_cpu[-1]}" 3)")
    r_cpu5+=("$(calc "(${curl_cpu[-1]} + $md5sum_cpu) / ${sd5_cpu[-1]}" 3)")
    r_tls_cost+=("$(calc "${cl_s[-1]} / ${cl[-1]}" 3)")
  fi
  r_sd_s+=("$(calc "${sd_s[-1]} / ${curl_s[-1]}" 3)") r_cl_s+=("$(calc "${cl_s[-1]} / ${curl_s[-1]}" 3)")
  r_sd_s_cpu+=("$(calc "${curl_s_cpu[-1]} / ${sd_s_cpu[-1]}" 3)")
  r_cl_s_cpu+=("$(calc "${curl_s_cpu[-1]} / ${cl_s_cpu[-1]}" 3)")
done

row() {
  printf '  %-56s %12s' "$1" "$2"
  if [ -n "${3:-}" ]; then printf '   %s' "$3"; fi
  echo
}
# A label, then each figure's spread on a line of its own.
row_spread() {
  printf '  %s\n' "$1"
  shift
  while [ $# -gt 0 ]; do
    printf '      %-14s %s\n' "$1" "$2"
    shift 2
  done
}
# The https rounds' figures, printed after the http ones or alone.
report_https() {
  echo " over https (TLS 1.2 through SChannel, the test CA trusted by both sides):"
  row_spread "StartDownload + window, https, wine64" "MB/s wall" "$(spread "${sd_s[@]}")" "CPU s/GiB" "$(spread "${sd_s_cpu[@]}")"
  row_spread "HttpClient::Get alone, https, 15 s read time-out" "MB/s wall" "$(spread "${cl_s[@]}")" "CPU s/GiB" "$(spread "${cl_s_cpu[@]}")"
  row_spread "curl -s -o --cacert, https, native" "MB/s wall" "$(spread "${curl_s[@]}")" "CPU s/GiB" "$(spread "${curl_s_cpu[@]}")"
  echo " https ratios, taken within each round:"
  row_spread "StartDownload / curl, https, wall MB/s" "" "$(spread "${r_sd_s[@]}")"
  row_spread "StartDownload / curl, https, by CPU (curl CPU/GiB / ours)" "" "$(spread "${r_sd_s_cpu[@]}")"
  row_spread "HttpClient::Get / curl, https, wall MB/s" "" "$(spread "${r_cl_s[@]}")"
  row_spread "HttpClient::Get / curl, https, by CPU (curl CPU/GiB / ours)" "" "$(spread "${r_cl_s_cpu[@]}")"
  if [ ${#r_tls_cost[@]} -gt 0 ]; then
    row_spread "HttpClient::Get, https / http, wall MB/s" "" "$(spread "${r_tls_cost[@]}")"
  fi
  row "StartDownload https, PeakWorkingSetSize, MiB, max of rounds" "$(maximum "${peak_s[@]}")" "runs: ${peak_s[*]}"
}
echo
echo "1. 1 GiB download, $big_runs rounds: median [interquartile] min..max"
if [ "$only" = https ]; then
  report_https
  exit 0
fi
row_spread "StartDownload + window, wine64" "MB/s wall" "$(spread "${sd[@]}")" "CPU s/GiB" "$(spread "${sd_cpu[@]}")"
row_spread "StartDownload + window, its MD5 checked on the way (a game file)" "MB/s wall" "$(spread "${sd5[@]}")" "CPU s/GiB" "$(spread "${sd5_cpu[@]}")"
row_spread "bare Winsock loop, wine64" "MB/s wall" "$(spread "${bare[@]}")" "CPU s/GiB" "$(spread "${bare_cpu[@]}")"
row_spread "HttpClient::Get alone, 15 s read time-out, wine64" "MB/s wall" "$(spread "${cl[@]}")" "CPU s/GiB" "$(spread "${cl_cpu[@]}")"
row_spread "HttpClient::GetRange of the whole file, the same" "MB/s wall" "$(spread "${rg[@]}")" "CPU s/GiB" "$(spread "${rg_cpu[@]}")"
row_spread "curl -s -o, native" "MB/s wall" "$(spread "${curl_[@]}")" "CPU s/GiB" "$(spread "${curl_cpu[@]}")"
row "md5sum of the file, native, CPU s/GiB (once)" "$md5sum_cpu" ""
echo " ratios, taken within each round:"
row_spread "StartDownload / bare, wall MB/s (target >= 0.90)" "" "$(spread "${r_bare[@]}")"
row_spread "StartDownload / bare, by CPU (bare CPU/GiB / StartDownload's)" "" "$(spread "${r_cpu[@]}")"
row_spread "HttpClient::Get / bare, wall MB/s" "" "$(spread "${r_cl[@]}")"
row_spread "HttpClient::GetRange / bare, wall MB/s (target >= 0.90)" "" "$(spread "${r_rg[@]}")"
row_spread "StartDownload / curl, wall MB/s" "" "$(spread "${r_curl[@]}")"
row_spread "StartDownload with MD5 / curl + md5sum, by CPU (theirs / ours)" "" "$(spread "${r_cpu5[@]}")"
echo " StartDownload:"
row_spread "hand-overs to the UI thread; ms waiting in them" "" "$(spread "${hand[@]}"); $(spread "${hand_ms[@]}")"
row_spread "bare loop: bytes per receive" "" "$(spread "${recvs[@]}")"
echo " peak working set during the download:"
row "PeakWorkingSetSize, MiB (target < 64), max of rounds" "$(maximum "${peak[@]}")" "runs: ${peak[*]}"
row "  peak at the start of that process, MiB" "$(get peak_ws_start_mib "$out/sd")" ""
row "  bare loop process, MiB" "$(get peak_ws_mib "$out/bare")" ""
report_https
[ "$only" != big ] || exit 0
if [ "$only" = blocks ]; then
  source scripts/bench_blocks.sh
  exit 0
fi

echo
echo "bench: $runs runs of each measure below, taking turns"
echo "bench: a ratio is the median of the per-run ratios (both sides measured back to back)"

# --- 2. many small files, one after another ---------------------------------
sdn=() baren=() r_n=() sdn_s=()
for r in $(seq "$runs"); do
  rm -rf "$out/many-sd" "$out/many-bare"
  mkdir -p "$out/many-sd" "$out/many-bare"
  bench "$out/sdn" download-many "$url/small/" "$(winpath "$out/many-sd")" "$small"
  sdn+=("$(get files_per_s "$out/sdn")") sdn_s+=("$(get seconds "$out/sdn")")
  bench "$out/baren" bare-many "$url/small/" "$(winpath "$out/many-bare")" "$small"
  baren+=("$(get files_per_s "$out/baren")")
  r_n+=("$(calc "${sdn[-1]} / ${baren[-1]}" 4)")
  if [ "$r" = 1 ]; then
    diff -r "$www/small" "$out/many-sd" >/dev/null
    diff -r "$www/small" "$out/many-bare" >/dev/null
  fi
done
rm -rf "$out/many-sd" "$out/many-bare"
# StartDownload pauses a fixed 100 ms after each file by design.
sdn_nopause=$(calc "$small / ($(median "${sdn_s[@]}") - 0.1 * $small)" 1)

# --- 3. MD5 -------------------------------------------------------------------
md5w=() md5n=() r_md5=() md5wn=() md5nn=() r_md5n=() md5wn_mb=() md5nn_mb=()
small_bytes=$(du -sb --apparent-size "$www/small" | cut -f1)
for r in $(seq "$runs"); do
  bench "$out/md5" md5 "$(winpath "$www/big.bin")"
  md5w+=("$(get mbps "$out/md5")")
  t0=$(now_ns)
  native=$(md5sum "$www/big.bin" | cut -d' ' -f1)
  t1=$(now_ns)
  md5n+=("$(calc "$big_size / 1e6 / $(secs "$t0" "$t1")" 1)")
  r_md5+=("$(calc "${md5w[-1]} / ${md5n[-1]}" 3)")
  [ "$native" = "$(get digest "$out/md5")" ] || { echo "bench: MD5 differs: $native"; cat "$out/md5"; exit 1; }

  bench "$out/md5n" md5-many "$(winpath "$www/small")" "$small" "$(winpath "$out/md5-wine.txt")"
  md5wn+=("$(get files_per_s "$out/md5n")") md5wn_mb+=("$(get mbps "$out/md5n")")
  t0=$(now_ns)
  (cd "$www/small" && md5sum f*.bin >"$out/md5-native.txt")
  t1=$(now_ns)
  md5nn+=("$(calc "$small / $(secs "$t0" "$t1")" 1)")
  md5nn_mb+=("$(calc "$small_bytes / 1e6 / $(secs "$t0" "$t1")" 1)")
  r_md5n+=("$(calc "${md5wn[-1]} / ${md5nn[-1]}" 4)")
  cmp -s "$out/md5-wine.txt" "$out/md5-native.txt" || { echo "bench: small-file MD5s differ"; exit 1; }
done

# --- where the time goes (once each) ----------------------------------------
for m in client-flush client0 bare-select bare-rcvtimeo bare-select-if-dry download-nowait download-everybar; do
  case $m in
    client-flush) args=(client-flush "$url/big.bin" "$(winpath "$out/big-p.bin")" 15000) ;;
    client0) args=(client "$url/big.bin" "$(winpath "$out/big-p.bin")" 0) ;;
    *) args=("$m" "$url/big.bin" "$(winpath "$out/big-p.bin")") ;;
  esac
  bench "$out/$m" "${args[@]}"
  rm -f "$out/big-p.bin"
done
few=$((small < 200 ? small : 200))
bench "$out/cm15" client-many "$url/small/" "$few" 15000
bench "$out/cm0" client-many "$url/small/" "$few" 0
mkdir -p "$out/many-p"
bench "$out/sdn-nowait" download-many-nowait "$url/small/" "$(winpath "$out/many-p")" "$few"
rm -rf "$out/many-p"
bench "$out/ui" ui-parts 200
bench "$out/parts" md5-parts "$(winpath "$www/big.bin")" "$(winpath "$www/small")" "$small"
bench "$out/cand" md5-candidate "$(winpath "$www/big.bin")"
[ "$native" = "$(get digest "$out/cand")" ] || { echo "bench: candidate MD5 differs"; exit 1; }
bench "$out/candn" md5-candidate-many "$(winpath "$www/small")" "$small" "$(winpath "$out/md5-cand.txt")"
cmp -s "$out/md5-cand.txt" "$out/md5-native.txt" || { echo "bench: candidate small-file MD5s differ"; exit 1; }

# --- report -------------------------------------------------------------------
get_ms_per_file() { calc "$(get seconds "$1") * 1000 / $2 - ${3:-0}" 2; }
echo
echo "2. $small files of about 50 KiB, one after another (files/s, median of $runs)"
row "StartDownload + window, wine64" "$(median "${sdn[@]}")" "runs: ${sdn[*]}"
row "bare Winsock loop, wine64" "$(median "${baren[@]}")" "runs: ${baren[*]}"
row "ratio StartDownload / bare" "$(median "${r_n[@]}")" "runs: ${r_n[*]}"
row "StartDownload less its fixed 100 ms pause per file" "$sdn_nopause" "(derived)"
row "hand-overs per file; ms in hand-overs per file" "$(calc "$(get handovers "$out/sdn") / $small" 1); $(calc "$(get handover_ms "$out/sdn") / $small" 2)" ""
echo
echo "3. MD5 (median of $runs; digests identical to md5sum's)"
row "FileMd5Hex 1 GiB, wine64 (MB/s)" "$(median "${md5w[@]}")" "runs: ${md5w[*]}"
row "md5sum 1 GiB, native (MB/s)" "$(median "${md5n[@]}")" "runs: ${md5n[*]}"
row "ratio FileMd5Hex / md5sum (target >= 0.80)" "$(median "${r_md5[@]}")" "runs: ${r_md5[*]}"
row "FileMd5Hex $small files, wine64 (files/s)" "$(median "${md5wn[@]}")" "runs: ${md5wn[*]}"
row "md5sum $small files, native (files/s)" "$(median "${md5nn[@]}")" "runs: ${md5nn[*]}"
row "ratio FileMd5Hex / md5sum, small files" "$(median "${r_md5n[@]}")" "runs: ${r_md5n[*]}"
row "  in MB/s: FileMd5Hex; md5sum" "$(median "${md5wn_mb[@]}"); $(median "${md5nn_mb[@]}")" ""
echo
echo "Where the time goes (one run each)"
echo " 1 GiB download:"
row "HttpClient::Get alone, then FlushFileBuffers (MB/s)" "$(get mbps "$out/client-flush")" "$(get flush_seconds "$out/client-flush") s flushing"
row "HttpClient::Get alone, no read time-out (MB/s)" "$(get mbps "$out/client0")" "$(get bytes_per_work_event "$out/client0") bytes per receive"
row "bare loop + select before each recv (MB/s)" "$(get mbps "$out/bare-select")" "$(get select_us_each "$out/bare-select") us per select"
row "bare loop + SO_RCVTIMEO, no select (MB/s)" "$(get mbps "$out/bare-rcvtimeo")" ""
row "bare loop, non-blocking, select only when dry (MB/s)" "$(get mbps "$out/bare-select-if-dry")" "$(get selects "$out/bare-select-if-dry") selects"
row "StartDownload, progress posted without waiting (MB/s)" "$(get mbps "$out/download-nowait")" "$(get handover_ms "$out/download-nowait") ms posting"
row "StartDownload, every change of the bar handed over (MB/s)" "$(get mbps "$out/download-everybar")" "$(get handovers "$out/download-everybar") hand-overs, $(cpu_of "$out/download-everybar") CPU s/GiB"
echo " hand-over to the UI thread, visible window (us each):"
row "empty closure" "$(get handover_empty_us "$out/ui")" ""
row "setting the bar" "$(get handover_bar_us "$out/ui")" ""
row "setting the percent label" "$(get handover_percent_label_us "$out/ui")" ""
row "setting the speed label" "$(get handover_speed_label_us "$out/ui")" ""
echo " small files (ms per file, $few files):"
row "StartDownload, less its 100 ms pause" "$(get_ms_per_file "$out/sdn" "$small" 100)" "(section 2, last run)"
row "StartDownload, progress not waited for, less the pause" "$(get_ms_per_file "$out/sdn-nowait" "$few" 100)" ""
row "HttpClient HEAD + GET to memory, 15 s time-outs" "$(get_ms_per_file "$out/cm15" "$few")" ""
row "HttpClient HEAD + GET to memory, no time-outs" "$(get_ms_per_file "$out/cm0" "$few")" ""
row "bare loop, GET to file" "$(get_ms_per_file "$out/baren" "$small")" "(section 2, last run)"
echo " MD5:"
row "CryptoAPI MD5 over memory (MB/s)" "$(get cryptoapi_md5_memory_mbps "$out/parts")" ""
row "plain C++ MD5, bench/md5_candidate.cpp, over memory" "$(get candidate_md5_memory_mbps "$out/parts")" ""
row "ReadFile of the 1 GiB file, 1 MiB reads (MB/s)" "$(get read_big_mbps "$out/parts")" ""
row "small file: open + read, no hash (us)" "$(get read_small_us_per_file "$out/parts")" ""
row "small file: CryptAcquireContext + release (us)" "$(get context_alone_us_per_file "$out/parts")" "none other open, as FileMd5Hex"
row "  the same while one context stays open (us)" "$(get context_beside_one_us_per_file "$out/parts")" ""
row "small file: CryptCreateHash + destroy (us)" "$(get hash_create_us_per_file "$out/parts")" ""
row "candidate MD5 of the 1 GiB file (MB/s, same digest)" "$(get mbps "$out/cand")" ""
row "candidate MD5 of the $small files (files/s, same digests)" "$(get files_per_s "$out/candn")" ""
source scripts/bench_blocks.sh
