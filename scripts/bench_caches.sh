# Cache figures of scripts/bench.sh (BENCH_ONLY=caches), which sources this
# once its servers and helpers are there: fresh installs in a row through
# the café's squid (the Wine user's proxy) and through the nginx CDN edge,
# each measured at the origin (nginx's request log): the body bytes and the
# requests it served per install, beside the release's size.
cexe="$build/bench/cache_bench.exe"
bexe="$build/bench/block_bench.exe"
installs=${BENCH_CACHE_INSTALLS:-5}
cafe_port=$((port + 40))
edge_port=$((port + 41))
# Below /cached/, where the origin sends the headers the README's Deploying
# section gives; one folder per cache, holding the same files.
releases="$build/www/cached/bench"
rm -rf "$releases"
mkdir -p "$releases/cafe"

# The release: a big file and two medium ones with block indexes (as
# `publish` makes them from 4 MiB on), and small ones without.
python3 - "$releases/cafe" <<'PY'
import os, sys
folder, mib = sys.argv[1], 1 << 20
sizes = {"big.pak": 48 * mib, "mid1.pak": 6 * mib, "mid2.pak": 6 * mib}
sizes.update({"data%02d.pak" % i: 256 * 1024 + i * 977 for i in range(10)})
sizes.update({"text%02d.txt" % i: 20000 + i * 31 for i in range(20)})
for name, size in sizes.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(os.urandom(size))
PY
for name in big mid1 mid2; do
  timeout 300 "$WINELOADER" "$bexe" index "$(winpath "$releases/cafe/$name.pak")" \
    "$(winpath "$releases/cafe/$name.pak.vbix")" >/dev/null </dev/null ||
    { echo "bench: the block index of $name.pak failed" >&2; exit 1; }
done
cp -al "$releases/cafe" "$releases/edge"
# Each folder's manifest names its files by MD5, linked through its cache.
python3 - "$releases" "http://127.0.0.1:$port/cached/bench" "http://127.0.0.1:$edge_port/cached/bench" <<'PY'
import hashlib, json, os, sys
releases, origin, edge = sys.argv[1:4]
for way, base in (("cafe", origin), ("edge", edge)):
    folder = os.path.join(releases, way)
    entries = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".vbix"):
            continue
        data = open(os.path.join(folder, name), "rb").read()
        entry = {"link": "%s/%s/" % (base, way), "checkType": "md5", "fileSize": len(data),
                 "md5": hashlib.md5(data).hexdigest(), "path": "/"}
        index = os.path.join(folder, name + ".vbix")
        if os.path.exists(index):
            blob = open(index, "rb").read()
            entry.update({"blockIndex": name + ".vbix", "blockIndexSize": len(blob),
                          "blockIndexSha256": hashlib.sha256(blob).hexdigest()})
        entries[name] = entry
    with open(os.path.join(folder, "downloadconfig.json"), "w") as f:
        json.dump({"file2Update": entries}, f)
PY
release_bytes=$(find "$releases/cafe" -type f -printf '%s\n' | awk '{s += $1} END {printf "%.0f", s}')
release_files=$(find "$releases/cafe" -type f | wc -l)

# Body bytes and requests the origin has answered for paths under $1.
origin_served() {
  awk -v p="$1" 'index($2, p) == 1 { n++; s += $4 } END { printf "%.0f %d", s, n }' \
    "$build/run/nginx-asked.log"
}
# The Wine user's proxy: a fixed one ($1, host:port), or none when empty.
user_proxy() {
  local key='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections'
  if [ -z "$1" ]; then
    "$WINELOADER" reg delete "$key" /v DefaultConnectionSettings /f >/dev/null 2>&1 || true
    return
  fi
  local record
  record=$(python3 -c 'import struct, sys; p = sys.argv[1].encode()
print((struct.pack("<III", 0x46, 0, 2) + struct.pack("<I", len(p)) + p + bytes(8 + 32)).hex())' "$1")
  "$WINELOADER" reg add "$key" /v DefaultConnectionSettings /t REG_BINARY /d "$record" /f >/dev/null 2>&1
}

mib() { calc "$1 / 1048576" 2; }
echo "bench: $installs fresh installs in a row through each cache of a release of" \
  "$release_files files, $(mib "$release_bytes") MiB (MiB = 2^20 bytes), measured at the origin"
printf '%-12s %-8s %12s %9s %s\n' cache install "origin MiB" requests ok
for way in cafe edge; do
  if [ $way = cafe ]; then
    name="café squid" manifest="http://127.0.0.1:$port/cached/bench/cafe/downloadconfig.json"
    user_proxy "127.0.0.1:$cafe_port"
  else
    name="CDN edge" manifest="http://127.0.0.1:$edge_port/cached/bench/edge/downloadconfig.json"
    user_proxy ""
  fi
  later_bytes=0 later_requests=0
  for i in $(seq "$installs"); do
    read -r b0 r0 <<<"$(origin_served "/cached/bench/$way/")"
    target="$out/cache-install"
    rm -rf "$target"
    timeout 900 "$WINELOADER" "$cexe" "$manifest" "$(winpath "$target")" >"$out/cache-run" \
      2>"$out/cache-run.err" </dev/null ||
      { echo "bench: cache_bench failed:" >&2; cat "$out/cache-run" "$out/cache-run.err" >&2; exit 1; }
    read -r b1 r1 <<<"$(origin_served "/cached/bench/$way/")"
    printf '%-12s %-8s %12s %9s %s\n' "$name" "$i" "$(mib $((b1 - b0)))" $((r1 - r0)) \
      "$(get ok "$out/cache-run")"
    if [ "$i" -gt 1 ]; then
      later_bytes=$((later_bytes + b1 - b0)) later_requests=$((later_requests + r1 - r0))
    fi
  done
  echo "$name: installs 2 to $installs together cost the origin $later_bytes bytes" \
    "($(calc "100 * $later_bytes / $release_bytes" 2) % of one release) in $later_requests requests"
done
user_proxy ""
rm -rf "$releases" "$out/cache-install"
