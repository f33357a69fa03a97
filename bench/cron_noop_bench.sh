#!/usr/bin/env bash
# The cron case: an unattended update run again and again where nothing changed.
#   bench/cron_noop_bench.sh [RUNS]      (BUILD_DIR=build by default; RUNS=100)
# Publishes one application of 200 files (8 MiB) into a loopback nginx, installs it once with
# the unattended update, then times RUNS sequential no-op runs (--json --quiet) and as many
# `curl -sf` fetches of the channel's catalogue in the same run, and prints the mean wall time
# and the peak resident set per run of each, and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
runs=${1:-100}
cmake --build "$build_dir" --target KorvelUpdater KorvelPublish >/dev/null
client=$(cd "$build_dir" && pwd)/KorvelUpdater
publish=$(cd "$build_dir" && pwd)/KorvelPublish

work=$(mktemp -d)
nginx_pid=
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A home of its own, so that nothing of the person's running client or cache takes part.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_STATE_HOME="$work/home/.local/state"
export XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp" KORVEL_TEST_SHARED_CACHE_ROOT="$work/shared-cache/"
export KORVEL_TEST_CONNECTION_STATE=present
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$work/www/feed" "$work/nginx/logs" "$work/v1"
chmod 700 "$XDG_RUNTIME_DIR"

printf '#!/bin/sh\necho demo\n' > "$work/v1/demo"
chmod 755 "$work/v1/demo"
for i in $(seq 1 200); do head -c 40960 /dev/urandom > "$work/v1/data-$i.bin"; done
"$publish" add "$work/www/updates" --app DemoApp --version 1.0.0.0 --from "$work/v1" --process demo >/dev/null
printf '<?xml version="1.0"?><rss version="2.0"><channel><title>News</title></channel></rss>\n' \
  > "$work/www/feed/index.html"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
user_line=
[ "$(id -u)" = 0 ] && user_line='user root;'
cat > "$work/nginx/nginx.conf" <<CONF
$user_line
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 256; }
http {
  access_log off;
  types { text/xml xml; }
  default_type application/octet-stream;
  sendfile on;
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
base="http://127.0.0.1:$port/"
for _ in $(seq 50); do curl -sf "${base}updates/KorvelApps.xml" >/dev/null && break; sleep 0.1; done
export KORVEL_DEFAULT_SERVER_URL="${base}updates/" KORVEL_SITE_URL="$base" KORVEL_PROBE_URL="$base"

install="$work/install"
"$client" --quiet DemoApp Internal-RC "$install"

# The runs below must be no-ops: the folder already holds the version.
status=$("$client" --json --quiet DemoApp Internal-RC "$install")
case "$status" in *'"status":"current"'*) ;; *) echo "not a no-op run: $status" >&2; exit 1 ;; esac

# Each command RUNS times; wall time and peak resident set of every run from wait4.
measure() {
  python3 - "$runs" "$@" <<'PY'
import os, shutil, sys, time
runs, argv = int(sys.argv[1]), sys.argv[2:]
program = shutil.which(argv[0])
devnull = os.open(os.devnull, os.O_WRONLY)
walls, peaks = [], []
for _ in range(runs):
    started = time.monotonic()
    pid = os.posix_spawn(program, argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])
    _, status, usage = os.wait4(pid, 0)
    walls.append(time.monotonic() - started)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed: {os.waitstatus_to_exitcode(status)}")
    peaks.append(usage.ru_maxrss)
print(f"{sum(walls) / runs * 1000:.1f} {max(peaks) / 1024:.1f}")
PY
}

read -r client_ms client_mib < <(measure "$client" --json --quiet DemoApp Internal-RC "$install")
read -r curl_ms curl_mib < <(measure curl -sf -o /dev/null "${base}updates/KorvelApps.xml")
printf '%-44s %10s %14s\n' "$runs sequential runs" "mean ms" "peak RSS MiB"
printf '%-44s %10s %14s\n' "KorvelUpdater no-op unattended update" "$client_ms" "$client_mib"
printf '%-44s %10s %14s\n' "curl -sf of the catalogue" "$curl_ms" "$curl_mib"
python3 -c "import sys; print(f'ratio: {float(sys.argv[1]) / float(sys.argv[2]):.1f}x the time, {float(sys.argv[3]) / float(sys.argv[4]):.1f}x the memory')" \
  "$client_ms" "$curl_ms" "$client_mib" "$curl_mib"
