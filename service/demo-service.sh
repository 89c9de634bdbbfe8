#!/usr/bin/env bash
# Starts the reference service in the background for the demo and prints shell assignments for
# the player's [Service] settings, e.g.:
#   eval "$(bash service/demo-service.sh build)"
#   ... write ApiHost=$ZEMYO_API_HOST, ImageHost=..., DownloadHost=..., CAFile=$ZEMYO_CA_FILE,
#   SessionKeySecret=$ZEMYO_SESSION_SECRET into the player's settings, run the player ...
#   kill "$ZEMYO_SERVICE_PID"
# The data folder (certificates, state, catalogue) is kept between runs.
set -euo pipefail
build=${1:-build}
binary="$build/service/zemyo-service"
data=${ZEMYO_SERVICE_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/zemyo-service}
[ -x "$binary" ] || { echo "zemyo-service is not built: $binary" >&2; exit 1; }
mkdir -p "$data"
out="$data/service.out"
: > "$out"
"$binary" --data "$data" --warm > "$out" 2> "$data/service.log" &
pid=$!
for _ in $(seq 1 600); do
  if grep -q '^zemyo-service ready ' "$out"; then break; fi
  kill -0 "$pid" 2>/dev/null || { echo "zemyo-service ended: $(cat "$data/service.log")" >&2; exit 1; }
  sleep 0.1
done
line=$(grep '^zemyo-service ready ' "$out") || { echo "zemyo-service did not start" >&2; kill "$pid"; exit 1; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$line"; }
echo "ZEMYO_SERVICE_PID=$pid"
echo "ZEMYO_API_HOST=$(field api)"
echo "ZEMYO_IMAGE_HOST=$(field image)"
echo "ZEMYO_DOWNLOAD_HOST=$(field download)"
echo "ZEMYO_CONTENT_HOST=$(field content)"
echo "ZEMYO_INSPECT_HOST=$(field inspect)"
echo "ZEMYO_WEB_HOST=$(field web)"
echo "ZEMYO_CA_FILE=$(field ca)"
echo "ZEMYO_SESSION_SECRET=$(cat "$(field secret_file)")"
