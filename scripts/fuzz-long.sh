#!/usr/bin/env bash
# Runs every container fuzz target under libFuzzer for a longer time, by hand:
#   bash scripts/fuzz-long.sh [seconds-per-target] [target...]
# Targets: mp3 flac ogg wave tag_text mp4 mp4_push (all by default). Builds with clang in
# build-fuzz (or $ZEMYO_FUZZ_BUILD), seeds each corpus with the fixture files of the test suite, keeps the
# corpora between runs and writes crashing inputs to <build>/fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(mp3 flac ogg wave tag_text mp4 mp4_push)

build=${ZEMYO_FUZZ_BUILD:-build-fuzz}
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZEMYO_BUILD_FUZZ=ON -DZEMYO_BUILD_GUI=OFF -DZEMYO_BUILD_BENCH=OFF >/dev/null
fi
ninja -C "$build" $(printf 'fuzz_%s ' "${targets[@]}") fuzz_smoke_mp3

corpus="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
mkdir -p "$corpus/seeds" "$artifacts"
"$build/tests/media/fuzz_smoke_mp3" --write-seeds "$corpus/seeds"

status=0
for t in "${targets[@]}"; do
  mkdir -p "$corpus/$t"
  cp -n "$corpus"/seeds/* "$corpus/$t/" 2>/dev/null || true
  echo "== fuzz_$t for ${seconds}s"
  "$build/fuzz/containers/fuzz_$t" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/$t-" "$corpus/$t" || status=1
done
exit $status
