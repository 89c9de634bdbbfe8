#!/usr/bin/env bash
# Runs the player against the reference service and its demo catalogue, on this machine only.
# Installs what is missing, builds, starts the service on loopback, points a demo profile of the
# player at it, runs the player, and stops the service when the player ends.
#
#   bash scripts/run-demo.sh            # the demo member is "demo", password "zemyo1234"
#
# The demo keeps its own profile (settings, database, log) in $ZEMYO_DEMO_HOME
# (default ~/.local/state/zemyo-demo), so the user's own player settings are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh

build=${ZEMYO_DEMO_BUILD:-build-demo}
# Configured every time (quick when nothing changed) so folders added since the last run join.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMYO_BUILD_TESTS=OFF -DZEMYO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target zemyomusic zemyo-service zemyo-tool

demo=${ZEMYO_DEMO_HOME:-${XDG_STATE_HOME:-$HOME/.local/state}/zemyo-demo}
mkdir -p "$demo"
export XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" XDG_STATE_HOME="$demo/state" \
  XDG_CACHE_HOME="$demo/cache"
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR:-/nonexistent}" ]; then
  export XDG_RUNTIME_DIR="$demo/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# The service: state in the demo folder, the catalogue kept between runs.
ready="$demo/service.ready"
rm -f "$ready"
"$build/service/zemyo-service" --data "$demo/service" >"$ready" 2>"$demo/service.log" &
pids+=($!)
for _ in $(seq 1 300); do
  grep -q '^zemyo-service ready' "$ready" 2>/dev/null && break
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$demo/service.log" >&2; exit 1; }
  sleep 0.1
done
line=$(grep '^zemyo-service ready' "$ready") || { echo "the service did not start" >&2; exit 1; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$line"; }
api=$(field api); image=$(field image); download=$(field download); ca=$(field ca)
secret=$(cat "$(field secret_file)")
echo "service: api=$api image=$image download=$download (log: $demo/service.log)"

tool="$build/tools/zemyo-tool"
# A fresh profile logs from its first start; writing the service keys first would hide that.
[ -f "$XDG_CONFIG_HOME/zemyo music/zemyomusic.ini" ] || "$tool" settings set Setup UseLog true
"$tool" settings set Service ApiHost "$api"
"$tool" settings set Service WebHost "$api"
"$tool" settings set Service ImageHost "$image"
"$tool" settings set Service DownloadHost "$download"
"$tool" settings set Service CAFile "$ca"
"$tool" settings set Service SessionKeySecret "$secret"

# Sound: use the desktop's sound server; on a machine without one, a private one with a silent
# output so the player still plays in real time.
if ! pactl info >/dev/null 2>&1; then
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --load="module-null-sink sink_name=demo rate=44100" \
    --load="module-native-protocol-unix auth-anonymous=1" --load=module-always-sink \
    >"$demo/pulse.log" 2>&1 &
  pids+=($!)
fi

player=("$build/app/player/zemyomusic" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running the player under Xvfb"
  xvfb-run -a -s "-screen 0 1280x800x24" "${player[@]}"
else
  "${player[@]}"
fi
