#!/usr/bin/env bash
# Memory of the client waiting in the tray against what the News tab's web engine costs.
#   bench/news_memory.sh            (BUILD_DIR=build by default; needs Xvfb and trayer)
#   NEWS_MEMORY_MAPS=1 bench/news_memory.sh   also lists the client's largest mappings in the tray
# Starts KorvelUpdater -s against a loopback server holding a catalogue and the demo feeds, waits
# for its first refresh and the few seconds after which the unused transfer library is unloaded,
# and reports the resident set of its whole process tree and how many
# web engine processes run; then a second copy asks for the window (the News tab is current) and
# the same figures are taken again. The client in the tray must not have started the engine.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$(pwd)
build_dir=${BUILD_DIR:-build}
cmake --build "$build_dir" --target KorvelUpdater >/dev/null
client=$(cd "$build_dir" && pwd)/KorvelUpdater

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A private display with a notification area, as on a desktop at log-on.
for display in $(seq 170 199); do
  [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] && continue
  Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  export DISPLAY=":$display"
  break
done
trayer >/dev/null 2>&1 &
pids+=($!)

# The update server and the site: a catalogue without applications and the two demo feeds.
mkdir -p "$work/www/feed"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<KorvelApplications/>\n' > "$work/www/KorvelApps.xml"
cp "$checkout/tests/data/news/demo_news.xml" "$work/www/feed/news.xml"
cp "$checkout/tests/data/news/demo_kb.xml" "$work/www/feed/kb.xml"
cat > "$work/server.py" <<'PY'
import http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def translate_path(self, path):
        if path.startswith("/feed/"):
            path = "/feed/kb.xml" if "post_type=korvel-kb-article" in path else "/feed/news.xml"
        return super().translate_path(path.split("?")[0])
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
PY
port=$((20000 + RANDOM % 40000))
(cd "$work/www" && exec python3 "$work/server.py" "$port") &
pids+=($!)
for _ in $(seq 50); do curl -fs "http://127.0.0.1:$port/KorvelApps.xml" >/dev/null && break; sleep 0.1; done

home=$work/home
mkdir -p "$home"/{config,data/Korvel/Connect,cache,tmp,runtime}
chmod 700 "$home/runtime"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<Configuration><FirstRun>False</FirstRun></Configuration>\n' \
  > "$home/data/Korvel/Connect/config.xml"
# English remembered for this program's folder, so no language question comes up.
mkdir -p "$home/config/Korvel"
client_folder=$(dirname "$client")
printf '[Software\\Korvel\\Language]\n%s/=en\n%s=en\n' "$client_folder" "$client_folder" \
  > "$home/config/Korvel/settings.ini"
client_env=(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
  XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home/tmp" KORVEL_TEST_SHARED_CACHE_ROOT="$home/cache/shared/"
  KORVEL_DEFAULT_SERVER_URL="http://127.0.0.1:$port/" KORVEL_SITE_URL="http://127.0.0.1:$port/"
  KORVEL_LOGO_URL="http://127.0.0.1:$port/logo.png" KORVEL_TEST_CONNECTION_STATE=present)

# Every process below pid, pid included.
tree() {
  local all=("$1") next
  for next in $(ps -o pid= --ppid "$1"); do all+=($(tree "$next")); done
  echo "${all[@]}"
}
report() {
  local total=0 engines=0 pid rss
  for pid in $(tree "$1"); do
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    total=$((total + ${rss:-0}))
    grep -q QtWebEngineProcess "/proc/$pid/comm" 2>/dev/null && engines=$((engines + 1))
    tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -q QtWebEngineProcess && [ "$pid" != "$1" ] &&
      ! grep -q QtWebEngineProcess "/proc/$pid/comm" && engines=$((engines + 1))
  done
  printf '%-32s resident set of the process tree %6.1f MiB, web engine processes %d\n' "$2" \
    "$(echo "$total / 1024" | bc -l)" "$engines"
}

env "${client_env[@]}" "$client" -s >"$work/client.log" 2>&1 &
client_pid=$!
pids+=("$client_pid")
for _ in $(seq 300); do
  [ -s "$home/data/Korvel/Connect/KorvelNews.xml" ] && break
  sleep 0.1
done
[ -s "$home/data/Korvel/Connect/KorvelNews.xml" ] || { echo "news_memory: the first refresh brought no feed" >&2; cat "$work/client.log" >&2; ls -la "$home/data/Korvel/Connect" >&2; exit 1; }
sleep 8  # the refresh settles (the lists filled, the popup up) and the idle transfer library is unloaded
report "$client_pid" "in the tray after a refresh:"
if [ -n "${NEWS_MEMORY_MAPS:-}" ]; then awk '/^[0-9a-f]+-/ {name=$6} /^Rss:/ {rss[name]+=$2} END {for (n in rss) print rss[n], n}' "/proc/$client_pid/smaps" | sort -rn | head -"${NEWS_MEMORY_MAPS_COUNT:-12}"; fi

env "${client_env[@]}" "$client" >/dev/null 2>&1 || true  # a second copy asks for the window
for _ in $(seq 100); do
  [ -n "$(ps -o pid= --ppid "$client_pid" | head -1)" ] && break
  sleep 0.1
done
sleep 5  # the engine's processes start and the first item is shown
report "$client_pid" "window with the News tab shown:"
