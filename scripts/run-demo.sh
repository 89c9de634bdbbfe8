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

# The service: state and catalogue in the demo folder, kept between runs.
eval "$(ZEMYO_SERVICE_DATA="$demo/service" bash service/demo-service.sh "$build")"
pids+=("$ZEMYO_SERVICE_PID")
echo "service: api=$ZEMYO_API_HOST image=$ZEMYO_IMAGE_HOST download=$ZEMYO_DOWNLOAD_HOST content=$ZEMYO_CONTENT_HOST"
echo "         inspection: http://$ZEMYO_INSPECT_HOST/reports (log: $demo/service/service.log)"

tool="$build/tools/zemyo-tool"
# A fresh profile logs from its first start; writing the service keys first would hide that.
[ -f "$XDG_CONFIG_HOME/zemyo music/zemyomusic.ini" ] || "$tool" settings set Setup UseLog true
"$tool" settings set Service ApiHost "$ZEMYO_API_HOST"
"$tool" settings set Service WebHost "$ZEMYO_WEB_HOST"
"$tool" settings set Service ImageHost "$ZEMYO_IMAGE_HOST"
"$tool" settings set Service DownloadHost "$ZEMYO_DOWNLOAD_HOST"
"$tool" settings set Service CAFile "$ZEMYO_CA_FILE"
"$tool" settings set Service SessionKeySecret "$ZEMYO_SESSION_SECRET"

# The demo member signs in once here (kept signed in), with a few catalogue songs in the list;
# the player then signs in by itself at start.
if [ ! -f "$demo/signed-in" ]; then
  "$tool" settings set Login AutoLogin true
  printf 'zemyo1234\n' > "$demo/password"
  chmod 600 "$demo/password"
  "$tool" session --member demo --password-file "$demo/password" --sink null \
    --add "30000001;30000002;30000003;30000006;30000007;30000009;30000010;30000012;30000014;30000016;30000018;30000020" \
    >"$demo/session.log" 2>&1 && touch "$demo/signed-in" || echo "demo sign-in failed: see $demo/session.log"
fi
echo "player log: $XDG_STATE_HOME/zemyo music/zemyomusic.log"
echo "to stop: close the window (or its tray menu's \"플레이어 종료\"), or press Ctrl+C here"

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
