# Block transfer figures of scripts/bench.sh, which sources this once its
# servers, its 1 GiB file ($www/big.bin), its helpers and section 1's figures
# are there: bytes on the wire (nginx's access log, the index included) and
# time, beside the whole file's.
bexe="$build/bench/block_bench.exe"
blk="$www/blk"
mkdir -p "$blk"
# Body bytes nginx has sent for GETs of paths that start with $1.
served() {
  awk -v p="\"GET $1" 'index($0, p) { split(substr($0, index($0, p)), a, "\""); split(a[3], b, " "); s += b[2] }
    END { printf "%.0f", s }' "$build/run/nginx-access.log"
}
blockbench() {
  local file=$1
  shift
  timeout 900 "$WINELOADER" "$bexe" "$@" >"$file" 2>"$file.err" </dev/null ||
    { echo "bench: block_bench $* failed:" >&2; cat "$file" "$file.err" >&2; exit 1; }
}

# The new files: 1 MiB changed in the middle, 1 MiB inserted at the start,
# and the big file itself (for a wholly changed old file, and for the resume).
python3 - "$www/big.bin" "$blk" <<'PY'
import os, shutil, sys
big, blk = sys.argv[1], sys.argv[2]
mib = 1 << 20
with open(big, "rb") as src, open(os.path.join(blk, "changed.bin"), "wb") as dst:
    dst.write(src.read(512 * mib))
    dst.write(os.urandom(mib))
    src.seek(513 * mib)
    shutil.copyfileobj(src, dst, 16 * mib)
with open(big, "rb") as src, open(os.path.join(blk, "inserted.bin"), "wb") as dst:
    dst.write(os.urandom(mib))
    shutil.copyfileobj(src, dst, 16 * mib)
with open(os.path.join(blk, "other.bin"), "wb") as f:
    for _ in range(os.path.getsize(big) // (16 * mib)):
        f.write(os.urandom(16 * mib))
PY
ln -f "$www/big.bin" "$blk/full.bin"
ln -f "$www/big.bin" "$blk/resume.bin"
for name in changed inserted full; do
  blockbench "$out/idx-$name" index "$(winpath "$blk/$name.bin")" "$(winpath "$blk/$name.bin.vbix")"
done
cp "$blk/full.bin.vbix" "$blk/resume.bin.vbix"
cp "$out/idx-full" "$out/idx-resume"
blockbench "$out/scan" scan "$(winpath "$blk/full.bin.vbix")" "$(winpath "$blk/other.bin")"
t0=$(now_ns)
md5sum "$blk/other.bin" >/dev/null
md5sum_mbps=$(calc "$big_size / 1e6 / (($(now_ns) - $t0) / 1e9)" 1)
sync

# One block transfer of $1.bin over the old file $2 (none: ""), broken off at
# $3 % if given; prints the bytes it cost on the wire.
block_fetch() {
  local name=$1 old=$2 target="$out/blk-target.bin" before
  [ -n "$old" ] && cp "$old" "$target"
  before=$(served "/bench/blk/$name.bin")
  blockbench "$out/f-$name" fetch "$url/blk/$name.bin" "$(winpath "$target")" \
    "$url/blk/$name.bin.vbix" "$(get index_size "$out/idx-$name")" \
    "$(get index_sha256 "$out/idx-$name")" "$(get md5 "$out/idx-$name")" \
    "$(winpath "$out/blk-partial/$name")" ${3:+"$3"}
  echo $(($(served "/bench/blk/$name.bin") - before))
}
declare -A wire secs_ ok_
for name in changed inserted full; do
  old="$www/big.bin"
  [ $name = full ] && old="$blk/other.bin"
  wire[$name]=$(block_fetch $name "$old")
  secs_[$name]=$(get seconds "$out/f-$name") ok_[$name]=$(get ok "$out/f-$name")
  cmp "$out/blk-target.bin" "$blk/$name.bin" || { echo "bench: block transfer of $name.bin differs"; exit 1; }
  rm -f "$out/blk-target.bin"
done
wire[cut]=$(block_fetch resume "" 60)
block_size=$(od -An -tu4 -j16 -N4 "$blk/full.bin.vbix" | tr -d ' ')
# What the partial file holds: its blocks that are the file's. Further
# connections fill it from both ends, so its length does not tell.
held=$(python3 - "$out/blk-partial/resume" "$www/big.bin" "$block_size" <<'PY'
import sys
size = int(sys.argv[3])
held = 0
try:
    with open(sys.argv[1], "rb") as partial, open(sys.argv[2], "rb") as whole:
        while True:
            block = whole.read(size)
            if not block:
                break
            if partial.read(size) == block:
                held += len(block)
except FileNotFoundError:
    pass
print(held)
PY
)
secs_[cut]=$(get seconds "$out/f-resume")
wire[resume]=$(block_fetch resume "")
secs_[resume]=$(get seconds "$out/f-resume") ok_[resume]=$(get ok "$out/f-resume")
cmp "$out/blk-target.bin" "$www/big.bin" || { echo "bench: the resumed transfer differs"; exit 1; }
rm -rf "$out/blk-target.bin" "$out/blk-partial"
peak_blk=$(get peak_ws_mib "$out/f-full")

mib=1048576
whole_s=$(calc "$big_size / 1e6 / $(median "${sd[@]}")" 2)
echo
echo "5. Block transfer of the 1 GiB file (bytes on the wire, index included; seconds, one run)"
row "whole file, no index (section 1's StartDownload)" "$big_size B" "$whole_s s"
row "1 MiB changed in the middle (aim <= 4 MiB)" "${wire[changed]} B" "${secs_[changed]} s; $(calc "${wire[changed]} / $mib" 2) MiB; ok=${ok_[changed]}"
row "1 MiB inserted at the start" "${wire[inserted]} B" "${secs_[inserted]} s; $(calc "${wire[inserted]} / $mib" 2) MiB; ok=${ok_[inserted]}"
row "every block changed (aim <= 1.02 x whole)" "${wire[full]} B" "${secs_[full]} s; $(calc "${wire[full]} / $big_size" 4) x whole; ok=${ok_[full]}"
row "no old file, broken off at 60 %" "${wire[cut]} B" "${secs_[cut]} s; blocks the partial file holds: $held B"
row "  resumed (aim <= missing + one block = $((big_size - held + block_size)) B)" "${wire[resume]} B" "${secs_[resume]} s; ok=${ok_[resume]}"
row "index size of a 1 GiB file" "$(get index_size "$out/idx-full") B" ""
row "rolling scan, 1 GiB with nothing in common (MB/s)" "$(get scan_mbps "$out/scan")" "$(calc "$(get scan_mbps "$out/scan") / $md5sum_mbps" 3) of md5sum's $md5sum_mbps (aim >= 0.5)"
row "peak working set, every block changed (MiB)" "$peak_blk" ""
rm -rf "$blk"
