#!/usr/bin/env bash
# Speed figures of the transfer engine (the x86_64 build under wine64) against
# a bare Winsock loop under Wine and native curl / md5sum, all measured in
# this one run. Prints figures and ratios; judges nothing. Run by hand:
#   bash scripts/bench.sh
# Settings (environment):
#   BENCH_BUILD        build folder with its own Wine prefix (default build/bench)
#   BENCH_RUNS         repeats of each measure; medians are reported (default 3)
#   BENCH_SMALL_FILES  how many ~50 KiB files (default 2000)
#   BENCH_KEEP=1       keep the test files for the next run
#   VINDORAN_HTTP_PORT / VINDORAN_FAULT_PORT   server ports (default 18090 / 18091)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${BENCH_RUNS:-3}
small=${BENCH_SMALL_FILES:-2000}
export VINDORAN_HTTP_PORT=${VINDORAN_HTTP_PORT:-18090}
export VINDORAN_FAULT_PORT=${VINDORAN_FAULT_PORT:-18091}
port=$VINDORAN_HTTP_PORT
big_size=$((1 << 30))

scripts/setup.sh
build=${BENCH_BUILD:-build/bench}
mkdir -p "$build"
build=$(cd "$build" && pwd)

# --- build: the bench exe beside the code it measures -----------------------
# Until the top-level CMakeLists adds bench/ itself, it is added from here.
cat >"$build/add-bench.cmake" <<'EOF'
file(READ "${CMAKE_SOURCE_DIR}/CMakeLists.txt" _top)
if(NOT _top MATCHES "add_subdirectory\\(bench\\)")
  add_subdirectory("${CMAKE_SOURCE_DIR}/bench" "${CMAKE_BINARY_DIR}/bench")
endif()
EOF
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64-posix.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DVINDORAN_UPDATE_HOST="http://127.0.0.1:$port" \
  -DCMAKE_PROJECT_AutoupdateVindoran_INCLUDE="$build/add-bench.cmake" >/dev/null
cmake --build "$build" --target transfer_bench
exe="$build/bench/transfer_bench.exe"

# --- test files -------------------------------------------------------------
www="$build/www/bench"
out="$build/bench-out"
url="http://127.0.0.1:$port/bench"
mkdir -p "$www/small" "$out"
if [ "$(stat -c %s "$www/big.bin" 2>/dev/null || echo 0)" != "$big_size" ] ||
   [ ! -f "$www/small/$(printf 'f%04d.bin' $((small - 1)))" ]; then
  echo "bench: writing the test files"
  python3 - "$www" "$small" "$big_size" <<'EOF'
import os, sys
www, count, big = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(os.path.join(www, "big.bin"), "wb") as f:
    for _ in range(big // (16 << 20)):
        f.write(os.urandom(16 << 20))
for i in range(count):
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
eval "$(VINDORAN_XVFB=${VINDORAN_XVFB-1} scripts/servers.sh start "$build")"
wine_warm_up

winpath() { local p=$1; echo "Z:${p//\//\\}"; }
now_ns() { date +%s%N; }
# The value of key $1 in the key=value output file $2.
get() { sed -n "s/^$1=//p" "$2" | head -n 1; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
maximum() { printf '%s\n' "$@" | sort -g | tail -n 1; }
calc() { awk "BEGIN {printf \"%.${2:-2}f\", $1}"; }
# Runs the bench exe; its output goes to a file, never a pipe (an exe with
# windows can hold a pipe open after it ends).
bench() {
  local file=$1
  shift
  if ! timeout 900 wine "$exe" "$@" >"$file" 2>"$file.err" </dev/null; then
    echo "bench: transfer_bench $* failed:" >&2
    cat "$file" "$file.err" >&2
    exit 1
  fi
}

# A first start loads everything once; not counted.
bench "$out/warm" download "$url/small/f0000.bin" "$(winpath "$out/warm.bin")"
rm -f "$out/warm.bin"

echo "bench: $runs runs of each measure; MB = 10^6 bytes"

# --- 1. one 1 GiB file ------------------------------------------------------
sd=() bare=() curl_=() peak=() hand=() recvs=()
for r in $(seq "$runs"); do
  bench "$out/sd" download "$url/big.bin" "$(winpath "$out/big-sd.bin")"
  [ "$(get ok "$out/sd")" = 1 ] || { cat "$out/sd"; exit 1; }
  if [ "$r" = 1 ]; then cmp "$www/big.bin" "$out/big-sd.bin"; fi
  rm -f "$out/big-sd.bin"
  sd+=("$(get mbps "$out/sd")") peak+=("$(get peak_ws_mib "$out/sd")") hand+=("$(get handovers "$out/sd")")

  bench "$out/bare" bare "$url/big.bin" "$(winpath "$out/big-bare.bin")"
  [ "$(get ok "$out/bare")" = 1 ] || { cat "$out/bare"; exit 1; }
  rm -f "$out/big-bare.bin"
  bare+=("$(get mbps "$out/bare")") recvs+=("$(get bytes_per_receive "$out/bare")")

  t0=$(now_ns)
  curl -s -o "$out/big-curl.bin" "$url/big.bin"
  t1=$(now_ns)
  [ "$(stat -c %s "$out/big-curl.bin")" = "$big_size" ]
  rm -f "$out/big-curl.bin"
  curl_+=("$(calc "$big_size / 1e6 / (($t1 - $t0) / 1e9)" 1)")
done
sd_m=$(median "${sd[@]}") bare_m=$(median "${bare[@]}") curl_m=$(median "${curl_[@]}")

# --- 2. many small files, one after another ---------------------------------
sdn=() baren=() sdn_s=()
for r in $(seq "$runs"); do
  rm -rf "$out/many-sd" "$out/many-bare"
  mkdir -p "$out/many-sd" "$out/many-bare"
  bench "$out/sdn" download-many "$url/small/" "$(winpath "$out/many-sd")" "$small"
  sdn+=("$(get files_per_s "$out/sdn")") sdn_s+=("$(get seconds "$out/sdn")")
  bench "$out/baren" bare-many "$url/small/" "$(winpath "$out/many-bare")" "$small"
  baren+=("$(get files_per_s "$out/baren")")
  if [ "$r" = 1 ]; then
    diff -r "$www/small" "$out/many-sd" >/dev/null
    diff -r "$www/small" "$out/many-bare" >/dev/null
  fi
done
rm -rf "$out/many-sd" "$out/many-bare"
sdn_m=$(median "${sdn[@]}") baren_m=$(median "${baren[@]}")
# StartDownload pauses a fixed 100 ms after each file by design.
sdn_nopause=$(calc "$small / ($(median "${sdn_s[@]}") - 0.1 * $small)" 1)

# --- 3. MD5 -------------------------------------------------------------------
md5w=() md5n=() md5wn=() md5nn=() md5wn_mb=() md5nn_mb=()
small_bytes=$(du -sb --apparent-size "$www/small" | cut -f1)
for r in $(seq "$runs"); do
  bench "$out/md5" md5 "$(winpath "$www/big.bin")"
  md5w+=("$(get mbps "$out/md5")")
  t0=$(now_ns)
  native=$(md5sum "$www/big.bin" | cut -d' ' -f1)
  t1=$(now_ns)
  md5n+=("$(calc "$big_size / 1e6 / (($t1 - $t0) / 1e9)" 1)")
  [ "$native" = "$(get digest "$out/md5")" ] || { echo "bench: MD5 differs: $native"; cat "$out/md5"; exit 1; }

  bench "$out/md5n" md5-many "$(winpath "$www/small")" "$small" "$(winpath "$out/md5-wine.txt")"
  md5wn+=("$(get files_per_s "$out/md5n")") md5wn_mb+=("$(get mbps "$out/md5n")")
  t0=$(now_ns)
  (cd "$www/small" && md5sum f*.bin >"$out/md5-native.txt")
  t1=$(now_ns)
  md5nn+=("$(calc "$small / (($t1 - $t0) / 1e9)" 1)")
  md5nn_mb+=("$(calc "$small_bytes / 1e6 / (($t1 - $t0) / 1e9)" 1)")
  cmp -s "$out/md5-wine.txt" "$out/md5-native.txt" || { echo "bench: small-file MD5s differ"; exit 1; }
done

# --- where the time goes (once) ---------------------------------------------
bench "$out/client15" client "$url/big.bin" "$(winpath "$out/big-client.bin")" 15000
rm -f "$out/big-client.bin"
bench "$out/client0" client "$url/big.bin" "$(winpath "$out/big-client.bin")" 0
rm -f "$out/big-client.bin"
bench "$out/parts" md5-parts "$(winpath "$www/big.bin")" "$(winpath "$www/small")" "$small"

# --- report -------------------------------------------------------------------
row() { printf '  %-44s %10s   runs: %s\n' "$1" "$2" "$3"; }
echo
echo "1. 1 GiB download (MB/s, median of $runs)"
row "StartDownload + window, wine64" "$sd_m" "${sd[*]}"
row "bare Winsock loop, wine64" "$bare_m" "${bare[*]}"
row "curl -s -o, native" "$curl_m" "${curl_[*]}"
row "ratio StartDownload / bare (target >= 0.80)" "$(calc "$sd_m / $bare_m")" ""
row "ratio StartDownload / curl" "$(calc "$sd_m / $curl_m")" ""
row "hand-overs to the UI thread per download" "$(median "${hand[@]}")" "${hand[*]}"
row "bare loop: bytes per receive" "$(median "${recvs[@]}")" "${recvs[*]}"
echo
echo "2. $small files of about 50 KiB, one after another (files/s, median of $runs)"
row "StartDownload + window, wine64" "$sdn_m" "${sdn[*]}"
row "bare Winsock loop, wine64" "$baren_m" "${baren[*]}"
row "ratio StartDownload / bare" "$(calc "$sdn_m / $baren_m" 3)" ""
row "StartDownload less its 100 ms pause per file" "$sdn_nopause" "(derived)"
row "ratio of that / bare" "$(calc "$sdn_nopause / $baren_m" 3)" ""
echo
echo "3. MD5 (median of $runs; digests identical to md5sum's)"
row "FileMd5Hex 1 GiB, wine64 (MB/s)" "$(median "${md5w[@]}")" "${md5w[*]}"
row "md5sum 1 GiB, native (MB/s)" "$(median "${md5n[@]}")" "${md5n[*]}"
row "ratio FileMd5Hex / md5sum (target >= 0.80)" "$(calc "$(median "${md5w[@]}") / $(median "${md5n[@]}")")" ""
row "FileMd5Hex $small files, wine64 (files/s)" "$(median "${md5wn[@]}")" "${md5wn[*]}"
row "md5sum $small files, native (files/s)" "$(median "${md5nn[@]}")" "${md5nn[*]}"
row "ratio FileMd5Hex / md5sum, small files" "$(calc "$(median "${md5wn[@]}") / $(median "${md5nn[@]}")")" ""
row "  same in MB/s: FileMd5Hex / md5sum" "$(median "${md5wn_mb[@]}") / $(median "${md5nn_mb[@]}")" ""
echo
echo "4. Peak working set of the bench process during the 1 GiB download"
row "PeakWorkingSetSize, MiB (target < 64), max" "$(maximum "${peak[@]}")" "${peak[*]}"
row "  of which before the download began, MiB" "$(get peak_ws_start_mib "$out/sd")" ""
row "  bare loop process, MiB" "$(get peak_ws_mib "$out/bare")" ""
echo
echo "Where the time goes (one run each)"
row "HttpClient::Get alone, read time-out 15 s (MB/s)" "$(get mbps "$out/client15")" ""
row "  bytes per work event (per receive)" "$(get bytes_per_work_event "$out/client15")" ""
row "HttpClient::Get alone, no read time-out (MB/s)" "$(get mbps "$out/client0")" ""
row "  bytes per work event (per receive)" "$(get bytes_per_work_event "$out/client0")" ""
row "StartDownload: ms spent in hand-overs" "$(get handover_ms "$out/sd")" ""
row "CryptoAPI MD5 over memory (MB/s)" "$(get cryptoapi_md5_memory_mbps "$out/parts")" ""
row "ReadFile of the 1 GiB file, 1 MiB reads (MB/s)" "$(get read_big_mbps "$out/parts")" ""
row "small file: open + read, no hash (us/file)" "$(get read_small_us_per_file "$out/parts")" ""
row "small file: CryptoAPI context + hash set-up (us/file)" "$(get context_us_per_file "$out/parts")" ""
