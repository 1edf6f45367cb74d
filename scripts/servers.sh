#!/usr/bin/env bash
# Starts or stops what the tests and the demo talk to: Xvfb (when there is no
# display), nginx on loopback serving <build>/www, the caches in front of it
# (a café's squid, an nginx CDN edge), and a persistent wineserver.
#   scripts/servers.sh start <build-dir>   prints the variables to export
#   scripts/servers.sh stop <build-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
action=$1
build_dir=$(mkdir -p "$2" && cd "$2" && pwd)
run_dir="$build_dir/run"
port=${VINDORAN_HTTP_PORT:-18080}
fault_port=${VINDORAN_FAULT_PORT:-18081}
# The forward proxy, one above it the proxy that wants a logon we cannot
# give (Basic), and above that the one that wants the user's NTLM logon.
proxy_port=$((port + 7))
ntlm_proxy_port=$((port + 9))
# More https servers from twenty above (tests/servers/nginx.conf.in), the
# fault server's https port after them, and a port where nothing listens.
tls_more_port=$((port + 20))
fault_tls_port=$((port + 26))
unused_port=$((port + 29))
# The caches past those of both suites (the 32-bit suite's ports are ten
# above the x86_64 one's): each suite's squid forty above its nginx, its
# edge one above that.
cafe_port=$((port + 40))
edge_port=$((port + 41))

# Tests that ran against whatever else holds a port would say nothing true:
# a server that does not come up stops everything, with its log.
fail() {
  echo "servers: $1 did not come up; see $2" >&2
  stop >&2
  exit 1
}

# Up to 5 s for `check` to succeed.
await() {
  for _ in $(seq 50); do "$@" && return 0; sleep 0.1; done
  return 1
}

await_end() {
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

# Our own server answers, not another one on the port: nginx's pid file names
# a live process, the fault server's /empty has its exact empty body.
nginx_up() { [ -s "$run_dir/nginx.pid" ] && kill -0 "$(cat "$run_dir/nginx.pid")" 2>/dev/null &&
  curl -s -o /dev/null "http://127.0.0.1:$port/"; }
fault_up() { [ -s "$run_dir/fault.pid" ] && kill -0 "$(cat "$run_dir/fault.pid")" 2>/dev/null &&
  curl -sf -o /dev/null "http://127.0.0.1:$fault_port/empty"; }
squid_up() { [ -s "$run_dir/squid.pid" ] && kill -0 "$(cat "$run_dir/squid.pid")" 2>/dev/null &&
  [ "$(curl -s -o /dev/null -w '%{http_code}' -x "127.0.0.1:$cafe_port" "http://127.0.0.1:$port/")" != 000 ]; }
edge_up() { [ -s "$run_dir/edge.pid" ] && kill -0 "$(cat "$run_dir/edge.pid")" 2>/dev/null &&
  curl -s -o /dev/null "http://127.0.0.1:$edge_port/"; }
proxy_up() { [ -s "$run_dir/proxy.pid" ] && kill -0 "$(cat "$run_dir/proxy.pid")" 2>/dev/null &&
  curl -sf -o /dev/null "http://127.0.0.1:$proxy_port/seen" &&
  [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$ntlm_proxy_port/")" = 407 ]; }

start() {
  mkdir -p "$run_dir" "$build_dir/www"
  rm -f "$run_dir/nginx.pid" "$run_dir/fault.pid" "$run_dir/proxy.pid" "$run_dir/squid.pid" \
    "$run_dir/edge.pid"
  # A switch that a killed run left on would stall every later config.ini fetch.
  rm -f "$build_dir/www/stall-config"
  # What requests asked is read from the start of its log (servers.h RequestsFor).
  rm -f "$run_dir/nginx-asked.log"
  if [ -z "${DISPLAY:-}" ] || [ -n "${VINDORAN_XVFB:-}" ]; then
    # Each port its own first display, so two suites starting at once do not
    # pick the same one.
    local n=$((99 + port % 1000))
    while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$run_dir/xvfb.log" 2>&1 &
    echo $! >"$run_dir/xvfb.pid"
    await test -e "/tmp/.X11-unix/X$n" && kill -0 "$(cat "$run_dir/xvfb.pid")" 2>/dev/null ||
      fail "Xvfb :$n" "$run_dir/xvfb.log"
    echo "export DISPLAY=:$n VINDORAN_HEADLESS=1"
  fi
  # The https servers listen on the next ports after the fault server's.
  bash "$here/../tests/servers/make_tls_certs.sh" "$build_dir/test-tls" "$port" "$unused_port"
  sed -e "s|@ROOT@|$build_dir/www|g" -e "s|@RUN@|$run_dir|g" -e "s|@PORT@|$port|g" -e "s|@FAULT_PORT@|$fault_port|g" \
    -e "s|@TLS@|$build_dir/test-tls|g" -e "s|@TLS_GOOD_PORT@|$((port + 3))|g" \
    -e "s|@TLS_WRONG_NAME_PORT@|$((port + 4))|g" -e "s|@TLS_EXPIRED_PORT@|$((port + 5))|g" \
    -e "s|@TLS_UNKNOWN_ISSUER_PORT@|$((port + 6))|g" \
    -e "s|@TLS_USER_ROOT_PORT@|$tls_more_port|g" -e "s|@TLS_IP_ONLY_PORT@|$((tls_more_port + 1))|g" \
    -e "s|@TLS_REVOKED_PORT@|$((tls_more_port + 2))|g" \
    -e "s|@TLS_REVOCATION_OFFLINE_PORT@|$((tls_more_port + 3))|g" \
    -e "s|@TLS_12_ONLY_PORT@|$((tls_more_port + 4))|g" \
    -e "s|@TLS_CLIENT_CERTIFICATE_PORT@|$((tls_more_port + 5))|g" \
    -e "s|@TLS_UNDER_REVOKED_CA_PORT@|$((tls_more_port + 7))|g" \
    "$here/../tests/servers/nginx.conf.in" >"$run_dir/nginx.conf"
  nginx -c "$run_dir/nginx.conf" -p "$run_dir" -e "$run_dir/nginx-error.log" ||
    fail "nginx on port $port" "$run_dir/nginx-error.log"
  await nginx_up || fail "nginx on port $port" "$run_dir/nginx-error.log"
  python3 "$here/../tests/servers/fault_server.py" "$fault_port" --pid "$run_dir/fault.pid" \
    --tls "$fault_tls_port" "$build_dir/test-tls/good" \
    >"$run_dir/fault.log" 2>&1 &
  await fault_up || fail "the fault server on port $fault_port" "$run_dir/fault.log"
  python3 "$here/../tests/servers/proxy_server.py" "$proxy_port" --pid "$run_dir/proxy.pid" \
    >"$run_dir/proxy.log" 2>&1 &
  await proxy_up || fail "the proxies on ports $proxy_port..$ntlm_proxy_port" "$run_dir/proxy.log"
  start_caches
}

# Each run's caches start empty, so a row sees only what it put there.
start_caches() {
  rm -rf "$run_dir/squid-cache" "$run_dir/edge-cache"
  mkdir -p "$run_dir/squid-cache"
  sed -e "s|@RUN@|$run_dir|g" -e "s|@CAFE_PORT@|$cafe_port|g" \
    "$here/../tests/servers/squid.conf.in" >"$run_dir/squid.conf"
  # squid started as root runs as Debian's "proxy" user, which must write its files.
  if [ "$(id -u)" -eq 0 ]; then
    touch "$run_dir/squid-access.log" "$run_dir/squid-cache.log"
    chown proxy:proxy "$run_dir/squid-cache" "$run_dir/squid-access.log" "$run_dir/squid-cache.log"
  fi
  squid -z -N -f "$run_dir/squid.conf" >"$run_dir/squid-start.log" 2>&1 ||
    fail "squid's cache folders" "$run_dir/squid-cache.log"
  squid -f "$run_dir/squid.conf" >>"$run_dir/squid-start.log" 2>&1 ||
    fail "squid on port $cafe_port" "$run_dir/squid-cache.log"
  await squid_up || fail "squid on port $cafe_port" "$run_dir/squid-cache.log"
  sed -e "s|@RUN@|$run_dir|g" -e "s|@EDGE_PORT@|$edge_port|g" -e "s|@ORIGIN_PORT@|$port|g" \
    "$here/../tests/servers/edge.conf.in" >"$run_dir/edge.conf"
  nginx -c "$run_dir/edge.conf" -p "$run_dir" -e "$run_dir/edge-error.log" ||
    fail "the edge on port $edge_port" "$run_dir/edge-error.log"
  await edge_up || fail "the edge on port $edge_port" "$run_dir/edge-error.log"
}

stop() {
  if [ -f "$run_dir/nginx.pid" ]; then
    kill "$(cat "$run_dir/nginx.pid")" 2>/dev/null || true
    rm -f "$run_dir/nginx.pid"
  fi
  if [ -f "$run_dir/fault.pid" ]; then
    kill "$(cat "$run_dir/fault.pid")" 2>/dev/null || true
    rm -f "$run_dir/fault.pid"
  fi
  if [ -f "$run_dir/proxy.pid" ]; then
    kill "$(cat "$run_dir/proxy.pid")" 2>/dev/null || true
    rm -f "$run_dir/proxy.pid"
  fi
  # The caches are waited for: the next start empties their folders.
  for server in squid edge; do
    if [ -s "$run_dir/$server.pid" ]; then
      local pid
      pid=$(cat "$run_dir/$server.pid")
      kill "$pid" 2>/dev/null || true
      await_end "$pid" || true
    fi
    rm -f "$run_dir/$server.pid"
  done
  if [ -f "$run_dir/xvfb.pid" ]; then
    kill "$(cat "$run_dir/xvfb.pid")" 2>/dev/null || true
    rm -f "$run_dir/xvfb.pid"
  fi
  if [ -d "$build_dir/wineprefix" ]; then WINEPREFIX="$build_dir/wineprefix" /usr/lib/wine/wineserver64 -k 2>/dev/null || true; fi
}

"$action"
