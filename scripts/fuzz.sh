#!/usr/bin/env bash
# Builds the fuzz targets natively (tests/fuzz, clang with libFuzzer, ASan and
# UBSan) into build/fuzz and runs each for a bounded time, starting from its
# seeds in tests/fuzz/corpus. One line per target; exits non-zero on any
# finding, whose input is kept under build/fuzz/findings.
#   VINDORAN_FUZZ_SECONDS  time per target (default 15)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${VINDORAN_FUZZ_SECONDS:-15}
build=build/fuzz
targets=(http_response_fuzz manifest_fuzz entry_path_fuzz ini_integer_fuzz signature_fuzz
  release_record_fuzz block_index_fuzz block_match_fuzz)

command -v clang++ >/dev/null || scripts/setup.sh
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$build" >/dev/null

failed=0
for target in "${targets[@]}"; do
  seeds=tests/fuzz/corpus/${target%_fuzz}
  # New inputs go to a scratch folder, never into the seeds in the repository.
  scratch=$build/corpus/${target%_fuzz}
  findings=$build/findings/$target
  log=$build/logs/$target.log
  mkdir -p "$scratch" "$findings" "$(dirname "$log")"
  if "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
       -print_final_stats=1 -artifact_prefix="$findings/" "$scratch" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "fuzz: $target ok: ${runs:-?} inputs in ${seconds} s"
  else
    failed=1
    echo "fuzz: $target FOUND A FAULT: $(grep -m1 -E 'ERROR|property broken|runtime error' "$log" || tail -n 1 "$log")"
    echo "      log $log; input kept in $findings/"
  fi
done
exit "$failed"
